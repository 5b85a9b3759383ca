#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/input/Gestures.h"
#include "host/input/Input.h"
#include "host/input/MouseTouch.h"
#include "support/UiFixture.h"

namespace tuvo::test {
namespace {

using host::Gesture;
using host::Gestures;
using host::Vector2;

// Records every report as "kind" plus the report itself.
class GestureHost : public UiHost {
protected:
    GestureHost() {
        recognizer = scene().CreateGameObject("Gestures")->AddComponent<host::GestureRecognizer>();
        auto add = [this](host::Event<const Gesture&>& ev, const char* name) {
            ev.AddListener([this, name](const Gesture& g) {
                kinds.push_back(name);
                reports.push_back(g);
            });
        };
        add(Gestures::onTouchStart, "start");
        add(Gestures::onTouchDown, "down");
        add(Gestures::onTouchUp, "up");
        add(Gestures::onSimpleTap, "tap");
        add(Gestures::onDoubleTap, "double");
        add(Gestures::onSwipe, "swipe");
        add(Gestures::onCancel, "cancel");
        add(Gestures::onTouchStart2Fingers, "start2");
        add(Gestures::onTouchDown2Fingers, "down2");
        add(Gestures::onTouchUp2Fingers, "up2");
    }
    ~GestureHost() override { Gestures::RemoveAllListeners(); }

    // The kinds reported, without the repeated "down" of held fingers.
    std::vector<std::string> Events(bool withDown = false) const {
        std::vector<std::string> out;
        for (auto& k : kinds)
            if (withDown || (k != "down" && k != "down2")) out.push_back(k);
        return out;
    }
    const Gesture& Last(const std::string& kind) const {
        for (std::size_t i = kinds.size(); i-- > 0;)
            if (kinds[i] == kind) return reports[i];
        throw std::runtime_error("no " + kind);
    }
    void Clear() {
        kinds.clear();
        reports.clear();
    }
    host::GestureRecognizer* recognizer = nullptr;
    std::vector<std::string> kinds;
    std::vector<Gesture> reports;
};

using Strings = std::vector<std::string>;

TEST_F(GestureHost, TapReportsStartTapThenUpWithPosition) {
    Down({100, 200});
    Step();
    Up({102, 201});
    EXPECT_EQ(Events(true), (Strings{"start", "down", "tap", "up"}));
    EXPECT_EQ(Last("tap").position, Vector2(102, 201));
    EXPECT_EQ(Last("tap").touchCount, 1);
    EXPECT_FALSE(Last("tap").isOverGui);
}

TEST_F(GestureHost, DoubleTapFollowsASimpleTapAndTimingDecides) {
    Tap({300, 300});
    StepFrames(6); // 0.1 s later
    Tap({310, 305});
    EXPECT_EQ(Events(), (Strings{"start", "tap", "up", "start", "double", "up"}))
        << "the first tap is reported as a simple tap before the double tap";
    Clear();
    // Too slow for a double tap: two simple taps.
    StepFrames(60);
    Tap({300, 300});
    StepFrames(30);
    Tap({300, 300});
    EXPECT_EQ(Events(), (Strings{"start", "tap", "up", "start", "tap", "up"}));
    Clear();
    // Too far apart, or a third tap right after a double: simple taps again.
    StepFrames(60);
    Tap({100, 100});
    Tap({400, 400});
    Tap({400, 400});
    Tap({400, 400});
    EXPECT_EQ(Events(), (Strings{"start", "tap", "up", "start", "tap", "up", "start", "double", "up", "start", "tap", "up"}));
    Clear();
    // Held too long: no tap at all.
    Down({50, 50});
    StepFrames(40);
    Up({50, 50});
    EXPECT_EQ(Events(), (Strings{"start", "up"}));
}

TEST_F(GestureHost, SwipeReportsEachFramesMovementOnceThePointerLeavesTheTapRadius) {
    Down({500, 500});
    Move({505, 500});
    EXPECT_EQ(Events(true), (Strings{"start", "down"})) << "inside the tap radius: no swipe yet";
    Move({530, 540});
    const Gesture& s = Last("swipe");
    EXPECT_EQ(s.swipeVector, Vector2(25, 40));
    EXPECT_EQ(s.deltaPosition, Vector2(25, 40));
    EXPECT_EQ(s.swipe, host::SwipeDirection::UpRight);
    EXPECT_EQ(s.startPosition, Vector2(500, 500));
    Step(); // held still: a touch down but no swipe
    EXPECT_EQ(kinds.back(), "down");
    Move({430, 540});
    EXPECT_EQ(Last("swipe").swipe, host::SwipeDirection::Left);
    Up({430, 540});
    EXPECT_EQ(kinds.back(), "up");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "tap"), 0) << "a swipe is no tap";
    struct Case {
        Vector2 v;
        host::SwipeDirection d;
    } cases[] = {{{0, 10}, host::SwipeDirection::Up},       {{0, -10}, host::SwipeDirection::Down},
                 {{10, 0}, host::SwipeDirection::Right},    {{-10, -10}, host::SwipeDirection::DownLeft},
                 {{-10, 10}, host::SwipeDirection::UpLeft}, {{10, -3}, host::SwipeDirection::Right},
                 {{0, 0}, host::SwipeDirection::None}};
    for (auto c : cases) EXPECT_EQ(Gestures::DirectionOf(c.v), c.d) << c.v.x << "," << c.v.y;
}

