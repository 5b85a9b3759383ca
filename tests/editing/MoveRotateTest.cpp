// Moving and turning by one and two fingers, each gesture one undoable step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "TouchScene.h"
#include "input/CanvasPoint.h"
#include "tools/ExtensionHelper.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;

// Compares by distance, which allows for rounding in the conversions between screen and world. It
// works for any glm vector type.
MATCHER_P(Near, v, "") { return glm::length(arg - v) < 1e-3f; }

// A quaternion and its negative stand for the same rotation, hence the absolute value. The limit
// lets through about half a degree, well below the angles tested here.
bool SameRotation(host::Quaternion a, host::Quaternion b) { return std::abs(glm::dot(a, b)) > 0.99999f; }

class MoveRotate : public TouchScene {
protected:
    MoveRotate() { settings->enableDragToMoveOperation = true; }
    // The world movement expected for a finger going between two screen points. The depth part is
    // dropped because a drag keeps a shape's z.
    Vector3 CanvasMove(Vector2 from, Vector2 to) {
        const Vector3 d = Basic::CanvasPoint(to) - Basic::CanvasPoint(from);
        return {d.x, d.y, 0};
    }
    // Puts the shape in the state a tap would, but without a step in the history, so the command
    // counts cover only the gestures under test.
    void Select(host::Transform& t) {
        t.SetParent(&pivot(), true);
        Common::ExtensionHelper::EnableHighlight(t);
    }
};

TEST_F(MoveRotate, ADragMovesTheTouchedObjectOrTheWholeSelectionAsOneStep) {
    struct Row {
        std::set<std::string> selected;
        const char* dragged;
        std::set<std::string> moved;
    };
    const Row rows[] = {
        {{}, "A", {"A"}},                       // unselected: alone, and it stays unselected
        {{"A", "B", "C"}, "A", {"A", "B", "C"}}, // one of three selected: all three
        {{"A"}, "A", {"A"}},                     // the only one selected: alone
        {{"B", "C"}, "A", {"A"}},                // unselected beside a selection: alone
    };
    const Vector3 home[] = {{-1.5f, 0, 0}, {0, 1.5f, 0}, {1.5f, 0, 0}};
    // Made once and reused by all rows, so each row first puts them back in the root at their home
    // places.
    std::vector<host::Transform*> shapes = {&AddShape("A"), &AddShape("B"), &AddShape("C")};
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(row++);
        history->Reset();
        for (std::size_t i = 0; i < 3; ++i) {
            shapes[i]->SetParent(&root(), true);
            shapes[i]->SetPosition(home[i]);
            if (r.selected.count(shapes[i]->name())) Select(*shapes[i]);
        }
        Step();
        // The drag always starts on A, whichever shapes are selected, and goes 20 pixels right and
        // 11.25 down a frame.
        const Vector2 from = ScreenOf(*shapes[0]), to = from + Vector2(160, -90);
        Drag(from, to, 8);
        const Vector3 move = CanvasMove(from, to);
        for (std::size_t i = 0; i < 3; ++i) {
            const bool moved = r.moved.count(shapes[i]->name()) > 0;
            EXPECT_THAT(shapes[i]->position(), Near(home[i] + (moved ? move : Vector3(0)))) << shapes[i]->name();
            // The drag must not change the selection, whether or not the dragged shape was part of
            // it.
            EXPECT_EQ(shapes[i]->parent() == &pivot(), r.selected.count(shapes[i]->name()) > 0);
        }
        ASSERT_EQ(CommandCount(), 1) << "the whole drag is one step";
        EXPECT_NE(Newest<Basic::Cmd::CorrectCommand>(), nullptr);
        // The lift has to close the running command, or the next gesture would be added to this
        // one.
        EXPECT_EQ(input->CurrentCommandType, Basic::Cmd::CommandType::None);
        history->GoBack();
        for (std::size_t i = 0; i < 3; ++i) EXPECT_THAT(shapes[i]->position(), Near(home[i]));
        history->GoAhead();
        // A is dragged in every row, so redoing has to move it again.
        EXPECT_THAT(shapes[0]->position(), Near(home[0] + move));
    }
}

