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
            mouse.Frame(clock_->Now());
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
    Frames(30);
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

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST_F(ProgramTouch, ABurstOfWheelNotchesIsOnePinchAndOneUndoStep) {
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    host::Transform* cube = nullptr;
    for (auto* c : root->Children())
        if (auto* shape = c->gameObject().GetComponent<Basic::BasicShape>(); shape && shape->type == Basic::BasicShapeType::Cube)
            cube = c;
    ASSERT_NE(cube, nullptr);
    Click(ScreenOf(*cube));
    ASSERT_EQ(cube->parent(), &Pivot());
    const int before = Steps();
    const Vector3 size = cube->lossyScale(), pivotScale = Pivot().localScale();
    const Vector2 at = ScreenOf(*cube);
    for (int notch = 0; notch < 15; ++notch) {
        mouse.Wheel(at, 1);
        Frames(4); // a notch every 67 ms, as a finger rolls the wheel
    }
    Frames(60);
    EXPECT_FALSE(mouse.Wheeling());
    EXPECT_GT(cube->lossyScale().x, size.x * 1.5f) << "fifteen notches grew the shape";
    EXPECT_EQ(Steps(), before + 1) << "the whole burst is one step";
    Basic::SceneHistoryManager::Instance->GoBack();
    EXPECT_LT(glm::length(cube->lossyScale() - size), 1e-4f) << "one undo takes the whole burst back";
    EXPECT_EQ(Pivot().localScale(), pivotScale);
}

} // namespace
} // namespace tuvo::test
