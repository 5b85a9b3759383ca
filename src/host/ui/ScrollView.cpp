/*
 * Scrolls a content rectangle inside a view and, on top of that, snaps it to pages. Pointer
 * handlers place the content relative to where the drag began; the per-frame update measures
 * velocity during a drag and afterwards glides or springs back. ScrollRect moves the content
 * through one setter that honours the axis switches and raises the change event. PageView works on
 * the ScrollRect of its own object: it reads the release velocity, stops the glide and then writes
 * the content position itself.
 */
#include "host/ui/ScrollView.h"

#include <cmath>

namespace host::ui {

// Listeners, velocity and drag state are left out, so a copy starts at rest with no subscribers.
ScrollRect::ScrollRect(const ScrollRect& o)
    : Cloneable(o), PointerHandler(), content(o.content), viewport(o.viewport), horizontal(o.horizontal),
      vertical(o.vertical), movementType(o.movementType), elasticity(o.elasticity), inertia(o.inertia),
      decelerationRate(o.decelerationRate), scrollSensitivity(o.scrollSensitivity) {}

// The copied handles still name the source's objects until they are remapped here.
void ScrollRect::OnCloned(const CloneMap& map) {
    content = map.Remap(content);
    viewport = map.Remap(viewport);
}

unsigned ScrollRect::PointerEventMask() const { return kInitializePotentialDrag | kBeginDrag | kDrag | kEndDrag | kScroll; }

RectTransform* ScrollRect::viewRect() const {
    if (auto* v = viewport.Get()) return v;
    return RectOf(gameObject());
}

Rect ScrollRect::ViewBounds() const {
    auto* v = viewRect();
    return v ? v->rect() : Rect{};
}

// Converts the content's world corners into view space and takes their extremes, so scale and
// rotation are accounted for. Without a view or content the result is an empty rectangle.
Rect ScrollRect::ContentBounds() const {
    auto* v = viewRect();
    auto* c = content.Get();
    if (!v || !c) return {};
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    v->SyncTransforms();
    Vector2 mn(1e30f), mx(-1e30f);
    for (auto& w : corners) {
        const Vector2 l(v->transform().InverseTransformPoint(w));
        mn = glm::min(mn, l);
        mx = glm::max(mx, l);
    }
    Rect b{mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
    // Content smaller than the view counts as filling it, placed by its pivot.
    const Rect view = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
        const float vs = axis == 0 ? view.width : view.height;
        float& pos = axis == 0 ? b.x : b.y;
        float& sz = axis == 0 ? b.width : b.height;
        const float excess = vs - sz;
        // The missing size is added around the pivot. With a view 500 high, content 200 high and
        // pivot y 1, the bottom drops by 300 and the top edge stays put.
        if (excess > 0) {
            pos -= excess * c->pivot[axis];
            sz = vs;
        }
    }
    return b;
}

// Returns the correction to add, not the overshoot: with a view spanning 0 to 300 and content 20
// to 620, the result is -20. The bounds are never smaller than the view, so gaps cannot open on
// both sides of an axis at once. The small threshold ignores rounding noise.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset(0);
    if (movementType == MovementType::Unrestricted) return offset;
    const Rect view = ViewBounds(), cb = ContentBounds();
    if (horizontal) {
        const float mn = cb.x + delta.x, mx = cb.xMax() + delta.x;
        const float minOffset = view.x - mn, maxOffset = view.xMax() - mx;
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (vertical) {
        const float mn = cb.y + delta.y, mx = cb.yMax() + delta.y;
        const float minOffset = view.y - mn, maxOffset = view.yMax() - mx;
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

// Damps an overshoot, keeping its sign and staying below the view size. 100 past the edge of a 500
// view gives (1 - 1 / 1.11) * 500, about 49.5.
float ScrollRect::RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

// A switched-off axis keeps its present coordinate. The event fires only on a real change and
// after the write, so listeners get the new position.
void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
    auto* c = content.Get();
    if (!c) return;
    if (!horizontal) p.x = c->anchoredPosition.x;
    if (!vertical) p.y = c->anchoredPosition.y;
    if (p != c->anchoredPosition) {
        c->anchoredPosition = p;
        onValueChanged.Invoke(normalizedPosition());
    }
}

// Compares the travel since the press, with ties accepted. A vertical-only view takes (30, 40) and
// refuses (40, 30).
bool ScrollRect::AcceptsDrag(const PointerEventData& e) const {
    const Vector2 d = e.position - e.pressPosition;
    if (horizontal && !vertical) return std::abs(d.x) >= std::abs(d.y);
    if (vertical && !horizontal) return std::abs(d.y) >= std::abs(d.x);
    return horizontal || vertical;
}

// Drops any leftover glide, so the velocity measured in the next drag builds up from zero.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = Vector2(0); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    auto* v = viewRect();
    if (!v || !content || !isActiveAndEnabled()) return;
    // If the pointer cannot be mapped into the view, dragging_ stays false and the drag events
    // that follow are ignored.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*v, e.position, pointerStartLocal_)) return;
    contentStartPosition_ = content->anchoredPosition;
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    auto* v = viewRect();
    if (!dragging_ || !v || !content || !isActiveAndEnabled()) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*v, e.position, local)) return;
    // Works from the start of the drag rather than summing deltas, so edge corrections do not
    // build up as drift.
    Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
    const Vector2 offset = CalculateOffset(position - content->anchoredPosition);
    // This puts the content exactly on the edge, which is the final place for Clamped. Elastic
    // then gives back a damped part: an offset of -100 in a 500 view leaves it about 49.5 past the
    // edge.
    position += offset;
    if (movementType == MovementType::Elastic) {
        const Rect view = ViewBounds();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!content || !isActiveAndEnabled()) return;
    Vector2 d(0, e.scrollDelta);
    // A view that scrolls only sideways uses the wheel for x.
    if (!vertical && horizontal) d = Vector2(-e.scrollDelta, 0);
    // Rolling the wheel away from the user shows what lies above.
    Vector2 position = content->anchoredPosition - d * scrollSensitivity * 40.0f;
    // Elastic views may pass the edge here; LateUpdate brings them back.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition);
    SetContentAnchoredPosition(position);
}

