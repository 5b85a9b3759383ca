/*
 * Shares a finger's drag between scrolling the content and editing gaps. OnBeginDrag picks the
 * kind of drag and publishes it through flags on KeyframeController::Instance; OnDrag then moves
 * the content or only renews the reference points, and OnEndDrag and OnDisable clear the flags.
 * Positions are worked out from the two references that Rebase takes together, not added up event
 * by event.
 */
#include "animation/ScrollRectOptimize.h"

#include <cmath>

#include "animation/KeyframeController.h"

namespace Animation {

using host::Vector2;
using host::ui::PointerEventData;
using host::ui::RectTransformUtility;

double ScrollRectOptimize::Now() const { return scene().time().realtimeSinceStartup; }

// A point that cannot be converted counts as (0, 0); without content the old start position stays.
void ScrollRectOptimize::Rebase(const PointerEventData& e) {
    auto* v = viewRect();
    Vector2 local(0);
    if (v && !RectTransformUtility::ScreenPointToLocalPointInRectangle(*v, e.position, local)) local = Vector2(0);
    pointerStartLocal_ = local;
    if (auto* c = content.Get()) contentStartPosition_ = c->anchoredPosition;
}

void ScrollRectOptimize::OnInitializePotentialDrag(PointerEventData&) {
    // A press on a gliding strip stops it, and that press is no tap on a slot.
    if (auto* timeline = KeyframeController::Instance) timeline->CanClickItem = velocity_.x == 0;
    // Cleared only after the test above, which would otherwise see every strip at rest and allow
    // the tap.
    velocity_ = Vector2(0);
}

void ScrollRectOptimize::OnBeginDrag(PointerEventData& e) {
    const Vector2 d = e.delta;
    auto* timeline = KeyframeController::Instance;
    if (std::abs(d.y) >= std::abs(d.x)) {
        // Ties count as vertical: the finger belongs to the gap under it.
        _verticalDrag = true;
        if (timeline) timeline->VerticalDrag = true;
        Rebase(e);
        return;
    }
    if (timeline) timeline->HorizontalDrag = true;
    _beginDragTime = Now();
    if (!content || !isActiveAndEnabled()) return;
    Rebase(e);
    dragging_ = true;
}

void ScrollRectOptimize::OnDrag(PointerEventData& e) {
    const Vector2 d = e.delta;
    const double elapsed = Now() - _beginDragTime;
    // No elapsed time gives speed 0, so no swipe, instead of a division by zero.
    const float speed = elapsed > 0 ? static_cast<float>(std::abs(d.x) / elapsed) : 0.0f;
    const bool swipe = speed > dragVsSwipeAcceleration;
    // Only a drag whose last event was a swipe glides on after release.
    inertia = swipe;
    if (_verticalDrag || std::abs(d.y) >= std::abs(d.x)) {
        // The content stays; a later sideways event continues from here without a jump.
        Rebase(e);
        return;
    }
    auto* v = viewRect();
    auto* c = content.Get();
    if (!dragging_ || !v || !c || !isActiveAndEnabled()) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*v, e.position, local)) return;
    Vector2 pointerDelta = local - pointerStartLocal_;
    if (swipe) pointerDelta *= scrollFactor;
    Vector2 position = contentStartPosition_ + pointerDelta;
    const Vector2 offset = CalculateOffset(position - c->anchoredPosition);
    position += offset;
    // Elastic movement takes part of the correction back on each axis, so the content can be
    // pulled past its edge against a resistance. Other types keep the offset as it was returned.
    if (movementType == MovementType::Elastic) {
        const host::Rect view = ViewBounds();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRectOptimize::OnEndDrag(PointerEventData&) {
    _verticalDrag = false;
    dragging_ = false;
    if (auto* timeline = KeyframeController::Instance) {
        timeline->HorizontalDrag = false;
        timeline->VerticalDrag = false;
    }
}

// A view disabled in mid-drag may get no OnEndDrag; flags left set would keep slots and gaps
// ignoring touches.
void ScrollRectOptimize::OnDisable() {
    ScrollRect::OnDisable();
    _verticalDrag = false;
    if (auto* timeline = KeyframeController::Instance) {
        timeline->HorizontalDrag = false;
        timeline->VerticalDrag = false;
    }
}

} // namespace Animation
