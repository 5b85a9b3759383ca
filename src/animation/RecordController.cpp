/*
 * Records the scene to an MP4 or GIF file through a second camera that takes over the main
 * camera's view and draws into a texture. StartRecording sets up camera, clock and recorder;
 * LateUpdate then hands over new pictures and the voice samples due, both timed by the same clock.
 * StopRecording finishes the file and parks the recorder in _finishing until its completion
 * reaches the main thread, while CancelRecording drops it. Older recordings in the data folder are
 * deleted when the component starts.
 */
#include "animation/RecordController.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <system_error>

#include "animation/VideoController.h"
#include "host/audio/Audio.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/Screen.h"
#include "host/core/Task.h"
#include "host/render/RenderTexture.h"
#include "host/video/MediaRecorder.h"

namespace Animation {

namespace fs = std::filesystem;

std::pair<int, int> RecordController::VideoSize(MediaType type, float scale, int screenWidth, int screenHeight) {
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    int w = static_cast<int>(std::nearbyint(scale * static_cast<float>(screenWidth)));
    int h = static_cast<int>(std::nearbyint(scale * static_cast<float>(screenHeight)));
    // MP4 sides are rounded down to even numbers: 750 x 1334 at scale 0.5 is 375 x 667 and becomes
    // 374 x 666, while a GIF keeps 375 x 667. The lower bounds keep a tiny scale from giving an
    // empty picture.
    if (type == MediaType::Mp4) {
        w -= w % 2;
        h -= h % 2;
    }
    return {std::max(w, type == MediaType::Mp4 ? 2 : 1), std::max(h, type == MediaType::Mp4 ? 2 : 1)};
}

void RecordController::Awake() {
    if (auto* main = host::Camera::main()) _mainCamera = main;
    if (auto* cam = recordingCamera.Get()) cam->gameObject().SetActive(false);
}

void RecordController::Start() { StartCoroutine(CleanUp(host::Paths::PersistentDataPath())); }

// The folder is taken by value because the coroutine outlives the call that started it. Each
// ending is listed in full before anything is removed, so no directory iterator stays open across
// frames.
host::Routine RecordController::CleanUp(fs::path dir) {
    for (const char* ending : {".mp4", ".gif"}) {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() != ending) continue;
            std::error_code sec;
            // symlink_status does not follow links, so a link with a matching name is left alone.
            if (fs::is_regular_file(fs::symlink_status(p, sec))) found.push_back(p);
        }
        for (const auto& p : found) {
            std::error_code rec;
            // Checked again: the name may have become something else since the listing.
            if (fs::is_regular_file(fs::symlink_status(p, rec))) fs::remove(p, rec);
            // One file per frame spreads the disk work out.
            co_await host::NextFrame();
        }
    }
}

double RecordController::Now() const { return _recordingClock ? _recordingClock->Now() - _clockStart : 0; }

// Swaps the two cameras, so that only one of them is active at a time.
void RecordController::SetCameras(bool recording) {
    if (auto* cam = recordingCamera.Get()) cam->gameObject().SetActive(recording);
    if (auto* main = _mainCamera.Get()) main->gameObject().SetActive(!recording);
}

namespace {

fs::path NewRecordingPath(RecordController::MediaType type) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    const std::string ending = type == RecordController::MediaType::Gif ? ".gif" : ".mp4";
    const fs::path dir = host::Paths::PersistentDataPath();
    fs::path p = dir / ("video-" + std::string(stamp) + ending);
    std::error_code ec;
    // A second recording within the same second gets "-1" after the stamp, the next "-2". The name
    // stays unique, which the completion callback needs to find its recorder by path.
    for (int n = 1; fs::exists(fs::symlink_status(p, ec)); ++n)
        p = dir / ("video-" + std::string(stamp) + "-" + std::to_string(n) + ending);
    return p;
}

} // namespace

void RecordController::StartRecording() {
    // A recording still running is dropped, not finished, and its completed file is not kept.
    if (_mediaRecorder) CancelRecording();
    if (!_mainCamera.Get())
        if (auto* main = host::Camera::main()) _mainCamera = main;
    auto* cam = recordingCamera.Get();
    if (!cam) {
        host::Debug::LogError("no recording camera");
        return;
    }
    const auto [w, h] = VideoSize(mediaType, scaleForScreen, host::Screen::width, host::Screen::height);
    // The recording camera sees what the main camera sees.
    if (auto* main = _mainCamera.Get()) {
        cam->transform().SetPositionAndRotation(main->transform().position(), main->transform().rotation());
        cam->fieldOfView = main->fieldOfView;
        cam->nearClipPlane = main->nearClipPlane;
        cam->farClipPlane = main->farClipPlane;
        cam->backgroundColor = main->backgroundColor;
        cam->cullingMask = main->cullingMask;
        cam->clearFlags = main->clearFlags;
    }
    cam->targetTexture = std::make_shared<host::RenderTexture>(w, h);
    // Starting from the texture's current count means only pictures drawn from now on are
    // committed.
    _lastRender = cam->targetTexture->renderCount;
    _renderTime = 0;
    _recordingClock = clock ? clock : std::make_shared<host::SteadyClock>();
    _clockStart = _recordingClock->Now();
    _samplesFed = 0;
    // -1 means no voice is being mixed. The counts read below are the baseline, so a voice already
    // playing stays silent in the recording until it is played again.
    _voiceStart = -1;
    if (auto* v = VideoController::Instance)
        if (auto* source = v->audioSource.Get()) {
            _voicePlays = source->playCount();
            _voiceStops = source->stopCount();
        }

    const fs::path path = NewRecordingPath(mediaType);
    std::weak_ptr<bool> alive = _alive;
    host::video::Completion done = [alive](const std::string& file) {
        // The list and the event are touched on the main thread only. The weak token turns a late
        // completion into a no-op once OnDestroy has reset it.
        host::detail::PostToMain([alive, file] {
            if (alive.expired()) return;
            if (auto* self = Instance) std::erase_if(self->_finishing, [&](auto& r) { return r->path() == file; });
            OnStopRecorded.Invoke(file);
        });
    };
    if (mediaType == MediaType::Mp4) {
        host::video::Mp4Settings s;
        s.width = w;
        s.height = h;
        s.frameRate = frameRate;
        s.sampleRate = outputSampleRate;
        s.channelCount = outputChannels;
        s.videoBitRate = 5909760;
        s.keyframeInterval = 3;
        _mediaRecorder = host::video::MakeMp4Recorder(s, path, done);
    } else {
        _mediaRecorder = host::video::MakeGifRecorder(w, h, frameDuration, path, done);
    }
    // Without a recorder the cameras are not switched, so the main camera keeps the screen.
    if (!_mediaRecorder) return;
    SetCameras(true);
}

