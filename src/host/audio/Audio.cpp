/*
 * Plays clips and records the microphone through SDL, opening one device per playing source and
 * one for capture. SDL calls the callbacks on its own audio thread; they work on a Voice or
 * Capture object whose address the device was given, so the device must be closed before that
 * object is freed. A recording collects in the Capture buffer and reaches its clip only when the
 * microphone is ended. If audio can't be started, playing and recording do nothing beyond logging
 * a warning.
 */
#include "host/audio/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "host/core/Log.h"

namespace host {

// The first result is kept for the whole run: after a failure there is no second try and the
// warning is logged once.
bool InitAudio() {
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            state = 1;
        } else {
            state = -1;
            Debug::LogWarning(std::string("audio is off: ") + SDL_GetError());
        }
    }
    return state == 1;
}

// ---------------------------------------------------------------- clips

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels, int frequency) {
    if (samples < 0 || channels <= 0 || frequency <= 0) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->samples_ = samples;
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // samples counts frames, so 100 samples in stereo give 200 values, all silent at first.
    clip->data_.assign(static_cast<std::size_t>(samples) * channels, 0.0f);
    return clip;
}

// The offset is in frames but count is in single values. Data that does not fit is refused whole,
// with nothing written.
bool AudioClip::SetData(const float* values, std::size_t count, int offsetSamples) {
    if (offsetSamples < 0) return false;
    const std::size_t at = static_cast<std::size_t>(offsetSamples) * channels_;
    // The first test keeps the unsigned subtraction from wrapping. In a stereo clip of 100
    // samples, offset 90 starts at value 180 and leaves room for 20 values.
    if (at > data_.size() || count > data_.size() - at) return false;
    std::copy_n(values, count, data_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool AudioClip::PlayableFormat(int frequency, int channels) {
    // What SDL2's converter takes: the usual rates, and 1, 2, 4, 6 or 8 channels.
    const bool rate = frequency >= 8000 && frequency <= 192000;
    const bool layout = channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 8;
    return rate && layout;
}

// ---------------------------------------------------------------- microphone

namespace {

struct Capture {
    std::mutex lock;
    std::vector<float> buffer;
    // Index of the next value to write. It is atomic so that GetPosition can read it without
    // taking the lock.
    std::atomic<int> position{0};
    std::atomic<bool> full{false};
    bool loop = false;
};

struct MicrophoneState {
    SDL_AudioDeviceID device = 0;
    std::shared_ptr<Capture> capture;
    std::shared_ptr<AudioClip> clip;
};

MicrophoneState& Mic() {
    static MicrophoneState m;
    return m;
}

void CaptureCallback(void* user, Uint8* stream, int len) {
    auto* c = static_cast<Capture*>(user);
    std::lock_guard lock(c->lock);
    const auto* in = reinterpret_cast<const float*>(stream);
    const int count = len / static_cast<int>(sizeof(float));
    const int size = static_cast<int>(c->buffer.size());
    if (size == 0) return;
    for (int i = 0; i < count; ++i) {
        int pos = c->position.load(std::memory_order_relaxed);
        // The wrap waits for the next value, so position can equal the buffer size for a while.
        // With a size of 4, the fourth value leaves it at 4 and the fifth goes into slot 0 and
        // makes it 1.
        if (pos >= size) {
            if (!c->loop) {
                c->full = true;
                return;
            }
            pos = 0;
        }
        c->buffer[static_cast<std::size_t>(pos)] = in[i];
        c->position.store(pos + 1, std::memory_order_relaxed);
    }
    // Marks a one-shot recording as finished as soon as its last slot is written, without waiting
    // for another block.
    if (!c->loop && c->position.load() >= size) c->full = true;
}

} // namespace

// Only one recording exists at a time, so starting again ends the previous one and fills its clip.
// The returned clip stays silent until End copies the buffer into it.
std::shared_ptr<AudioClip> Microphone::Start(bool loop, int lengthSec, int frequency) {
    auto& m = Mic();
    if (m.device) End();
    if (lengthSec <= 0 || frequency <= 0 || !InitAudio()) return nullptr;
    auto capture = std::make_shared<Capture>();
    capture->loop = loop;
    capture->buffer.assign(static_cast<std::size_t>(lengthSec) * static_cast<std::size_t>(frequency), 0.0f);
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = CaptureCallback;
    // SDL keeps this bare pointer; the shared pointer stored in Mic() keeps the object alive until
    // End has closed the device.
    want.userdata = capture.get();
    SDL_AudioSpec have{};
    // The final 0 allows no format changes, so SDL converts and the callback receives mono floats
    // at the requested rate. The device opens paused, which leaves time to store the state below.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (id == 0) {
        Debug::LogWarning(std::string("no microphone: ") + SDL_GetError());
        return nullptr;
    }
    m.device = id;
    m.capture = capture;
    m.clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
    SDL_PauseAudioDevice(id, 0);
    return m.clip;
}

// Turns false by itself when a one-shot buffer is full, but the device stays open and the clip
// unfilled until End is called.
bool Microphone::IsRecording() {
    auto& m = Mic();
    return m.device != 0 && m.capture && !m.capture->full;
}

// Returns 0 once End has dropped the capture, so a caller that needs the recorded length must ask
// before ending.
int Microphone::GetPosition() {
    auto& m = Mic();
    return m.capture ? m.capture->position.load() : 0;
}

void Microphone::End() {
    auto& m = Mic();
    if (!m.device) return;
    SDL_CloseAudioDevice(m.device); // waits for a running callback
    m.device = 0;
    if (m.clip && m.capture) {
        std::lock_guard lock(m.capture->lock);
        // The buffer is copied whole and in storage order: an unfilled rest stays silent, and a
        // looped recording is not rearranged to begin with its oldest value.
        m.clip->SetData(m.capture->buffer.data(), m.capture->buffer.size(), 0);
    }
    m.capture.reset();
    m.clip.reset();
}

// ---------------------------------------------------------------- sources

struct AudioSource::Voice {
    SDL_AudioDeviceID device = 0;
    // Shared ownership keeps the values alive for the callback even if the source is given another
    // clip meanwhile.
    std::shared_ptr<const AudioClip> clip;
    std::size_t position = 0; // values handed out, under the device lock
    float volume = 1;
    std::atomic<bool> playing{false};

    static void Callback(void* user, Uint8* stream, int len) {
        auto* v = static_cast<Voice*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
        const auto& data = v->clip->data();
        std::size_t i = 0;
        if (v->playing) {
            // A clip of 1500 mono values played in blocks of 1024 fills the first block, then
            // gives 476 values and 548 zeros.
            for (; i < count && v->position < data.size(); ++i) out[i] = data[v->position++] * v->volume;
            // Only the flag changes here; the device stays open and puts out silence until the
            // source is played again, stopped or destroyed.
            if (v->position >= data.size()) v->playing = false;
        }
        for (; i < count; ++i) out[i] = 0;
    }
    // Closing happens before the members are destroyed, so a last callback still finds its clip.
    ~Voice() {
        if (device) SDL_CloseAudioDevice(device);
    }
};

AudioSource::~AudioSource() { voice_.reset(); }

void AudioSource::Play() {
    // Halt is used instead of Stop so that a restart does not raise stopCount_. The old sound ends
    // even if the new clip turns out to be unplayable, and playCount_ counts that attempt too.
    Halt();
    ++playCount_;
    if (!clip || clip->samples() == 0 || !AudioClip::PlayableFormat(clip->frequency(), clip->channels())) return;
    if (!InitAudio()) return;
    auto voice = std::make_shared<Voice>();
    voice->clip = clip;
    // The volume is copied once, so a later change of the source's volume is heard only from the
    // next Play.
    voice->volume = volume;
    SDL_AudioSpec want{};
    want.freq = clip->frequency();
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(clip->channels());
    want.samples = 1024;
    want.callback = &Voice::Callback;
    want.userdata = voice.get();
    SDL_AudioSpec have{};
    voice->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (voice->device == 0) {
        Debug::LogWarning(std::string("no audio output: ") + SDL_GetError());
        return;
    }
    // Set while the device is still paused, so the first block already carries sound and isPlaying
    // holds from the start.
    voice->playing = true;
    voice_ = voice;
    SDL_PauseAudioDevice(voice->device, 0);
}

void AudioSource::Stop() {
    ++stopCount_;
    Halt();
}

void AudioSource::Halt() {
    if (!voice_) return;
    voice_->playing = false;
    voice_.reset(); // closes the device after its last callback
}

bool AudioSource::isPlaying() const { return voice_ && voice_->playing; }

} // namespace host
