#include <gtest/gtest.h>

#include "scene/ShapePictures.h"
#include "app/SceneAssembly.h"
#include "app/Palette.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "tools/ToolOperationType.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "input/BasicInputController.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/ui/Widgets.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "StoreScene.h"
#include "host/ui/Layout.h"
#include "support/ProgramShapes.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

// The whole program scene, driven by taps on the screen.
class StoreProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(540, 960);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        app_ = tuvo::app::BuildApplication({}, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
        Frames(3);
        AddPaletteShapes(app_->scene());
    }
    void TearDown() override {
        app_.reset();
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    // Frames until the condition holds (at most two seconds of them).
    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 120; ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    void Tap(host::GameObject& go) {
        host::Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        const host::Vector2 p = (c[0] + c[2]) * 0.5f;
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(1);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->activeInHierarchy()) << name;
        Tap(*go);
    }
    std::vector<std::string> ModelNames() {
        std::vector<std::string> out;
        if (auto* root = Basic::PlayerController::Instance->ModelTransform())
            for (auto* c : root->Children())
                if (!c->gameObject().IsDestroyPending()) out.push_back(c->name());
        return out;
    }
    // Lets the tool bar out (once) and opens the creation menu from the top bar.
    void OpenMenu() {
        if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
        Tap(tuvo::app::kCreationMenuButton);
        ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
    }
    host::Transform& Tiles() { return Find(tuvo::app::kStoreList)->transform().GetChild(0)->transform(); }

    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(StoreProgram, AUserSavesReopensAndDeletesACreationWithTheListPanel) {
    auto* gallery = Gallery::GalleryController::Instance;
    ASSERT_NE(gallery, nullptr);
    auto* panel = Find(tuvo::app::kStorePanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());
    const std::vector<std::string> model = ModelNames();
    ASSERT_FALSE(model.empty()) << "the program starts with a model";

    Tap(tuvo::app::kStoreOpenButton);
    ASSERT_TRUE(panel->activeSelf());
    Frames(30);
    EXPECT_NEAR(host::ui::RectOf(*panel)->anchoredPosition.x, 0, 0.5f) << "slid in from the left";
    Tap(tuvo::app::kStoreCloseButton);

    // The palette's pictures are drawn first; then the save takes one picture of its own.
    ASSERT_TRUE(FramesUntil([] { return Gallery::BasicModel::ShapePictureCache::Instance->Idle(); }));
    const int capturesBefore = graphics_->captures;
    // Save and delete are in the creation menu.
    OpenMenu();
    Tap(tuvo::app::kStoreSaveButton);
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 1 && !gallery->Busy(); }));
    EXPECT_FALSE(Find(tuvo::app::kCreationMenu)->activeSelf()) << "the menu closes after its action";
    Tap(tuvo::app::kStoreOpenButton);
    Frames(30);
    ASSERT_EQ(Tiles().childCount(), 1);
    const std::string id = Tiles().GetChild(0)->name();
    EXPECT_TRUE(fs::exists(dataDir() / "Creations" / (id + ".es.creation")));
    EXPECT_EQ(graphics_->captures, capturesBefore + 1);
    auto* tips = Common::TipsController::Instance;
    ASSERT_TRUE(tips && tips->tipTxt);
    EXPECT_EQ(tips->tipTxt->text, host::Localization::Get("Tips/CreationHasSavedToDraft").value_or("?"));
    auto* tile = Tiles().GetChild(0)->gameObject().GetComponent<Gallery::GalleryItem>();
    ASSERT_TRUE(tile->rawImage && tile->rawImage->texture) << "the tile shows the preview";

    // The scene moves on to something else.
    gallery->StartCoroutine(gallery->NewCreation());
    ASSERT_TRUE(FramesUntil([&] { return !gallery->Busy(); }));
    EXPECT_TRUE(ModelNames().empty());
    EXPECT_FALSE(gallery->CanDeleteCreation());

    // Tapping the tile reopens the creation and closes the list.
    Frames(2);
    Tap(Tiles().GetChild(0)->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return gallery->CurrentCreationInScene() == id && !gallery->Busy(); }));
    EXPECT_EQ(ModelNames(), model);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(gallery->CanDeleteCreation());
    Frames(1);
    EXPECT_EQ(Find(tuvo::app::kStoreDeleteButton)->GetComponent<host::ui::Image>()->color,
              tuvo::app::palette::store::DeleteEnabled);

    // Delete removes it from the device and leaves an empty scene.
    OpenMenu();
    Tap(tuvo::app::kStoreDeleteButton);
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 0 && !gallery->Busy(); }));
    Frames(2);
    EXPECT_FALSE(fs::exists(dataDir() / "Creations" / (id + ".es.creation")));
    EXPECT_TRUE(FilesIn(dataDir() / "Screenshots").empty());
    EXPECT_EQ(Tiles().childCount(), 0);
    EXPECT_TRUE(ModelNames().empty());
    ASSERT_NE(Basic::PlayerController::Instance->ModelTransform(), nullptr);
    EXPECT_EQ(Find(tuvo::app::kStoreDeleteButton)->GetComponent<host::ui::Image>()->color,
              tuvo::app::palette::store::DeleteDisabled);

    // Without a stored creation open, the menu offers no delete.
    OpenMenu();
    EXPECT_FALSE(Find(tuvo::app::kStoreDeleteButton)->activeSelf());
    Tap(tuvo::app::kCreationMenuButton);
    EXPECT_FALSE(Find(tuvo::app::kCreationMenu)->activeSelf()) << "the menu button closes it again";

    // The close button closes the list.
    Tap(tuvo::app::kStoreOpenButton);
    Frames(30);
    Tap(tuvo::app::kStoreCloseButton);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(StoreProgram, CreationsSavedInOneRunAreListedInTheNext) {
    auto* gallery = Gallery::GalleryController::Instance;
    // The palette's pictures are drawn first; then the save takes one picture of its own.
    ASSERT_TRUE(FramesUntil([] { return Gallery::BasicModel::ShapePictureCache::Instance->Idle(); }));
    const int capturesBefore = graphics_->captures;
    OpenMenu();
    Tap(tuvo::app::kStoreSaveButton);
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 1 && !gallery->Busy(); }));
    const std::string id = Tiles().GetChild(0)->name();
    app_.reset();

    app_ = tuvo::app::BuildApplication({}, clock_);
    tuvo::app::StartApplication(*app_);
    Frames(3);
    Tap(tuvo::app::kStoreOpenButton);
    ASSERT_TRUE(FramesUntil([&] { return Tiles().childCount() == 1; }));
    EXPECT_EQ(Tiles().GetChild(0)->name(), id);
    auto* tile = Tiles().GetChild(0)->gameObject().GetComponent<Gallery::GalleryItem>();
    EXPECT_TRUE(tile->rawImage && tile->rawImage->texture);

    // The back key closes the list.
    Config::SettingController::Instance->HandleBackKey();
    EXPECT_FALSE(Find(tuvo::app::kStorePanel)->activeSelf());

    // Reopened, then edited by touch: no longer the stored creation.
    gallery = Gallery::GalleryController::Instance;
    gallery->StartCoroutine(gallery->LoadCreationInScene(id));
    ASSERT_TRUE(FramesUntil([&] { return gallery->CanDeleteCreation() && !gallery->Busy(); }));
    auto& editHook = Basic::BasicInputController::Instance->hooks.markCreationCannotBeDeleted;
    ASSERT_TRUE(editHook);
    editHook();
    EXPECT_FALSE(gallery->CanDeleteCreation());
}

