/*
 * Exercises the model tools by pressing their buttons directly, without fingers or screen
 * positions, and then checks where the shapes ended up. Shapes move between three parents: the
 * model root, the pivot that holds the selection, and the recycle bin that keeps deleted ones for
 * undo. Tests select a shape by reparenting it to the pivot, press a button and step frames so
 * that the action can finish. The export tests go on to the file system, where they check what was
 * shared, written or left alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/SceneAssembly.h"
#include "frame/TipsController.h"
#include "host/locale/Localization.h"
#include "app/ToolBar.h"
#include "tools/ToolsManager.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Files.h"
#include "host/core/Keyboard.h"
#include "host/services/Share.h"
#include "host/ui/Widgets.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "support/CountedExport.h"
#include "support/FakeServices.h"
#include "support/ProgramShapes.h"
#include "support/ScopedEnv.h"
#include "support/HeadlessHost.h"

namespace {

class ProgramTools : public tuvo::test::HeadlessHost {
protected:
    void SetUp() override {
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        // The tests below count and pick children of the model root, so shapes must be there
        // before they run.
        tuvo::test::AddPaletteShapes(app->scene()); // a fresh start is an empty root
        Frame();
    }
    void Frame() {
        clock_->Advance(1.0 / 60);
        app->scene().RunFrame();
    }
    // Searches inactive objects too, so a button is found while its panel or menu is closed. The
    // first match in root order wins, and null means there is none.
    host::ui::Button* Button(const std::string& name) {
        host::ui::Button* found = nullptr;
        for (auto& r : app->scene().roots())
            for (auto* b : r->GetComponentsInChildren<host::ui::Button>(true))
                if (!found && b->gameObject().name() == name) found = b;
        return found;
    }
    // Lets the tool bar out and opens one tool.
    void OpenTool(Manual::ToolOperationType type) {
        auto* tools = Manual::ToolsManager::Instance;
        ASSERT_NE(tools, nullptr);
        // The bar has to be out before a tool's toggle is switched on.
        tools->LetDotIt(true);
        for (auto& r : app->scene().roots())
            for (auto* t : r->GetComponentsInChildren<host::ui::Toggle>(true))
                if (t->gameObject().name() == tuvo::app::ToolToggleName(type, true)) t->SetIsOn(true);
        Frame();
    }
    // Opens the creation menu as its top-bar button does.
    void OpenMenu() {
        auto* tools = Manual::ToolsManager::Instance;
        ASSERT_NE(tools, nullptr);
        tools->StartCoroutine(tools->ShowOrHideCreationMenuList());
        // The menu opens over several frames, so this polls for up to 120 of them, two seconds on
        // the manual clock, and stops as soon as it shows.
        for (int i = 0; i < 120 && !tools->CreationMenuPanelIsShow(); ++i) Frame();
        ASSERT_TRUE(tools->CreationMenuPanelIsShow());
    }
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
};

TEST_F(ProgramTools, TheSubtractButtonCutsTheModelAndUndoBringsItBack) {
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    auto* pivot = Basic::BasicInputController::Instance->auxiliaryObject.Get();
    ASSERT_GE(root->childCount(), 1) << "the starter model";
    // Select one starter shape as the tool and put it into another.
    host::Transform* target = root->GetChild(0);
    host::Transform* tool = root->GetChild(1);
    // A shift of 0.3 on each axis makes the shapes overlap without coinciding, so the cut has
    // something to remove and something to leave.
    tool->SetPosition(target->position() + host::Vector3(0.3f, 0.3f, 0.3f));
    tool->SetParent(pivot, true);
    Frame();
    OpenTool(Manual::ToolOperationType::More);
    auto* subtract = Button("SubtractButton");
    auto* undo = Button("BackButton");
    ASSERT_TRUE(subtract && undo);
    // The name is noted before the cut and the shape is looked up by it afterwards, so the checks
    // hold even if the cut or its undo puts another object in its place.
    const std::string name = target->name();
    subtract->Press();
    Frame();
    auto* shape = root->Find(name)->gameObject().GetComponent<Basic::BasicShape>();
    // The cut result is no longer one of the basic forms, so its type changes to Customize; after
    // undo the type must be something else again.
    EXPECT_EQ(shape->type, Basic::BasicShapeType::Customize);
    EXPECT_TRUE(undo->interactable);
    undo->Press();
    Frame();
    EXPECT_NE(root->Find(name)->gameObject().GetComponent<Basic::BasicShape>()->type, Basic::BasicShapeType::Customize);
    EXPECT_EQ(tool->parent(), pivot) << "the tool stays selected";
}

TEST_F(ProgramTools, TheDeleteButtonRemovesTheSelectionOrAsksBeforeClearingAll) {
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    auto* input = Basic::BasicInputController::Instance;
    const int shapes = root->childCount();
    auto* del = Button("DeleteSelectionButton");
    auto* undo = Button("BackButton");
    ASSERT_TRUE(del && undo);
    host::Transform* victim = root->GetChild(0);
    victim->SetParent(input->auxiliaryObject.Get(), true);
    del->Press();
    Frame();
    // Deleting moves the shape to the recycle bin and does not destroy it, which is why the same
    // pointer can be followed through the undo.
    EXPECT_EQ(victim->parent(), input->recycleBin.Get());
    EXPECT_EQ(root->childCount(), shapes - 1);
    undo->Press();
    Frame();
    EXPECT_EQ(victim->parent(), input->auxiliaryObject.Get());
    // Puts the selection back into the model, so the next press of the same button finds nothing
    // selected and takes the clear-all path.
    input->RevertPlayer();

    del->Press(); // nothing selected: a question, nothing cleared yet
    Frame();
    // The model root is asked for afresh here and after the clear, not taken from the pointer held
    // since the start.
    EXPECT_EQ(Basic::PlayerController::Instance->ModelTransform()->childCount(), shapes);
    host::GameObject* confirm = nullptr;
    for (auto& r : app->scene().roots())
        for (auto* b : r->GetComponentsInChildren<host::ui::Button>(false))
            if (b->gameObject().name() == "SubmitButton") confirm = &b->gameObject();
    ASSERT_NE(confirm, nullptr) << "the confirm window is shown";
    confirm->GetComponent<host::ui::Button>()->Press();
    // The clear gets a few frames to finish before the model is counted.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Basic::PlayerController::Instance->ModelTransform()->childCount(), 0);
}

TEST_F(ProgramTools, CopyButtonAndDeleteKey) {
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    auto* input = Basic::BasicInputController::Instance;
    auto* pivot = input->auxiliaryObject.Get();
    auto* copy = Button("CopyButton");
    ASSERT_TRUE(copy);
    const int shapes = root->childCount();
    copy->Press(); // nothing selected: only a tip
    Frame();
    EXPECT_EQ(root->childCount(), shapes);
    EXPECT_EQ(pivot->childCount(), 0);

    host::Transform* source = root->GetChild(0);
    // The position is read before the shape is reparented, as the clone is measured against it
    // later.
    const host::Vector3 at = source->position();
    source->SetParent(pivot, true);
    copy->Press();
    Frame();
    ASSERT_EQ(pivot->childCount(), 1);
    host::Transform* clone = pivot->GetChild(0);
    EXPECT_NE(clone, source);
    EXPECT_EQ(source->parent(), root) << "the source goes back to the model";
    // The clone is set off by 0.1 in x and y so that it does not hide its source: a source at (1,
    // 0, 0) gives a clone at (1.1, 0.1, 0).
    EXPECT_NEAR(glm::distance(clone->position(), at + host::Vector3(0.1f, 0.1f, 0)), 0, 1e-5);
    // With the source back in the root and the clone in the pivot, the total is one more than
    // before.
    EXPECT_EQ(root->childCount() + pivot->childCount(), shapes + 1);

    host::Keyboard::Press(host::Key::Delete);
    Frame();
    EXPECT_EQ(pivot->childCount(), 0);
    EXPECT_EQ(clone->parent(), input->recycleBin.Get());
    // Steps are undone newest first. Taking back the copy does not destroy the clone: it ends in
    // the recycle bin, switched off, so the pointer can still be examined.
    Basic::SceneHistoryManager::Instance->GoBack(); // the delete
    Basic::SceneHistoryManager::Instance->GoBack(); // the copy
    EXPECT_EQ(clone->parent(), input->recycleBin.Get());
    EXPECT_FALSE(clone->gameObject().activeSelf());
    EXPECT_EQ(source->parent(), pivot) << "undo brings back the selection as it was";
}

TEST_F(ProgramTools, TheExportButtonSharesThePrintFileOrSaysThatAnEmptyModelHasNothingToPrint) {
    // Stands in for the desktop's share sheet for the length of this test and records the files
    // handed to it.
    tuvo::test::ScopedShareSheet share;
    auto* exportStl = Button("ExportStlButton");
    ASSERT_TRUE(exportStl);
    auto* tips = Common::TipsController::Instance;
    ASSERT_TRUE(tips && tips->tipTxt);
    const auto file = host::Paths::PersistentDataPath() / "model.stl";

    // Export is in the creation menu, which closes after each of its actions;
    // it goes through the counted checks and the upload first.
    tuvo::test::AllowCountedStlExport();
    OpenTool(Manual::ToolOperationType::More);
    OpenMenu();
    exportStl->Press();
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_EQ(share->shared.size(), 1u) << "the fresh model's shapes reach the share sheet";
    EXPECT_EQ(share->shared[0], file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(tips->tipTxt->text, host::Localization::Get("Tips/ExportStlSuccessfully").value_or("?"));
    // Removed so that a file found later could only come from a second export.
    std::filesystem::remove(file);

    // Every shape gone (the clear is confirmed), then the export again.
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    while (root->childCount() > 0) app->scene().DestroyImmediate(&root->GetChild(0)->gameObject());
    OpenTool(Manual::ToolOperationType::More);
    OpenMenu();
    EXPECT_FALSE(exportStl->gameObject().activeSelf()) << "the menu offers no export of an empty model";
    // Should the button's action run all the same, it says so and makes nothing.
    exportStl->onClick.Invoke();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(share->shared.size(), 1u) << "nothing is shared";
    EXPECT_FALSE(std::filesystem::exists(file)) << "and no file is written";
    EXPECT_EQ(tips->tipTxt->text, host::Localization::Get("Tips/EmptyCreation").value_or("?"));
    // And the writer itself, reached some other way, makes nothing of an empty model either.
    tuvo::app::ExportModelAndTell();
    EXPECT_EQ(share->shared.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(tips->tipTxt->text, host::Localization::Get("Tips/ExportStlFailed").value_or("?"));
    EXPECT_EQ(tips->tipTxt->color.r, tips->errorColor.r);
}


TEST_F(ProgramTools, WithoutAPortalTheExportLandsInTheDocumentsFolderUnderAFreshName) {
    // Declared before the environment override, so it is destroyed after it: the variables are
    // restored while the folder still exists.
    tuvo::test::TempDir home;
    std::filesystem::create_directories(home.path() / "config");
    // The documents folder is given relative to HOME, so with HOME set to the temporary folder it
    // resolves to Papers inside it, a name that a built-in default would not produce.
    std::ofstream(home.path() / "config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                              << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    // The two nullopt entries unset the variables through which a session bus is found, so no
    // portal can be reached and the export must fall back to the folder.
    tuvo::test::ScopedEnv env({{"HOME", home.path().string()},
                               {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                               {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                               {"XDG_RUNTIME_DIR", std::nullopt}});
    host::ShareSheet::Set(nullptr); // the desktop's own
    const auto docs = home.path() / "Papers";
    std::filesystem::create_directories(docs);
    // Takes the plain name in advance. The first export must then become "model (2).stl" and the
    // second "model (3).stl".
    std::ofstream(docs / "model.stl") << "someone else's";
    auto* exportStl = Button("ExportStlButton");
    ASSERT_TRUE(exportStl);
    tuvo::test::AllowCountedStlExport();
    OpenTool(Manual::ToolOperationType::More);
    OpenMenu();
    exportStl->Press();
    for (int i = 0; i < 5; ++i) Frame();
    // The menu closes after an export, so tool and menu are opened again for the second one.
    OpenTool(Manual::ToolOperationType::More);
    OpenMenu();
    exportStl->Press();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(*host::ReadFile(docs / "model.stl"), "someone else's") << "never overwritten";
    // The program's own copy holds the latest export, so it is compared with the file numbered 3.
    const auto made = *host::ReadFile(host::Paths::PersistentDataPath() / "model.stl");
    ASSERT_TRUE(std::filesystem::exists(docs / "model (2).stl"));
    ASSERT_TRUE(std::filesystem::exists(docs / "model (3).stl"));
    EXPECT_EQ(*host::ReadFile(docs / "model (3).stl"), made);
    auto* tips = Common::TipsController::Instance;
    EXPECT_NE(tips->tipTxt->text.find((docs / "model (3).stl").string()), std::string::npos) << tips->tipTxt->text;
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(docs)) ++entries;
    // The three are the file put there beforehand and the two exports; a leftover temporary file
    // would make a fourth.
    EXPECT_EQ(entries, 3) << "no half-made files are left";
}

} // namespace
