// The program's own scene edited with a mouse: clicks select, drags move,
// the emulated second finger turns and pinches, and every step is undone.
#include <gtest/gtest.h>

#include "scene/BasicShape.h"

#include "app/SceneAssembly.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/input/MouseTouch.h"
#include "input/BasicInputController.h"
#include "input/GroupTreeController.h"
#include "input/MultiSelectionController.h"
#include "scene/PlayerController.h"
#include "support/HeadlessHost.h"
#include "host/services/Services.h"
#include "net/AuthManager.h"
#include "support/FakeDeviceServices.h"
#include "tools/MeshController.h"
#include "tools/split/SplitController.h"

#include <fstream>

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;

class ProgramTouch : public HeadlessHost {
protected:
    ProgramTouch() {
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        clock_ = std::make_shared<host::ManualClock>();
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        mouse.screenCentre = Vector2(540, 960);
        Frames(3);
    }
    ~ProgramTouch() override {
        app.reset();
        host::Input::Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            mouse.Frame();
            clock_->Advance(1.0 / 60);
            app->scene().RunFrame();
        }
    }
    void Click(Vector2 p) {
        mouse.ButtonDown(p, false, false);
        Frames(1);
        mouse.ButtonUp(p);
        Frames(30);
    }
    // A drag of `frames` steps of `step`, or a twist about the screen centre by `degrees` a frame.
    void Drag(Vector2 p, Vector2 step, int frames, bool alt = false, bool shift = false) {
        mouse.ButtonDown(p, alt, shift);
        Frames(1);
        for (int i = 1; i <= frames; ++i) {
            mouse.Move(p + step * static_cast<float>(i));
            Frames(1);
        }
        mouse.ButtonUp(p + step * static_cast<float>(frames));
        Frames(2);
    }
    void Twist(Vector2 p, float degrees, int frames) {
        mouse.ButtonDown(p, true, false);
        Frames(1);
        const Vector2 c = mouse.screenCentre;
        Vector2 q = p;
        for (int i = 1; i <= frames; ++i) {
            const float a = degrees * static_cast<float>(i) * host::math::Deg2Rad;
            const Vector2 r = p - c;
            q = c + Vector2(r.x * std::cos(a) - r.y * std::sin(a), r.x * std::sin(a) + r.y * std::cos(a));
            mouse.Move(q);
            Frames(1);
        }
        mouse.ButtonUp(q);
        Frames(2);
    }
    Vector2 ScreenOf(const host::Transform& t) const { return Vector2(host::Camera::main()->WorldToScreenPoint(t.position())); }
    int Steps() const { return Basic::SceneHistoryManager::Instance->InsertIndex() + 1; }
    host::Transform& Pivot() const { return *Basic::BasicInputController::Instance->auxiliaryObject; }

    std::unique_ptr<tuvo::app::Application> app;
    host::MouseTouchEmulator mouse;

private:
    std::shared_ptr<host::ManualClock> clock_;
};

