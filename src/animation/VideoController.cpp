/*
 * Plays the keyframe snapshots as a video, one prepared frame per fixed step. PlanSegments cuts
 * the slots into segments at the breakers, LoadAnimation builds the frames of each segment into
 * _tempPlayerInfoDict, and FixedUpdate lets Step go through them. Status steers the flow: from
 * StoppedAndUnloading a start has to load first, while StoppedAndLoading means the frames are kept
 * and can play at once. Frames pose the snapshot objects themselves, so Step and StopPlay must
 * give an object its own pose back when they hide it.
 */
#include "animation/VideoController.h"

#include <cmath>
#include <stdexcept>

#include "animation/KeyframeController.h"
#include "host/core/Log.h"
#include "scene/MainPlayer.h"
#include "scene/PlayerController.h"

namespace Animation {

using Basic::MainPlayer;
using Basic::PlayerController;

namespace {

// Hooks are optional, and calling an empty std::function would throw.
void Call(const std::function<void()>& f) {
    if (f) f();
}

// The highest slot <= at holding a snapshot, not below floor.
int HighestAtOrBelow(const std::vector<int>& slots, int at, int floor) {
    // The slots may come in any order here; with none in range the answer is floor itself.
    int best = floor;
    for (int s : slots)
        if (s <= at && s >= floor) best = std::max(best, s);
    return best;
}

// The first slot > after holding a snapshot, or -1.
int FirstAbove(const std::vector<int>& slots, int after) {
    // Takes the first match, which is the nearest slot only if the slots ascend.
    for (int s : slots)
        if (s > after) return s;
    return -1;
}

} // namespace

// ---------------------------------------------------------------- planning

std::vector<AnimationSegment> PlanSegments(const std::vector<int>& breakers, const std::vector<int>& slots) {
    // Both lists must ascend. Slots 0, 1, 3, 5 with a breaker at 2 give {0, 1, 0.5} and {3, 5, 1}:
    // the breaker ends the first segment at the last snapshot not above it, and the next begins at
    // the first snapshot after it.
    std::vector<AnimationSegment> out;
    if (slots.empty()) return out;
    const int last = slots.back();
    int prev = slots.front();
    const float count = static_cast<float>(breakers.size()) + 1.0f;
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        const int b = breakers[i];
        // No snapshot lies between the previous cut and this breaker, so it would make an empty
        // segment. It still counts in the modulus of later ones: slots 0, 5 and breakers 2, 3 give
        // {0, 0, 1/3} and {5, 5, 1}.
        if (b < prev) continue;
        const int k = HighestAtOrBelow(slots, b, prev);
        out.push_back({prev, k, static_cast<float>(i + 1) / count});
        if (b >= last) return out; // no snapshot follows: the breaker list ends here
        prev = FirstAbove(slots, b);
        if (prev < 0) return out;
    }
    out.push_back({prev, last, 1.0f});
    return out;
}

int FramesForSeconds(float seconds, float fixedStep) {
    // The negated comparison also turns away a NaN step.
    if (!(fixedStep > 0) || !std::isfinite(seconds)) return 0;
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    const float n = std::nearbyint(seconds / fixedStep);
    if (!(n >= 1)) return 0;
    // The cap comes before the cast, as converting a float too large for an int is undefined.
    return n > 1e6f ? 1000000 : static_cast<int>(n);
}

// ---------------------------------------------------------------- queries

bool VideoController::CanPlay() const {
    auto* player = PlayerController::Instance;
    return player && player->CanPlay(minItemCount);
}

std::string VideoController::GetProgress() const {
    // A total of zero, as with a single snapshot, counts as finished and avoids the division;
    // floor makes 59.9 percent read 59%.
    const int percent = _totalTime == 0 ? 100 : static_cast<int>(std::floor(_playedTime / _totalTime * 100));
    return std::to_string(percent) + "%";
}

float VideoController::GetProgressValue() const { return _totalTime == 0 ? 1.0f : _playedTime / _totalTime; }

