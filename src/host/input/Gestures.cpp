/*
 * Turns the frame's touches into gesture events with a small state machine.
 * GestureRecognizer::Update reads Input::touches and moves between idle, one finger, two fingers
 * and waiting for all fingers to lift; Make fills in what the reports share, and the static events
 * in Gestures carry them to the listeners. The finger positions kept from the last call are what
 * pinch and twist are measured against, so Update should run once in every frame.
 */
#include "host/input/Gestures.h"

#include <cmath>

#include "host/input/Input.h"
#include "host/ui/EventSystem.h"

namespace host {

Event<const Gesture&> Gestures::onTouchStart, Gestures::onTouchDown, Gestures::onTouchUp, Gestures::onSimpleTap,
    Gestures::onDoubleTap, Gestures::onSwipe, Gestures::onCancel, Gestures::onTouchStart2Fingers,
    Gestures::onTouchDown2Fingers, Gestures::onTouchUp2Fingers;

void Gestures::RemoveAllListeners() {
    // A new event has to join this list too, or its listeners would survive the call.
    for (auto* e : {&onTouchStart, &onTouchDown, &onTouchUp, &onSimpleTap, &onDoubleTap, &onSwipe, &onCancel,
                    &onTouchStart2Fingers, &onTouchDown2Fingers, &onTouchUp2Fingers})
        e->RemoveAllListeners();
}

SwipeDirection Gestures::DirectionOf(Vector2 v) {
    if (v.x == 0 && v.y == 0) return SwipeDirection::None;
    float a = std::atan2(v.y, v.x) * math::Rad2Deg; // -180..180, 0 = right, 90 = up
    if (a < 0) a += 360;
    static const SwipeDirection sectors[8] = {SwipeDirection::Right, SwipeDirection::UpRight, SwipeDirection::Up,
                                              SwipeDirection::UpLeft, SwipeDirection::Left, SwipeDirection::DownLeft,
                                              SwipeDirection::Down, SwipeDirection::DownRight};
    // Each sector is 45 degrees wide and centred on its direction, hence the half sector added
    // first. Straight down is -90, made 270: 292.5 / 45 = 6.5, sector 6. At 350 degrees the result
    // is 8, which % 8 wraps to Right.
    const int i = static_cast<int>(std::floor((a + 22.5f) / 45.0f)) % 8;
    return sectors[i];
}

bool Gesture::IsOverUIElement(const GameObject* element) const {
    if (!element) return false;
    // Climbs from the picked element through its parents, so a hit on a label inside a button
    // counts for the button. With nothing picked the answer is false.
    for (const GameObject* g = pickedUIElement.Get(); g; g = g->parentObject())
        if (g == element) return true;
    return false;
}

// Reads startTime_ and fingers_, so both must be set for the current touch first. The UI lookup is
// made afresh on each call, so the picked element can change during a touch.
Gesture GestureRecognizer::Make(Vector2 position, Vector2 delta, int touchCount) {
    Gesture g;
    g.touchCount = touchCount;
    g.position = position;
    g.deltaPosition = delta;
    g.actionTime = static_cast<float>(scene().time().realtimeSinceStartup - startTime_);
    g.fingers = fingers_;
    if (!fingers_.empty()) g.startPosition = fingers_[0].startPosition;
    if (GameObject* ui = ui::EventSystem::RaycastTop(scene(), position)) {
        g.isOverGui = true;
        g.pickedUIElement = ui;
    }
    return g;
}

void GestureRecognizer::Update() {
    const auto& touches = Input::touches();
    const double now = scene().time().realtimeSinceStartup;
    const int count = static_cast<int>(touches.size());
    auto find = [&](int id) -> const Touch* {
        for (auto& t : touches)
            if (t.fingerId == id) return &t;
        return nullptr;
    };
    // A finger missing from the list counts as lifted, so the recogniser does not wait for one
    // that is gone.
    auto ended = [](const Touch* t) {
        return !t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled;
    };
    auto follow = [&](GestureFinger& f) {
        if (const Touch* t = find(f.fingerId)) {
            f.position = t->position;
            f.deltaPosition = t->deltaPosition;
        } else {
            f.deltaPosition = Vector2(0);
        }
    };
    // Both fingers start afresh from where they are now, with a new start time, so nothing of an
    // earlier one-finger touch carries over.
    auto startTwo = [&](const Touch& a, const Touch& b) {
        fingers_ = {GestureFinger{a.fingerId, a.position, Vector2(0), a.position},
                    GestureFinger{b.fingerId, b.position, Vector2(0), b.position}};
        mode_ = Mode::Two;
        startTime_ = now;
        Gesture g = Make((a.position + b.position) * 0.5f, Vector2(0), count);
        g.twoFingerDistance = glm::length(b.position - a.position);
        Gestures::onTouchStart2Fingers.Invoke(g);
    };

    switch (mode_) {
    case Mode::Idle: {
        if (count == 0) return;
        std::vector<const Touch*> live;
        for (auto& t : touches)
            if (!ended(&t)) live.push_back(&t);
        // Two fingers found at once start as a pair, with no one-finger report before it.
        if (live.size() >= 2) {
            startTwo(*live[0], *live[1]);
        } else if (live.size() == 1 && live[0]->phase == TouchPhase::Began) {
            const Touch& t = *live[0];
            fingers_ = {GestureFinger{t.fingerId, t.position, Vector2(0), t.position}};
            mode_ = Mode::One;
            startTime_ = now;
            swiping_ = false;
            Gesture start = Make(t.position, Vector2(0), count);
            landedOverGui_ = start.isOverGui;
            landedOn_ = start.pickedUIElement;
            Gestures::onTouchStart.Invoke(start);
        } else if (!live.empty()) {
            mode_ = Mode::WaitAllUp; // a finger we did not see land
        }
        return;
    }
    case Mode::One: {
        GestureFinger& f = fingers_[0];
        const Touch* t = find(f.fingerId);
        // A second finger turns the touch into a two-finger touch.
        const Touch* other = nullptr;
        for (auto& o : touches)
            if (o.fingerId != f.fingerId && !ended(&o)) other = &o;
        // If the first finger lifts in the very frame the second lands, this is passed over and
        // the first touch ends normally, perhaps as a tap.
        if (other && t && !ended(t)) {
            follow(f);
            Gestures::onCancel.Invoke(Make(f.position, f.deltaPosition, count));
            startTwo(*t, *other);
            return;
        }
        follow(f);
        // Stays set until the next landing: a finger that goes 20 pixels out and comes back is no
        // longer a tap.
        if (glm::length(f.position - f.startPosition) > tapRadius) swiping_ = true;
        if (ended(t)) {
            // A finger that vanished or was canceled makes no tap, though touch up is still sent
            // for it.
            const bool tap = !swiping_ && now - startTime_ <= maxTapTime && t && t->phase == TouchPhase::Ended;
            Gesture g = Make(f.position, f.deltaPosition, std::max(count, 1));
            if (tap) {
                // A tap belongs to what the finger landed on. The widget's own click
                // has run by now and may have closed its panel: what lies under the
                // panel must not take the tap as well.
                Gesture landed = g;
                landed.isOverGui = landedOverGui_;
                landed.pickedUIElement = landedOn_;
                // Time runs from the last lift to this landing. After a lift at 1.10 s, a landing
                // at 1.35 s is 0.25 s later and within the default 0.3; one at 1.45 s gives a
                // simple tap.
                const bool dbl = hasLastTap_ && startTime_ - lastTapTime_ <= doubleTapTime &&
                                 glm::length(f.startPosition - lastTapPos_) <= doubleTapRadius;
                if (dbl) {
                    // Forgotten, so a third quick tap is a simple tap and not another double tap.
                    hasLastTap_ = false;
                    Gestures::onDoubleTap.Invoke(landed);
                } else {
                    hasLastTap_ = true;
                    lastTapTime_ = now;
                    lastTapPos_ = f.position;
                    Gestures::onSimpleTap.Invoke(landed);
                }
            } else {
                hasLastTap_ = false;
            }
            Gestures::onTouchUp.Invoke(g);
            // count still includes a finger that lifts in this frame, so above 1 there is another
            // one in the list to wait for.
            mode_ = count > 1 ? Mode::WaitAllUp : Mode::Idle;
            fingers_.clear();
            return;
        }
        Gestures::onTouchDown.Invoke(Make(f.position, f.deltaPosition, count));
        // The direction is that of this frame's movement, not of the whole path, so it can change
        // during a swipe.
        if (swiping_ && f.deltaPosition != Vector2(0)) {
            Gesture g = Make(f.position, f.deltaPosition, count);
            g.swipeVector = f.deltaPosition;
            g.swipeLength = glm::length(f.deltaPosition);
            g.swipe = Gestures::DirectionOf(f.deltaPosition);
            Gestures::onSwipe.Invoke(g);
        }
        return;
    }
    case Mode::Two: {
        // Taken before follow overwrites them.
        const Vector2 prevA = fingers_[0].position, prevB = fingers_[1].position;
        follow(fingers_[0]);
        follow(fingers_[1]);
        const GestureFinger &a = fingers_[0], &b = fingers_[1];
        const Vector2 mid = (a.position + b.position) * 0.5f;
        // Opposite moves cancel out: -5 and 5 give a delta of 0, a pure pinch.
        const Vector2 delta = (a.deltaPosition + b.deltaPosition) * 0.5f;
        Gesture g = Make(mid, delta, count);
        g.startPosition = (a.startPosition + b.startPosition) * 0.5f;
        g.twoFingerDistance = glm::length(b.position - a.position);
        g.deltaPinch = g.twoFingerDistance - glm::length(prevB - prevA);
        const Vector2 before = prevB - prevA, after = b.position - a.position;
        // The signed angle from the old line to the new one, by cross and dot product: from (1, 0)
        // to (0, 1) is atan2(1, 0), 90 degrees. Fingers on one point have no direction, so the
        // twist stays 0.
        if (glm::length(before) > 0 && glm::length(after) > 0)
            g.twistAngle = std::atan2(before.x * after.y - before.y * after.x, glm::dot(before, after)) * math::Rad2Deg;
        if (ended(find(a.fingerId)) || ended(find(b.fingerId))) {
            Gestures::onTouchUp2Fingers.Invoke(g);
            int live = 0;
            for (auto& t : touches)
                if (!ended(&t)) ++live;
            mode_ = live > 0 ? Mode::WaitAllUp : Mode::Idle;
            fingers_.clear();
            // Keeps a tap made before the pair from turning the next tap into a double tap.
            hasLastTap_ = false;
            return;
        }
        Gestures::onTouchDown2Fingers.Invoke(g);
        return;
    }
    case Mode::WaitAllUp: {
        bool any = false;
        for (auto& t : touches)
            if (!ended(&t)) any = true;
        if (!any) mode_ = Mode::Idle;
        return;
    }
    }
}

} // namespace host