// Moves the content while it is not held, then samples velocity while it is. Unscaled time keeps
// this independent of the time scale.
void ScrollRect::LateUpdate() {
    auto* c = content.Get();
    if (!c) return;
    const float dt = scene().time().unscaledDeltaTime;
    const Vector2 offset = CalculateOffset(Vector2(0));
    if (!dragging_ && dt > 0 && (offset != Vector2(0) || velocity_ != Vector2(0))) {
        Vector2 position = c->anchoredPosition;
        for (int axis = 0; axis < 2; ++axis) {
            // An elastic axis past its edge springs back to it instead of gliding. Speeds under 1
            // are zeroed so that the motion ends.
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = velocity_[axis];
                position[axis] = math::SmoothDamp(c->anchoredPosition[axis], c->anchoredPosition[axis] + offset[axis],
                                                  speed, elasticity, dt);
                if (std::abs(speed) < 1) speed = 0;
                velocity_[axis] = speed;
            } else if (inertia) {
                // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, a
                // speed of 1000 falls to 135 after one second.
                velocity_[axis] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity_[axis]) < 1) velocity_[axis] = 0;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition);
        SetContentAnchoredPosition(position);
        // A locked axis cannot move, so speed left on it would only keep this block running.
        if (!horizontal) velocity_.x = 0;
        if (!vertical) velocity_.y = 0;
    }
    if (dragging_ && inertia && dt > 0) {
        const Vector2 newVelocity = (c->anchoredPosition - prevPosition_) / dt;
        // Blends towards the newest speed, by a sixth at 60 frames per second and fully from 0.1 s
        // on, so one uneven frame does not decide the release speed.
        velocity_ = velocity_ + (newVelocity - velocity_) * std::min(1.0f, dt * 10);
    }
    // Recorded even when idle, so the first frame of a drag measures only its own movement.
    prevPosition_ = c->anchoredPosition;
}

// The part hidden on the left over the whole hidden width: a 300 view at 0 with 900 wide content
// at -150 gives 150 / 600 = 0.25. With nothing hidden, the division is avoided and the answer is 0
// or 1.
float ScrollRect::horizontalNormalizedPosition() const {
    const Rect view = ViewBounds(), cb = ContentBounds();
    if (cb.width <= view.width) return view.x > cb.x ? 1.0f : 0.0f;
    return (view.x - cb.x) / (cb.width - view.width);
}

float ScrollRect::verticalNormalizedPosition() const {
    const Rect view = ViewBounds(), cb = ContentBounds();
    if (cb.height <= view.height) return view.y > cb.y ? 1.0f : 0.0f;
    return (view.y - cb.y) / (cb.height - view.height);
}

// Finds where the content's left edge should be and shifts by the difference, which works for any
// anchors or pivot. v is not clamped.
void ScrollRect::SetHorizontalNormalizedPosition(float v) {
    auto* c = content.Get();
    if (!c) return;
    const Rect view = ViewBounds(), cb = ContentBounds();
    const float hidden = cb.width - view.width;
    const float target = view.x - v * hidden;
    Vector2 p = c->anchoredPosition;
    p.x += target - cb.x;
    // The setter would hold a locked axis in place, so it is unlocked for this call. Change
    // listeners run while the flag is still true.
    const bool keep = horizontal;
    horizontal = true;
    SetContentAnchoredPosition(p);
    horizontal = keep;
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    auto* c = content.Get();
    if (!c) return;
    const Rect view = ViewBounds(), cb = ContentBounds();
    const float hidden = cb.height - view.height;
    // Places the bottom edge: with a 500 view at 0 and 1200 high content, v = 1 gives -700, which
    // brings the top edges level.
    const float target = view.y - v * hidden;
    Vector2 p = c->anchoredPosition;
    p.y += target - cb.y;
    const bool keep = vertical;
    vertical = true;
    SetContentAnchoredPosition(p);
    vertical = keep;
}

