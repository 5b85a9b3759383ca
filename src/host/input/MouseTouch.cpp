#include "host/input/MouseTouch.h"

#include "host/input/Input.h"

namespace host {

Vector2 MouseTouchEmulator::Second(Vector2 first) const {
    if (mode_ == Mode::Mirror) return screenCentre * 2.0f - first;
    return first + Vector2(shiftOffset, 0);
}

void MouseTouchEmulator::ButtonDown(Vector2 pos, bool alt, bool shift) {
    if (mode_ != Mode::None || wheelLeft_ > 0) return;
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
    if (mode_ != Mode::None || wheelLeft_ > 0 || delta == 0) return;
    wheelAt_ = pos;
    wheelDir_ = delta > 0 ? 1.0f : -1.0f;
    wheelDist_ = wheelSpread;
    wheelLeft_ = wheelFrames + 1;
    Input::FingerDown(kFirst, pos - Vector2(wheelDist_ * 0.5f, 0));
    Input::FingerDown(kSecond, pos + Vector2(wheelDist_ * 0.5f, 0));
}

void MouseTouchEmulator::Frame() {
    if (wheelLeft_ <= 0) return;
    if (--wheelLeft_ == 0) {
        Input::FingerUp(kFirst, wheelAt_ - Vector2(wheelDist_ * 0.5f, 0));
        Input::FingerUp(kSecond, wheelAt_ + Vector2(wheelDist_ * 0.5f, 0));
        return;
    }
    if (wheelLeft_ == wheelFrames) return; // the frame the fingers land
    wheelDist_ = std::max(10.0f, wheelDist_ + wheelDir_ * wheelStep);
    Input::FingerMove(kFirst, wheelAt_ - Vector2(wheelDist_ * 0.5f, 0));
    Input::FingerMove(kSecond, wheelAt_ + Vector2(wheelDist_ * 0.5f, 0));
}

} // namespace host
