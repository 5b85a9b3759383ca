// The strip's scroll view: a drag that begins vertically never scrolls, a
// swipe moves by the scroll factor and glides, a slow drag moves 1:1 and
// stops dead, and a press on a gliding strip is no tap on a slot.
#include <gtest/gtest.h>

#include "TimelineScene.h"
#include "animation/ScrollRectOptimize.h"
#include "host/core/Screen.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::ui::PointerEventData;

// Puts the strip into a scroll view on a screen as large as the canvas. Movement is unrestricted,
// so no edge stops the content or pulls it back, and its position follows from the drags alone.
class SplitDrag : public TimelineScene {
protected:
    SplitDrag() {
        host::Screen::SetSize(1080, 1920);
        auto* canvas = scene().FindRoot("Canvas");
        auto* view = host::ui::CreateWidget(scene(), "View", canvas);
        auto* rt = host::ui::RectOf(*view);
        rt->sizeDelta = {400, 120};
        view->AddComponent<host::ui::Image>();
        panel().transform().SetParent(&view->transform(), false);
        scroll = view->AddComponent<Animation::ScrollRectOptimize>();
        scroll->content = &panel();
        scroll->vertical = false;
        scroll->scrollFactor = 3;
        scroll->movementType = host::ui::ScrollRect::MovementType::Unrestricted;
        Step();
    }
    // Position and delta are both set by hand; the caller has to keep them in step.
    PointerEventData Event(Vector2 position, Vector2 delta) {
        PointerEventData e;
        e.position = position;
        e.delta = delta;
        return e;
    }
    float X() { return panel().anchoredPosition.x; }
    Animation::ScrollRectOptimize* scroll = nullptr;
    const Vector2 centre{540, 960};
};

// The direction is settled when the drag begins, and a tie counts as vertical: (3, 3) sets
// VerticalDrag. The later move is 57 px sideways and only 2 px up, yet the strip stays put until
// the drag ends.
TEST_F(SplitDrag, ADragThatBeginsVerticallyNeverScrolls) {
    const float x = X();
    auto press = Event(centre, {0, 0});
    scroll->OnInitializePotentialDrag(press);
    auto begin = Event(centre + Vector2(3, 3), {3, 3});
    scroll->OnBeginDrag(begin);
    EXPECT_TRUE(timeline().VerticalDrag);
    EXPECT_FALSE(timeline().HorizontalDrag);
    Step(0.1);
    auto drag = Event(centre + Vector2(60, 5), {57, 2});
    scroll->OnDrag(drag);
    EXPECT_FLOAT_EQ(X(), x);
    scroll->OnEndDrag(drag);
    EXPECT_FALSE(timeline().VerticalDrag);
}

TEST_F(SplitDrag, ASwipeMovesByTheScrollFactorAndGlidesASlowDragStopsDead) {
    const float x = X();
    auto press = Event(centre, {0, 0});
    scroll->OnInitializePotentialDrag(press);
    auto begin = Event(centre + Vector2(-10, 0), {-10, 0});
    scroll->OnBeginDrag(begin);
    EXPECT_TRUE(timeline().HorizontalDrag);
    // The time between events decides the kind of drag: 10 px after 0.02 s is a swipe, the same 10
    // px after 0.1 s below is a slow drag.
    Step(0.02);
    auto swipe = Event(centre + Vector2(-20, 0), {-10, 0}); // 500 px/s
    scroll->OnDrag(swipe);
    // Counted from where the drag began, not from the press: 10 px times 3 is 30, where the 20 px
    // since the press would give 60.
    EXPECT_NEAR(X(), x - 3 * 10, 0.5f);
    Step(0.02);
    scroll->OnEndDrag(swipe);
    EXPECT_FALSE(timeline().HorizontalDrag);
    const float released = X();
    Step(0.02);
    EXPECT_LT(X(), released) << "a swipe glides on";
    auto stop = Event(centre, {0, 0});
    scroll->OnInitializePotentialDrag(stop);
    EXPECT_FALSE(timeline().CanClickItem) << "that press stopped a gliding strip";
    // The strip stands still by now, so the same press allows taps on slots again.
    scroll->OnInitializePotentialDrag(stop);
    EXPECT_TRUE(timeline().CanClickItem);

    const float before = X();
    scroll->OnBeginDrag(begin);
    Step(0.1);
    auto slow = Event(centre + Vector2(-20, 0), {-10, 0}); // 100 px/s
    scroll->OnDrag(slow);
    EXPECT_NEAR(X(), before - 10, 0.5f);
    scroll->OnEndDrag(slow);
    const float after = X();
    // Enough frames for a glide to show, had the release left any speed.
    StepFrames(3, 0.02);
    EXPECT_FLOAT_EQ(X(), after) << "a slow drag stops dead";
}

} // namespace
} // namespace tuvo::test
