#pragma once
// The touch-gesture recogniser. A GestureRecognizer component in the scene
// reads the frame's touches (Input) once per frame and raises the reports
// below, in this order within a frame:
//
//   one finger:  touch start (the frame it lands) -> touch down (every later
//                frame while held) and swipe (frames it moved, once it has left
//                the tap radius) -> simple tap or double tap, then touch up
//                (the frame it lifts).
//   two fingers: when a second finger lands, the one-finger touch is ended by
//                a cancel report (no tap, no touch up); then two-finger start,
//                two-finger down every later frame, two-finger up when either
//                lifts. Remaining fingers report nothing until all are lifted.
//
// Taps: a touch that stays within tapRadius and lifts within maxTapTime is a
// tap. Every tap is reported as a simple tap as soon as it ends, so the first
// tap of a double tap is a simple tap too; a tap that lands within
// doubleTapTime of the previous tap's lift and within doubleTapRadius of it is
// then reported as a double tap (instead of a simple tap). Taps come before
// the touch up of the same touch, so handlers of a tap still see what the touch
// start picked.
#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace host {

enum class SwipeDirection { None, Left, Right, Up, Down, UpLeft, UpRight, DownLeft, DownRight, Other, All };

struct GestureFinger {
    int fingerId = 0;
    Vector2 position{0};
    Vector2 deltaPosition{0};
    Vector2 startPosition{0};
};

struct Gesture {
    int touchCount = 0;          // fingers on the screen in this frame
    Vector2 position{0};         // the finger, or the middle of two fingers
    Vector2 startPosition{0};
    Vector2 deltaPosition{0};    // movement since the previous frame
    Vector2 swipeVector{0};      // a swipe's movement in this frame
    float swipeLength = 0;
    SwipeDirection swipe = SwipeDirection::None;
    float actionTime = 0;        // seconds since the touch started
    // Two fingers: the first two fingers, their distance and its change in
    // this frame, and the turn of the line between them in this frame
    // (degrees, counter-clockwise positive).
    std::vector<GestureFinger> fingers;
    float twoFingerDistance = 0;
    float deltaPinch = 0;
    float twistAngle = 0;
    // The UI element under the position (topmost widget that takes pointers).
    bool isOverGui = false;
    Handle<GameObject> pickedUIElement;

    // True when the picked UI element is `element` or lies under it.
    bool IsOverUIElement(const GameObject* element) const;
};

// The reports. Handlers subscribe while their component is enabled.
struct Gestures {
    static Event<const Gesture&> onTouchStart, onTouchDown, onTouchUp, onSimpleTap, onDoubleTap, onSwipe,
        onCancel, onTouchStart2Fingers, onTouchDown2Fingers, onTouchUp2Fingers;
    static void RemoveAllListeners();

    static SwipeDirection DirectionOf(Vector2 v);
};

class GestureRecognizer final : public Cloneable<GestureRecognizer> {
public:
    float tapRadius = 12;       // pixels a tap may wander
    float maxTapTime = 0.5f;    // seconds
    float doubleTapTime = 0.3f; // from a tap's lift to the next tap's landing
    float doubleTapRadius = 60; // pixels between the two taps

    void Update() override;
    // The fingers the recogniser follows now, in landing order.
    const std::vector<GestureFinger>& fingers() const { return fingers_; }

private:
    enum class Mode { Idle, One, Two, WaitAllUp };
    Gesture Make(Vector2 position, Vector2 delta, int touchCount);
    Mode mode_ = Mode::Idle;
    std::vector<GestureFinger> fingers_;
    double startTime_ = 0;
    bool swiping_ = false;
    // The widget under the finger when a one-finger touch landed.
    bool landedOverGui_ = false;
    Handle<GameObject> landedOn_;
    bool hasLastTap_ = false;
    double lastTapTime_ = 0;
    Vector2 lastTapPos_{0};
};

} // namespace host
