// The whole program: a user stores two keyframes with the model moved
// between, switches with a second tap, drags a gap to 1.00s, plays, swipes
// the strip, saves, reopens and plays again, all through the touch path.
#include <gtest/gtest.h>

#include "animation/KeyframeController.h"
#include "animation/VideoController.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/ui/Widgets.h"
#include "scene/CreationFile.h"
#include "scene/PlayerController.h"
#include "store/AutoSaveController.h"
#include "store/GalleryController.h"
#include "support/GlFixture.h"
#include "support/ProgramHost.h"
#include "support/ProgramShapes.h"
#include "../store/StoreScene.h"

namespace tuvo::test {
namespace {

using Animation::KeyframeController;
using Animation::VideoController;
using Animation::VideoState;
using host::Vector2;

// Drives the assembled program by screen position, so layout, gesture recognition and controllers
// take part together.
class AnimationProgram : public ProgramHost {
protected:
    // One frame is 0.02 s, and the frame counts in these tests are worked out from that.
    AnimationProgram() : ProgramHost(1.0 / 50, 300) {}
    // A tap, then enough time that the next tap is no double tap.
    void Tap(host::GameObject& go) {
        const Vector2 p = Centre(go);
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(25);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->activeInHierarchy()) << name;
        Tap(*go);
    }
    // Moves by step before each frame, so the finger travels step times frames in total. The frame
    // after the press lets the gesture begin at the starting point, and the two at the end let the
    // release be handled.
    void Drag(Vector2 from, Vector2 step, int frames) {
        host::Input::FingerDown(0, from);
        Frames(1);
        Vector2 p = from;
        for (int i = 0; i < frames; ++i) {
            p += step;
            host::Input::FingerMove(0, p);
            Frames(1);
        }
        host::Input::FingerUp(0, p);
        Frames(2);
    }
    // Lets the tool bar out (once) and opens the Animation tool, whose panel is the strip.
    void OpenAnimationTool() {
        // The start button is gone after its first use, so the test for it lets this be called
        // again later.
        if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
        Tap(tuvo::app::ToolToggleName(Manual::ToolOperationType::Animation, true));
    }
    // Saves from the creation menu on the top bar.
    void SaveFromMenu() {
        Tap(tuvo::app::kCreationMenuButton);
        // The menu must be open before its save button can be tapped, since Tap refuses an
        // inactive object.
        ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
        Tap(tuvo::app::kStoreSaveButton);
    }
    host::GameObject& SlotObject(int i) { return KeyframeController::Instance->Slot(i)->gameObject(); }
    // Looks the model up on each call. A reference held across loading another creation could
    // point to an object that has been replaced.
    host::Transform& Root() { return *Basic::PlayerController::Instance->ModelTransform(); }

};

TEST_F(AnimationProgram, AUserAnimatesSavesReopensAndPlaysAgain) {
    auto* player = Basic::PlayerController::Instance;
    auto* video = VideoController::Instance;
    auto* timeline = KeyframeController::Instance;
    auto* gallery = Gallery::GalleryController::Instance;
    // The four are dereferenced throughout the test, so a missing one must stop it here.
    ASSERT_TRUE(player && video && timeline && gallery);
    ASSERT_GT(Root().childCount(), 0);

    OpenAnimationTool();
    ASSERT_TRUE(Find("AnimationPanel")->activeSelf());
    EXPECT_FALSE(Find("PalettePanel")->activeSelf()) << "the strip takes the palette's place";

    // A tap on an empty slot stores the model as it stands now.
    Tap(SlotObject(0));
    ASSERT_TRUE(player->HasPlayer(0));
    host::Transform* shape = Root().GetChild(0);
    const std::string shapeName = shape->name();
    // The starting position is kept so that the saved snapshots can be checked against it: the
    // first at x0, the second at x0 plus 2. The move also makes the two poses differ, without
    // which a mix-up would go unnoticed.
    const float x0 = shape->localPosition().x;
    shape->SetLocalPosition(shape->localPosition() + host::Vector3(2, 0, 0));
    Tap(SlotObject(1));
    ASSERT_TRUE(player->HasPlayer(1));
    // The same slot again: it holds a snapshot now, so this tap switches to it and does not store
    // a new one.
    Tap(SlotObject(1));
    EXPECT_GT(SlotObject(1).transform().localScale().x, 1) << "the second tap shows the snapshot";
    EXPECT_EQ(player->LastActiveItemId, 1);

    // A finger pushed up on the first gap: one step of 0.02 s a frame.
    auto& gap = *timeline->DurationList[0];
    ASSERT_EQ(gap.GetText(), "0.50s");
    // 25 frames at 0.02 s each add 0.50 s to the initial 0.50 s, which gives 1.00 s.
    Drag(Centre(gap.gameObject()), {0, 4}, 25);
    EXPECT_EQ(gap.GetText(), "1.00s");
    EXPECT_FLOAT_EQ(gap.transform().localScale().x, 1) << "back to size once the finger lifts";

    // The play button is not visible from the start, so wait for it before tapping.
    ASSERT_TRUE(FramesUntil([&] { return Find("PlayButton")->activeInHierarchy(); }));
    Tap("PlayButton");
    ASSERT_TRUE(FramesUntil([&] { return video->Status == VideoState::Playing; }));
    Frames(20);
    EXPECT_FALSE(Root().gameObject().activeSelf()) << "the snapshots play in the model's place";
    // 1.00 s divided by 0.02 s makes 50 steps, and counting the poses at both ends gives 51.
    EXPECT_EQ(video->LoadedSegments().at(0).size(), 51u) << "1.00 s at the 0.02 s step";

    // A quick sideways swipe moves the strip and leaves every slot and gap as it was.
    auto* strip = timeline->parent.Get();
    const float before = strip->anchoredPosition.x;
    // Five frames of 60 move the finger 300 to the left. It starts on the empty third slot, where
    // a press mistaken for a tap would store a snapshot, which the checks below rule out.
    Drag(Centre(SlotObject(2)), {-60, 0}, 5);
    EXPECT_LT(strip->anchoredPosition.x, before - 100);
    EXPECT_FALSE(timeline->HorizontalDrag);
    EXPECT_FALSE(player->HasPlayer(2));
    EXPECT_EQ(gap.GetText(), "1.00s");

    // Save while it plays: the record holds the snapshots' own poses.
    if (video->Status != VideoState::Playing) {
        // The swipe took some frames, and playback may have ended meanwhile. It is started again
        // so that the save really happens during playback.
        video->StartPlay(false);
        ASSERT_TRUE(FramesUntil([&] { return video->Status == VideoState::Playing; }));
    }
    // A few frames in, the shown pose lies between the two snapshots, so saving what is on screen
    // would give wrong positions.
    Frames(7);
    SaveFromMenu();
    // The count alone is not enough: the file is read next, so the gallery must also have finished
    // its work.
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 1 && !gallery->Busy(); }));
    // The entry's object name in the list is the file's name without its ending, so the saved file
    // is found through the list.
    auto record = Gallery::GalleryController::LoadCreationFromFile(
        dataDir() / "Creations" / (Find(tuvo::app::kStoreList)->transform().GetChild(0)->GetChild(0)->name() + ".es.creation"));
    ASSERT_TRUE(record) << record.error();
    ASSERT_EQ(record->players.size(), 2u);
    for (auto& snap : record->players) {
        ASSERT_TRUE(snap.child && !snap.child->empty());
        // Finds the moved shape by name within each snapshot. Snapshot 0 must have it at x0 and
        // snapshot 1 two further along, whatever pose playback had reached.
        for (auto& c : *snap.child)
            if (c.name == shapeName)
                EXPECT_NEAR(c.position.x, snap.name == "0" ? x0 : x0 + 2, 1e-4f) << "snapshot " << snap.name;
        // Snapshots are stored inactive even if one was visible during the save, otherwise they
        // would show over the model after loading.
        EXPECT_FALSE(snap.active);
    }
    // Playback hides the model root, as checked earlier, and the save must not carry that over, or
    // the creation would open with no visible model.
    EXPECT_TRUE(record->modelPlayer && record->modelPlayer->active) << "the model root is not saved hidden";
    EXPECT_EQ(record->durationModels.at(0).duration, "1.00s");
    EXPECT_TRUE(record->itemModels.at(1).hasData);

    // Another scene, then the creation again: it plays by itself.
    gallery->StartCoroutine(gallery->NewCreation());
    ASSERT_TRUE(FramesUntil([&] { return !gallery->Busy(); }));
    // The default gap and the empty slot show that nothing of the old animation remains, so what
    // appears after reopening must come from the file.
    EXPECT_EQ(timeline->DurationList.at(0)->GetText(), "0.50s");
    EXPECT_FALSE(player->HasPlayer(0));
    // The list is still open from the save.
    if (!Find(tuvo::app::kStorePanel)->activeSelf()) Tap(tuvo::app::kStoreOpenButton);
    Tap(Find(tuvo::app::kStoreList)->transform().GetChild(0)->GetChild(0)->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return !gallery->Busy() && video->Status == VideoState::Playing; }));
    // The gap of 1.00 s and both snapshots are back, and playback started without the play button
    // being touched.
    EXPECT_EQ(timeline->DurationList.at(0)->GetText(), "1.00s");
    EXPECT_TRUE(player->HasPlayer(0) && player->HasPlayer(1));
    Creation::Model::SaveModel again;
    again.id = record->id;
    timeline->Serialize(again);
    // Serialising the reopened strip has to give the same slots and gaps as the file, which shows
    // that saving and loading lose or shift nothing.
    EXPECT_EQ(again.itemModels, record->itemModels);
    EXPECT_EQ(again.durationModels, record->durationModels);
}

