#pragma once
// Layout: elements' preferred sizes, linear and grid groups that place their
// children, and a fitter that sizes a rectangle to its content. The layout
// runs for every canvas before drawing (and on Canvas::ForceUpdateCanvases).
#include "host/ui/Widgets.h"

namespace host::ui {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Overrides an element's sizes in a layout group; negative means not set.
class LayoutElement final : public Cloneable<LayoutElement> {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // The children this group places (active, not ignoring layout), in order.
    std::vector<RectTransform*> LayoutChildren() const;
    // The size the group needs for its children.
    virtual Vector2 PreferredSize() const = 0;
    // Places the children in this object's rectangle.
    virtual void SetLayout() = 0;
};

// Children in a row (horizontal) or a column (vertical), top to bottom.
class LinearLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = false, childForceExpandHeight = false;
    bool reverseArrangement = false;
    Vector2 PreferredSize() const override;
    void SetLayout() override;

protected:
    explicit LinearLayoutGroup(bool vertical) : vertical_(vertical) {}
    LinearLayoutGroup(const LinearLayoutGroup&) = default;

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public Cloneable<HorizontalLayoutGroup, LinearLayoutGroup> {
public:
    HorizontalLayoutGroup() : Cloneable(false) {}
    HorizontalLayoutGroup(const HorizontalLayoutGroup&) = default;
};

class VerticalLayoutGroup final : public Cloneable<VerticalLayoutGroup, LinearLayoutGroup> {
public:
    VerticalLayoutGroup() : Cloneable(true) {}
    VerticalLayoutGroup(const VerticalLayoutGroup&) = default;
};

// Children in cells of one size, filled row by row (or column by column) from the top left.
class GridLayoutGroup final : public Cloneable<GridLayoutGroup, LayoutGroup> {
public:
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;
    // Columns and rows for n children in the current width.
    void CellCounts(int n, int& columns, int& rows) const;
    Vector2 PreferredSize() const override;
    void SetLayout() override;
};

// Sizes its own rectangle to what its content wants.
class ContentSizeFitter final : public Cloneable<ContentSizeFitter> {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
};

struct LayoutSystem {
    // What an element wants: its layout element, its group, its text, else its current size.
    static Vector2 PreferredSize(const RectTransform& rt);
    // Lays out the tree under (and including) rt.
    static void Rebuild(RectTransform& rt);
    static void RebuildCanvas(Canvas& canvas);
};

// Rebuilds a widget's layout at once (a panel that must measure its content this frame).
struct LayoutRebuilder {
    static void ForceRebuildLayoutImmediate(RectTransform& rt) { LayoutSystem::Rebuild(rt); }
};

} // namespace host::ui
