#pragma once
// Scroll views and the snapping page view.
#include "host/ui/Widgets.h"

namespace host::ui {

// Moves `content` inside `viewport` by dragging. Elastic edges pull the
// content back after it was dragged past them (a pull-down past the top
// leaves the content's anchored y negative while held); with inertia the
// content glides on after release and slows by decelerationRate per second.
// Normalised positions run 0..1 over the scrollable range (vertical: 1 at the
// top) and go beyond it while the content is pulled past an edge.
class ScrollRect : public Cloneable<ScrollRect>, public PointerHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    ScrollRect() = default;
    ScrollRect(const ScrollRect& o);

    Handle<RectTransform> content;
    Handle<RectTransform> viewport; // none: this object's own rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1;
    WidgetEvent<Vector2> onValueChanged;

    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = Vector2(0); }
    bool dragging() const { return dragging_; }

    Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void SetNormalizedPosition(Vector2 p) {
        SetHorizontalNormalizedPosition(p.x);
        SetVerticalNormalizedPosition(p.y);
    }
    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v);
    void SetVerticalNormalizedPosition(float v);

    // The viewport's and the content's rectangles in the viewport's space.
    Rect ViewBounds() const;
    Rect ContentBounds() const;

    // Pointer handling (a subclass may add to these).
    unsigned PointerEventMask() const override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    // A view that scrolls along one axis only leaves drags along the other to its parents.
    bool AcceptsDrag(const PointerEventData& e) const override;
    void LateUpdate() override;
    void OnDisable() override {
        dragging_ = false;
        velocity_ = Vector2(0);
    }
    void OnCloned(const CloneMap& map) override;

protected:
    // How far the content lies past the viewport's edges after moving by delta.
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 p);
    static float RubberDelta(float overStretching, float viewSize);
    RectTransform* viewRect() const;

    Vector2 velocity_{0};
    bool dragging_ = false;
    Vector2 pointerStartLocal_{0};
    Vector2 contentStartPosition_{0};
    Vector2 prevPosition_{0};
};

// Pages side by side in a horizontal scroll view (on the same object), each
// as wide as the viewport; a drag that ends snaps to the nearest page, a fast
// swipe to the next page in its direction.
class PageView final : public Cloneable<PageView>, public PointerHandler {
public:
    PageView() = default;
    PageView(const PageView& o)
        : Cloneable(o), startingScreen(o.startingScreen), transitionSpeed(o.transitionSpeed),
          fastSwipeVelocity(o.fastSwipeVelocity) {}
    int startingScreen = 0;
    float transitionSpeed = 7.5f;      // per second; higher snaps faster
    float fastSwipeVelocity = 1200;    // canvas units per second
    WidgetEvent<> onSelectionChangeStartEvent;
    WidgetEvent<int> onSelectionPageChangedEvent;
    WidgetEvent<int> onSelectionChangeEndEvent;

    ScrollRect* scrollRect() const { return gameObject().GetComponent<ScrollRect>(); }
    int CurrentPage() const { return currentPage_; }
    int pageCount() const;
    std::vector<RectTransform*> pages() const;
    void GoToScreen(int page);
    void NextScreen() { GoToScreen(currentPage_ + 1); }
    void PreviousScreen() { GoToScreen(currentPage_ - 1); }
    // Re-collects the pages and lays them out side by side.
    void UpdateLayout();
    bool moving() const { return lerping_; }

    void Start() override;
    void LateUpdate() override;

    // Drag events arrive on the scroll view's object.
    unsigned PointerEventMask() const override { return kBeginDrag | kEndDrag; }
    void OnBeginDrag(PointerEventData&) override { BeginDrag(); }
    void OnEndDrag(PointerEventData&) override { EndDrag(); }

private:
    void BeginDrag();
    void EndDrag();
    int NearestPage() const;
    float PageX(int page) const;
    int currentPage_ = 0;
    int targetPage_ = 0;
    bool lerping_ = false;
};

} // namespace host::ui