TEST_F(AnimationProgram, AnAutosaveDuringPlaybackWritesWhatAStoppedOneDoes) {
    auto* player = Basic::PlayerController::Instance;
    auto* video = VideoController::Instance;
    OpenAnimationTool();
    Tap(SlotObject(0));
    Root().GetChild(0)->SetLocalPosition({3, 0, 0});
    Tap(SlotObject(1));
    ASSERT_TRUE(player->CanPlay(2));
    auto* autosave = Common::AutoSaveController::Instance;
    ASSERT_TRUE(autosave->Save());
    // This save, made with playback stopped, is the reference for the one made while playing.
    const auto stopped = Creation::Model::ReadAutosave();
    ASSERT_TRUE(stopped);
    video->StartPlay(false);
    ASSERT_TRUE(FramesUntil([&] { return video->Status == VideoState::Playing; }));
    // Nine frames are 0.18 s into a gap of 0.5 s, so the model is between its two stored poses
    // when the save runs.
    Frames(9);
    ASSERT_TRUE(autosave->Save());
    const auto playing = Creation::Model::ReadAutosave();
    ASSERT_TRUE(playing);
    // Compares the saved members, so an in-between position or a hidden root in the second save
    // would show up here.
    EXPECT_TRUE(stopped->SameSavedMembers(*playing));
}