TEST_F(GestureHost, SecondFingerCancelsTheOneFingerTouchAndStartsATwoFingerTouch) {
    Down({400, 800}, 0);
    Down({600, 800}, 1);
    EXPECT_EQ(Events(), (Strings{"start", "cancel", "start2"}));
    Clear();
    // Pinch out: both fingers move apart by 10 each.
    host::Input::FingerMove(0, {390, 800});
    host::Input::FingerMove(1, {610, 800});
    Step();
    const Gesture& p = Last("down2");
    EXPECT_EQ(p.touchCount, 2);
    ASSERT_EQ(p.fingers.size(), 2u);
    EXPECT_EQ(p.fingers[0].deltaPosition, Vector2(-10, 0));
    EXPECT_EQ(p.fingers[1].deltaPosition, Vector2(10, 0));
    EXPECT_FLOAT_EQ(p.twoFingerDistance, 220);
    EXPECT_FLOAT_EQ(p.deltaPinch, 20);
    EXPECT_EQ(p.position, Vector2(500, 800));
    // Twist: the finger line turns 90 degrees counter-clockwise about the middle.
    host::Input::FingerMove(0, {500, 690});
    host::Input::FingerMove(1, {500, 910});
    Step();
    EXPECT_NEAR(Last("down2").twistAngle, 90, 1e-3);
    EXPECT_NEAR(Last("down2").deltaPinch, 0, 1e-3);
    // Lifting one finger ends the two-finger touch; the other reports nothing.
    Up({500, 910}, 1);
    Move({520, 700}, 0);
    Up({520, 700}, 0);
    EXPECT_EQ(Events(), (Strings{"up2"}));
    EXPECT_EQ(Last("up2").touchCount, 2);
}

TEST_F(GestureHost, ReportsSayWhetherAndWhichWidgetIsUnderTheFinger) {
    auto* panel = AddPanel("Panel", {0, 0}, {400, 400});
    auto* child = AddPanel("Child", {0, 0}, {100, 100}, panel);
    auto* other = AddPanel("Other", {0, 600}, {100, 100});
    const Vector2 c = ScreenCentre(*child);
    Tap(c);
    const Gesture& g = Last("tap");
    EXPECT_TRUE(g.isOverGui);
    EXPECT_EQ(g.pickedUIElement.Get(), child);
    EXPECT_TRUE(g.IsOverUIElement(panel));
    EXPECT_FALSE(g.IsOverUIElement(other));
    child->GetComponent<host::ui::Image>()->raycastTarget = false;
    Tap(c + Vector2(400, 400));
    EXPECT_FALSE(Last("tap").isOverGui);
}

// A widget whose click closes its panel (a keypad's confirm key) must not hand
// the tap to what lay under the panel.
TEST_F(GestureHost, ATapBelongsToTheWidgetTheFingerLandedOnEvenWhenItsPanelClosed) {
    auto* under = AddPanel("Under", {0, 0}, {400, 400});
    auto* over = AddPanel("Over", {0, 0}, {400, 400});
    const Vector2 c = ScreenCentre(*over);
    Down(c);
    Step();
    over->SetActive(false);
    Up(c);
    ASSERT_EQ(Events(), (Strings{"start", "tap", "up"}));
    EXPECT_TRUE(Last("tap").isOverGui);
    EXPECT_EQ(Last("tap").pickedUIElement.Get(), over);
    EXPECT_FALSE(Last("tap").IsOverUIElement(under));
    EXPECT_EQ(Last("up").pickedUIElement.Get(), under) << "the lift itself reports what is under it now";

    // Landing on nothing and lifting over a panel that opened meanwhile is no tap on it.
    Step(1.0); // too late for a double tap
    Clear();
    over->SetActive(true);
    under->SetActive(false);
    over->SetActive(false);
    Down(c);
    Step();
    over->SetActive(true);
    Up(c);
    EXPECT_FALSE(Last("tap").isOverGui);
}

