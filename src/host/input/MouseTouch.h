#pragma once
// Touches from a mouse, for desktops without a touch screen. The left button
// is one finger (id 0). A second finger (id 1) is emulated:
//  - Alt held while dragging: the second finger mirrors the first about the
//    screen centre, so circling the centre twists and moving towards or away
//    from it pinches;
//  - Shift held while dragging: the second finger keeps a fixed offset, so
//    both move together (a two-finger move);
//  - the wheel: a pinch around the pointer (out when rolled away from the
//    user, in towards). A burst of notches is one pinch, as fingers would
//    make it: each notch widens or narrows the fingers over a few frames, and
//    they lift once no notch has come for wheelIdleSeconds.
#include "host/math/Math.h"

namespace host {

class MouseTouchEmulator {
public:
    static constexpr int kFirst = 0, kSecond = 1;
    Vector2 screenCentre{540, 960};
    float shiftOffset = 120;   // pixels between the fingers of a two-finger move
    float wheelSpread = 160;   // distance of the fingers when a wheel pinch starts
    float wheelFactor = 1.3f;  // the distance is multiplied (out) or divided (in) by this per notch
    int wheelFrames = 6;       // frames over which one notch's change is spread
    double wheelIdleSeconds = 0.3;

    void ButtonDown(Vector2 pos, bool alt, bool shift);
    void Move(Vector2 pos);
    void ButtonUp(Vector2 pos);
    void Wheel(Vector2 pos, float delta);
    // Advances a wheel pinch; call once per frame, before the frame's events,
    // with the frame's time in seconds.
    void Frame(double now);
    bool Wheeling() const { return wheeling_; }

private:
    Vector2 Second(Vector2 first) const;
    void EndWheel();
    enum class Mode { None, One, Mirror, Offset } mode_ = Mode::None;
    bool wheeling_ = false, landing_ = false, notchSeen_ = false;
    int stepsLeft_ = 0;
    float wheelDir_ = 0, wheelDist_ = 0;
    double lastNotch_ = 0;
    Vector2 wheelAt_{0};
};

} // namespace host