// The list opens on its local tab, with a page size the screen's grid gives;
// turned, the grid is counted again and paging goes on.
TEST_F(StoreProgram, TheListOpensOnItsLocalTabAndItsPageSizeFollowsTheScreen) {
    auto* gallery = Gallery::GalleryController::Instance;
    auto pageSize = [&] {
        auto* page = gallery->creationPageSnap->gameObject().GetComponent<host::ui::RectTransform>();
        auto* grid = gallery->GetLocalCreation()->content->gameObject().GetComponent<host::ui::GridLayoutGroup>();
        const host::Vector2 size = page->size();
        return Gallery::GridPageSize(size.x, size.y, grid->padding.left, grid->padding.right, grid->padding.top,
                                     grid->padding.bottom, grid->cellSize, grid->spacing);
    };
    Tap(tuvo::app::kStoreOpenButton);
    Frames(30);
    ASSERT_TRUE(gallery->CreationListShown());
    auto tabs = gallery->Tabs();
    ASSERT_EQ(tabs.size(), 2u) << "the local tab and the Mine tab";
    EXPECT_EQ(tabs[1]->type, Gallery::GalleryType::Mine);
    EXPECT_EQ(gallery->CurrentPageType.Get(), tabs[0]);
    EXPECT_TRUE(tabs[0]->toggle->isOn());
    EXPECT_EQ(tabs[0]->label->color, tabs[0]->activeColor);
    const int portrait = gallery->loadCreationCount;
    EXPECT_EQ(portrait, std::max(1, pageSize()));
    EXPECT_GE(portrait, 1);
    Tap(tuvo::app::kStoreCloseButton);

    host::Screen::SetSize(960, 540);
    Frames(10);
    Tap(tuvo::app::kStoreOpenButton);
    Frames(30);
    ASSERT_TRUE(gallery->CreationListShown());
    EXPECT_EQ(gallery->loadCreationCount, std::max(1, pageSize()));
    EXPECT_NE(gallery->loadCreationCount, portrait) << "the turned screen holds another grid";
}

