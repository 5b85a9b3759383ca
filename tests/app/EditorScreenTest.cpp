#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "app/EditorScreen.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "tools/ToolOperationType.h"
#include "frame/LocalizationController.h"
#include "frame/OrientationController.h"
#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/locale/Localization.h"
#include "host/ui/Widgets.h"
#include "host/window/Surface.h"
#include "scene/PlayerController.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/ModelUI.h"
#include "scene/ShapePictures.h"
#include "host/core/Files.h"
#include "host/ui/EventSystem.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

// The program's scene, driven by fingers through the frame loop.
class EditorScreen : public HeadlessHost {
protected:
    EditorScreen() {
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        host::Screen::orientation = host::ScreenOrientation::Portrait;
    }
    void SetUp() override { Start(); }
    void Start() {
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        Frame();
    }
    ~EditorScreen() override {
        if (app) app->scene().SetRenderer(nullptr);
        app.reset();
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }

    host::Scene& s() { return app->scene(); }
    void Frame() {
        clock_->Advance(1.0 / 60);
        s().RunFrame();
    }
    host::GameObject* Find(const std::string& name) {
        host::GameObject* found = nullptr;
        std::function<void(host::GameObject&)> visit = [&](host::GameObject& go) {
            if (!found && go.name() == name) found = &go;
            for (auto& c : go.children()) visit(*c);
        };
        for (auto& r : s().roots()) visit(*r);
        return found;
    }
    host::Vector2 Centre(const host::GameObject& go) {
        host::Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        return (c[0] + c[2]) * 0.5f;
    }
    void Tap(host::Vector2 p) {
        // Far enough from the previous tap not to make a double tap of it.
        for (int i = 0; i < 25; ++i) Frame();
        host::Input::FingerDown(0, p);
        Frame();
        host::Input::FingerUp(0, p);
        Frame();
        Frame();
    }
    // Lets the tool bar out and opens the shapes tool, whose panel is the palette.
    void OpenShapes() {
        if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(Centre(*start));
        auto* toggle = Find(tuvo::app::ToolToggleName(Manual::ToolOperationType::Model, true));
        ASSERT_TRUE(toggle && toggle->activeInHierarchy());
        Tap(Centre(*toggle));
        ASSERT_TRUE(Find("PalettePanel")->activeInHierarchy());
    }
    host::Transform& Pivot() { return *Basic::BasicInputController::Instance->auxiliaryObject; }

    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
};

TEST_F(EditorScreen, TappingAPaletteButtonAddsASelectedShapeThatTheUndoButtonTakesBack) {
    auto* sphereButton = Find("Palette Sphere");
    auto* back = Find("BackButton");
    auto* ahead = Find("AheadButton");
    ASSERT_TRUE(sphereButton && back && ahead);
    auto* history = Basic::SceneHistoryManager::Instance;
    EXPECT_FALSE(back->GetComponent<host::ui::Button>()->interactable) << "nothing to undo yet";

    OpenShapes();
    Tap(Centre(*sphereButton));
    EXPECT_FALSE(Find("PalettePanel")->activeInHierarchy()) << "adding a shape closes the tool panels";
    ASSERT_EQ(Pivot().childCount(), 1);
    auto* shape = Pivot().GetChild(0)->gameObject().GetComponent<Basic::BasicShape>();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->type, Basic::BasicShapeType::Sphere);
    ASSERT_NE(shape->OutlineScript(), nullptr);
    EXPECT_TRUE(shape->OutlineScript()->enabled()) << "the new shape shows up selected";
    EXPECT_TRUE(back->GetComponent<host::ui::Button>()->interactable);
    EXPECT_FALSE(ahead->GetComponent<host::ui::Button>()->interactable);
    const std::string name = Pivot().GetChild(0)->name();

    Tap(Centre(*back));
    EXPECT_EQ(Pivot().childCount(), 0) << "one tap of undo, one step back";
    EXPECT_EQ(history->QueryIndex(), history->capacity - 1);
    EXPECT_TRUE(ahead->GetComponent<host::ui::Button>()->interactable);
    EXPECT_FALSE(back->GetComponent<host::ui::Button>()->interactable);

    Tap(Centre(*ahead));
    ASSERT_EQ(Pivot().childCount(), 1);
    EXPECT_EQ(Pivot().GetChild(0)->name(), name);
}

TEST_F(EditorScreen, APaletteButtonListensToTapsOnlyWhileEnabledAndOnlyToItsOwn) {
    auto* cube = Find("Palette Cube");
    ASSERT_NE(cube, nullptr);
    auto* ui = cube->GetComponent<Gallery::BasicModel::ModelUI>();
    OpenShapes();
    ui->SetEnabled(false);
    Tap(Centre(*cube));
    EXPECT_EQ(Pivot().childCount(), 0);
    ui->SetEnabled(true);
    // A tap on the button's label is a tap on the button: the label takes no pointers.
    Tap(Centre(*cube) + host::Vector2(0, 10));
    EXPECT_EQ(Pivot().childCount(), 1);
    // A tap beside the palette (the 3D view) adds nothing (it may select or deselect).
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    const int shapes = Pivot().childCount() + root->childCount();
    Tap({540, 1000});
    EXPECT_EQ(Pivot().childCount() + root->childCount(), shapes);
}