TEST_F(ProgramTouch, AMouseSelectsMovesTurnsAndPinchesAndEveryStepIsUndone) {
    ASSERT_NE(Basic::GroupTreeController::Instance, nullptr);
    ASSERT_NE(Basic::MultiSelectionController::Instance, nullptr);
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    ASSERT_NE(root, nullptr);
    // The starter cube of a fresh model.
    host::Transform* cube = nullptr;
    for (auto* c : root->Children())
        if (auto* shape = c->gameObject().GetComponent<Basic::BasicShape>(); shape && shape->type == Basic::BasicShapeType::Cube)
            cube = c;
    ASSERT_NE(cube, nullptr);
    auto* history = Basic::SceneHistoryManager::Instance;

    Click(ScreenOf(*cube));
    ASSERT_EQ(cube->parent(), &Pivot()) << "a click selects";
    EXPECT_EQ(Steps(), 1);

    const Vector3 start = cube->position();
    Drag(ScreenOf(*cube), {15, 0}, 8);
    EXPECT_GT(cube->position().x, start.x + 0.3f) << "a drag moves the selection";
    EXPECT_EQ(Steps(), 2);
    history->GoBack();
    EXPECT_LT(glm::length(cube->position() - start), 1e-4f);

    const host::Quaternion turned = Pivot().rotation();
    Twist(ScreenOf(*cube) + Vector2(0, -300), 2, 10);
    EXPECT_LT(std::abs(glm::dot(Pivot().rotation(), turned)), 0.9999f) << "Alt-dragging about the centre twists";
    EXPECT_EQ(Steps(), 2) << "the undone drag was replaced by the twist";
    history->GoBack();
    EXPECT_GT(std::abs(glm::dot(Pivot().rotation(), turned)), 0.99999f);

    const Vector3 size = cube->lossyScale(), pivotScale = Pivot().localScale();
    mouse.Wheel(ScreenOf(*cube), 1);
    Frames(10);
    EXPECT_TRUE(cube->lossyScale() != size || Pivot().localScale() != pivotScale) << "the wheel pinches";
    EXPECT_EQ(Steps(), 2);
    history->GoBack();
    EXPECT_LT(glm::length(cube->lossyScale() - size), 1e-4f);
    EXPECT_EQ(Pivot().localScale(), pivotScale);

    const Vector3 pivotAt = Pivot().position();
    Drag({400, 1300}, {0, 12}, 10, false, true);
    EXPECT_GT(Pivot().position().y, pivotAt.y) << "Shift-dragging moves with two fingers";
    history->GoBack();
    EXPECT_LT(glm::length(Pivot().position() - pivotAt), 1e-4f);

    history->GoBack();
    EXPECT_EQ(cube->parent(), root) << "and the selection itself is undone";
}

// The centre of a named widget on the screen.
Vector2 WidgetAt(host::Scene& scene, const std::string& name) {
    for (auto& r : scene.roots())
        for (auto* rt : r->GetComponentsInChildren<host::ui::RectTransform>(false))
            if (rt->gameObject().name() == name) {
                Vector2 c[4];
                rt->GetScreenCorners(c);
                return (c[0] + c[2]) * 0.5f;
            }
    ADD_FAILURE() << "no widget " << name;
    return {};
}

TEST_F(ProgramTouch, TheCutAndImportButtonsEditAndEachStepIsUndone) {
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    auto* history = Basic::SceneHistoryManager::Instance;
    const int shapes = root->childCount();

    // Cut: the button, then a drag across the view at the height of the starter shapes.
    Click(WidgetAt(app->scene(), "LineCutButton"));
    ASSERT_TRUE(Manual::SplitController::Instance->LineCutEnabled());
    host::Transform* cube = root->GetChild(0);
    const Vector2 at = ScreenOf(*cube);
    Drag({at.x - 100, at.y}, {10, 0}, 10);
    EXPECT_FALSE(Manual::SplitController::Instance->LineCutEnabled());
    EXPECT_EQ(root->childCount(), shapes * 2) << "every starter shape lies across the line";
    history->GoBack();
    Frames(2);
    EXPECT_EQ(root->childCount(), shapes);

    // Import: shown with the right; the host finds one file, the panel imports it.
    auto fake = std::make_shared<FakeHostActivity>();
    host::Services::SetHostActivity(fake);
    Network::AuthManager::Instance->OnCompleted(Network::EventBusType::FindOwnAuth,
                                                Network::Json{{"data", Network::Json::array({0x10008})}});
    Frames(2);
    Click(WidgetAt(app->scene(), "ImportObjModelButton"));
    ASSERT_EQ(fake->searches(), 1u);
    const auto file = dataDir() / "tri.obj";
    std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    fake->CompleteSearch(0, {file.string()});
    Frames(2);
    const int before = Steps();
    Click(WidgetAt(app->scene(), "ImportModelButton"));
    // The worker may wait behind other work on a loaded machine.
    ASSERT_TRUE(StepUntil([&] { return !Manual::MeshController::Instance->Importing(); }, std::chrono::seconds(60)));
    Frames(2);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Pivot().childCount(), 1);
    history->GoBack();
    EXPECT_EQ(Pivot().childCount(), 0);
    host::Services::SetHostActivity(nullptr);
}

} // namespace
} // namespace tuvo::test
