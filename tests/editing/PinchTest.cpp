// Pinch scaling: along one axis of a single shape, uniformly otherwise, within limits.
#include <gtest/gtest.h>

#include "TouchScene.h"
#include "tools/ExtensionHelper.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;

bool Near(Vector3 a, Vector3 b, float eps = 1e-4f) { return glm::length(a - b) < eps; }

class Pinch : public TouchScene {
protected:
    void Select(host::Transform& t) {
        t.SetParent(&pivot(), true);
        Common::ExtensionHelper::EnableHighlight(t);
    }
    // Fingers `distance` apart about the screen centre along `degrees`, moving
    // apart (or together) by `step` each per report for `reports` reports.
    void PinchAlong(float degrees, float distance, float step, int reports) {
        const float a = degrees * host::math::Deg2Rad;
        const Vector2 dir(std::cos(a), std::sin(a)), c(540, 960);
        TwoDown(c - dir * (distance / 2), c + dir * (distance / 2));
        TwoMove(-dir * step, dir * step, reports);
    }
    // The step factor of the report that completes five: the fingers are then
    // `last` apart after moving `2 step` apart in 1/60 s.
    float OutFactor(float last, float step) const {
        const float previous = last - 2 * step;
        const float fraction = (2 * step * 60) / (previous / input->minPinchTime);
        return 1 + input->scaleFactor * fraction;
    }
};

TEST_F(Pinch, AFastPinchInDeletesWhenQuickOperationsAreOnElseItShrinks) {
    int deleted = 0;
    input->hooks.destroySelected = [&] { ++deleted; };
    auto& s = AddShape("S");
    Select(s);
    Step(1.0 / 60);
    // 300 pixels apart closing by 20 in a 1/60 s frame: 1200 px/s against a reference of 1000.
    settings->enableCopyQuicklyOperation = true;
    input->On_PinchIn(300, 20);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(pivot().localScale(), Vector3(1));
    EXPECT_EQ(s.localScale(), Vector3(1));

    s.SetParent(&root(), true);
    settings->enableCopyQuicklyOperation = false;
    input->On_PinchIn(300, 20);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(Near(root().localScale(), Vector3(0.88f))) << "k = 1 - 0.1 x 1.2; nothing selected scales the model";
    EXPECT_EQ(input->CurrentCommandType, Basic::Cmd::CommandType::Scale);

    // Never to the smallest scale or below.
    root().SetLocalScale(Vector3(0.101f));
    input->On_PinchIn(300, 5); // k = 0.97
    EXPECT_EQ(root().localScale(), Vector3(0.101f));
    input->On_PinchOut(300, 5);
    EXPECT_GT(root().localScale().x, 0.101f) << "a pinch out never deletes";
}

TEST_F(Pinch, APinchAlongASelectedShapesAxisStretchesThatAxisOnly) {
    struct Row {
        float shapeTurn;  // degrees about z
        float pinchAngle; // direction of the fingers on screen
        Vector3 axis;     // local axis stretched; zero: uniform scaling of the selection
    };
    const Row rows[] = {
        {0, 0, {1, 0, 0}},  // along the width
        {90, 0, {0, 1, 0}}, // turned on screen, the same pinch meets the height
        {0, 90, {0, 1, 0}},
        {0, 45, {0, 0, 0}}, // between width and height of a shape facing the viewer
    };
    auto& s = AddShape("S");
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(row++);
        history->Reset();
        s.SetParent(&root(), true);
        s.SetLocalScale(Vector3(1));
        s.SetLocalRotation(host::math::AngleAxis(r.shapeTurn, {0, 0, 1}));
        pivot().SetLocalScale(Vector3(1));
        Select(s);
        Step();
        PinchAlong(r.pinchAngle, 400, 10, 5);
        const float k = OutFactor(500, 10);
        if (r.axis == Vector3(0)) {
            EXPECT_TRUE(Near(pivot().localScale(), Vector3(k))) << "uniform about the rotation centre";
            EXPECT_TRUE(Near(s.position(), Vector3(0)));
            EXPECT_TRUE(Near(s.localScale(), Vector3(1)));
        } else {
            EXPECT_TRUE(Near(s.localScale(), Vector3(1) + r.axis * (k - 1)));
            EXPECT_EQ(pivot().localScale(), Vector3(1));
            EXPECT_EQ(input->_scaleType, Basic::ScaleType::OneDimension);
        }
        TwoUp();
        EXPECT_EQ(CommandCount(), 1) << "the pinch is one step";
        EXPECT_EQ(input->_scaleType, Basic::ScaleType::ScaleUp);
        history->GoBack();
        EXPECT_TRUE(Near(s.lossyScale(), Vector3(1)));
    }
}

TEST_F(Pinch, AfterAOneAxisStretchAMismatchedPinchWaitsForTheFingersToLift) {
    auto& s = AddShape("S");
    Select(s);
    Step();
    const Vector2 c(540, 960);
    TwoDown(c - Vector2(200, 0), c + Vector2(200, 0));
    TwoMove({-10, 0}, {10, 0}, 5);
    const Vector3 stretched = s.localScale();
    EXPECT_GT(stretched.x, 1);
    // The same touch goes on at 45 degrees to the shape's axes: no axis
    // matches, and uniform scaling is off for the rest of the touch.
    s.SetLocalRotation(host::math::AngleAxis(45, {0, 0, 1}));
    TwoMove({-10, 0}, {10, 0}, 5);
    EXPECT_EQ(s.localScale(), stretched);
    EXPECT_EQ(pivot().localScale(), Vector3(1));
    TwoUp();
    PinchAlong(0, 400, 10, 5); // still at 45 degrees to the turned shape

    EXPECT_GT(pivot().localScale().x, 1) << "a new touch may scale uniformly again";
    TwoUp();
}

TEST_F(Pinch, AGroupSelectedAloneIsAlwaysScaledUniformly) {
    auto& g = AddGroup("G");
    AddShape("A", &g, {-1, 0, 0});
    AddShape("B", &g, {1, 0, 0});
    Select(g);
    Step();
    PinchAlong(0, 400, 10, 5);
    const float k = OutFactor(500, 10);
    EXPECT_TRUE(Near(pivot().localScale(), Vector3(k)));
    EXPECT_EQ(g.localScale(), Vector3(1));
    TwoUp();
    EXPECT_EQ(CommandCount(), 1);
}

} // namespace
} // namespace tuvo::test
