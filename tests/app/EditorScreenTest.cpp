/*
 * Runs the whole application without a window, on a clock the test moves by hand, and works it as
 * a user would: fingers go in through the input state, frames are stepped, and the resulting scene
 * tree is read back. Frame is the heartbeat, so coroutines and tap timing advance only when a test
 * steps it. A selected shape hangs under the pivot and an unselected one under the model root, so
 * child counts of the two tell what a tap did. The second fixture puts off the start until a
 * drawing surface exists, then judges the picture by its pixels.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/EditorScreen.h"
#include "app/SceneAssembly.h"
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
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

// The program's scene, driven by fingers through the frame loop.
class EditorScreen : public HeadlessHost {
protected:
    // Input and screen are shared by the whole process, so both are set before the application is
    // built; the fixed size gives meaning to the literal tap coordinates.
    EditorScreen() {
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        host::Screen::orientation = host::ScreenOrientation::Portrait;
    }
    void SetUp() override { Start(); }
    // Kept apart from SetUp so that a derived fixture can prepare something before the application
    // exists. The one frame run here lets the scene settle before a test looks at it.
    void Start() {
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        Frame();
    }
    // The renderer goes first: it may refer to a surface local to the test body, which is already
    // gone when this destructor runs. The application is null when a test was skipped before
    // Start.
    ~EditorScreen() override {
        if (app) app->scene().SetRenderer(nullptr);
        app.reset();
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }

    host::Scene& s() { return app->scene(); }
    void Frame() {
        // The clock moves before the frame runs, so the frame sees a step of 1/60 s.
        clock_->Advance(1.0 / 60);
        s().RunFrame();
    }
    // Walks each root depth first and keeps the first match, or returns null. Inactive objects are
    // found too, so tests can fetch buttons of closed panels and must check activeInHierarchy
    // themselves.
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
        // Corners 0 and 2 are taken as opposite, so their mean is the middle: (100, 200) and (300,
        // 260) give (200, 230).
        return (c[0] + c[2]) * 0.5f;
    }
    void Tap(host::Vector2 p) {
        // Far enough from the previous tap not to make a double tap of it.
        for (int i = 0; i < 25; ++i) Frame();
        // Press and release fall in separate frames, so the scene can see the finger down before
        // it is lifted. The 25 frames above make a pause of about 0.42 s.
        host::Input::FingerDown(0, p);
        Frame();
        host::Input::FingerUp(0, p);
        Frame();
        Frame();
    }
    // Lets the tool bar out and opens the shapes tool, whose panel is the palette.
    void OpenShapes() {
        // The start button is tapped only while it shows, so this also works when the bar is
        // already out.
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
    // Looked up while the palette is still closed; the pointers stay in use after it opens.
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
    // The redone shape is recognised by its name, so the test does not depend on redo giving back
    // the same object.
    const std::string name = Pivot().GetChild(0)->name();

    Tap(Centre(*back));
    EXPECT_EQ(Pivot().childCount(), 0) << "one tap of undo, one step back";
    // Undoing the only step leaves the index at capacity - 1, the position at which the undo
    // button is disabled again.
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
    // Only the component is disabled, so the button stays on screen and the tap still lands on it.
    // As no shape is added, the panel stays open for the next tap.
    ui->SetEnabled(false);
    Tap(Centre(*cube));
    EXPECT_EQ(Pivot().childCount(), 0);
    ui->SetEnabled(true);
    // A tap on the button's label is a tap on the button: the label takes no pointers.
    Tap(Centre(*cube) + host::Vector2(0, 10));
    EXPECT_EQ(Pivot().childCount(), 1);
    // A tap beside the palette (the 3D view) adds nothing (it may select or deselect).
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    // Both parents are counted together because a tap may move a shape between them: one selected
    // and none in the model becomes none and one, and the sum stays 1.
    const int shapes = Pivot().childCount() + root->childCount();
    Tap({540, 1000});
    EXPECT_EQ(Pivot().childCount() + root->childCount(), shapes);
}

TEST_F(EditorScreen, EveryTipHasAPhraseAndTheTipsControllerDrivesTheScreen) {
    auto* loc = Common::LocalizationController::Instance;
    ASSERT_NE(loc, nullptr);
    // Walks the enum by number, so a newly added tip without a path or a phrase fails here.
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
    // The spinner is expected on before another frame runs, so the coroutine must show it in its
    // first step. The 60 frames below make one second, longer than the 0.8 s asked for.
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
    // Left empty so that the test can create its surface, or skip, before it calls Start itself.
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
    // The world point is projected anew at each call and read from a fresh capture, so both
    // samples follow the camera as it then stands.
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
    // Blue must lead red by 0.2; a white or grey view has the two about equal and cannot pass for
    // the cube.
    EXPECT_GT(after.b, after.r + 0.2f) << "the blue cube";
}

} // namespace
} // namespace tuvo::test
