/*
 * Turns mouse button, drag and wheel events into touches fed to Input under two fixed finger ids.
 * A drag and a wheel pinch share those ids, so they exclude each other: a press ends a running
 * pinch, and the wheel is ignored during a drag. Wheel only lands the fingers and queues steps;
 * Frame spends one step per call and lifts the fingers after the idle time.
 */
#include "host/input/MouseTouch.h"

#include <cmath>

#include "host/input/Input.h"

namespace host {

Vector2 MouseTouchEmulator::Second(Vector2 first) const {
    // With the centre at (540, 960), a first finger at (600, 1000) puts the second at (480, 920).
    if (mode_ == Mode::Mirror) return screenCentre * 2.0f - first;
    return first + Vector2(shiftOffset, 0);
}

void MouseTouchEmulator::ButtonDown(Vector2 pos, bool alt, bool shift) {
    if (mode_ != Mode::None) return;
    if (wheeling_) EndWheel(); // a click ends the wheel's pinch first
    // Alt wins when both keys are down. The mode then holds until ButtonUp, so releasing a key
    // mid-drag cannot strand the second finger.
    mode_ = alt ? Mode::Mirror : shift ? Mode::Offset : Mode::One;
    Input::FingerDown(kFirst, pos);
    if (mode_ != Mode::One) Input::FingerDown(kSecond, Second(pos));
}

void MouseTouchEmulator::Move(Vector2 pos) {
    if (mode_ == Mode::None) return;
    Input::FingerMove(kFirst, pos);
    if (mode_ != Mode::One) Input::FingerMove(kSecond, Second(pos));
}

void MouseTouchEmulator::ButtonUp(Vector2 pos) {
    if (mode_ == Mode::None) return;
    Input::FingerUp(kFirst, pos);
    if (mode_ != Mode::One) Input::FingerUp(kSecond, Second(pos));
    mode_ = Mode::None;
}

void MouseTouchEmulator::Wheel(Vector2 pos, float delta) {
    if (mode_ != Mode::None || delta == 0) return;
    const float dir = delta > 0 ? 1.0f : -1.0f;
    if (!wheeling_) {
        wheeling_ = landing_ = true;
        wheelAt_ = pos;
        wheelDist_ = wheelSpread;
        stepsLeft_ = 0;
        Input::FingerDown(kFirst, pos - Vector2(wheelDist_ * 0.5f, 0));
        Input::FingerDown(kSecond, pos + Vector2(wheelDist_ * 0.5f, 0));
    }
    // A notch the other way turns the pinch round without lifting the fingers.
    if (dir != wheelDir_) stepsLeft_ = 0;
    wheelDir_ = dir;
    stepsLeft_ += wheelFrames;
    notchSeen_ = true; // timed from the frame that takes it

}

void MouseTouchEmulator::EndWheel() {
    Input::FingerUp(kFirst, wheelAt_ - Vector2(wheelDist_ * 0.5f, 0));
    Input::FingerUp(kSecond, wheelAt_ + Vector2(wheelDist_ * 0.5f, 0));
    wheeling_ = landing_ = notchSeen_ = false;
    stepsLeft_ = 0;
    wheelDir_ = 0;
}

void MouseTouchEmulator::Frame(double now) {
    if (!wheeling_) return;
    if (notchSeen_) {
        lastNotch_ = now;
        notchSeen_ = false;
    }
    if (landing_) { // the frame the fingers land
        landing_ = false;
        return;
    }
    if (stepsLeft_ > 0) {
        --stepsLeft_;
        // The steps of one notch multiply up to wheelFactor: 1.3^(1/6) is about 1.045, so 160
        // pixels become 208 after six frames. A negative direction divides instead.
        const float step = std::pow(wheelFactor, wheelDir_ / static_cast<float>(std::max(1, wheelFrames)));
        wheelDist_ = std::clamp(wheelDist_ * step, 10.0f, 100000.0f);
        Input::FingerMove(kFirst, wheelAt_ - Vector2(wheelDist_ * 0.5f, 0));
        Input::FingerMove(kSecond, wheelAt_ + Vector2(wheelDist_ * 0.5f, 0));
        return;
    }
    if (now - lastNotch_ >= wheelIdleSeconds) EndWheel();
}

} // namespace host
