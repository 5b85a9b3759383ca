#pragma once
// Plays the keyframe snapshots of the timeline as an animation, one frame per
// fixed simulation step. Loading computes every frame first (one snapshot
// pair per frame): between two neighbouring snapshots it interpolates the
// snapshot root's pose and its direct children's poses, matched by name; the
// gap times decide the number of frames and breaker gaps cut the animation
// into segments. Playback then only copies stored poses. While it plays, the
// editable model root is hidden and the snapshot objects are shown instead.
//
// Lifetime: one object of the scene; Instance is set when the scene is created
// and cleared when it goes.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "animation/VideoModel.h"
#include "animation/VideoState.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Basic {
class MainPlayer;
}

namespace Animation {

// One segment of a loaded animation: from slot `start` to slot `end` with the play button's fill modulus.
struct AnimationSegment {
    int start = 0;
    int end = 0;
    float modulus = 1;
    bool operator==(const AnimationSegment&) const = default;
};

// The segments for the given breaker gaps (ascending) and snapshot slots
// (ascending, not empty). A gap between the last snapshot before a breaker
// and the first after it is never played.
std::vector<AnimationSegment> PlanSegments(const std::vector<int>& breakers, const std::vector<int>& snapshotSlots);

// Frames for t seconds at the fixed step: t / step rounded to the nearest whole
// number, a half going to the even neighbour (single precision, as the steps are).
int FramesForSeconds(float seconds, float fixedStep);

class VideoController final : public host::Component {
public:
    static inline VideoController* Instance = nullptr;

    // Scene values.
    int minItemCount = 2;   // snapshots needed before anything can play
    bool enableLoop = true; // plain playback restarts the segment at its end
    host::Handle<host::GameObject> playButton, audioButton;
    host::Handle<host::ui::Image> playButtonImage; // its fill shows the loading progress
    int lengthSec = 60;     // microphone buffer length (voice track)

    // Calls into the voice track and the video recorder, joined by the
    // program; an unset action does nothing and an unset query answers false.
    struct Hooks {
        std::function<void()> startRecording;    // RecordController.StartRecording
        std::function<void()> tryStopRecord;     // ShareController.TryStopRecord
        std::function<void()> startToRecordAudio, stopToRecordAudio, stopAndSaveAudio;
        std::function<bool()> hasVoiceClip;      // the audio source holds a voice clip
        std::function<bool()> voiceIsPlaying;
        std::function<void()> playVoice;         // plays the voice clip once from its start
        std::function<void()> stopVoice;
        std::function<void()> loadAudioClipFromDisk; // LoadAudioClipFromDisk(audioSource)
    } hooks;

    VideoState Status = VideoState::StoppedAndUnloading;

    void StartPlay(bool recording);
    void StopPlay(bool reset);
    bool CanPlay() const;
    std::string GetProgress() const;
    float GetProgressValue() const;
    bool HaveDone() const { return _totalTime < _playedTime; }
    void ShowPlayButton();
    void Reset();
    // Called when the animation panel opens and after a creation is loaded: loads the voice clip.
    void OnAnimationPanelShow();

    void CombineAnimationSegment(int segmentIndex, std::vector<VideoModel> frames);
    // Appends n in-between frames of the pair (previous, next) to result.
    static void SmoothCalculate(int fillInNum, Basic::MainPlayer& previous, Basic::MainPlayer& next,
                                std::vector<VideoModel>& result);
    // The frames of one segment computed at once (the loading routine spreads
    // the same work over frames, one snapshot pair each). Returns the segment's gap time.
    float LoadSegmentFrames(int start, int end, std::vector<VideoModel>& frames) const;

    // Read by tests and the recording flow.
    const std::map<int, std::vector<VideoModel>>& LoadedSegments() const { return _tempPlayerInfoDict; }
    int CurrentSegmentIndex() const { return _currentAnimationSegmentIndex; }
    int NextFrameIndex() const { return _lastPlayItemId; }
    float TotalTime() const { return _totalTime; }
    float PlayedTime() const { return _playedTime; }

    void RegisterInstance() override { Instance = this; }
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    host::Routine LoadAnimation(bool recording, bool audioRecord);
    // Frames of the pair p -> j for t seconds; false when it makes none (N < 1).
    bool AppendPair(std::vector<VideoModel>& frames, Basic::MainPlayer& previous, Basic::MainPlayer& next, float t,
                    float* addTime) const;
    // Slot j of a segment being loaded, p the last snapshot's slot; true when a pair was appended.
    bool LoadSlot(int j, int& p, std::vector<VideoModel>& frames, float& total) const;
    void SetFill(float v);
    void PlayVoiceFromStart();
    void StopVoice();
    void SetButtonsShown(bool shown);
    void Step();
    VideoModel* ActiveFrame();
    const std::vector<VideoModel>* Segment(int index) const;

    std::map<int, std::vector<VideoModel>> _tempPlayerInfoDict;
    int _currentAnimationSegmentIndex = 0;
    int _lastPlayItemId = 0;
    // The keyframe frame whose snapshot is shown: its segment and index.
    std::optional<std::pair<int, int>> _activeVideoModel;
    float _totalTime = 0;
    float _playedTime = 0;
    std::optional<host::Scheduler::RoutineId> _enumerator;
    bool loadingDone_ = false;
};

} // namespace Animation
