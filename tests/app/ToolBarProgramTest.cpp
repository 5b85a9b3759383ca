// The whole program through the touch path: a user lets out the tool bar,
// paints, double taps to copy, taps empty space to align, exports from the
// creation menu and undoes each step with the undo button; the Animation
// tool keeps its panel when the screen turns.
#include <gtest/gtest.h>

#include "support/CountedExport.h"
#include "support/FakeServices.h"
#include "support/ProgramShapes.h"
#include "app/Palette.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "frame/SettingController.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/services/Share.h"
#include "host/ui/Widgets.h"
#include "input/AlignController.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "support/GlFixture.h"
#include "support/ProgramHost.h"
#include "../store/StoreScene.h"
#include "tools/ToolsManager.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using Manual::ToolOperationType;
namespace math = host::math;

class ToolBarProgram : public ProgramHost {
protected:
    ToolBarProgram() : ProgramHost(1.0 / 60, 120) {}
    static host::Rect ScreenRect(host::GameObject& go) {
        Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        return host::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
    }
    // One finger down and up; then long enough that the next tap is no double tap.
    void Tap(Vector2 p, int after = 30) {
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(after);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->activeInHierarchy()) << name;
        Tap(Centre(*go));
    }
    void DoubleTap(Vector2 p) {
        Tap(p, 4);
        Tap(p);
    }
    Vector2 ScreenOf(const host::Transform& t) const {
        return Vector2(host::Camera::main()->WorldToScreenPoint(t.position()));
    }
    host::Transform& Root() { return *Basic::PlayerController::Instance->ModelTransform(); }
    host::Transform& Pivot() { return *Basic::BasicInputController::Instance->auxiliaryObject; }
    static bool CanUndo() { return Basic::SceneHistoryManager::Instance->CanGoBack(); }
    host::Transform* StarterCube() {
        for (auto* c : Root().Children())
            if (auto* s = c->gameObject().GetComponent<Basic::BasicShape>(); s && s->type == Basic::BasicShapeType::Cube)
                return c;
        return nullptr;
    }
    static host::Color ColorOf(host::Transform& t) {
        return t.gameObject().GetComponent<host::MeshRenderer>()->materials().front()->color;
    }
    void Undo() { Tap("BackButton"); }

};

TEST_F(ToolBarProgram, AUserPaintsCopiesAndAlignsWithTapsAndUndoesEachStep) {
    host::Transform* cube = StarterCube();
    ASSERT_NE(cube, nullptr) << "the program starts with a cube";
    const int shapes = Root().childCount();
    ASSERT_FALSE(CanUndo());
    // The double-tap copy is a setting of its own (off unless chosen).
    Config::SettingController::Instance->enableCopyQuicklyOperation = true;

    // The tool bar comes out; the Paint tool opens its swatches.
    EXPECT_FALSE(Find("ToolBar")->activeInHierarchy()) << "tucked away at the start";
    Tap(tuvo::app::kLetDoItButton);
    ASSERT_TRUE(Find("ToolBar")->activeInHierarchy());
    EXPECT_FALSE(Find(tuvo::app::kLetDoItButton)->activeInHierarchy());
    Tap(tuvo::app::ToolToggleName(ToolOperationType::Paint, true));
    ASSERT_TRUE(Find("PaintPanel")->activeInHierarchy());
    EXPECT_EQ(Manual::ToolsManager::Instance->Type, ToolOperationType::Paint);

    // A swatch, then a tap on the cube paints it, one undoable step.
    const host::Color was = ColorOf(*cube);
    int swatch = 0;
    while (tuvo::app::palette::Swatches[swatch] == was) ++swatch;
    Tap("Swatch " + std::to_string(swatch));
    Tap(ScreenOf(*cube));
    EXPECT_EQ(ColorOf(*cube), tuvo::app::palette::Swatches[swatch]);
    EXPECT_EQ(cube->parent(), &Root()) << "painting selects nothing";
    ASSERT_TRUE(CanUndo());
    Undo();
    EXPECT_EQ(ColorOf(*cube), was);
    EXPECT_FALSE(CanUndo()) << "one step";

    // The Shapes tool replaces the Paint tool; a second tap closes it.
    Tap(tuvo::app::ToolToggleName(ToolOperationType::Model, true));
    EXPECT_FALSE(Find("PaintPanel")->activeInHierarchy());
    EXPECT_TRUE(Find("PalettePanel")->activeInHierarchy());
    Tap(tuvo::app::ToolToggleName(ToolOperationType::Model, true));
    EXPECT_FALSE(Find("PalettePanel")->activeInHierarchy());
    EXPECT_EQ(Manual::ToolsManager::Instance->Type, ToolOperationType::None);

    // A double tap on the cube: its first tap selects, the second copies.
    DoubleTap(ScreenOf(*cube));
    EXPECT_EQ(Root().childCount() + Pivot().childCount(), shapes + 1);
    ASSERT_EQ(Pivot().childCount(), 1) << "the copy is selected";
    EXPECT_NE(Pivot().GetChild(0), cube);
    EXPECT_EQ(cube->parent(), &Root());
    Undo();
    EXPECT_EQ(Root().childCount() + Pivot().childCount(), shapes) << "the copy is gone";
    ASSERT_TRUE(CanUndo()) << "the select step of the first tap";
    Undo();
    EXPECT_EQ(Pivot().childCount(), 0);
    EXPECT_EQ(Root().childCount(), shapes);
    EXPECT_FALSE(CanUndo()) << "a select step and a copy step";

    // A tap on empty space turns the turned model back to right angles.
    const host::Quaternion turned = math::Euler(0, 0, 30);
    Root().SetRotation(turned);
    const Vector2 empty(140, 1250);
    Tap(empty);
    ASSERT_TRUE(FramesUntil([] { return !Basic::AlignController::Instance->Correcting(); }));
    EXPECT_TRUE(Basic::AlignController::SameRotation(Root().rotation(), math::Identity()));
    Undo();
    EXPECT_TRUE(Basic::AlignController::SameRotation(Root().rotation(), turned)) << "the turn is one undoable step";
}