TEST_F(EditorScreen, EveryTipHasAPhraseAndTheTipsControllerDrivesTheScreen) {
    auto* loc = Common::LocalizationController::Instance;
    ASSERT_NE(loc, nullptr);
    for (int i = 0; i < Common::kLocalizedTypeCount; ++i) {
        const auto type = static_cast<Common::LocalizedType>(i);
        auto path = loc->PhrasePath(type);
        ASSERT_TRUE(path) << i;
        EXPECT_TRUE(host::Localization::Get(*path)) << *path;
    }
    auto* tips = Common::TipsController::Instance;
    ASSERT_NE(tips, nullptr);
    tips->TipOk(Common::LocalizedType::NetConnectError);
    EXPECT_EQ(tips->tipTxt->text, *host::Localization::Get("Tips/NetConnectError"));
    auto* spinner = Find("Loading");
    s().FindRoot("TipsController")->GetComponent<Common::TipsController>()->StartCoroutine(tips->Loading(0.8f));
    EXPECT_TRUE(spinner->activeSelf());
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_FALSE(spinner->activeSelf());
    tips->Confirm("?", [] {});
    Tap(Centre(*Find("SubmitButton")));
    EXPECT_FALSE(Find("ConfirmWindow")->activeSelf());
    ASSERT_NE(Common::OrientationController::Instance, nullptr);
    EXPECT_TRUE(Common::OrientationController::Instance->ScreenPortrait());
}

// Drawn as the program draws it: the new shape stands in the 3D view.
class EditorScreenDrawn : public EditorScreen {
protected:
    void SetUp() override {}
};