TEST_F(MoveRotate, QuickMoveTakesOverAboveTheThresholdOnly) {
    settings->enableMoveQuicklyOperation = true;
    auto& s = AddShape("S");
    Step();
    const Vector2 from = ScreenOf(s);
    // The threshold applies to the movement of one frame, not to the whole drag. It lies between
    // the 4 pixels used here and the 6 used below.
    Drag(from, from + Vector2(4 * 8, 0), 8);
    EXPECT_THAT(s.position(), Near(CanvasMove(from, from + Vector2(32, 0)))) << "4 pixels a frame follow the finger";

    // The shape is put back and its screen point is read again, so the second drag starts on it.
    s.SetPosition(Vector3(0));
    history->Reset();
    const Vector2 at = ScreenOf(s);
    Drag(at, at + Vector2(6 * 8, 0), 8);
    const float dt = 1.0f / 60;
    // All eight reports count, each adding 6 pixels x speed x frame time. The distance no longer
    // equals the finger's path across the canvas.
    EXPECT_NEAR(s.position().x, 8 * 6 * input->moveSpeed.x * dt, 1e-5f) << "6 pixels a frame move by speed x time";
    EXPECT_EQ(s.position().y, 0);
    EXPECT_EQ(CommandCount(), 1);
}

TEST_F(MoveRotate, ASwipeOnEmptySpaceTurnsTheModelOrTheSelectionAboutItsCentre) {
    auto& a = AddShape("A", nullptr, {-1, 1, 0});
    auto& b = AddShape("B", nullptr, {2, 0, 0});
    Step();
    // 6 moves of 10 pixels: the first lies within the tap radius, so 5 swipe reports turn.
    const float dt = 1.0f / 60;
    // Each report turns by its 10 pixels x speed x frame time, and five reports add up.
    const float angle = 5 * input->scaleSpeed * 10 * dt;
    Drag({540, 300}, {600, 300}, 6);
    EXPECT_TRUE(SameRotation(root().rotation(), host::math::AngleAxis(angle, {0, -1, 0})))
        << "a swipe to the right turns the front towards the right";
    EXPECT_EQ(CommandCount(), 1);
    history->GoBack();
    EXPECT_TRUE(SameRotation(root().rotation(), host::math::Identity()));
    EXPECT_THAT(a.position(), Near(Vector3(-1, 1, 0)));

    // One shape selected: only it turns, about the centre of its renderers.
    Select(b);
    // A swipe upwards turns about the x axis by the same angle, as it has the same length and step
    // count.
    Drag({540, 300}, {540, 360}, 6);
    EXPECT_TRUE(SameRotation(root().rotation(), host::math::Identity()));
    EXPECT_TRUE(SameRotation(b.rotation(), host::math::AngleAxis(angle, {1, 0, 0})));
    // Turning about its own centre leaves the shape's position unchanged.
    EXPECT_THAT(b.position(), Near(Vector3(2, 0, 0)));
    const Vector3 centre = input->_rotateCenter;
    // A second swipe without a selection change turns about the same centre,
    // though the renderers' bounds changed with the first turn.
    Drag({540, 300}, {600, 300}, 6);
    // An exact comparison: the stored centre must be reused, not worked out again with a slightly
    // different result.
    EXPECT_EQ(input->_rotateCenter, centre);
    // The two swipes with B selected. The root's turn was undone before them and no longer counts.
    EXPECT_EQ(CommandCount(), 2);
}

TEST_F(MoveRotate, HoldingAFingerStillOnAShapeRecordsNothing) {
    settings->enableDragToMoveOperation = false; // a held finger then turns the shape
    auto& s = AddShape("S");
    Step();
    Down(ScreenOf(s));
    // Long enough to be taken as a hold and not as a tap.
    StepFrames(40);
    Up(ScreenOf(s));
    // A gesture that changed nothing leaves no empty step to undo.
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_TRUE(SameRotation(s.rotation(), host::math::Identity()));
}

