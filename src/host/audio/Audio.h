#pragma once
// Audio clips, the microphone and audio sources, through SDL2's audio
// devices. SDL picks its driver from SDL_AUDIODRIVER; tests use its "disk"
// driver, which reads capture data from the raw file SDL_DISKAUDIOFILEIN names
// and writes playback to SDL_DISKAUDIOFILE, so the real path runs on a known signal.
//
// Threads: clips are filled and read on the main thread; SDL's audio thread
// only touches the buffers below under their own locks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/scene/Scene.h"

namespace host {

// Samples held in memory, channels interleaved.
class AudioClip {
public:
    static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels, int frequency);

    const std::string& name() const { return name_; }
    int samples() const { return samples_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0; }
    const std::vector<float>& data() const { return data_; }
    // Copies values in from sample offset; false when they do not fit.
    bool SetData(const float* values, std::size_t count, int offsetSamples);

    // Whether an output device can play a clip of this rate and channel count.
    static bool PlayableFormat(int frequency, int channels);

private:
    std::string name_;
    int samples_ = 0, channels_ = 1, frequency_ = 44100;
    std::vector<float> data_;
};

// The default capture device. One recording at a time.
class Microphone {
public:
    // Opens the default input (mono, float) into a new clip of lengthSec
    // seconds at frequency; null when no capture device can be opened.
    // Without looping the device stops taking samples once the clip is full.
    static std::shared_ptr<AudioClip> Start(bool loop, int lengthSec, int frequency);
    // True between Start and End while the clip still takes samples.
    static bool IsRecording();
    // Samples written so far (stays at the clip's length once it is full).
    static int GetPosition();
    // Closes the device; the clip then holds everything captured.
    static void End();
};

// Plays one clip once through the default output device.
class AudioSource final : public Cloneable<AudioSource> {
public:
    AudioSource() = default;
    // A copy plays nothing yet: it shares the clip, not the device.
    AudioSource(const AudioSource& o) : Cloneable(o), clip(o.clip), volume(o.volume) {}
    ~AudioSource() override;
    std::shared_ptr<AudioClip> clip;
    float volume = 1;

    void Play();
    void Stop();
    bool isPlaying() const;
    // Bumped by every Play, read by recorders that follow what the source plays.
    std::uint64_t playCount() const { return playCount_; }
    std::uint64_t stopCount() const { return stopCount_; }
    bool HasClip() const { return clip != nullptr; }

    void OnDisable() override { Stop(); }

private:
    void Halt();
    std::uint64_t playCount_ = 0, stopCount_ = 0;
    struct Voice;
    std::shared_ptr<Voice> voice_;
};

// Whether SDL's audio subsystem could start; logs once when it cannot.
bool InitAudio();

} // namespace host
