#pragma once
// The playback states of the animation. Playback starts only from a stopped
// state; other code stops it through VideoController::StopPlay before it
// changes the scene.
namespace Animation {

enum class VideoState : int {
    StoppedAndUnloading = 0, // stopped, no frames loaded
    Loading = 1,             // the loading routine runs
    Playing = 2,             // plain playback
    Recording = 3,           // playback while a video is recorded
    AudioRecording = 4,      // playback while the microphone records
    StoppedAndLoading = 5,   // stopped, frames loaded and ready
};

inline bool IsStopped(VideoState s) { return s == VideoState::StoppedAndUnloading || s == VideoState::StoppedAndLoading; }
inline bool IsPlaying(VideoState s) {
    return s == VideoState::Playing || s == VideoState::Recording || s == VideoState::AudioRecording;
}

} // namespace Animation
