/*
 * Exercises the gallery's life cycle for creations on a built scene: saving to disk, listing,
 * opening, importing and deleting, and then its hooks, the delete button, the info panel and some
 * plain rules. The fixture tests put shapes under the model root, drive the gallery controller,
 * step frames where work runs on by itself, and compare the scene with the files in the creation
 * and screenshot folders. Saving does not make a scene the open creation; LoadCreationInScene
 * does. Tests of delete and import therefore save, load and act in that order. Selected shapes are
 * the children of the pivot, unselected ones those of the root.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "history/SelectionCommands.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/render/Image.h"
#include "scene/BasicShape.h"
#include "scene/CreationFile.h"
#include "store/CreationInfoShowArea.h"
#include "StoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Gallery::Tip::CreationHasDeleted;
using Gallery::Tip::CreationHasSavedToDraft;
using Gallery::Tip::EmptyCreation;

// Matches a picture's whole file name: pixel size, date, time of day and a last group of one to
// three digits, which need not be zero-padded. For example
// screen_540x960_2024-01-02_03-04-05-7.png matches, while a name with a folder in front does not.
const std::regex kShotName(R"(screen_\d+x\d+_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{1,3}\.png)");

// Adds nothing to StoreScene; it gives these tests a suite name of their own for reports and
// filters.
class GalleryStore : public StoreScene {};

TEST_F(GalleryStore, EachSaveWritesANewCreationWithItsSideFilesAndPicture) {
    AddShape("A", {-1, 0, 0});
    AddCustomShape("B", "mesh-b", {1, 0, 0});
    // The scene is not touched between the two saves, so a store that overwrote or reused an
    // unchanged creation would be caught here.
    const std::string first = Save();
    const std::string second = Save();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // Fourteen digits and then one to three more: an id is 15 to 17 characters long, so its length
    // must not be assumed. The info panel test reads the date from the first eight.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d{14}\d{1,3})")));
    EXPECT_EQ(TileIds(), (std::vector<std::string>{second, first})) << "the newer tile is first";
    EXPECT_EQ(tipsOk, (std::vector<int>{CreationHasSavedToDraft, CreationHasSavedToDraft}));
    EXPECT_FALSE(gallery->CanDeleteCreation()) << "a saved scene still counts as not stored until it is opened";

    // Both saves hold the same custom shape, yet each id gets its own mesh file. With a shared
    // file, deleting one creation would take the mesh away from the other.
    for (const auto& id : {first, second}) {
        EXPECT_TRUE(fs::exists(Creations() / (id + ".es.creation")));
        EXPECT_TRUE(fs::exists(Creations() / (id + ".es-mesh-b.dat")));
        auto record = Gallery::GalleryController::LoadCreationFromFile(Creations() / (id + ".es.creation"));
        // The read gives either a record or an error, so this has to stop the test before the
        // record is dereferenced below; on failure it prints the reason.
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->id, id);
        EXPECT_EQ(record->version, "3");
        EXPECT_TRUE(std::regex_match(record->fullFileName, kShotName)) << record->fullFileName;
        EXPECT_TRUE(fs::exists(Screenshots() / record->fullFileName));
        ASSERT_TRUE(record->modelPlayer);
        // The child list is optional. A missing list is turned into an empty one, so it fails as 0
        // against 2 instead of being read while absent.
        EXPECT_EQ(record->modelPlayer->child.value_or(std::vector<Basic::BasicShapeModel>{}).size(), 2u);
    }
    // The total catches a picture that was written but belongs to neither record.
    EXPECT_EQ(FilesIn(Screenshots()).size(), 2u);
    // The tile shows the picture.
    auto* tile = list->content->transform().GetChild(0)->gameObject().GetComponent<Gallery::GalleryItem>();
    // The picture and its texture are checked one after the other because the size check
    // dereferences both.
    ASSERT_TRUE(tile->rawImage);
    ASSERT_TRUE(tile->rawImage->texture);
    // The longer side is compared, so the check holds for portrait and landscape pictures alike.
    EXPECT_EQ(std::max(tile->rawImage->texture->width, tile->rawImage->texture->height), 256);
}

TEST_F(GalleryStore, AnEmptySceneIsNotSaved) {
    Run(gallery->SaveCreation());
    EXPECT_EQ(tipsError, (std::vector<int>{EmptyCreation}));
    EXPECT_TRUE(FilesIn(Creations()).empty());
    EXPECT_TRUE(FilesIn(Screenshots()).empty());
    // Zero captures shows that the refusal comes before the picture is taken, not just before the
    // files are written.
    EXPECT_EQ(graphics->captures, 0);
}

TEST_F(GalleryStore, LoadRebuildsTheSavedModelAndStartsANewHistory) {
    AddShape("A", {-1, 0.5f, 0});
    AddCustomShape("B", "mesh-b", {1, 0, 0});
    const std::string id = Save();
    ASSERT_FALSE(id.empty());

    // Another creation with its own edit history.
    Run(gallery->NewCreation());
    AddShape("Other", {0, 2, 0});
    auto cmd = std::make_unique<Basic::Cmd::DeleteObjectCommand>();
    cmd->DeletedNameList = {"Other"};
    history->AddCommand(std::move(cmd));
    // Makes sure there is an entry to lose. Without it, the check after the load that nothing can
    // be undone would pass even if the history were left alone.
    ASSERT_TRUE(history->CanGoBack());

    Run(gallery->LoadCreationInScene(id));
    // Names are compared as a list, so this covers the order of the shapes as well as the absence
    // of Other.
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(root().gameObject().activeSelf());
    // 0.5 and -1 are exact in binary floating point, so the position can be compared for equality
    // after its trip through the file.
    EXPECT_EQ(root().Find("A")->localPosition(), host::Vector3(-1, 0.5f, 0));
    auto* b = root().Find("B")->gameObject().GetComponent<Basic::BasicShape>();
    EXPECT_EQ(b->type, Basic::BasicShapeType::Customize);
    EXPECT_EQ(b->MeshName(), "mesh-b");
    EXPECT_FALSE(history->CanGoBack()) << "undo must not reach into the previous creation";
    // Loading is what ties the scene to a stored id, and with it the right to delete; in the first
    // test a scene that was merely saved does not have that right.
    EXPECT_EQ(gallery->CurrentCreationInScene(), id);
    EXPECT_TRUE(gallery->CanDeleteCreation());

    // Any edit makes the scene differ from the stored creation.
    gallery->MarkCreationCannotBeDeleted();
    EXPECT_FALSE(gallery->CanDeleteCreation());

    // An id the list does not know does nothing.
    Run(gallery->LoadCreationInScene(std::string("20990101000000123")));
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"A", "B"}));

    // A record that cannot be rebuilt leaves the open scene shown as it was.
    Creation::Model::SaveModel bad;
    bad.id = "20240101000000555";
    bad.modelPlayer = Basic::PlayerModel{};
    Basic::PlayerModel snapshot;
    snapshot.name = "not-an-item-id";
    bad.players.push_back(snapshot);
    ASSERT_TRUE(gallery->SaveCreation(bad));
    // Gives the history an entry again, so that the check below can tell a kept history from a
    // cleared one.
    history->AddCommand(std::make_unique<Basic::Cmd::DeleteObjectCommand>());
    bool timelineTaken = false;
    // The hook stands in for the timeline. It should stay silent, because handing over the bad
    // record's timeline before the rebuild succeeded would mix two creations.
    gallery->hooks.keyframeDeserialize = [&](const Creation::Model::SaveModel*) { timelineTaken = true; };
    {
        LogCapture log;
        Run(gallery->LoadCreationInScene(bad.id));
        // The message proves the load got as far as the record. An id that was not found would
        // leave the scene alone too, and the checks below could not tell the two apart.
        EXPECT_TRUE(log.Contains("cannot be rebuilt")) << "or refused when read";
    }
    EXPECT_FALSE(timelineTaken) << "the open creation keeps its own timeline";
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(root().gameObject().activeSelf());
    EXPECT_TRUE(history->CanGoBack()) << "the history stays with the scene it belongs to";
    // The shapes are still there, but the scene no longer counts as the stored creation, so a
    // delete at this point has no file to act on.
    EXPECT_EQ(gallery->CurrentCreationInScene(), "Init");
}

TEST_F(GalleryStore, ImportAddsTheCreationAsOneSelectedGroup) {
    AddShape("A", {-1, 0, 0});
    AddShape("B", {1, 0, 0});
    const std::string id = Save();
    ASSERT_FALSE(id.empty());
    // The creation is opened before it is imported, so there is an open id, a filled root and a
    // fresh history against which the import can be measured.
    Run(gallery->LoadCreationInScene(id));
    // A creation may be imported into itself. Afterwards A and B exist twice, once under the root
    // and once inside the imported group.
    Run(gallery->ImportCreationInScene(id));
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"A", "B"}));
    // The import lands under the pivot, which means it is selected at once and can be moved as a
    // whole.
    ASSERT_EQ(pivot().childCount(), 1);
    EXPECT_EQ(pivot().GetChild(0)->childCount(), 2) << "the import is one group of both shapes";
    EXPECT_EQ(gallery->CurrentCreationInScene(), id) << "an import leaves the open creation as it was";
    EXPECT_TRUE(history->CanGoBack()) << "the import is one undoable step";
}

TEST_F(GalleryStore, DeleteRemovesTheOpenCreationsFilesAndNoOthers) {
    AddCustomShape("A", "mesh-a");
    const std::string a = Save();
    // Starts from an empty scene so that the second record holds B alone; otherwise mesh-a would
    // be among its side files too and the file lists below would differ.
    Run(gallery->NewCreation());
    AddCustomShape("B", "mesh-b");
    const std::string b = Save();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const auto before = FilesIn(Creations());
    const auto shotsBefore = FilesIn(Screenshots());

    // Nothing stored is open: delete does nothing.
    Run(gallery->DeleteSaveCreation());
    EXPECT_EQ(FilesIn(Creations()), before);

    Run(gallery->LoadCreationInScene(a));
    // Drops the tips of the two saves, so the later comparison sees just what the delete reports.
    tipsOk.clear();
    Run(gallery->DeleteSaveCreation());
    Step();
    // The expected names are in sorted order: after the common part, '-' (0x2D) comes before '.'
    // (0x2E), which puts the mesh file ahead of the record.
    EXPECT_EQ(FilesIn(Creations()), (std::vector<std::string>{b + ".es-mesh-b.dat", b + ".es.creation"}));
    auto recordB = Gallery::GalleryController::LoadCreationFromFile(Creations() / (b + ".es.creation"));
    ASSERT_TRUE(recordB);
    // A picture is named after its size and time, not after the creation's id, so its name has to
    // be taken from the remaining record.
    EXPECT_EQ(FilesIn(Screenshots()), (std::vector<std::string>{recordB->fullFileName}));
    EXPECT_EQ(TileIds(), (std::vector<std::string>{b}));
    EXPECT_EQ(tipsOk, (std::vector<int>{CreationHasDeleted}));
    EXPECT_FALSE(gallery->Knows(a));
    EXPECT_EQ(gallery->CurrentCreationInScene(), "Init");
    // Deleting empties the scene but must leave a model root, since shapes added later need it as
    // their parent.
    ASSERT_NE(player->ModelTransform(), nullptr);
    EXPECT_EQ(root().childCount(), 0) << "the scene is empty after the delete";
    EXPECT_FALSE(history->CanGoBack());
    // And the deleted creation cannot be opened any more.
    Run(gallery->LoadCreationInScene(a));
    EXPECT_EQ(root().childCount(), 0);
}

TEST_F(GalleryStore, DeletingASelectionIsOneUndoableStepAndWithoutSelectionClearsTheScene) {
    // Three of the four shapes become children of the pivot and so form the selection; D stays
    // outside and must not be touched by the first delete.
    for (const char* n : {"A", "B", "C"}) AddShape(n).SetParent(&pivot(), true);
    AddShape("D");
    gallery->DeleteCreation();
    // Deleted shapes are moved to the bin and switched off rather than destroyed. That is what
    // lets the undo below bring the same objects back.
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"A", "B", "C"}));
    for (auto* c : bin().Children()) EXPECT_FALSE(c->gameObject().activeSelf());
    EXPECT_EQ(pivot().childCount(), 0);
    // A single step back returns all three, in their order and still selected; one history entry
    // per shape would restore just one of them.
    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"A", "B", "C"}));

    // Ends the selection, so the next delete finds an empty pivot and takes the other path: the
    // whole scene goes, and the history is cleared instead of gaining a step.
    input->RevertPlayer();
    gallery->DeleteCreation();
    // DeleteCreation is called directly and not awaited through Run, so some frames are needed for
    // the new scene to be in place.
    StepFrames(5);
    ASSERT_NE(player->ModelTransform(), nullptr);
    EXPECT_EQ(Names(root()), std::vector<std::string>{}) << "nothing selected: a new creation";
    EXPECT_FALSE(history->CanGoBack());
}

TEST_F(GalleryStore, DeselectRemovesDegenerateShapesButKeepsTheModelRoot) {
    // One bad axis is enough for removal: a zero factor in (1, 0, 1), a negative one in (-1, 1,
    // 1). Good has no scale given and stays.
    AddShape("Flat", {}, {1, 0, 1});
    AddShape("Mirrored", {}, {-1, 1, 1});
    // Puts a degenerate shape one level down, to show that the clean-up looks inside groups and
    // not just at the root's own children.
    host::Transform& group = scene().CreateGameObject("Group", &root())->transform();
    AddShape("Inner", {}, {0, 0, 0}, &group);
    AddShape("Good", {2, 0, 0});
    input->RevertPlayer();
    Step();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Group", "Good"}));
    input->RevertPlayer();
    Step();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Good"})) << "the emptied group goes on the next deselect";

    // An empty model root stays: shapes made later still have their parent.
    scene().DestroyImmediate(&root().Find("Good")->gameObject());
    // The pointer is kept to show that the same root survives the deselect. A root that was
    // removed and replaced by a new one would fail the comparison.
    host::Transform* kept = player->ModelTransform();
    input->RevertPlayer();
    StepFrames(2);
    ASSERT_EQ(player->ModelTransform(), kept);
    EXPECT_EQ(gallery->CountInScene(), 0);
    // With the root kept but nothing in it, saving must still refuse: the check counts shapes and
    // does not ask whether a root exists.
    Run(gallery->SaveCreation());
    EXPECT_EQ(tipsError, (std::vector<int>{EmptyCreation}));
    AddShape("Later");
    EXPECT_EQ(gallery->CountInScene(), 1);
}

TEST_F(GalleryStore, TheListIsReadAtStartNewestFirstAndSkipsBrokenFiles) {
    // Five stored creations written straight into the store, oldest first.
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        Creation::Model::SaveModel m;
        // Builds distinct ids that differ in one digit: i = 3 gives 2024010112000, then 3, then 7,
        // which is 202401011200037, fifteen digits.
        m.id = "2024010112000" + std::to_string(i) + "7";
        m.modelPlayer = Basic::PlayerModel{};
        m.modelPlayer->name = "Player";
        ASSERT_TRUE(gallery->SaveCreation(m));
        ids.push_back(m.id);
    }
    // Sets a file's age explicitly, because files written in quick succession may not differ in
    // time. A larger argument is newer: 0 means 100 minutes ago, 40 means 60 minutes ago.
    auto setTime = [&](const std::string& file, int minutes) {
        fs::last_write_time(Creations() / file, fs::file_time_type::clock::now() - std::chrono::minutes(100 - minutes));
    };
    for (int i = 0; i < 5; ++i) setTime(ids[i] + ".es.creation", i * 10);
    // A legacy creation, a broken one, a hostile one and a file of another kind.
    {
        // The legacy form has a plain .creation suffix without .es, and an id of just 14 digits.
        Creation::Model::SaveModel legacy;
        legacy.id = "20230105080000";
        legacy.modelPlayer = Basic::PlayerModel{};
        legacy.fullFileName = "../../outside.png";
        std::ofstream(Creations() / "20230105080000.creation") << Creation::Model::ToJson(legacy).dump();
        std::ofstream(Creations() / "20240101130000999.es.creation") << "{\"broken";
        std::ofstream(Creations() / "notes.txt") << "x";
    }
    // At 45 this is the newest file although its id has the oldest date, so the list can come out
    // right only if it is ordered by file time and not by id.
    setTime("20230105080000.creation", 45);
    // At 25 the broken file falls between ids[3] at 30 and ids[2] at 20, which makes it the first
    // candidate of the second page.
    setTime("20240101130000999.es.creation", 25);

    // The folder is read when the scene is built, so the scene is torn down and built again to
    // pick up the files written by hand.
    ResetScene();
    {
        LogCapture log;
        BuildScene();
        // Five records, the legacy one and the broken one make seven; notes.txt is not counted.
        // The count covers file names, while tiles appear only once a page is loaded.
        EXPECT_EQ(gallery->ListedFileCount(), 7u);
        EXPECT_TRUE(TileIds().empty());
        // Fixes the page size at three, so the paging below does not depend on the size of the
        // list's view.
        gallery->loadCreationCount = 3;
        int spins = 0, stops = 0;
        gallery->hooks.loading = [&](float) { ++spins; };
        gallery->hooks.stopLoading = [&] { ++stops; };
        EXPECT_FALSE(gallery->HasInitialized(*list));
        Run(gallery->LoadCreation(list));
        EXPECT_TRUE(gallery->HasInitialized(*list)) << "one page of tiles is there";
        // Newest first, by the times set above: legacy 45, ids[4] 40, ids[3] 30.
        EXPECT_EQ(TileIds(), (std::vector<std::string>{"20230105080000", ids[4], ids[3]}));
        // The second page meets the broken file, passes over it and goes on with ids[2], ids[1]
        // and ids[0], giving 3 + 3 = 6 tiles. A page that counted the broken file would end at 5.
        Run(gallery->LoadCreation(list));
        EXPECT_EQ(TileIds().size(), 6u) << "the broken file is passed over, the page still fills";
        EXPECT_TRUE(log.Contains("skipping the creation file 20240101130000999.es.creation"));
        Run(gallery->LoadCreation(list));
        EXPECT_EQ(TileIds().size(), 6u);
        EXPECT_EQ(spins, 3) << "the last call only shows and hides the spinner";
        EXPECT_EQ(stops, 3);
    }
    EXPECT_TRUE(fs::exists(Creations() / "20240101130000999.es.creation")) << "a broken file is never deleted unasked";
    EXPECT_FALSE(gallery->Knows("20240101130000999"));
    EXPECT_TRUE(gallery->Knows("20230105080000"));
    // The legacy record's picture name tries to leave the screenshot folder: no picture.
    auto* legacyTile = list->content->transform().Find("20230105080000")->gameObject().GetComponent<Gallery::GalleryItem>();
    EXPECT_FALSE(legacyTile->rawImage->texture);

    // A stored creation opened from the list can be loaded and deleted.
    Run(gallery->LoadCreationInScene(ids[2]));
    EXPECT_EQ(gallery->CurrentCreationInScene(), ids[2]);
    Run(gallery->DeleteSaveCreation());
    EXPECT_FALSE(fs::exists(Creations() / (ids[2] + ".es.creation")));
    EXPECT_TRUE(fs::exists(Creations() / "20230105080000.creation"));
}

TEST_F(GalleryStore, HooksOfControllersBuiltElsewhereFireInOrder) {
    std::vector<std::string> calls;
    // A reference, so the assignments below change the controller's own hooks. Most of them append
    // a label to calls, and comparing the whole list checks order, arguments and the absence of
    // further calls.
    auto& h = gallery->hooks;
    h.stopPlay = [&](bool reset) { calls.push_back(reset ? "StopPlay(reset)" : "StopPlay"); };
    h.startPlay = [&] { calls.push_back("StartPlay"); };
    h.onAnimationPanelShow = [&] { calls.push_back("OnAnimationPanelShow"); };
    // Writes 42 into the record during the save. The deserialize hook prints the width it
    // receives, which shows that the timeline's data went through the file and back.
    h.keyframeSerialize = [&](Creation::Model::SaveModel& m) {
        calls.push_back("Keyframe.Serialize");
        m.width = 42;
    };
    h.keyframeDeserialize = [&](const Creation::Model::SaveModel* m) {
        calls.push_back(m ? "Keyframe.Deserialize(" + std::to_string(int(m->width)) + ")" : "Keyframe.Deserialize(null)");
    };
    h.keyframeZoomOut = [&] { calls.push_back("Keyframe.ZoomOut"); };
    h.deleteAudioFile = [&](const std::string& stem) { calls.push_back("DeleteAudioFile(" + stem + ")"); };
    h.setOnlyViewCreation = [&](bool v) { calls.push_back(v ? "OnlyView" : "OnlyImport"); };
    h.resetToolsSetting = [&] { calls.push_back("ResetToolsSetting"); };
    h.hideCreationMenuList = [&] { calls.push_back("HideCreationMenuList"); };
    // A coroutine lambda reaches its captures through the lambda object, which must outlive the
    // task. Stored in the hooks, it does.
    h.queryClassificationTree = [&]() -> host::Task<void> {
        calls.push_back("QueryClassificationTree");
        co_return;
    };
    h.resetShouldScrollToComponentId = [&] { calls.push_back("ShouldScrollToComponentId=0"); };
    h.collapseDemandToggles = [&] { calls.push_back("ToggleIsCollapsed"); };
    // None of the sequences compared below contains these two labels, so they also show that
    // saving, opening, importing and deleting leave the spinner alone.
    h.loading = [&](float) { calls.push_back("Loading"); };
    h.stopLoading = [&] { calls.push_back("StopLoading"); };

    AddShape("A");
    const std::string id = Save();
    EXPECT_EQ(calls, (std::vector<std::string>{"StopPlay(reset)", "Keyframe.Serialize"}));
    calls.clear();

    Run(gallery->ShowCreationList(true));
    // The flag is passed on inverted: showing the list with true sets only-view to false, recorded
    // as OnlyImport.
    EXPECT_EQ(calls, (std::vector<std::string>{"OnlyImport", "ResetToolsSetting", "HideCreationMenuList",
                                               "QueryClassificationTree"}));
    EXPECT_TRUE(gallery->CreationListShown());
    calls.clear();

    Run(gallery->LoadCreationInScene(id));
    // The timeline is taken only once the model was rebuilt.
    EXPECT_EQ(calls, (std::vector<std::string>{"ShouldScrollToComponentId=0", "ToggleIsCollapsed", "StopPlay(reset)",
                                               "Keyframe.Deserialize(42)", "OnAnimationPanelShow", "StartPlay"}));
    EXPECT_FALSE(gallery->CreationListShown());
    calls.clear();

    Run(gallery->ImportCreationInScene(id));
    // An import stops playback without a reset and takes no timeline from the record, because the
    // open creation keeps its own.
    EXPECT_EQ(calls, (std::vector<std::string>{"ShouldScrollToComponentId=0", "StopPlay"}));
    calls.clear();

    Run(gallery->DeleteSaveCreation());
    // The audio file goes by the id plus .es, the stem it shares with the record file. The null
    // passed to the timeline means that there is no record to read from.
    EXPECT_EQ(calls, (std::vector<std::string>{"StopPlay(reset)", "DeleteAudioFile(" + id + ".es)", "StopPlay(reset)",
                                               "Keyframe.Deserialize(null)", "Keyframe.ZoomOut", "DeleteAudioFile()"}));
    calls.clear();

    // A network tile's creation is deleted through its own controller.
    bool componentDeleted = false;
    // The hook just compares addresses, so any component can play the tile; capture is one the
    // fixture already has.
    h.deleteNetworkComponentCreation = [&](host::Component* tile) -> host::Task<void> {
        componentDeleted = tile == capture;
        co_return;
    };
    gallery->NetworkComponentCreationItem = capture;
    // True although no stored creation is open after the delete above: a network tile is enough to
    // make deletion possible.
    EXPECT_TRUE(gallery->CanDeleteCreation());
    Run(gallery->DeleteSaveCreation());
    EXPECT_TRUE(componentDeleted);
    // The field has to be cleared, or the next delete would go to the same tile again.
    EXPECT_FALSE(gallery->NetworkComponentCreationItem);
    bool demandDeleted = false;
    h.deleteNetworkDemandCreation = [&](host::Component* tile) -> host::Task<void> {
        demandDeleted = tile == capture;
        co_return;
    };
    gallery->NetworkLibraryCreationItem = capture;
    Run(gallery->DeleteSaveCreation());
    EXPECT_TRUE(demandDeleted);
    EXPECT_FALSE(gallery->CanDeleteCreation());

    // The tile's tap goes to ToolsManager.ViewCreation.
    Gallery::GalleryItem* seen = nullptr;
    h.viewCreation = [&](Gallery::GalleryItem& t) { seen = &t; };
    // The deletes above left the scene empty, and an empty scene is not saved, so a shape is
    // needed to get a new tile.
    AddShape("B");
    Save();
    auto* tile = list->content->transform().GetChild(0)->gameObject().GetComponent<Gallery::GalleryItem>();
    host::ui::PointerEventData tap;
    tile->OnPointerClick(tap);
    EXPECT_EQ(seen, tile);
}

TEST_F(GalleryStore, DeleteButtonColourFollowsTheSceneWhileTheMoreToolsPanelIsOpen) {
    auto* canvas = scene().FindRoot("Canvas");
    auto* img = host::ui::CreateWidget(scene(), "DeleteButton", canvas)->AddComponent<host::ui::Image>();
    gallery->portraitDeleteButtonImg = img;
    gallery->commonColor = host::Color(0, 1, 0, 1);
    gallery->disableColor = host::Color(1, 0, 0, 1);
    bool open = false;
    // The panel's state is asked for through the hook, so flipping the local variable is enough to
    // open it.
    gallery->hooks.portraitMoreToolsPanelActive = [&] { return open; };
    // Blue is neither the common nor the disabled colour, so a write while the panel is closed
    // would show.
    img->color = host::Color(0, 0, 1, 1);
    Step();
    EXPECT_EQ(img->color, host::Color(0, 0, 1, 1)) << "left alone while the panel is closed";
    open = true;
    Step();
    // The scene is empty, hence the disabled colour. One frame is enough here and after the added
    // shape, so the colour follows without any call from the test.
    EXPECT_EQ(img->color, host::Color(1, 0, 0, 1));
    AddShape("A");
    Step();
    EXPECT_EQ(img->color, host::Color(0, 1, 0, 1));
}

TEST_F(GalleryStore, TheInfoPanelOpensALocalTileInTheModeTheListWasOpenedFor) {
    auto* info = Gallery::CreationInfoShowArea::Instance;
    ASSERT_NE(info, nullptr);
    auto* canvas = scene().FindRoot("Canvas");
    auto text = [&](const char* name) {
        return host::Handle<host::ui::Text>(host::ui::CreateWidget(scene(), name, canvas)->AddComponent<host::ui::Text>());
    };
    info->usernameText = text("User");
    info->subjectText = text("Subject");
    info->dateText = text("Date");
    info->username = [] { return std::string("小明"); };
    bool onlyView = true;
    info->onlyViewCreation = [&] { return onlyView; };
    // Joins the tile's tap to the info panel as the program would: the panel is filled from the
    // tile first and shown afterwards.
    gallery->hooks.viewCreation = [&](Gallery::GalleryItem& t) {
        info->Init(t);
        info->Show(true);
    };

    AddShape("A");
    const std::string id = Save();
    ASSERT_FALSE(id.empty());
    auto* tile = list->content->transform().Find(id)->gameObject().GetComponent<Gallery::GalleryItem>();
    info->Init(*tile);
    // The date is cut out of the id, not read from the file: characters 0 to 3 are the year, 4 and
    // 5 the month, 6 and 7 the day, with leading zeros kept.
    EXPECT_EQ(info->dateText->text, id.substr(0, 4) + "年" + id.substr(4, 2) + "月" + id.substr(6, 2) + "日");
    EXPECT_EQ(info->usernameText->text, "小明");
    EXPECT_FALSE(info->subjectText->gameObject().activeSelf());
    EXPECT_TRUE(info->Same(*tile));
    host::ui::PointerEventData tap;
    // Init has already made this tile the shown one, so the first tap of the test acts as the
    // second tap on it.
    tile->OnPointerClick(tap);
    EXPECT_FALSE(info->Same(*tile)) << "a second tap on the shown tile hides the panel";
    EXPECT_EQ(Gallery::CreationInfoShowArea::LocalDateText("20230105081500123"), "2023年01月05日");

    // Opened for import: the tap adds the creation to the scene.
    Run(gallery->ShowCreationList(true));
    onlyView = false;
    // In import mode the tap acts at once, with no further step in the panel; ClickEvent records
    // which action it chose.
    tile->OnPointerClick(tap);
    EXPECT_EQ(gallery->ClickEvent, Gallery::GalleryClickEvent::ImportCreationInScene);
    // A tap starts work that nobody awaits, so frames are stepped until the import has surely
    // ended.
    StepFrames(20);
    EXPECT_EQ(pivot().childCount(), 1);
    EXPECT_FALSE(gallery->CreationListShown());

    // Opened for viewing: the tap replaces the scene.
    onlyView = true;
    tile->OnPointerClick(tap);
    StepFrames(20);
    EXPECT_EQ(gallery->CurrentCreationInScene(), id);
    // The group imported before is gone as well: opening a creation replaces the selection along
    // with the root's shapes.
    EXPECT_EQ(pivot().childCount(), 0);
    EXPECT_EQ(root().childCount(), 1);
}

TEST(GalleryRules, GridPageSizeAndRefreshMarks) {
    // 4 columns and 2.3 rows fit: rows go up, columns down.
    EXPECT_EQ(Gallery::GridPageSize(4 * 100 + 50, 230, 0, 0, 0, 0, {100, 100}, {0, 0}), 12);
    // The margins leave 280 by 180. Three columns with two gaps take 260, and a fourth would need
    // 350. Two rows with their gap take 170, and the 10 left over still round up to a third row: 3
    // times 3 is 9.
    EXPECT_EQ(Gallery::GridPageSize(300, 200, 10, 10, 10, 10, {80, 80}, {10, 10}), 9);
    // A view narrower than one cell has no column, so the page size is 0 whatever the rows; the
    // function applies no minimum of one.
    EXPECT_EQ(Gallery::GridPageSize(50, 200, 0, 0, 0, 0, {100, 100}, {0, 0}), 0);

    // The refresh marks need no scene: a bare controller is enough, and an id it has not met reads
    // as unmarked.
    Gallery::GalleryController g;
    EXPECT_FALSE(g.IfToRefreshComponent(7));
    g.ForceRefreshComponent(7);
    EXPECT_TRUE(g.IfToRefreshComponent(7));
    // Despite its name this is no query: it reports a refresh as done and clears the mark. The id
    // stays registered, which is why marking all ids reaches 7 again.
    g.HasRefreshComponent(7);
    EXPECT_FALSE(g.IfToRefreshComponent(7));
    g.InitComponent(8);
    g.SetAllComponentForceToRefresh();
    EXPECT_TRUE(g.IfToRefreshComponent(7));
    EXPECT_TRUE(g.IfToRefreshComponent(8));
    g.InitComponent(9);
    EXPECT_FALSE(g.IfToRefreshComponent(9)) << "registered afterwards: unmarked";
    g.InitComponent(8);
    EXPECT_TRUE(g.IfToRefreshComponent(8)) << "a present id keeps its mark";
}

} // namespace
} // namespace tuvo::test
