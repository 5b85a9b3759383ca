/*
 * Computes the sizes and positions of widgets from their layout components. A rebuild first fits
 * sizes from the leaves upwards, then lets each group place its children from the top downwards,
 * and does both twice because each depends on the other's results. PreferredSize recurses through
 * nested groups and is used both for fitting and for sharing out space. The groups work in
 * coordinates that start at the top-left with y down, and PlaceTopLeft turns these into anchors
 * and anchored positions.
 */
#include "host/ui/Layout.h"

#include <cmath>

namespace host::ui {

namespace {
// Relies on the enum values running row by row in threes: value 5 gives 5 % 3 = 2 and 5 / 3 = 1,
// so x = 1 and y = 0.5.
Vector2 AlignFraction(TextAnchor a) {
    const int i = static_cast<int>(a);
    // x: left, centre, right; y measured from the top: upper, middle, lower.
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

// Places a child by its top-left corner, measured from the parent's top-left, y down.
void PlaceTopLeft(RectTransform& c, float x, float y, float w, float h) {
    // With both anchors on one point, sizeDelta is the child's full size.
    c.anchorMin = {0, 1};
    c.anchorMax = {0, 1};
    c.sizeDelta = {w, h};
    // The anchored position is that of the pivot, with y up. For x = 10, y = 20, a size of 100 by
    // 40 and a centred pivot it is (60, -40).
    c.anchoredPosition = {x + c.pivot.x * w, -(y + (1 - c.pivot.y) * h)};
}

const LayoutElement* ElementOf(const RectTransform& rt) { return rt.gameObject().GetComponent<LayoutElement>(); }
} // namespace

// Direct children only. The ones left out take no space or spacing, and the groups do not move
// them.
std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> out;
    for (auto* t : transform().Children()) {
        const GameObject& g = t->gameObject();
        if (!g.activeSelf()) continue;
        auto* rt = g.GetComponent<RectTransform>();
        if (!rt) continue;
        if (auto* le = g.GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

// Starts from the current size, which an enabled group or else a text replaces. A LayoutElement
// has the last word on each axis separately.
Vector2 LayoutSystem::PreferredSize(const RectTransform& rt) {
    Vector2 s = rt.size();
    if (auto* g = rt.gameObject().GetComponent<LayoutGroup>(); g && g->enabled()) {
        s = g->PreferredSize();
    } else if (auto* t = rt.gameObject().GetComponent<Text>()) {
        // Wrapped text is measured at its current width, so its height is only right once that
        // width is set.
        s = t->PreferredSize(t->wrap ? s.x : -1);
    }
    if (const LayoutElement* le = ElementOf(rt)) {
        // Zero is a real override; a negative value leaves the measured size.
        if (le->preferredWidth >= 0) s.x = le->preferredWidth;
        if (le->preferredHeight >= 0) s.y = le->preferredHeight;
    }
    return s;
}

// The axes are chosen by index, 0 for x and 1 for y, so rows and columns share the code. Three
// children 50 wide with spacing 10 and padding 5 on both sides need 150 + 20 + 10 = 180.
Vector2 LinearLayoutGroup::PreferredSize() const {
    const int main = vertical_ ? 1 : 0, cross = 1 - main;
    float sum = 0, mx = 0;
    auto kids = LayoutChildren();
    for (auto* c : kids) {
        const Vector2 pref = LayoutSystem::PreferredSize(*c);
        const Vector2 cur = c->size();
        // A child whose size the group does not control counts with the size it has now.
        const float m = (main == 0 ? childControlWidth : childControlHeight) ? pref[main] : cur[main];
        const float x = (cross == 0 ? childControlWidth : childControlHeight) ? pref[cross] : cur[cross];
        sum += m;
        mx = std::max(mx, x);
    }
    if (!kids.empty()) sum += spacing * static_cast<float>(kids.size() - 1);
    Vector2 out;
    out[main] = sum + (main == 0 ? padding.left + padding.right : padding.top + padding.bottom);
    out[cross] = mx + (cross == 0 ? padding.left + padding.right : padding.top + padding.bottom);
    return out;
}

void LinearLayoutGroup::SetLayout() {
    auto* self = RectOf(gameObject());
    if (!self) return;
    auto kids = LayoutChildren();
    if (reverseArrangement) std::reverse(kids.begin(), kids.end());
    // Must come before the spacing sum: size() - 1 is unsigned and would wrap to a huge number
    // without children.
    if (kids.empty()) return;
    const int main = vertical_ ? 1 : 0, cross = 1 - main;
    const bool controlMain = main == 0 ? childControlWidth : childControlHeight;
    const bool controlCross = cross == 0 ? childControlWidth : childControlHeight;
    const bool expandMain = main == 0 ? childForceExpandWidth : childForceExpandHeight;
    const bool expandCross = cross == 0 ? childForceExpandWidth : childForceExpandHeight;
    const Vector2 size = self->size();
    const float padMainStart = main == 0 ? padding.left : padding.top;
    const float padCrossStart = cross == 0 ? padding.left : padding.top;
    const float availMain = size[main] - (main == 0 ? padding.left + padding.right : padding.top + padding.bottom);
    const float availCross = size[cross] - (cross == 0 ? padding.left + padding.right : padding.top + padding.bottom);

    std::vector<Vector2> sizes;
    std::vector<float> flex;
    float total = spacing * static_cast<float>(kids.size() - 1), flexSum = 0;
    for (auto* c : kids) {
        const Vector2 pref = LayoutSystem::PreferredSize(*c);
        Vector2 s = c->size();
        if (controlMain) s[main] = pref[main];
        // Expanding across stretches a child only if the group also controls that side.
        if (controlCross) s[cross] = expandCross ? availCross : pref[cross];
        float f = 0;
        if (const LayoutElement* le = ElementOf(*c)) f = std::max(0.0f, main == 0 ? le->flexibleWidth : le->flexibleHeight);
        sizes.push_back(s);
        flex.push_back(f);
        flexSum += f;
        total += s[main];
    }
    float extra = availMain - total;
    // A cell is the stretch of the main axis reserved for a child, which may be longer than the
    // child itself.
    std::vector<float> cells(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) cells[i] = sizes[i][main];
    // Flexible children come first and share the extra by weight: 90 spare with weights 1 and 2
    // adds 30 and 60. Nothing is then left for forced expansion.
    if (extra > 0 && controlMain && flexSum > 0) {
        for (std::size_t i = 0; i < kids.size(); ++i) {
            sizes[i][main] += extra * flex[i] / flexSum;
            cells[i] = sizes[i][main];
        }
        extra = 0;
    } else if (extra > 0 && expandMain) {
        // Each cell grows equally, by 20 for 60 spare and three children. A child that is not
        // controlled keeps its size and is aligned inside its larger cell.
        const float each = extra / static_cast<float>(kids.size());
        for (std::size_t i = 0; i < kids.size(); ++i) {
            cells[i] += each;
            if (controlMain) sizes[i][main] += each;
        }
        extra = 0;
    }
    const Vector2 align = AlignFraction(childAlignment);
    // Space still left shifts the whole run by the alignment. If the children are too long, extra
    // is negative and they start at the padding and run over the far end.
    float pos = padMainStart + std::max(0.0f, extra) * align[main];
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const Vector2 s = sizes[i];
        const float inCell = (cells[i] - s[main]) * align[main];
        const float crossPos = padCrossStart + (availCross - s[cross]) * align[cross];
        Vector2 tl;
        tl[main] = pos + inCell;
        tl[cross] = crossPos;
        PlaceTopLeft(*kids[i], tl.x, tl.y, s.x, s.y);
        pos += cells[i] + spacing;
    }
}

void GridLayoutGroup::CellCounts(int n, int& columns, int& rows) const {
    const auto* self = RectOf(gameObject());
    const float avail = (self ? self->size().x : 0) - padding.left - padding.right;
    switch (constraint) {
    case Constraint::FixedColumnCount:
        columns = std::max(1, constraintCount);
        // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
        rows = (n + columns - 1) / columns;
        break;
    case Constraint::FixedRowCount:
        rows = std::max(1, constraintCount);
        columns = (n + rows - 1) / rows;
        break;
    default:
        // One spacing is added because n cells have only n - 1 gaps: 320 wide with cells of 100
        // and spacing 10 gives 330 / 110 = 3. The small term keeps rounding from losing a column
        // that fits exactly.
        columns = std::max(1, static_cast<int>(std::floor((avail + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        rows = (n + columns - 1) / columns;
    }
    // A flexible grid that fills downwards is bounded by its height instead, so the counts from
    // the width are replaced.
    if (startAxis == Axis::Vertical && constraint == Constraint::Flexible) {
        const float availH = (self ? self->size().y : 0) - padding.top - padding.bottom;
        rows = std::max(1, static_cast<int>(std::floor((availH + spacing.y + 0.001f) / (cellSize.y + spacing.y))));
        columns = (n + rows - 1) / rows;
    }
}

Vector2 GridLayoutGroup::PreferredSize() const {
    const int n = static_cast<int>(LayoutChildren().size());
    int cols = 0, rows = 0;
    CellCounts(n, cols, rows);
    // The counts are kept at 1 or more to avoid dividing by zero, so an empty grid is reset here
    // and needs only its padding.
    if (n == 0) cols = rows = 0;
    return {padding.left + padding.right + cols * cellSize.x + std::max(0, cols - 1) * spacing.x,
            padding.top + padding.bottom + rows * cellSize.y + std::max(0, rows - 1) * spacing.y};
}

void GridLayoutGroup::SetLayout() {
    auto* self = RectOf(gameObject());
    if (!self) return;
    auto kids = LayoutChildren();
    const int n = static_cast<int>(kids.size());
    if (n == 0) return;
    int cols = 0, rows = 0;
    CellCounts(n, cols, rows);
    const Vector2 size = self->size();
    const float gridW = cols * cellSize.x + (cols - 1) * spacing.x, gridH = rows * cellSize.y + (rows - 1) * spacing.y;
    const Vector2 align = AlignFraction(childAlignment);
    // A grid larger than the space stays at the padding instead of moving to a negative offset.
    const float x0 = padding.left + std::max(0.0f, size.x - padding.left - padding.right - gridW) * align.x;
    const float y0 = padding.top + std::max(0.0f, size.y - padding.top - padding.bottom - gridH) * align.y;
    for (int i = 0; i < n; ++i) {
        // For i = 5, three columns filled across give column 2, row 1, while three rows filled
        // downwards give column 1, row 2.
        const int col = startAxis == Axis::Horizontal ? i % cols : i / rows;
        const int row = startAxis == Axis::Horizontal ? i / cols : i % rows;
        PlaceTopLeft(*kids[static_cast<std::size_t>(i)], x0 + col * (cellSize.x + spacing.x),
                     y0 + row * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
    }
}

namespace {
// Children are fitted before their parent, whose preferred size may be built from theirs.
void FitPass(RectTransform& rt) {
    for (auto* t : rt.transform().Children())
        if (t->gameObject().activeSelf())
            if (auto* c = RectOf(t->gameObject())) FitPass(*c);
    if (auto* f = rt.gameObject().GetComponent<ContentSizeFitter>(); f && f->enabled()) {
        const Vector2 pref = LayoutSystem::PreferredSize(rt);
        if (f->horizontalFit == ContentSizeFitter::FitMode::PreferredSize) rt.SetSizeWithCurrentAnchors(0, pref.x);
        if (f->verticalFit == ContentSizeFitter::FitMode::PreferredSize) rt.SetSizeWithCurrentAnchors(1, pref.y);
    }
}

// The parent's group runs before the children's, since it may set the sizes in which they lay out
// their own children.
void PlacePass(RectTransform& rt) {
    if (auto* g = rt.gameObject().GetComponent<LayoutGroup>(); g && g->enabled()) g->SetLayout();
    for (auto* t : rt.transform().Children())
        if (t->gameObject().activeSelf())
            if (auto* c = RectOf(t->gameObject())) PlacePass(*c);
}
} // namespace

void LayoutSystem::Rebuild(RectTransform& rt) {
    FitPass(rt);
    PlacePass(rt);
    // Sizes that depend on a placement made just now (a fitted parent of fitted children).
    FitPass(rt);
    PlacePass(rt);
}

void LayoutSystem::RebuildCanvas(Canvas& canvas) {
    if (auto* rt = RectOf(canvas.gameObject())) Rebuild(*rt);
}

} // namespace host::ui
