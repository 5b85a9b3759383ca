// Playback: segments, frame counts, in-between poses, the state table and
// the stops that give every snapshot its own pose back.
#include <gtest/gtest.h>

#include "TimelineScene.h"
#include "animation/VideoModel.h"
#include "scene/MainPlayer.h"

namespace tuvo::test {
namespace {

using Animation::AnimationSegment;
using Animation::PlanSegments;
using Animation::VideoState;
using host::Vector3;

const std::string kInf = std::string(Animation::kBreakerText);

class Playback : public TimelineScene {
protected:
    Playback() {
        AddShape("a");
        AddShape("b", nullptr, {0, 1, 0});
    }
    // Stores the model for a slot with shape "a" at x.
    void SnapAt(int slot, float x) {
        // The slot must be empty: a tap on a filled slot shows its snapshot instead of storing a
        // new one.
        root().Find("a")->SetLocalPosition({x, 0, 0});
        TapSlot(slot);
    }
    // Adds items until there is a gap for each text; gaps past the last text keep what they had.
    void Gaps(const std::vector<std::string>& texts) {
        while (timeline().DurationList.size() < texts.size()) timeline().AddOneItem();
        for (std::size_t i = 0; i < texts.size(); ++i) SetGap(static_cast<int>(i), texts[i]);
    }
    // Steps frames until loading is over. StoppedAndUnloading is waited out too, so a start with
    // nothing to play uses up its frames and returns false. Another state counts as success; a
    // test that needs Playing checks it itself.
    bool LoadAndPlay(bool recording = false) {
        video().StartPlay(recording);
        return FramesUntil([&] { return video().Status != VideoState::Loading && video().Status != VideoState::StoppedAndUnloading; });
    }
    std::vector<std::size_t> SegmentSizes() const {
        std::vector<std::size_t> out;
        for (auto& [i, frames] : const_cast<Playback*>(this)->video().LoadedSegments()) out.push_back(frames.size());
        return out;
    }
};

TEST(Segments, PlanTable) {
    struct Case {
        std::vector<int> breakers, slots;
        std::vector<AnimationSegment> expected;
    };
    // Breaker i lies between slots i and i+1, so n breakers make n+1 parts. A segment holds the
    // first and last snapshot of its part and the share of the parts done by its end: with
    // breakers 0 and 2, slots 1 and 2 are part two of three, hence 2/3. An empty part is left out
    // but still counts: in the last row slot 2's part has no snapshot, and the shares jump from
    // 1/3 to 1.
    const Case cases[] = {
        {{}, {0, 1}, {{0, 1, 1}}},
        {{1}, {0, 1, 2, 3}, {{0, 1, 0.5f}, {2, 3, 1}}},
        {{2}, {0, 1, 2}, {{0, 2, 0.5f}}},
        {{0}, {1, 2}, {{1, 2, 1}}},
        {{0, 2}, {0, 1, 2, 3}, {{0, 0, 1.0f / 3}, {1, 2, 2.0f / 3}, {3, 3, 1}}},
        {{1, 2}, {0, 3}, {{0, 0, 1.0f / 3}, {3, 3, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlanSegments(c.breakers, c.slots), c.expected);
}

// 0.05 / 0.02 is 2.5 and gives 2, 0.07 / 0.02 is 3.5 and gives 4: a half goes to the even
// neighbour, so half a step (0.01 s) gives 0. A step length of zero gives 0 as well, not a
// division by zero.
TEST(Segments, FramesRoundHalvesToEven) {
    EXPECT_EQ(Animation::FramesForSeconds(0.5f, 0.02f), 25);
    EXPECT_EQ(Animation::FramesForSeconds(0.05f, 0.02f), 2);
    EXPECT_EQ(Animation::FramesForSeconds(0.07f, 0.02f), 4);
    EXPECT_EQ(Animation::FramesForSeconds(0.01f, 0.02f), 0);
    EXPECT_EQ(Animation::FramesForSeconds(0.02f, 0.0f), 0);
}

struct LoadCase {
    const char* what;
    std::vector<int> slots;
    std::vector<std::string> gaps;
    // One frame for each step in the segment's gaps, plus one for its first keyframe: 0.05 s and
    // 0.07 s give 2 + 4 + 1 = 7. The snapshot between two gaps is shared, so 0.10 s twice gives 6
    // + 5.
    std::vector<std::size_t> segmentFrames;
    // Seconds in the gaps that are played. Breakers and gaps outside the snapshots add nothing:
    // 0.10 s on each side of a breaker makes 0.2.
    float totalTime;
};

TEST_F(Playback, LoadedFramesTable) {
    const LoadCase cases[] = {
        {"a pair 0.5 s apart: 24 in-betweens and two keyframes", {0, 1}, {"0.50s"}, {26}, 0.5f},
        {"2.5 and 3.5 steps round to 2 and 4", {0, 1, 2}, {"0.05s", "0.07s"}, {7}, 0.12f},
        {"a missing snapshot carries its gap into the next pair", {0, 2}, {"0.10s", "0.20s"}, {16}, 0.3f},
        {"a breaker cuts two segments", {0, 1, 2, 3}, {"0.10s", kInf, "0.10s"}, {6, 6}, 0.2f},
        {"a breaker after the last snapshot", {0, 1, 2}, {"0.10s", "0.10s", kInf}, {6 + 5}, 0.2f},
        {"a breaker before the first snapshot", {1, 2}, {kInf, "0.10s", "0.10s"}, {6}, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one scene. A snapshot left from the case before would turn a storing tap
        // into one that shows it, so the store is emptied and the strip reset first.
        for (int id : player->Keys()) player->RemovePlayer(id);
        timeline().Deserialize(nullptr);
        Step();
        Gaps(c.gaps);
        for (int s : c.slots) SnapAt(s, static_cast<float>(s));
        ASSERT_TRUE(LoadAndPlay());
        EXPECT_EQ(SegmentSizes(), c.segmentFrames);
        EXPECT_NEAR(video().TotalTime(), c.totalTime, 1e-5f);
        // true drops the loaded frames, so the next case has to load its own.
        video().StopPlay(true);
    }
}

// The root's y goes from 0 to 2 and the x of "a" from 0 to 10 over a 0.50 s gap, which is 25
// steps. Frames 0 and 25 are the keyframes; frame k between them stands k/25 of the way, so frame
// 5 has x = 2 and y = 0.4.
TEST_F(Playback, InBetweenFramesInterpolateTheRootAndMatchingChildren) {
    SnapAt(0, 0);
    root().SetLocalPosition({0, 2, 0});
    root().Find("a")->SetLocalPosition({10, 0, 0});
    // Missing from the earlier snapshot, so it has no pose to start from and the in-betweens leave
    // it out; "b" is in both and stays in, though it never moves.
    AddShape("only-later");
    TapSlot(1);
    ASSERT_TRUE(LoadAndPlay());
    const auto& frames = video().LoadedSegments().at(0);
    ASSERT_EQ(frames.size(), 26u);
    EXPECT_TRUE(frames.front().ShowPlayer);
    EXPECT_TRUE(frames.back().ShowPlayer);
    for (int k = 1; k <= 24; ++k) {
        const auto& f = frames[k];
        EXPECT_FALSE(f.ShowPlayer);
        EXPECT_EQ(f.MainPlayerObject.Get(), player->LoadPlayer(0)) << "an in-between moves the earlier snapshot";
        Vector3 p, s;
        host::Quaternion r;
        ASSERT_TRUE(f.ChildPose("a", p, r, s));
        EXPECT_NEAR(p.x, 10.0f * k / 25, 1e-4f);
        EXPECT_NEAR(f.PlayerPosition.y, 2.0f * k / 25, 1e-4f);
        EXPECT_FALSE(f.HasChild("only-later"));
        EXPECT_TRUE(f.HasChild("b"));
    }
}

TEST_F(Playback, LoopingPlainPlaybackRepeatsTheFirstSegmentAndRecordingsPlayAllOnce) {
    Gaps({"0.10s", kInf, "0.10s"});
    for (int s = 0; s < 4; ++s) SnapAt(s, static_cast<float>(s));
    int started = 0, stopped = 0;
    video().hooks.startRecording = [&] { ++started; };
    video().hooks.tryStopRecord = [&] { ++stopped; };

    ASSERT_TRUE(LoadAndPlay());
    EXPECT_EQ(video().Status, VideoState::Playing);
    Step(0.02);
    EXPECT_FALSE(root().gameObject().activeSelf()) << "the editable model hides while it plays";
    // The first segment has 6 frames, so 40 steps run past its end several times; without the loop
    // the index would have moved on.
    for (int i = 0; i < 40; ++i) {
        Step(0.02);
        EXPECT_EQ(video().CurrentSegmentIndex(), 0);
    }
    EXPECT_EQ(video().Status, VideoState::Playing);
    // false keeps the loaded frames, which is why the recording below skips Loading.
    video().StopPlay(false);
    EXPECT_EQ(video().Status, VideoState::StoppedAndLoading);
    EXPECT_TRUE(root().gameObject().activeSelf());

    video().StartPlay(true);
    EXPECT_EQ(video().Status, VideoState::Recording) << "loaded frames play at once";
    EXPECT_EQ(started, 1);
    bool sawSecond = false;
    // The index is sampled in each frame, because the state is only looked at after playback has
    // ended.
    ASSERT_TRUE(FramesUntil([&] {
        sawSecond = sawSecond || video().CurrentSegmentIndex() == 1;
        return video().Status == VideoState::StoppedAndLoading;
    }));
    EXPECT_TRUE(sawSecond);
    EXPECT_EQ(stopped, 1);
}

TEST_F(Playback, WithoutLoopingPlainPlaybackGoesOnToTheLastSegmentThenStops) {
    video().enableLoop = false;
    Gaps({"0.10s", kInf, "0.10s"});
    for (int s = 0; s < 4; ++s) SnapAt(s, static_cast<float>(s));
    ASSERT_TRUE(LoadAndPlay());
    bool sawSecond = false;
    ASSERT_TRUE(FramesUntil([&] {
        sawSecond = sawSecond || video().CurrentSegmentIndex() == 1;
        return video().Status == VideoState::StoppedAndLoading;
    }));
    EXPECT_TRUE(sawSecond);
    EXPECT_TRUE(root().gameObject().activeSelf());
}

TEST_F(Playback, FewerSnapshotsThanNeededPlayNothing) {
    SnapAt(0, 0);
    video().StartPlay(false);
    StepFrames(3);
    EXPECT_EQ(video().Status, VideoState::StoppedAndUnloading);
    EXPECT_FALSE(video().CanPlay());
}

// The strip has slots 0 to 3, so key 7 has no slot to tap and goes into the store directly.
// Counting it would make a pair with slot 0 and let playback begin. Once slot 1 is filled, 26
// frames are the pair 0 and 1 alone.
TEST_F(Playback, ASnapshotBeyondTheStripIsNeverPlayedAndNothingThrows) {
    SnapAt(0, 0);
    host::GameObject* far = scene().Instantiate(player->LoadPlayer(0)->gameObject());
    far->SetName("7");
    player->SavePlayer(7, far->GetComponent<Basic::MainPlayer>());
    EXPECT_FALSE(video().CanPlay()) << "one snapshot on the strip";
    video().StartPlay(false);
    StepFrames(3);
    EXPECT_EQ(video().Status, VideoState::StoppedAndUnloading);
    SnapAt(1, 1);
    ASSERT_TRUE(LoadAndPlay());
    EXPECT_EQ(SegmentSizes(), (std::vector<std::size_t>{26}));
}

// In-betweens are shown by moving the earlier stored snapshot itself. A stop has to restore its
// pose and hide it, or the half-way pose would be saved as the keyframe; comparing the records
// from before and after playback checks the saved data as a whole.
TEST_F(Playback, StoppingMidPlayGivesEverySnapshotItsOwnPoseBack) {
    SnapAt(0, 0);
    SnapAt(1, 10);
    Creation::Model::SaveModel stopped;
    stopped.id = "temp";
    player->SerializeOnApplicationQuit(stopped);
    ASSERT_TRUE(LoadAndPlay());
    for (int i = 0; i < 8; ++i) Step(0.02); // in the middle of the pair
    auto* first = player->LoadPlayer(0);
    ASSERT_TRUE(first->gameObject().activeSelf());
    EXPECT_GT(first->transform().Find("a")->localPosition().x, 0) << "an in-between frame moved it";
    video().StopPlay(true);
    EXPECT_EQ(video().Status, VideoState::StoppedAndUnloading);
    EXPECT_FLOAT_EQ(first->transform().Find("a")->localPosition().x, 0);
    EXPECT_FALSE(first->gameObject().activeSelf());
    EXPECT_FALSE(player->LoadPlayer(1)->gameObject().activeSelf());
    EXPECT_TRUE(root().gameObject().activeSelf());
    Creation::Model::SaveModel after;
    after.id = "temp";
    player->SerializeOnApplicationQuit(after);
    EXPECT_TRUE(stopped.SameSavedMembers(after));
}

// A stop during Loading ends in StoppedAndUnloading even with false, since there is no complete
// set of frames to keep.
TEST_F(Playback, AStopWhileLoadingDropsTheFramesAndTheNextStartLoadsAgain) {
    SnapAt(0, 0);
    SnapAt(1, 1);
    SnapAt(2, 2);
    video().StartPlay(false);
    EXPECT_EQ(video().Status, VideoState::Loading);
    video().StopPlay(false);
    EXPECT_EQ(video().Status, VideoState::StoppedAndUnloading);
    EXPECT_TRUE(video().LoadedSegments().empty());
    // Gives an abandoned load time to show itself: frames it still added would spoil the 25 + 25 +
    // 1 = 51 expected from the next start.
    StepFrames(5);
    ASSERT_TRUE(LoadAndPlay());
    EXPECT_EQ(SegmentSizes(), (std::vector<std::size_t>{51}));
}

TEST_F(Playback, AGapChangeStopsPlaybackAndDropsTheFrames) {
    SnapAt(0, 0);
    SnapAt(1, 1);
    ASSERT_TRUE(LoadAndPlay());
    Gap(0).On_SwipeStart(Over(&Gap(0).gameObject()));
    EXPECT_EQ(video().Status, VideoState::StoppedAndUnloading);
    Gap(0).On_SimpleTap(Over(&Gap(0).gameObject()));
    Gap(0).On_SwipeEnd(Over(&Gap(0).gameObject()));
    ASSERT_TRUE(LoadAndPlay());
    // One more than the 26 of a 0.50 s gap: the tap made the gap a step longer, and the frames
    // were built anew from it.
    EXPECT_EQ(SegmentSizes(), (std::vector<std::size_t>{27}));
}

TEST_F(Playback, ProgressButtonsAndTheVoiceFollowTheState) {
    auto* button = scene().CreateGameObject("PlayButton");
    video().playButton = button;
    int plays = 0, stops = 0;
    video().hooks.hasVoiceClip = [] { return true; };
    // Two counters stand in for the voice: it counts as playing from a start until the matching
    // stop.
    video().hooks.voiceIsPlaying = [&] { return plays > stops; };
    video().hooks.playVoice = [&] { ++plays; };
    video().hooks.stopVoice = [&] { ++stops; };
    EXPECT_EQ(video().GetProgress(), "100%");
    SnapAt(0, 0);
    Step();
    EXPECT_FALSE(button->activeSelf()) << "one snapshot cannot play";
    SnapAt(1, 1);
    Step();
    EXPECT_TRUE(button->activeSelf());
    plays = stops = 0;
    ASSERT_TRUE(LoadAndPlay());
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(plays, 1);
    for (int i = 0; i < 5; ++i) Step(0.02);
    EXPECT_GT(video().GetProgressValue(), 0);
    EXPECT_LT(video().GetProgressValue(), 1);
    video().StopPlay(false);
    EXPECT_EQ(stops, 1);
    Step();
    EXPECT_TRUE(button->activeSelf());
}

// A frame finds its values by the child's name. The second position for "a" replaces the first, so
// it lands at 4 and not 3; "other" has no values in the frame and keeps its 9.
TEST(VideoModels, PlayChildInfoLeavesChildrenItDoesNotKnowAlone) {
    host::Scene scene;
    auto* root = scene.CreateGameObject("root");
    auto* mp = root->AddComponent<Basic::MainPlayer>();
    scene.CreateGameObject("a", &root->transform())->transform().SetLocalPosition({1, 0, 0});
    scene.Load();
    Animation::VideoModel frame(1, *mp);
    frame.AddChildPosition("a", {3, 0, 0});
    frame.AddChildRotation("a", host::math::Identity());
    frame.AddChildScale("a", {2, 2, 2});
    frame.AddChildPosition("a", {4, 0, 0});
    auto* other = scene.CreateGameObject("other", &root->transform());
    other->transform().SetLocalPosition({9, 0, 0});
    frame.PlayChildInfo(*root->transform().Find("a"));
    frame.PlayChildInfo(other->transform());
    EXPECT_FLOAT_EQ(root->transform().Find("a")->localPosition().x, 4);
    EXPECT_FLOAT_EQ(root->transform().Find("a")->localScale().x, 2);
    EXPECT_FLOAT_EQ(other->transform().localPosition().x, 9);
}

} // namespace
} // namespace tuvo::test
