#pragma once
// The scroll view of the keyframe strip: an ordinary scroll view that shares
// one finger between scrolling and editing. A drag that begins more
// vertically than sideways never moves the content (the finger changes a
// gap's time instead); the kind of drag is published to the timeline, whose
// slots and gaps ignore touches during a sideways drag; a press on a moving
// strip stops it and is no tap on a slot; a quick swipe moves the content by
// scrollFactor times the finger's movement and glides on after release,
// while a slow drag stops dead when released.
#include "host/ui/ScrollView.h"

namespace Animation {

class ScrollRectOptimize final : public host::Cloneable<ScrollRectOptimize, host::ui::ScrollRect> {
public:
    ScrollRectOptimize() = default;
    ScrollRectOptimize(const ScrollRectOptimize& o)
        : Cloneable(o), scrollFactor(o.scrollFactor), dragVsSwipeAcceleration(o.dragVsSwipeAcceleration) {}

    float scrollFactor = 1;               // factor on the finger's movement during a swipe
    float dragVsSwipeAcceleration = 200;  // sideways pixels per second above which a drag is a swipe

    bool verticalDrag() const { return _verticalDrag; }

    // The view classifies every drag itself, so it takes drags in any direction.
    bool AcceptsDrag(const host::ui::PointerEventData&) const override { return true; }
    void OnInitializePotentialDrag(host::ui::PointerEventData& e) override;
    void OnBeginDrag(host::ui::PointerEventData& e) override;
    void OnDrag(host::ui::PointerEventData& e) override;
    void OnEndDrag(host::ui::PointerEventData& e) override;
    void OnDisable() override;

private:
    double Now() const;
    // Takes the pointer's and the content's current positions as the drag's reference points.
    void Rebase(const host::ui::PointerEventData& e);

    bool _verticalDrag = false;
    double _beginDragTime = 0;
};

} // namespace Animation