TEST_F(EditorScreenDrawn, TheTappedShapeIsDrawnInTheView) {
    std::string why;
    auto surface = host::window::CreateHeadless(540, 960, &why);
    if (!surface) GTEST_SKIP() << "no OpenGL ES context: " << why;
    Start();
    s().SetRenderer([&] { surface->RenderFrame(s()); });
    // Only the new shape: the starter model is put away.
    Basic::PlayerController::Instance->ModelTransform()->gameObject().SetActive(false);
    Frame();
    auto* cam = host::Camera::main();
    ASSERT_NE(cam, nullptr);
    auto colourAtNewShape = [&] {
        const host::Vector3 p = cam->WorldToScreenPoint({0, 0.5f, 0});
        return surface->CaptureScreen().PixelColor(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const host::Color before = colourAtNewShape();
    OpenShapes();
    Tap(Centre(*Find("Palette Cube")));
    Frame();
    const host::Color after = colourAtNewShape();
    if (const char* keep = std::getenv("TUVO_KEEP_EDITOR_PNG")) surface->CaptureScreen().SavePng(keep);
    EXPECT_GT(before.r, 0.8f) << "the empty view";
    EXPECT_GT(after.b, after.r + 0.2f) << "the blue cube";
}


// Pixels of a picture that are not fully transparent.
int Opaque(const host::Image& img) {
    int n = 0;
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) n += img.pixels[i] > 0;
    return n;
}

TEST_F(EditorScreenDrawn, EveryPaletteButtonShowsAPictureOfItsShapeKeptForTheNextStart) {
    std::string why;
    auto surface = host::window::CreateHeadless(540, 960, &why);
    if (!surface) GTEST_SKIP() << "no OpenGL ES context: " << why;
    // A folder of an older way of drawing goes once the new pictures are made.
    const auto old = host::Paths::PersistentDataPath() / "cache" / "shape-pictures" / "v0-160";
    std::filesystem::create_directories(old);
    auto startAndWait = [&] {
        Start();
        s().SetRenderer([&] { surface->RenderFrame(s()); });
        auto* cache = Gallery::BasicModel::ShapePictureCache::Instance;
        EXPECT_NE(cache, nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (cache && !cache->Idle() && std::chrono::steady_clock::now() < until) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cache;
    };
    auto buttons = [&] {
        std::vector<Gallery::BasicModel::ModelUI*> out;
        for (auto& r : s().roots())
            for (auto* m : r->GetComponentsInChildren<Gallery::BasicModel::ModelUI>(true)) out.push_back(m);
        return out;
    };

    auto* cache = startAndWait();
    ASSERT_TRUE(cache && cache->Idle());
    const auto first = buttons();
    const int kinds = static_cast<int>(tuvo::app::PaletteKinds().size());
    ASSERT_EQ(first.size(), 2u * kinds) << "a palette for each orientation";
    EXPECT_EQ(cache->drawnCount, kinds) << "each kind is drawn once for both palettes";
    EXPECT_EQ(cache->loadedCount, 0);
    std::map<Basic::BasicShapeType, std::vector<std::uint8_t>> pixels;
    for (auto* m : first) {
        auto* img = m->picture.Get();
        ASSERT_TRUE(img && img->texture) << m->accessibleLabel << " has no picture";
        const int area = img->texture->width * img->texture->height;
        EXPECT_GT(Opaque(*img->texture), area / 50) << m->accessibleLabel << ": the shape shows (a thin stroke too)";
        EXPECT_LT(Opaque(*img->texture), area * 9 / 10) << m->accessibleLabel << ": a cut-out, not a filled square";
        EXPECT_FALSE(m->accessibleLabel.empty());
        // No name on the face: the button holds only its picture.
        EXPECT_TRUE(m->gameObject().GetComponentsInChildren<host::ui::Text>(true).empty()) << m->accessibleLabel;
        EXPECT_TRUE(std::filesystem::exists(cache->FileOf(m->type)));
        pixels[m->type] = img->texture->pixels;
    }
    EXPECT_NE(pixels[Basic::BasicShapeType::Cube], pixels[Basic::BasicShapeType::Sphere]) << "each its own shape";
    if (const char* keep = std::getenv("TUVO_KEEP_EDITOR_PNG")) surface->CaptureScreen().SavePng(keep);
    EXPECT_NE(pixels[Basic::BasicShapeType::Letter_A], pixels[Basic::BasicShapeType::Letter_B]);
    EXPECT_FALSE(std::filesystem::exists(old));

    // A second start reads every picture back and draws none.
    app->scene().SetRenderer(nullptr);
    app.reset();
    cache = startAndWait();
    ASSERT_TRUE(cache && cache->Idle());
    EXPECT_EQ(cache->drawnCount, 0);
    EXPECT_EQ(cache->loadedCount, kinds);
    for (auto* m : buttons()) {
        auto* img = m->picture.Get();
        ASSERT_TRUE(img && img->texture);
        EXPECT_EQ(img->texture->pixels, pixels[m->type]) << m->accessibleLabel;
    }

    // A missing or unreadable picture is drawn again; the others are read.
    const auto cubeFile = cache->FileOf(Basic::BasicShapeType::Cube);
    const auto sphereFile = cache->FileOf(Basic::BasicShapeType::Sphere);
    app->scene().SetRenderer(nullptr);
    app.reset();
    std::filesystem::remove(cubeFile);
    { std::ofstream(sphereFile, std::ios::trunc) << "not a picture"; }
    cache = startAndWait();
    EXPECT_EQ(cache->drawnCount, 2);
    EXPECT_EQ(cache->loadedCount, kinds - 2);
}

TEST_F(EditorScreenDrawn, TipsAndDialogsAreDrawnOverAnOpenSidePanel) {
    std::string why;
    auto surface = host::window::CreateHeadless(540, 960, &why);
    if (!surface) GTEST_SKIP() << "no OpenGL ES context: " << why;
    Start();
    s().SetRenderer([&] { surface->RenderFrame(s()); });
    auto* open = Find(tuvo::app::kStoreOpenButton);
    ASSERT_NE(open, nullptr);
    open->GetComponent<host::ui::Button>()->Press();
    for (int i = 0; i < 40; ++i) Frame();
    auto* panel = Find(tuvo::app::kStorePanel);
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    auto* tips = Common::TipsController::Instance;
    // A tip of solid blocks, where the panel lies over the tip line.
    tips->TipOkText("■■■■■■■■■■", Common::Align::Top, 1);
    for (int i = 0; i < 60; ++i) Frame();
    host::Vector2 c[4];
    host::ui::RectOf(tips->tipTxt->gameObject())->GetScreenCorners(c);
    host::Vector2 p[4];
    host::ui::RectOf(*panel)->GetScreenCorners(p);
    const host::Image shot = surface->CaptureScreen();
    int tipPixels = 0;
    for (int y = static_cast<int>(c[0].y); y < static_cast<int>(c[1].y); ++y)
        for (int x = static_cast<int>(c[0].x); x < static_cast<int>(std::min(c[2].x, p[2].x)); ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const host::Color k = shot.PixelColor(x, y);
            tipPixels += k.g > k.r + 0.15f && k.g > k.b + 0.05f;
        }
    EXPECT_GT(tipPixels, 200) << "the tip's green shows over the panel";

    // A dialog dims the panel too, and takes the taps over it.
    const host::Vector2 inPanel((p[0].x + p[2].x) * 0.5f, p[0].y + 40);
    const host::Color before = shot.PixelColor(static_cast<int>(inPanel.x), static_cast<int>(inPanel.y));
    tips->Confirm("?", [] {});
    Frame();
    Frame();
    const host::Color after =
        surface->CaptureScreen().PixelColor(static_cast<int>(inPanel.x), static_cast<int>(inPanel.y));
    EXPECT_LT(after.r + after.g + after.b, (before.r + before.g + before.b) * 0.75f);
    auto* top = host::ui::EventSystem::RaycastTop(s(), inPanel);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name(), "ConfirmWindow");
}

} // namespace
} // namespace tuvo::test