// The More panel's import control opens the list to add a stored creation to
// the open one: the import's own close button stands in the header, a tapped
// tile's creation joins the scene, and the list opens normally again after.
TEST_F(StoreProgram, TheImportControlOpensTheListToAddACreationToTheScene) {
    auto* gallery = Gallery::GalleryController::Instance;
    ASSERT_TRUE(FramesUntil([] { return Gallery::BasicModel::ShapePictureCache::Instance->Idle(); }));
    OpenMenu();
    Tap(tuvo::app::kStoreSaveButton);
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 1 && !gallery->Busy(); }));
    const std::vector<std::string> model = ModelNames();
    ASSERT_FALSE(model.empty());
    auto* panel = Find(tuvo::app::kStorePanel);

    auto openImport = [&] {
        // The menu tucked the tool bar away: let it out again.
        if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
        Tap(tuvo::app::ToolToggleName(Manual::ToolOperationType::More, true));
        ASSERT_TRUE(Find("MoreToolsPanel")->activeInHierarchy());
        Tap(tuvo::app::kStoreImportButton);
        Frames(30);
        ASSERT_TRUE(panel->activeSelf());
        EXPECT_TRUE(Find(tuvo::app::kStoreImportBar)->activeInHierarchy());
        EXPECT_FALSE(Find(tuvo::app::kStoreCloseButton)->activeSelf()) << "the import's close stands in its place";
    };
    // Closed with the import's own button: nothing changes, and the list opens normally next time.
    openImport();
    Tap(tuvo::app::kStoreImportCloseButton);
    EXPECT_FALSE(panel->activeSelf());
    Frames(2);
    Tap(tuvo::app::kStoreOpenButton);
    Frames(30);
    EXPECT_TRUE(Find(tuvo::app::kStoreCloseButton)->activeInHierarchy());
    EXPECT_FALSE(Find(tuvo::app::kStoreImportBar)->activeSelf());
    Tap(tuvo::app::kStoreCloseButton);
    EXPECT_EQ(ModelNames(), model);

    // A tile tapped in import mode adds its creation to the open scene.
    openImport();
    ASSERT_EQ(Tiles().childCount(), 1);
    Tap(Tiles().GetChild(0)->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return !panel->activeSelf() && !gallery->Busy(); }));
    Frames(10);
    EXPECT_EQ(gallery->ClickEvent, Gallery::GalleryClickEvent::ImportCreationInScene);
    auto* pivot = Basic::BasicInputController::Instance->auxiliaryObject.Get();
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(ModelNames().size() + static_cast<std::size_t>(pivot->childCount()), model.size() + 1)
        << "the stored creation joins the open model as one selected group";
    Frames(2);
    EXPECT_TRUE(Find(tuvo::app::kStoreCloseButton)->activeSelf());
    EXPECT_FALSE(Find(tuvo::app::kStoreImportBar)->activeSelf());
}

} // namespace
} // namespace tuvo::test