// ---- page view --------------------------------------------------------------------

std::vector<RectTransform*> PageView::pages() const {
    std::vector<RectTransform*> out;
    ScrollRect* sr = scrollRect();
    RectTransform* c = sr ? sr->content.Get() : nullptr;
    if (!c) return out;
    // Inactive children are skipped, so switching one on or off renumbers the pages after it;
    // UpdateLayout must then run again.
    for (auto* t : c->transform().Children())
        if (t->gameObject().activeSelf())
            if (auto* r = RectOf(t->gameObject())) out.push_back(r);
    return out;
}

int PageView::pageCount() const { return static_cast<int>(pages().size()); }

// Content x that shows a page: page 2 at width 400 is -800. This relies on the left anchor and
// pivot set by UpdateLayout.
float PageView::PageX(int page) const {
    ScrollRect* sr = scrollRect();
    const float w = sr ? sr->ViewBounds().width : 0;
    return -w * static_cast<float>(page);
}

// Pages stretch to the content's height and are placed by their centres: at width 400, page 1 sits
// at x 600. Any running transition is dropped and the content jumps to the current page without
// raising page events.
void PageView::UpdateLayout() {
    ScrollRect* sr = scrollRect();
    RectTransform* c = sr ? sr->content.Get() : nullptr;
    if (!c) return;
    const float w = sr->ViewBounds().width;
    auto ps = pages();
    for (std::size_t i = 0; i < ps.size(); ++i) {
        RectTransform* p = ps[i];
        p->anchorMin = {0, 0};
        p->anchorMax = {0, 1};
        p->pivot = {0.5f, 0.5f};
        p->sizeDelta = {w, 0};
        p->anchoredPosition = {w * (static_cast<float>(i) + 0.5f), 0};
    }
    c->anchorMin = {0, 0};
    c->anchorMax = {0, 1};
    c->pivot = {0, 0.5f};
    c->sizeDelta = {w * static_cast<float>(ps.size()), 0};
    // The page count may have shrunk; with no pages the index becomes 0.
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, static_cast<int>(ps.size()) - 1));
    targetPage_ = currentPage_;
    c->anchoredPosition = {PageX(currentPage_), 0};
    lerping_ = false;
}

void PageView::Start() {
    currentPage_ = startingScreen;
    UpdateLayout();
}

// Rounds to the closest page: x = -950 at width 400 is 2.375, so page 2. Clamping covers content
// pulled past either end.
int PageView::NearestPage() const {
    ScrollRect* sr = scrollRect();
    RectTransform* c = sr ? sr->content.Get() : nullptr;
    const float w = sr ? sr->ViewBounds().width : 0;
    if (!c || w <= 0) return 0;
    const int n = pageCount();
    return std::clamp(static_cast<int>(std::lround(-c->anchoredPosition.x / w)), 0, std::max(0, n - 1));
}

// Reports the new page at once, while the end event waits for the content to arrive. Asking for
// the current page still starts the move, which is how a short drag returns to its place.
void PageView::GoToScreen(int page) {
    const int n = pageCount();
    if (n == 0) return;
    page = std::clamp(page, 0, n - 1);
    targetPage_ = page;
    lerping_ = true;
    if (ScrollRect* sr = scrollRect()) sr->StopMovement();
    if (page != currentPage_) {
        currentPage_ = page;
        onSelectionPageChangedEvent.Invoke(page);
    }
}

void PageView::BeginDrag() {
    lerping_ = false;
    onSelectionChangeStartEvent.Invoke();
}

void PageView::EndDrag() {
    ScrollRect* sr = scrollRect();
    if (!sr) return;
    const float v = sr->velocity().x;
    int target = NearestPage();
    // Negative velocity means the content moves left, towards the next page. The step counts from
    // the page where the drag began, so a swipe turns one page; GoToScreen clamps it at the ends.
    if (std::abs(v) > fastSwipeVelocity) target = currentPage_ + (v < 0 ? 1 : -1);
    GoToScreen(target);
}

void PageView::LateUpdate() {
    ScrollRect* sr = scrollRect();
    RectTransform* c = sr ? sr->content.Get() : nullptr;
    if (!lerping_ || !c || sr->dragging()) return;
    const float dt = scene().time().unscaledDeltaTime;
    const float target = PageX(targetPage_);
    Vector2 p = c->anchoredPosition;
    // Covers a share of the remaining distance, 0.125 per frame at speed 7.5 and 60 frames per
    // second. The cap at 1 prevents overshoot in long frames.
    p.x += (target - p.x) * std::min(1.0f, transitionSpeed * dt);
    // Cleared on each step so that the scroll view's glide does not pull against the snap.
    sr->StopMovement();
    if (std::abs(p.x - target) < 0.5f) {
        p.x = target;
        lerping_ = false;
    }
    c->anchoredPosition = p;
    // Raised after the final position is written, and once per transition, because later frames
    // return early.
    if (!lerping_) onSelectionChangeEndEvent.Invoke(currentPage_);
}

} // namespace host::ui