void VideoController::SetButtonsShown(bool shown) {
    if (auto* b = playButton.Get()) b->SetActive(shown);
    if (auto* b = audioButton.Get()) b->SetActive(shown);
}

void VideoController::ShowPlayButton() { SetButtonsShown(CanPlay()); }

void VideoController::SetFill(float v) {
    if (auto* img = playButtonImage.Get()) img->fillAmount = v;
}

// Call this only when no snapshot is on show: the stored poses that would restore its object go
// with the frames. The next StartPlay then loads anew.
void VideoController::Reset() {
    _totalTime = 0;
    Status = VideoState::StoppedAndUnloading;
    _tempPlayerInfoDict.clear();
    _activeVideoModel.reset();
}

void VideoController::OnAnimationPanelShow() { Call(hooks.loadAudioClipFromDisk); }

void VideoController::PlayVoiceFromStart() {
    if (hooks.hasVoiceClip && hooks.hasVoiceClip()) Call(hooks.playVoice);
}

void VideoController::StopVoice() {
    if (hooks.hasVoiceClip && hooks.hasVoiceClip()) Call(hooks.stopVoice);
}

void VideoController::CombineAnimationSegment(int segmentIndex, std::vector<VideoModel> frames) {
    _tempPlayerInfoDict[segmentIndex] = std::move(frames);
}

const std::vector<VideoModel>* VideoController::Segment(int index) const {
    auto it = _tempPlayerInfoDict.find(index);
    return it == _tempPlayerInfoDict.end() ? nullptr : &it->second;
}

// The active frame is kept as segment and index, not as a pointer, and looked up on each call, so
// a pair that no longer fits the loaded frames gives null.
VideoModel* VideoController::ActiveFrame() {
    if (!_activeVideoModel) return nullptr;
    auto it = _tempPlayerInfoDict.find(_activeVideoModel->first);
    if (it == _tempPlayerInfoDict.end() || _activeVideoModel->second >= static_cast<int>(it->second.size())) return nullptr;
    return &it->second[_activeVideoModel->second];
}

// ---------------------------------------------------------------- in-between frames

void VideoController::SmoothCalculate(int n, MainPlayer& a, MainPlayer& b, std::vector<VideoModel>& result) {
    if (n <= 0) return;
    host::Transform& ta = a.transform();
    host::Transform& tb = b.transform();
    // The children of A that B has too, matched by name once for all n frames.
    auto table = std::make_shared<VideoChildTable>();
    struct Pair {
        int slot;
        host::Vector3 p0, p1, s0, s1;
        host::Quaternion r0, r1;
    };
    std::vector<Pair> pairs;
    const auto childrenA = ta.Children();
    table->names.reserve(childrenA.size());
    table->children.reserve(childrenA.size());
    pairs.reserve(childrenA.size());
    for (auto* c : childrenA) {
        // A child that B lacks gets no slot in the table, and so no pose in these frames.
        host::Transform* d = tb.Find(c->name());
        if (!d) continue;
        pairs.push_back({table->Add(c->name(), c), c->localPosition(), d->localPosition(), c->localScale(),
                         d->localScale(), c->localRotation(), d->localRotation()});
    }
    const host::Vector3 pa = ta.localPosition(), pb = tb.localPosition();
    const host::Vector3 sa = ta.localScale(), sb = tb.localScale();
    const host::Quaternion ra = ta.localRotation(), rb = tb.localRotation();
    result.reserve(result.size() + n);
    for (int k = 1; k <= n; ++k) {
        // Neither end pose is included: n = 3 gives 0.25, 0.5 and 0.75. AppendPair adds B's own
        // frame afterwards.
        const float f = static_cast<float>(k) / static_cast<float>(n + 1);
        VideoModel m(static_cast<int>(pairs.size()), a, table);
        m.PlayerPosition = host::math::Slerp(pa, pb, f);
        m.PlayerRotation = host::math::Slerp(ra, rb, f);
        m.PlayerScale = host::math::Slerp(sa, sb, f);
        for (auto& p : pairs)
            m.SetChildPose(p.slot, host::math::Slerp(p.p0, p.p1, f), host::math::Slerp(p.r0, p.r1, f),
                           host::math::Slerp(p.s0, p.s1, f));
        result.push_back(std::move(m));
    }
}