void RecordController::LateUpdate() {
    if (!_mediaRecorder) return;
    // FeedCamera has to run before _renderTime changes: it commits the picture drawn after the
    // previous LateUpdate. If that call set 0.10 and this one runs at 0.13, the picture is stamped
    // 0.10.
    FeedCamera();
    FeedAudio();
    _renderTime = Now(); // the picture drawn after this frame shows this time
}

void RecordController::FeedCamera() {
    auto* cam = recordingCamera.Get();
    if (!cam || !cam->targetTexture) return;
    const auto& tex = *cam->targetTexture;
    if (tex.renderCount == _lastRender || tex.image.empty()) return;
    _lastRender = tex.renderCount;
    _mediaRecorder->CommitFrame(tex.image, _renderTime);
}

void RecordController::FeedAudio() {
    if (outputChannels <= 0 || outputSampleRate <= 0) return;
    // The amount due comes from the total elapsed time, so rounding errors do not add up. At 44100
    // Hz, 0.5 s makes 22050 samples; with 21000 already fed, 1050 follow.
    const long long target = static_cast<long long>(std::floor(Now() * outputSampleRate));
    if (target <= _samplesFed) return;
    host::AudioSource* source = nullptr;
    if (auto* v = VideoController::Instance) source = v->audioSource.Get();
    std::shared_ptr<host::AudioClip> clip = source ? source->clip : nullptr;
    if (source) {
        // A new play is checked before a stop and takes over the current stop count, so a stop and
        // play between two frames counts as a restart.
        if (source->playCount() != _voicePlays) {
            _voicePlays = source->playCount();
            _voiceStart = _samplesFed;
            _voiceStops = source->stopCount();
        } else if (source->stopCount() != _voiceStops) {
            _voiceStart = -1;
        }
    }
    const long long n = target - _samplesFed;
    // Starts as silence, so stretches without a voice are still written and the sound stays in
    // step with the pictures.
    std::vector<float> out(static_cast<std::size_t>(n) * outputChannels, 0.0f);
    if (clip && _voiceStart >= 0 && clip->frequency() > 0) {
        const double ratio = static_cast<double>(clip->frequency()) / outputSampleRate;
        const auto& data = clip->data();
        const int ch = clip->channels();
        for (long long i = 0; i < n; ++i) {
            // Picks the clip sample at or before the wanted time, without interpolation. A 22050
            // Hz clip in a 44100 Hz track has a ratio of 0.5, so output sample 100 after the voice
            // start takes clip sample 50.
            const long long at = static_cast<long long>((_samplesFed + i - _voiceStart) * ratio);
            if (at < 0 || at >= clip->samples()) continue;
            // Extra output channels repeat the clip's last channel, so a mono clip fills both
            // sides of a stereo track.
            for (int c = 0; c < outputChannels; ++c)
                out[static_cast<std::size_t>(i) * outputChannels + c] =
                    data[static_cast<std::size_t>(at) * ch + std::min(c, ch - 1)];
        }
    }
    _mediaRecorder->CommitSamples(out.data(), static_cast<int>(n), static_cast<double>(_samplesFed) / outputSampleRate);
    _samplesFed = target;
}

void RecordController::StopRecording() {
    if (!_mediaRecorder) return;
    // The inputs go first: one last picture and the samples up to now.
    FeedCamera();
    FeedAudio();
    _mediaRecorder->FinishWriting();
    // Moving the recorder out leaves _mediaRecorder null, which ends the feeding in LateUpdate and
    // lets a new recording start while this file is still being completed.
    _finishing.push_back(std::move(_mediaRecorder));
    if (auto* cam = recordingCamera.Get()) cam->targetTexture.reset();
    SetCameras(false);
}

void RecordController::CancelRecording() {
    if (!_mediaRecorder) return;
    _mediaRecorder->Cancel();
    _mediaRecorder.reset(); // waits for the encoder; the file is gone after this
    if (auto* cam = recordingCamera.Get()) cam->targetTexture.reset();
    SetCameras(false);
}

void RecordController::OnDestroy() {
    // The token is reset before the finishing recorders are destroyed, so completions that arrive
    // during or after that find it expired and raise no event.
    CancelRecording();
    _alive.reset();
    _finishing.clear();
    if (Instance == this) Instance = nullptr;
}

} // namespace Animation
