/*
 * Turns a simulated device by resizing the screen between frames and checks what the orientation
 * controller passes on to the canvas, the UI container, the hooks, the screen bounds and the
 * pavilion's model. Each test calls Build first, which wires the scene, loads it and runs one
 * frame; the fixture's pointers are null before that. A turn then takes two frames: the first
 * hides the list and rescales the canvas, the second applies the layout and measures the visible
 * area. The hook records pile up over a whole test, so the expected counts include everything
 * since Build.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frame/OrientationController.h"
#include "frame/SettingController.h"
#include "host/core/Screen.h"
#include "host/scene/Camera.h"
#include "host/ui/Widgets.h"
#include "input/BasicInputController.h"
#include "modes/PavilionManager.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using host::ScreenOrientation;
using host::Vector2;

// The orientation controller in a scene with the settings' canvas and camera,
// the touch editor that holds the screen bounds, and one pavilion model; the
// hooks to the controllers not built yet record their calls.
class Orientation : public HeadlessHost {
protected:
    // Size and orientation are set before any object exists, so loading already sees the screen
    // the test starts with. The two should agree, as in the calls below.
    void Build(int width, int height, ScreenOrientation start, bool detect = true) {
        host::Screen::SetSize(width, height);
        host::Screen::orientation = start;
        auto& s = scene();
        auto* cam = s.CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<host::Camera>();
        cam->transform().SetPosition({0, 0, -10});
        canvas = host::ui::CreateCanvas(s, "Canvas")->GetComponent<host::ui::Canvas>();
        auto* settings = s.CreateGameObject("SettingController")->AddComponent<Config::SettingController>();
        settings->defaultCanvas = canvas;
        input = s.CreateGameObject("BasicInputController")->AddComponent<Basic::BasicInputController>();
        container = s.CreateGameObject("UIContainer")->AddComponent<Common::UIContainer>();
        container->setMoveSpeed = [this](Vector2 v) { speeds.push_back(v); };
        container->updateGalleryLayout = [this] { ++galleryLayouts; };
        controller = s.CreateGameObject("OrientationController")->AddComponent<Common::OrientationController>();
        // The container, the flag and the hooks must be in place before Load(), because a
        // landscape start already calls them by the time Build returns.
        controller->uiContainer = container;
        controller->enableOrientationDetection = detect;
        controller->hideCreationList = [this] { ++hides; };
        controller->updateToolsLayout = [this](ScreenOrientation o) { tools.push_back(o); };
        pavilion = s.CreateGameObject("PavilionManager")->AddComponent<Modes::PavilionManager>();
        model = &s.CreateGameObject("Model")->transform();
        // The same id, 5, links this list entry, the map key and the view model.
        pavilion->_pavilionCreations = {5};
        Modes::PavilionViewModel vm;
        vm.ModelTransform = model;
        vm.CreationId = 5;
        // The map stores a copy, so the view model has to be filled in before this line.
        pavilion->_pavilionViewModels[5] = vm;
        s.Load();
        Step();
    }
    // The screen is static state shared by all tests; without this a landscape size would leak
    // into the next one.
    ~Orientation() override {
        host::Screen::SetSize(1080, 1920);
        host::Screen::orientation = ScreenOrientation::Portrait;
    }

    // Returns a copy, so bounds saved before a turn stay comparable with those after it.
    Basic::ScreenBounds Bounds() const { return input->ScreenBound; }

    host::ui::Canvas* canvas = nullptr;
    Basic::BasicInputController* input = nullptr;
    Common::UIContainer* container = nullptr;
    Common::OrientationController* controller = nullptr;
    Modes::PavilionManager* pavilion = nullptr;
    host::Transform* model = nullptr;
    // Arguments of the hook calls in order, so tests can check both how often a hook ran and with
    // what.
    std::vector<Vector2> speeds;
    std::vector<ScreenOrientation> tools;
    int hides = 0;
    int galleryLayouts = 0;
};

TEST_F(Orientation, StartingInPortraitKeepsTheSceneLayoutAndMeasuresTheVisibleArea) {
    Build(1080, 1920, ScreenOrientation::Portrait);
    EXPECT_TRUE(controller->ScreenPortrait());
    // The scene is already laid out for portrait, so a portrait start calls neither hook.
    EXPECT_TRUE(speeds.empty());
    EXPECT_TRUE(tools.empty());
    EXPECT_EQ(canvas->matchWidthOrHeight, 0);
    // A 60 degree camera 10 units in front of the canvas plane.
    const float half = 10 * std::tan(30 * host::math::Deg2Rad);
    // Half the height is 10 * tan(30°), about 5.77, and half the width 5.77 * 1080 / 1920, about
    // 3.25.
    const auto b = Bounds();
    EXPECT_NEAR(b.YMin, -half, 1e-3);
    EXPECT_NEAR(b.YMax, half, 1e-3);
    EXPECT_NEAR(b.XMin, -half * 1080 / 1920, 1e-3);
    EXPECT_NEAR(b.XMax, half * 1080 / 1920, 1e-3);
    // The initialiser runs in the order printed: both x limits, then both y limits. Whole numbers
    // print without decimals.
    EXPECT_EQ((Basic::ScreenBounds{-1.5f, 2, 0.25f, 8}.ToString()), "(xMin:-1.5, xMax:2, yMin:0.25, yMax:8)");
}

TEST_F(Orientation, TurningTheDeviceSwitchesTheLayoutInTwoFrames) {
    Build(1080, 1920, ScreenOrientation::Portrait);
    const auto portraitBounds = Bounds();
    host::Screen::SetSize(1920, 1080);
    Step();
    // First frame: the list is hidden and this frame is already drawn scaled by height.
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(canvas->matchWidthOrHeight, 1);
    EXPECT_EQ(canvas->referenceResolution, Vector2(1920, 1080));
    // The controller still reports portrait although the canvas is already scaled for landscape:
    // its state changes only along with the full layout.
    EXPECT_TRUE(controller->ScreenPortrait());
    EXPECT_TRUE(speeds.empty());
    EXPECT_TRUE(tools.empty());
    // Second frame: the whole landscape layout and the new visible area.
    Step();
    EXPECT_FALSE(controller->ScreenPortrait());
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_EQ(speeds[0], container->landscapeMoveSpeed);
    EXPECT_EQ(galleryLayouts, 1);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0], ScreenOrientation::LandscapeLeft);
    const auto b = Bounds();
    EXPECT_GT(b.XMax - b.XMin, b.YMax - b.YMin);
    // Guards against bounds left over from portrait.
    EXPECT_NE(b.XMax, portraitBounds.XMax);
    // The pavilion's one model stands in the middle of the new area.
    EXPECT_NEAR(model->position().x, (b.XMin + b.XMax) / 2, 1e-4);
    EXPECT_NEAR(model->position().y, (b.YMin + b.YMax) / 2, 1e-4);
    // Further frames at the same size must not repeat the switch.
    StepFrames(3);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(tools.size(), 1u);

    host::Screen::SetSize(1080, 1920);
    // Turning back takes the same two frames.
    StepFrames(2);
    EXPECT_TRUE(controller->ScreenPortrait());
    EXPECT_EQ(canvas->matchWidthOrHeight, 0);
    EXPECT_EQ(speeds.back(), container->portraitMoveSpeed);
    EXPECT_EQ(tools.back(), ScreenOrientation::Portrait);
}

TEST_F(Orientation, AFlipSeenAtDrawingIsAppliedEvenIfTheDeviceTurnedBackAndUndoneOneFrameLater) {
    Build(1080, 1920, ScreenOrientation::Portrait);
    // Frame one draws at 1920 x 1080 and caches that size. Frame two applies landscape from the
    // cache, then draws at 1080 x 1920, notices the mismatch and hides the list again. Frame three
    // applies portrait.
    host::Screen::SetSize(1920, 1080);
    Step();
    host::Screen::SetSize(1080, 1920);
    Step();
    EXPECT_FALSE(controller->ScreenPortrait()) << "the frame step uses the size cached at drawing time";
    EXPECT_EQ(hides, 2) << "the drawing check already saw the mismatch again";
    EXPECT_EQ(canvas->matchWidthOrHeight, 0);
    Step();
    EXPECT_TRUE(controller->ScreenPortrait());
    // Both layouts were really applied, one after the other; the short turn was not swallowed.
    EXPECT_EQ(tools, (std::vector<ScreenOrientation>{ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait}));
}

TEST_F(Orientation, StartingInLandscapeAppliesTheLandscapeLayoutBeforeTheFirstFrame) {
    Build(1920, 1080, ScreenOrientation::LandscapeLeft);
    EXPECT_FALSE(controller->ScreenPortrait());
    EXPECT_EQ(canvas->matchWidthOrHeight, 1);
    // Exactly one call: the frame run by Build must not apply the layout a second time.
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_EQ(speeds[0], container->landscapeMoveSpeed);
    EXPECT_EQ(tools, (std::vector<ScreenOrientation>{ScreenOrientation::LandscapeLeft}));
    // A landscape start is no turn, so there is no list to hide.
    EXPECT_EQ(hides, 0);
    const auto b = Bounds();
    EXPECT_GT(b.XMax - b.XMin, b.YMax - b.YMin);
}

TEST_F(Orientation, WithoutDetectionOrOnASquareScreenTheLayoutNeverChanges) {
    Build(1080, 1920, ScreenOrientation::Portrait, /*detect=*/false);
    host::Screen::SetSize(1920, 1080);
    StepFrames(3);
    EXPECT_TRUE(controller->ScreenPortrait());
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(canvas->matchWidthOrHeight, 0);
    EXPECT_TRUE(tools.empty());

    // No frame runs between this and the resize, so the controller never sees the 1920 x 1080
    // screen with detection on.
    controller->enableOrientationDetection = true;
    // Neither side is longer, so a square counts as no turn and the layout in force stays.
    host::Screen::SetSize(1200, 1200);
    StepFrames(3);
    EXPECT_TRUE(controller->ScreenPortrait());
    EXPECT_EQ(hides, 0);
    // A hook the scene did not connect is skipped.
    controller->hideCreationList = nullptr;
    container->setMoveSpeed = nullptr;
    host::Screen::SetSize(1920, 1080);
    StepFrames(2);
    // The switch completes with both hooks empty, and the speed list stays empty because nothing
    // is connected to fill it.
    EXPECT_FALSE(controller->ScreenPortrait());
    EXPECT_TRUE(speeds.empty());
}

} // namespace
} // namespace tuvo::test