bool VideoController::AppendPair(std::vector<VideoModel>& frames, MainPlayer& previous, MainPlayer& next, float t,
                                 float* addTime) const {
    // A gap of 0.5 s at a step of 0.02 s makes 25 frames: 24 in-betweens and the next snapshot.
    // Below one frame nothing is added, neither frames nor time, so the caller can try again with
    // a longer gap.
    const int n = FramesForSeconds(t, scene().time().fixedDeltaTime);
    if (n < 1) return false;
    if (addTime) *addTime += t;
    SmoothCalculate(n - 1, previous, next, frames);
    frames.emplace_back(next);
    return true;
}

namespace {

// The gap time between slots p and j (the gaps p ... j - 1).
float GapTime(const KeyframeController* timeline, int p, int j) {
    // Gaps outside the list or with an empty handle add nothing. Without a timeline the sum is 0,
    // and AppendPair then refuses the pair.
    float t = 0;
    if (!timeline) return t;
    for (int g = p; g < j; ++g)
        if (g >= 0 && g < static_cast<int>(timeline->DurationList.size()))
            if (auto* d = timeline->DurationList[g].Get()) t += d->GetDurationTime();
    return t;
}

} // namespace

// Joins slot j to p, the last slot that made it into the frames. If slot 2 is empty after p = 1,
// the call for 2 fails and leaves p alone, and the call for 3 then spans gaps 1 and 2 together.
bool VideoController::LoadSlot(int j, int& p, std::vector<VideoModel>& frames, float& total) const {
    auto* player = PlayerController::Instance;
    MainPlayer* next = player ? player->LoadPlayer(j) : nullptr;
    MainPlayer* prev = player ? player->LoadPlayer(p) : nullptr;
    if (!next || !prev || j == p) return false;
    // A missing snapshot, or a time too short for one frame, carries its gap time into the next pair.
    if (!AppendPair(frames, *prev, *next, GapTime(KeyframeController::Instance, p, j), &total)) return false;
    p = j;
    return true;
}

// Builds a segment in one go, without the waits of LoadAnimation, and returns its gap time. If the
// start snapshot is missing, it adds no frames and returns 0.
float VideoController::LoadSegmentFrames(int start, int end, std::vector<VideoModel>& frames) const {
    float total = 0;
    auto* player = PlayerController::Instance;
    MainPlayer* first = player ? player->LoadPlayer(start) : nullptr;
    if (!first) return total;
    frames.emplace_back(*first);
    for (int j = start, p = start; j <= end; ++j) LoadSlot(j, p, frames, total);
    return total;
}

// ---------------------------------------------------------------- loading