TEST_F(AnimationProgram, TheAutosaveAfterAnEditWaitsForPlaybackToStop) {
    auto* player = Basic::PlayerController::Instance;
    auto* video = VideoController::Instance;
    auto* autosave = Common::AutoSaveController::Instance;
    OpenAnimationTool();
    Tap(SlotObject(0));
    Root().GetChild(0)->SetLocalPosition({3, 0, 0});
    Tap(SlotObject(1));
    ASSERT_TRUE(player->CanPlay(2));
    ASSERT_TRUE(autosave->Save());
    const auto stopped = Creation::Model::ReadAutosave();
    ASSERT_TRUE(stopped);

    // An edit is due to be written, then playback moves the model through in-between poses.
    autosave->writeDelay = 0.1;
    autosave->SceneEdited();
    video->StartPlay(false);
    ASSERT_TRUE(FramesUntil([&] { return video->Status == VideoState::Playing; }));
    Frames(12); // past the write delay, half-way through the 0.5 s gap
    // If playback had already ended, the write would be allowed and the next check would say
    // nothing about waiting.
    ASSERT_EQ(video->Status, VideoState::Playing);
    auto during = Creation::Model::ReadAutosave();
    ASSERT_TRUE(during);
    EXPECT_TRUE(stopped->SameSavedMembers(*during)) << "nothing was written mid-playback";

    video->StopPlay(false);
    // 20 frames are 0.4 s, four times the write delay, so a postponed write has time to happen.
    Frames(20);
    auto after = Creation::Model::ReadAutosave();
    ASSERT_TRUE(after);
    // The in-between poses seen during playback must not reach the file, so the result has to
    // equal the save made before playing.
    EXPECT_TRUE(stopped->SameSavedMembers(*after)) << "the edit is written once stopped, with the stored poses";
}

} // namespace
} // namespace tuvo::test
