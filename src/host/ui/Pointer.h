#pragma once
// Pointer events of the widget tree. A widget component that takes pointers
// also derives from PointerHandler and says which events it wants; the event
// system sends each event to the handlers of the nearest object, from the one
// under the pointer up through its parents, that wants it.
#include "host/core/Handle.h"
#include "host/math/Math.h"

namespace host {
class GameObject;
}

namespace host::ui {

struct PointerEventData {
    int pointerId = 0;
    Vector2 position{0};      // screen pixels, origin bottom left
    Vector2 delta{0};         // since the previous event of this pointer
    Vector2 pressPosition{0};
    double pressTime = 0;
    Handle<GameObject> pointerPress;      // the object that took the press
    Handle<GameObject> pointerDrag;       // the object that takes the drag
    Handle<GameObject> pointerCurrentRaycast; // the object under the pointer now
    bool dragging = false;
    bool eligibleForClick = false;
    float scrollDelta = 0;
    // A handler may mark the event used; later handlers on the same object still see it.
    bool used = false;
};

enum PointerEvents : unsigned {
    kPointerDown = 1u << 0,
    kPointerUp = 1u << 1,
    kPointerClick = 1u << 2,
    kInitializePotentialDrag = 1u << 3,
    kBeginDrag = 1u << 4,
    kDrag = 1u << 5,
    kEndDrag = 1u << 6,
    kScroll = 1u << 7,
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    // The PointerEvents bits this handler takes.
    virtual unsigned PointerEventMask() const = 0;
    virtual void OnPointerDown(PointerEventData&) {}
    virtual void OnPointerUp(PointerEventData&) {}
    virtual void OnPointerClick(PointerEventData&) {}
    virtual void OnInitializePotentialDrag(PointerEventData&) {}
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData&) {}
    virtual void OnEndDrag(PointerEventData&) {}
    virtual void OnScroll(PointerEventData&) {}
    // Asked when a press turns into a drag: false hands the drag on to the
    // nearest parent that takes drags (a vertical list inside a horizontal
    // page view passes sideways drags to the page view).
    virtual bool AcceptsDrag(const PointerEventData&) const { return true; }
};

} // namespace host::ui
