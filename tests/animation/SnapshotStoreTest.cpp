// The keyframe snapshot store: taps on slots store, show and drop snapshots,
// and the playback's questions are bounded by the strip.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TimelineScene.h"
#include "frame/TipsController.h"
#include "history/SelectionCommands.h"
#include "scene/BasicShape.h"
#include "scene/MainPlayer.h"

namespace tuvo::test {
namespace {

using Basic::MainPlayer;

class Snapshots : public TimelineScene {
protected:
    // Null when the slot has no snapshot.
    host::GameObject* SnapshotObject(int id) {
        auto* s = player->LoadPlayer(id);
        return s ? &s->gameObject() : nullptr;
    }
};

// Three taps on one slot: the first stores the model, the second shows the snapshot and enlarges
// the slot, and the third, on the enlarged slot, drops the snapshot.
TEST_F(Snapshots, TapsStoreThenShowThenDropASnapshot) {
    AddShape("a", nullptr, {1, 0, 0});
    auto& a = *root().Find("a");

    TapSlot(1);
    ASSERT_TRUE(player->HasPlayer(1));
    host::GameObject* snap = SnapshotObject(1);
    EXPECT_EQ(snap->name(), "1");
    EXPECT_FALSE(snap->activeSelf());
    EXPECT_EQ(snap->transform().parent(), nullptr) << "at the scene's top level";
    ASSERT_NE(snap->transform().Find("a"), nullptr) << "children keep their names";
    EXPECT_EQ(SlotItem(1).Label()->color, player->dataColor);
    EXPECT_FLOAT_EQ(SlotItem(1).transform().localScale().x, 1) << "storing does not enlarge";

    // Moves the model away from the stored pose, so that showing the snapshot has a visible
    // effect: x goes from 5 back to 1. After the next tap the model is a new copy and this
    // reference must not be used, so the checks look "a" up again.
    a.SetLocalPosition({5, 0, 0});
    TapSlot(1);
    EXPECT_FLOAT_EQ(SlotItem(1).transform().localScale().x, player->scaleTimes);
    EXPECT_EQ(player->LastActiveItemId, 1);
    ASSERT_NE(root().Find("a"), nullptr);
    EXPECT_FLOAT_EQ(root().Find("a")->localPosition().x, 1) << "the model now shows the snapshot's pose";
    EXPECT_TRUE(root().gameObject().activeSelf());
    EXPECT_EQ(root().gameObject().name(), "Player");
    EXPECT_TRUE(player->HasPlayer(1)) << "the snapshot stays stored";
    EXPECT_FALSE(SnapshotObject(1)->activeSelf());

    // Taken after the second tap, because showing a snapshot replaces the root; the third tap must
    // not.
    host::Transform* model = &root();
    TapSlot(1);
    EXPECT_FALSE(player->HasPlayer(1));
    EXPECT_FLOAT_EQ(SlotItem(1).transform().localScale().x, 1);
    EXPECT_EQ(SlotItem(1).Label()->color, player->emptyColor);
    EXPECT_EQ(&root(), model) << "dropping leaves the model as it was";
    EXPECT_EQ(player->LastActiveItemId, 1);
    // A destroyed object goes away with the frames that follow, not within the tap.
    StepFrames(2);
    EXPECT_EQ(scene().FindRoot("1"), nullptr) << "the snapshot object is gone";
}

TEST_F(Snapshots, ATapOnAnEmptySceneChangesNothing) {
    TapSlot(0);
    EXPECT_FALSE(player->HasPlayer(0));
    EXPECT_EQ(SlotItem(0).Label()->color, player->emptyColor);
}

// Showing a snapshot replaces the whole model. Undo steps recorded on the old one would act on
// objects that no longer belong to it, so the history is emptied, and the old root gives up its
// name before it is really destroyed.
TEST_F(Snapshots, SwitchingStartsTheHistoryOverAndTheOldRootLeavesAtOnce) {
    AddShape("a");
    TapSlot(0);
    // An edit after the snapshot: the shape goes to the bin by an undoable delete.
    AddShape("b");
    input->RevertPlayer();
    auto& b = *root().Find("b");
    // A delete done by hand: the shape moves to the bin, is switched off, and the command keeps
    // its name for the undo.
    b.SetParent(&bin(), true);
    b.gameObject().SetActive(false);
    auto cmd = std::make_unique<Basic::Cmd::DeleteObjectCommand>();
    cmd->DeletedNameList = {"b"};
    history->AddCommand(std::move(cmd));
    ASSERT_TRUE(history->CanGoBack());
    // Kept only to compare addresses after the switch; the object behind it is on its way out.
    host::GameObject* old = &root().gameObject();

    TapSlot(0);
    EXPECT_NE(&root().gameObject(), old);
    EXPECT_EQ(scene().FindRoot("Player"), &root().gameObject()) << "only the new root answers to the name";
    EXPECT_FALSE(history->CanGoBack()) << "the edits were made on a model that is gone";
    // Must do nothing. Had the delete survived the switch, this undo would fetch "b" from the bin
    // into a model that never had it.
    history->GoBack();
    EXPECT_EQ(root().Find("b"), nullptr) << "the bin's copy does not come back beside the snapshot";
    StepFrames(2);
    EXPECT_EQ(root().childCount(), 1);
}

// The first tap copies the model into the store, the second copies the inactive snapshot back into
// the scene. References inside each copy have to lead to its own parts; if they led to the source,
// an edit would change the wrong object.
TEST_F(Snapshots, CopiesOfAnInactiveSnapshotPointAtTheirOwnParts) {
    AddShape("a");
    TapSlot(0);
    TapSlot(0);
    auto* shape = root().Find("a")->gameObject().GetComponent<Basic::BasicShape>();
    EXPECT_EQ(shape->ShapeTransform(), root().Find("a"));
    EXPECT_EQ(shape->Shape3DMeshRenderer(), root().Find("a")->gameObject().GetComponent<host::MeshRenderer>());
    EXPECT_EQ(player->ModelMainPlayer()->PlayerTransform(), &root());
    auto* stored = player->LoadPlayer(0);
    EXPECT_EQ(stored->PlayerObject(), &stored->gameObject());
}

// Slot 2 was stored but never shown, so it is not enlarged. Deleting must drop its snapshot all
// the same, unlike a tap, which would first show it.
TEST_F(Snapshots, DeletingASlotDropsItsSnapshotWhateverItsScale) {
    AddShape("a");
    TapSlot(2);
    player->DeleteScrollItem(SlotItem(2));
    EXPECT_FALSE(player->HasPlayer(2));
    player->DeleteScrollItem(SlotItem(3)); // no snapshot: nothing happens
    EXPECT_FALSE(player->HasPlayer(3));
}

// The slots are filled as 3, 0, 2 to show that the order of the keys does not come from the order
// of the taps. Keys() lists key 7 too, but the searches stop at the strip: the last snapshot is 3,
// and there is none after it. A search that finds nothing throws, so callers must know beforehand
// that a snapshot is there.
TEST_F(Snapshots, LookupsAreBoundedByTheStripAndKeysAscend) {
    AddShape("a");
    for (int id : {3, 0, 2}) TapSlot(id);
    // A record may hold a snapshot beyond the strip.
    host::GameObject* far = scene().Instantiate(root().gameObject());
    // The name follows the rule for stored snapshots: the object is called by its key.
    far->SetName("7");
    far->SetActive(false);
    player->SavePlayer(7, far->GetComponent<MainPlayer>());

    EXPECT_EQ(player->Keys(), (std::vector<int>{0, 2, 3, 7}));
    int index = -1;
    EXPECT_EQ(player->FindFirstPlayer(index), player->LoadPlayer(0));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(player->FindLastPlayer(index), player->LoadPlayer(3));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(player->FindNextPlayer(0, index), player->LoadPlayer(2));
    EXPECT_EQ(index, 2);
    EXPECT_THROW(player->FindNextPlayer(3, index), std::logic_error);
    EXPECT_TRUE(player->CanPlay(3));
    EXPECT_FALSE(player->CanPlay(4)) << "slot 7 lies beyond the strip of 4";
    for (int id : {0, 2, 3}) player->RemovePlayer(id);
    // Key 7 is still stored, but within the strip nothing is left.
    EXPECT_FALSE(player->CanPlay(1));
    EXPECT_THROW(player->FindFirstPlayer(index), std::logic_error);
    EXPECT_THROW(player->FindLastPlayer(index), std::logic_error);
}

// A second interval for the same name replaces the first; the two are not merged, or the range
// would still be 0 to 3.
TEST_F(Snapshots, AnimationLinkIntervals) {
    std::array<int, 2> range{};
    EXPECT_FALSE(player->TryGetAnimationLinkInterval("a", range));
    player->SaveAnimationLinkInterval("a", 0, 3);
    player->SaveAnimationLinkInterval("a", 1, 2);
    ASSERT_TRUE(player->TryGetAnimationLinkInterval("a", range));
    EXPECT_EQ(range, (std::array<int, 2>{1, 2}));
    player->RemoveAnimationLinkInterval("a");
    EXPECT_FALSE(player->TryGetAnimationLinkInterval("a", range));
}

// The record is loaded into the store that wrote it, which still holds both links, so the equal
// lists at the end also show that loading doubles none. The interval from 2 to 2 checks that one
// covering a single slot survives.
TEST_F(Snapshots, LinksAndSnapshotsGoThroughTheRecord) {
    AddShape("a");
    TapSlot(1);
    player->SaveAnimationLinkInterval("A", 0, 3);
    player->SaveAnimationLinkInterval("B", 2, 2);
    Creation::Model::SaveModel record;
    record.id = "temp";
    player->SerializeOnApplicationQuit(record);
    ASSERT_EQ(record.animationLinkInfos.size(), 2u);
    EXPECT_EQ(Outcome(player->Deserialize(&record)), "");
    std::array<int, 2> range{};
    ASSERT_TRUE(player->TryGetAnimationLinkInterval("B", range));
    EXPECT_EQ(range, (std::array<int, 2>{2, 2}));
    EXPECT_TRUE(player->HasPlayer(1));
    Creation::Model::SaveModel again;
    again.id = "temp";
    player->SerializeOnApplicationQuit(again);
    EXPECT_EQ(again.animationLinkInfos, record.animationLinkInfos);
}

} // namespace
} // namespace tuvo::test