TEST_F(ToolBarProgram, TheCreationMenuExportsAndClosesAndOffersOnlyWhatItCan) {
    tuvo::test::ScopedShareSheet share;

    // Before the tool bar was let out, the menu offers neither save nor export.
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
    EXPECT_FALSE(Find("ExportStlButton")->activeSelf());
    EXPECT_FALSE(Find(tuvo::app::kStoreSaveButton)->activeSelf());
    EXPECT_FALSE(Find(tuvo::app::kStoreDeleteButton)->activeSelf()) << "nothing stored is open";
    Tap(tuvo::app::kCreationMenuButton);
    EXPECT_FALSE(Find(tuvo::app::kCreationMenu)->activeSelf());

    Tap(tuvo::app::kLetDoItButton);
    Tap(tuvo::app::ToolToggleName(ToolOperationType::More, true));
    ASSERT_TRUE(Find("MoreToolsPanel")->activeInHierarchy());
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
    EXPECT_FALSE(Find("ToolBar")->activeInHierarchy()) << "the menu tucks the tool bar away";
    EXPECT_FALSE(Find("MoreToolsPanel")->activeInHierarchy());
    EXPECT_TRUE(Find(tuvo::app::kStoreSaveButton)->activeSelf());
    tuvo::test::AllowCountedStlExport();
    Tap("ExportStlButton");
    EXPECT_EQ(share->shared.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(host::Paths::PersistentDataPath() / "model.stl"));
    EXPECT_FALSE(Find(tuvo::app::kCreationMenu)->activeSelf()) << "the menu closes after its action";

    // A tap on empty space while the menu is open only closes it.
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
    Root().SetRotation(math::Euler(0, 0, 30));
    Tap(Vector2(140, 1250));
    EXPECT_FALSE(Find(tuvo::app::kCreationMenu)->activeSelf());
    EXPECT_FALSE(Basic::AlignController::Instance->Correcting());
}

TEST_F(ToolBarProgram, TheOpenToolAndTheAnimationPanelFollowTheScreenIntoLandscape) {
    Tap(tuvo::app::kLetDoItButton);
    Tap(tuvo::app::ToolToggleName(ToolOperationType::Animation, true));
    auto* panel = Find("AnimationPanel");
    ASSERT_TRUE(panel->activeInHierarchy());

    host::Screen::SetSize(1920, 1080);
    Frames(4);
    ASSERT_FALSE(Find("ToolBar")->activeInHierarchy());
    auto* bar = Find("LandscapeToolBar");
    ASSERT_TRUE(bar->activeInHierarchy());
    EXPECT_TRUE(Find(tuvo::app::ToolToggleName(ToolOperationType::Animation, false))->GetComponent<host::ui::Toggle>()->isOn());
    ASSERT_TRUE(panel->activeInHierarchy()) << "the landscape Animation tool shows the same panel";
    EXPECT_EQ(Manual::ToolsManager::Instance->Type, ToolOperationType::Animation);
    const host::Rect p = ScreenRect(*panel), b = ScreenRect(*bar);
    EXPECT_LE(p.xMax(), b.x + 0.5f) << "beside the bar, not under it";
    EXPECT_GT(p.width, 1000);

    // Back to portrait: the panel returns above the portrait bar.
    host::Screen::SetSize(1080, 1920);
    Frames(4);
    ASSERT_TRUE(panel->activeInHierarchy());
    const host::Rect pp = ScreenRect(*panel), pb = ScreenRect(*Find("ToolBar"));
    EXPECT_GE(pp.y, pb.yMax() - 0.5f) << "above the bar";
    EXPECT_NEAR(pp.width, 1080, 1);
}

} // namespace
} // namespace tuvo::test