host::Routine VideoController::LoadAnimation(bool recording, bool audioRecord) {
    // The controller can be destroyed during a wait, so the handle is tested after each one before
    // any member is touched.
    host::Handle<VideoController> self(this);
    _totalTime = 0;
    Status = VideoState::Loading;
    _playedTime = 0;
    auto* timeline = KeyframeController::Instance;
    auto* player = PlayerController::Instance;
    std::vector<AnimationSegment> plan;
    if (player) {
        // Only slots of the strip count; a record's snapshot beyond it is never played.
        std::vector<int> slots;
        const int slotCount = player->SlotCount();
        // PlanSegments reads the front and back as lowest and highest slot, so this relies on Keys
        // coming in ascending order.
        for (int k : player->Keys())
            if (k < slotCount) slots.push_back(k);
        plan = PlanSegments(timeline ? timeline->GetAnimationBreakers() : std::vector<int>{}, slots);
    }
    for (std::size_t s = 0; s < plan.size(); ++s) {
        const AnimationSegment seg = plan[s];
        std::vector<VideoModel> frames;
        MainPlayer* first = player ? player->LoadPlayer(seg.start) : nullptr;
        if (first) frames.emplace_back(*first);
        int p = seg.start;
        for (int j = seg.start; j <= seg.end; ++j) {
            // The fill falls from 1 by the segment's modulus: from slot 0 to 4 with modulus 0.5,
            // slot 2 shows 1 - 0.5 * 2 / 4 = 0.75. A segment of one slot would divide by zero and
            // shows 1.
            SetFill(seg.end == seg.start ? 1.0f
                                         : 1.0f - seg.modulus * static_cast<float>(j - seg.start) /
                                                      static_cast<float>(seg.end - seg.start));
            // Only a pair that was built costs a rendered frame; skipped slots go by without a
            // wait.
            if (!LoadSlot(j, p, frames, _totalTime)) continue;
            co_await host::NextFrame();
            if (!self) co_return;
        }
        // Keys run on without holes, because Step finds the next segment by adding one to the
        // index.
        CombineAnimationSegment(static_cast<int>(s), std::move(frames));
    }
    _enumerator.reset();
    if (_tempPlayerInfoDict.empty()) {
        // Nothing playable after all (the snapshots went while loading).
        Status = VideoState::StoppedAndUnloading;
        SetFill(1);
        co_return;
    }
    if (recording) {
        // The hook comes before the voice, so that a recorder it starts is there for the first
        // samples.
        Call(hooks.startRecording);
        Status = VideoState::Recording;
        PlayVoiceFromStart();
    } else if (audioRecord) {
        // The voice is not played here, as this mode records one.
        Call(hooks.startToRecordAudio);
        Status = VideoState::AudioRecording;
    } else {
        Status = VideoState::Playing;
        PlayVoiceFromStart();
    }
    SetFill(1);
    SetButtonsShown(false);
}

// ---------------------------------------------------------------- start and stop

void VideoController::StartPlay(bool recording) {
    // A call while loading or playing matches neither branch below and changes nothing.
    if (!CanPlay()) return;
    if (Status == VideoState::StoppedAndLoading) {
        if (recording) {
            Call(hooks.startRecording);
            Status = VideoState::Recording;
        } else {
            Status = VideoState::Playing;
        }
        _lastPlayItemId = 0;
        _currentAnimationSegmentIndex = 0;
        // _totalTime stays, since the kept frames still have the same length.
        _playedTime = 0;
        PlayVoiceFromStart();
        SetButtonsShown(false);
    } else if (Status == VideoState::StoppedAndUnloading) {
        _lastPlayItemId = 0;
        _currentAnimationSegmentIndex = 0;
        _enumerator = StartCoroutine(LoadAnimation(recording, false));
    }
}

void VideoController::StopPlay(bool reset) {
    if (IsStopped(Status)) {
        _currentAnimationSegmentIndex = 0;
        ShowPlayButton();
        if (reset) Reset();
        StopVoice();
        return;
    }
    // A half-filled load cannot be played, so its frames go. Nothing has been shown yet, and no
    // pose needs restoring.
    if (Status == VideoState::Loading) {
        if (_enumerator) StopCoroutine(*_enumerator);
        _enumerator.reset();
        _tempPlayerInfoDict.clear();
        _activeVideoModel.reset();
        Status = VideoState::StoppedAndUnloading;
        SetFill(1);
        ShowPlayButton();
        return;
    }
    // Playing, recording or recording the voice: every snapshot gets its own pose back.
    const VideoState was = Status;
    // Looked up before the resets below, which drop the pair and perhaps the frames with it.
    VideoModel* active = ActiveFrame();
    if (const auto* frames = Segment(_currentAnimationSegmentIndex)) {
        // Step has already moved _lastPlayItemId on, so it names the frame that would have come
        // next.
        if (_lastPlayItemId >= 1 && _lastPlayItemId < static_cast<int>(frames->size()))
            if (auto* next = (*frames)[_lastPlayItemId].MainPlayerObject.Get()) next->gameObject().SetActive(false);
    }
    if (active)
        if (auto* obj = active->MainPlayerObject.Get()) {
            // The in-betweens may have moved this object; its own frame puts it back where the
            // snapshot stood.
            active->Play(obj->transform());
            obj->gameObject().SetActive(false);
        }
    _lastPlayItemId = 0;
    _currentAnimationSegmentIndex = 0;
    _activeVideoModel.reset();
    if (was == VideoState::AudioRecording)
        Call(hooks.stopToRecordAudio);
    else
        StopVoice();
    Status = VideoState::StoppedAndLoading;
    // Comes after the assignment above, because Reset sets Status to StoppedAndUnloading, which
    // must win.
    if (reset) Reset();
    // Undoes the HideMainPlayer call that Step makes on each step.
    if (auto* player = PlayerController::Instance) player->RestoreMainPlayer();
}