TEST_F(MoveRotate, TwoFingersMoveOrTwistOnceEveryFiveMovingReports) {
    auto& s = AddShape("S", nullptr, {0, 0, 0});
    Step();
    // Parallel: four reports count, the fifth moves by its own movement only.
    TwoDown({340, 1200}, {740, 1200});
    TwoMove({10, 0}, {10, 0}, 4);
    EXPECT_EQ(root().position(), Vector3(0));
    TwoMove({10, 0}, {10, 0}, 1);
    // Five moves of 10 pixels bring the midpoint from x = 540 to 590. The model moves only by the
    // last stretch, 580 to 590, and the four earlier reports are not made up for.
    const Vector2 mid(540 + 50, 1200);
    EXPECT_THAT(root().position(), Near(CanvasMove(mid - Vector2(10, 0), mid)));
    TwoUp();
    EXPECT_EQ(CommandCount(), 1);
    history->GoBack();
    EXPECT_EQ(root().position(), Vector3(0));
    // Also drops the undone move, so the count after the twist starts from zero.
    history->Reset();

    // Turning about their midpoint by 2 degrees a report twists by 6 degrees once.
    const Vector2 c(540, 960);
    const float r = 200;
    // Places a finger on a circle around the midpoint. The sign picks one of two opposite ends: at
    // 0 degrees they are (340, 960) and (740, 960).
    auto at = [&](float deg, float sign) {
        const float a = deg * host::math::Deg2Rad;
        return c + sign * r * Vector2(std::cos(a), std::sin(a));
    };
    TwoDown(at(0, -1), at(0, 1));
    for (int i = 1; i <= 5; ++i) {
        // Both fingers move before the frame runs, so the recogniser sees one common turn and not
        // two separate moves.
        host::Input::FingerMove(0, at(2.0f * i, -1));
        host::Input::FingerMove(1, at(2.0f * i, 1));
        Step();
    }
    EXPECT_TRUE(SameRotation(root().rotation(), host::math::AngleAxis(6, {0, 0, 1})))
        << "counter-clockwise fingers turn the model counter-clockwise on screen";
    EXPECT_THAT(s.position(), Near(Vector3(0))) << "about the centre of the renderers";
    // Lifts at the last position reached, 10 degrees, so that the release adds no movement.
    host::Input::FingerUp(0, at(10, -1));
    host::Input::FingerUp(1, at(10, 1));
    Step();
    EXPECT_EQ(CommandCount(), 1);

    // One finger held still gives no samples.
    history->Reset();
    const host::Quaternion before = root().rotation();
    TwoDown({340, 1200}, {740, 1200});
    // Ten moves are twice what a parallel gesture needs, so too few reports cannot be the reason
    // nothing happens.
    TwoMove({10, 0}, {0, 0}, 10);
    TwoUp();
    EXPECT_TRUE(SameRotation(root().rotation(), before));
    EXPECT_EQ(root().position(), Vector3(0));
    EXPECT_EQ(CommandCount(), 0);
}

TEST_F(MoveRotate, AfterADeletionTheTwoFingerTouchDoesNothingUntilLifted) {
    AddShape("S");
    Step();
    // Set by hand in place of a real deletion, so that only its effect on the touch is tested.
    input->_hasDestroyed = true;
    TwoDown({340, 1200}, {740, 1200});
    TwoMove({10, 0}, {10, 0}, 10);
    EXPECT_EQ(root().position(), Vector3(0));
    TwoUp();
    // Lifting the fingers clears the flag, and the same gesture then works again with five moves.
    EXPECT_FALSE(input->_hasDestroyed);
    TwoDown({340, 1200}, {740, 1200});
    TwoMove({10, 0}, {10, 0}, 5);
    TwoUp();
    EXPECT_GT(root().position().x, 0);
}

TEST_F(MoveRotate, AFingerLiftedOverTheUiStillEndsItsGestureAsOneStep) {
    auto& s = AddShape("S");
    Step();
    auto* bar = host::ui::CreateWidget(scene(), "Bar", canvas);
    // With a height of 200 the bar reaches from -960 to -760, which puts the drag's end at (540,
    // 100) on it.
    host::ui::RectOf(*bar)->anchoredPosition = {0, -860};
    host::ui::RectOf(*bar)->sizeDelta = {1080, 200};
    bar->AddComponent<host::ui::Image>();
    Step();
    const Vector2 from = ScreenOf(s);
    Drag(from, {540, 100}, 8);
    // Makes sure that the drag had really begun on the shape, since otherwise there would be no
    // step to record.
    EXPECT_LT(s.position().y, -1) << "the drag moved the shape";
    EXPECT_EQ(CommandCount(), 1) << "and was recorded although the finger lifted over the tool bar";
    EXPECT_EQ(input->CurrentCommandType, Basic::Cmd::CommandType::None);
    history->GoBack();
    EXPECT_THAT(s.position(), Near(Vector3(0)));
}

TEST_F(MoveRotate, LineSegmentsIntersectOnlyWithinBothSegments) {
    using Basic::BasicInputController;
    EXPECT_TRUE(BasicInputController::LineSegmentIntersected({0, 0}, {2, 2}, {0, 2}, {2, 0}));
    // The first line, extended, would meet the second at (3, 3). That is within the second segment
    // but beyond the end of the first.
    EXPECT_FALSE(BasicInputController::LineSegmentIntersected({0, 0}, {1, 1}, {3, 0}, {3, 5}));
    LogCapture log;
    // Both segments run in direction (1, 1), so the equations have no single solution. The
    // function logs this and answers false.
    EXPECT_FALSE(BasicInputController::LineSegmentIntersected({0, 0}, {1, 1}, {0, 1}, {1, 2}));
    EXPECT_TRUE(log.Contains("Inverse matrix cannot be computed"));
}

} // namespace
} // namespace tuvo::test
