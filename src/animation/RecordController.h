#pragma once
// Records the animation into a video: while recording, a dedicated camera
// draws into a picture of half the screen's size that is handed to an MP4 or
// GIF recorder with the time of a recording clock, and the voice source's
// samples follow on the same clock. The finished file's path goes to
// OnStopRecorded. Old recordings are removed at the next start.
//
// Lifetime: one object of the scene; Instance is set when the scene is created.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/core/Time.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/video/MediaRecorder.h"


namespace Animation {

class RecordController final : public host::Component {
public:
    enum class MediaType { Mp4 = 0, Gif = 1 };

    static inline RecordController* Instance = nullptr;
    // Called on the main thread with the finished file's path.
    static inline host::Event<const std::string&> OnStopRecorded;

    // Scene values.
    host::Handle<host::Camera> recordingCamera;
    MediaType mediaType = MediaType::Mp4;
    float scaleForScreen = 0.5f;
    int frameRate = 30;
    float frameDuration = 0.1f;
    // The clock that stamps frames and samples; null: a real-time clock made
    // at each start. Tests give the frame clock for exact times.
    std::shared_ptr<host::Clock> clock;
    // The host's audio output (its sample rate and speaker channels).
    int outputSampleRate = 44100;
    int outputChannels = 2;

    // The picture size for a screen: scale x screen rounded half to even; an
    // MP4 (H.264 in 4:2:0) then goes down to even sides.
    static std::pair<int, int> VideoSize(MediaType type, float scale, int screenWidth, int screenHeight);

    void StartRecording();
    void StopRecording();
    // Stops without a file: the partial file goes and nobody is told.
    void CancelRecording();
    bool IsRecording() const { return _mediaRecorder != nullptr; }
    // Recorders still finishing their files.
    std::size_t Finishing() const { return _finishing.size(); }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // Deletes "*.mp4", then "*.gif" files directly in dir, one a frame
    // (regular files only, no links followed).
    static host::Routine CleanUp(std::filesystem::path dir);

private:
    void FeedCamera();
    void FeedAudio();
    void SetCameras(bool recording);
    double Now() const;

    std::unique_ptr<host::video::MediaRecorder> _mediaRecorder;
    std::vector<std::unique_ptr<host::video::MediaRecorder>> _finishing;
    std::shared_ptr<host::Clock> _recordingClock;
    double _clockStart = 0;
    host::Handle<host::Camera> _mainCamera;
    std::uint64_t _lastRender = 0;
    double _renderTime = 0;
    // The audio input: samples handed out, and where the voice started.
    long long _samplesFed = 0;
    long long _voiceStart = -1;
    std::uint64_t _voicePlays = 0, _voiceStops = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace Animation