// ---------------------------------------------------------------- per frame and per step

void VideoController::Update() {
    // Asked on each rendered frame, as snapshots can come and go while playback is stopped.
    if (IsStopped(Status)) ShowPlayButton();
}

void VideoController::FixedUpdate() {
    // Frames were counted in fixed steps by FramesForSeconds, so showing them from Update would
    // change the speed.
    if (IsPlaying(Status)) Step();
}

void VideoController::Step() {
    auto* player = PlayerController::Instance;
    if (player) player->HideMainPlayer();
    const auto* frames = Segment(_currentAnimationSegmentIndex);
    const int count = frames ? static_cast<int>(frames->size()) : 0;
    // Item 0 comes up at the start of each segment and each loop, so a voice that has ended starts
    // again there. While recording it is not restarted.
    if (Status == VideoState::Playing && _lastPlayItemId == 0 && !(hooks.voiceIsPlaying && hooks.voiceIsPlaying()))
        PlayVoiceFromStart();
    if (_lastPlayItemId < count) {
        const int index = _lastPlayItemId++;
        const VideoModel& frame = (*frames)[index];
        if (frame.ShowPlayer) {
            if (VideoModel* active = ActiveFrame())
                if (auto* obj = active->MainPlayerObject.Get()) {
                    // The old object is hidden before the new one is shown. In a looping segment
                    // of one snapshot both are the same object, and the other order would leave it
                    // invisible.
                    obj->gameObject().SetActive(false);
                    active->Play(obj->transform());
                }
            _activeVideoModel = std::make_pair(_currentAnimationSegmentIndex, index);
            if (auto* obj = frame.MainPlayerObject.Get()) obj->gameObject().SetActive(true);
        } else if (auto* obj = frame.MainPlayerObject.Get()) {
            // An in-between only poses its object and does not change which one is visible.
            frame.Play(obj->transform());
        }
    } else {
        // This step shows no new frame; a following segment's first frame comes with the next
        // step.
        const bool another = Segment(_currentAnimationSegmentIndex + 1) != nullptr;
        auto nextSegment = [&] {
            _lastPlayItemId = 0;
            ++_currentAnimationSegmentIndex;
        };
        switch (Status) {
        case VideoState::AudioRecording:
            if (another) {
                nextSegment();
            } else {
                // StopPlay still calls stopToRecordAudio afterwards, so that hook runs on a
                // recording this one has already ended.
                Call(hooks.stopAndSaveAudio);
                StopPlay(false);
            }
            break;
        // enableLoop is not asked here: a recording goes through each segment once and then ends.
        case VideoState::Recording:
            if (another) {
                nextSegment();
            } else {
                Call(hooks.tryStopRecord);
                StopPlay(false);
            }
            break;
        default:
            // Looping repeats the current segment, so later ones are not reached while it is on.
            if (enableLoop)
                _lastPlayItemId = 0;
            else if (another)
                nextSegment(); // without looping, plain playback goes on to the end of the last segment
            else
                StopPlay(false);
            break;
        }
    }
    // Adds up fixed steps instead of reading a clock, so progress follows the steps played even
    // when rendering is slow.
    _playedTime += scene().time().fixedDeltaTime;
}

void VideoController::OnDestroy() {
    // Another controller that has since taken over Instance keeps it.
    if (Instance == this) Instance = nullptr;
}

} // namespace Animation