TEST_F(GestureHost, MouseEmulatesPinchAndTwistWithASecondFinger) {
    host::MouseTouchEmulator mouse;
    mouse.screenCentre = {540, 960};
    // Alt-drag: the second finger mirrors the first about the centre.
    mouse.ButtonDown({640, 960}, /*alt=*/true, false);
    Step();
    mouse.Move({540, 1060}); // a quarter turn counter-clockwise about the centre
    Step();
    EXPECT_NEAR(Last("down2").twistAngle, 90, 1e-3);
    EXPECT_EQ(Last("down2").fingers[1].position, Vector2(540, 860));
    mouse.ButtonUp({540, 1060});
    Step();
    EXPECT_EQ(kinds.back(), "up2");
    Clear();
    // The wheel: a pinch out around the pointer. A burst of notches is one
    // pinch; the fingers lift once no notch has come for the idle time.
    auto wheelFrames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            mouse.Frame(clock().Now());
            Step();
        }
    };
    for (int notch = 0; notch < 5; ++notch) {
        mouse.Wheel({300, 300}, 1);
        wheelFrames(6); // 0.1 s between notches
        EXPECT_TRUE(mouse.Wheeling());
    }
    wheelFrames(12); // 0.2 s after the last notch: still held
    EXPECT_TRUE(mouse.Wheeling());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "up2"), 0);
    wheelFrames(8);
    EXPECT_FALSE(mouse.Wheeling());
    EXPECT_EQ(Events(), (Strings{"start2", "up2"}));
    float total = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == "down2") total += reports[i].deltaPinch;
    EXPECT_GT(total, 160 * (std::pow(1.3f, 5) - 1) * 0.95f) << "every notch widened the fingers";
    // The other way within a burst narrows them, in the same pinch.
    Clear();
    mouse.Wheel({300, 300}, 1);
    wheelFrames(3);
    mouse.Wheel({300, 300}, -1);
    mouse.Wheel({300, 300}, -1);
    wheelFrames(40);
    EXPECT_EQ(Events(), (Strings{"start2", "up2"}));
    total = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == "down2") total += reports[i].deltaPinch;
    EXPECT_LT(total, 0);
    // Plain left button: one finger.
    Clear();
    mouse.ButtonDown({200, 200}, false, false);
    Step();
    mouse.ButtonUp({200, 200});
    Step();
    EXPECT_EQ(Events(), (Strings{"start", "tap", "up"}));
}

TEST(InputState, TouchPhasesAndKeysFollowTheFrames) {
    host::Input::Reset();
    host::ManualClock* clock = nullptr;
    auto c = std::make_shared<host::ManualClock>();
    clock = c.get();
    host::Scene scene(c);
    scene.Load();
    auto frame = [&] {
        clock->Advance(1.0 / 60);
        scene.RunFrame();
    };
    // Down and up between two frames: seen down for one frame, then ended.
    host::Input::FingerDown(3, {10, 10});
    host::Input::FingerUp(3, {10, 10});
    host::Input::Key(host::KeyCode::Delete, true);
    frame();
    ASSERT_EQ(host::Input::touchCount(), 1);
    EXPECT_EQ(host::Input::GetTouch(0).phase, host::TouchPhase::Began);
    EXPECT_TRUE(host::Input::GetKeyDown(host::KeyCode::Delete));
    host::Input::Key(host::KeyCode::Delete, false);
    frame();
    EXPECT_EQ(host::Input::GetTouch(0).phase, host::TouchPhase::Ended);
    EXPECT_TRUE(host::Input::GetKeyUp(host::KeyCode::Delete));
    EXPECT_FALSE(host::Input::GetKey(host::KeyCode::Delete));
    frame();
    EXPECT_EQ(host::Input::touchCount(), 0);
    EXPECT_FALSE(host::Input::GetKeyUp(host::KeyCode::Delete));
    host::Input::Reset();
}

} // namespace
} // namespace tuvo::test
