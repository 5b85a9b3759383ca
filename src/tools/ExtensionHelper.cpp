/*
 * Moves state between scene transforms and plain data, and walks subtrees to highlight or rename
 * them. Hierarchy and Serialize read the scene into snapshots; Equal compares the first kind and
 * Apply writes the second back. Object names are the link between a snapshot and the scene, so
 * giving objects new names cuts them off from snapshots taken earlier. The functions keep no state
 * of their own, but Hierarchy reads the two controllers' Instance pointers.
 */
#include "tools/ExtensionHelper.h"

#include <algorithm>
#include <cmath>

#include "host/core/Guid.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "tools/MeshNormals.h"

namespace Common {

// Order does not matter: {a, b} equals {b, a}. With equal counts and names that are unique within
// a list, finding the names of one side in the other is enough to prove the same set. A null
// snapshot equals nothing.
bool SelectData::Equal(const SelectData* s1) const {
    if (!s1) return false;
    if (s1->SelectedNameList.size() != SelectedNameList.size()) return false;
    if (s1->UnSelectedNameList.size() != UnSelectedNameList.size()) return false;
    auto has = [](const std::vector<std::string>& list, const std::string& n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    for (auto& n : s1->SelectedNameList)
        if (!has(SelectedNameList, n)) return false;
    for (auto& n : s1->UnSelectedNameList)
        if (!has(UnSelectedNameList, n)) return false;
    return true;
}

void ExtensionHelper::Set(host::ui::Toggle& toggle, bool value, bool sendCallback) {
    if (sendCallback)
        toggle.SetIsOn(value);
    else
        toggle.SetIsOnWithoutNotify(value);
}

void ExtensionHelper::SetGlobalScale(host::Transform& t, host::Vector3 globalScale) {
    // With the local scale at 1, lossyScale reports what the parents contribute. Under parents
    // scaled by 2, a wanted world scale of 6 gives a local scale of 3. Without this reset the old
    // local scale would be divided out as well.
    t.SetLocalScale(host::Vector3(1));
    const host::Vector3 w = t.lossyScale();
    t.SetLocalScale(globalScale / w);
}

bool ExtensionHelper::PositionInScreen(host::Vector2 p) { return host::Screen::safeArea.Contains(p); }

std::unique_ptr<SelectData> ExtensionHelper::Hierarchy() {
    auto d = std::make_unique<SelectData>();
    // A missing controller or transform leaves its list empty, so the result itself is never null.
    auto* input = Basic::BasicInputController::Instance;
    if (input && input->auxiliaryObject)
        for (auto* c : input->auxiliaryObject->Children()) d->SelectedNameList.push_back(c->name());
    auto* player = Basic::PlayerController::Instance;
    if (player && player->ModelTransform())
        for (auto* c : player->ModelTransform()->Children()) d->UnSelectedNameList.push_back(c->name());
    return d;
}

std::unique_ptr<CorrectData> ExtensionHelper::Serialize(const host::Transform& t) {
    auto d = std::make_unique<CorrectData>();
    d->Position = t.localPosition();
    d->Rotation = t.localRotation();
    d->Scale = t.localScale();
    if (t.childCount() > 0) {
        d->Children.emplace();
        for (auto* c : t.Children())
            d->Children->push_back({c->name(), c->localPosition(), c->localRotation(), c->localScale()});
    }
    return d;
}

void ExtensionHelper::Apply(const CorrectData& d, host::Transform& t) {
    t.SetLocalPosition(d.Position);
    t.SetLocalRotation(d.Rotation);
    t.SetLocalScale(d.Scale);
    if (!d.Children) return;
    for (auto& c : *d.Children) {
        // A name that is no longer found is skipped, and children absent from the snapshot keep
        // their pose.
        if (auto* child = t.Find(c.Name)) {
            child->SetLocalPosition(c.Position);
            child->SetLocalRotation(c.Rotation);
            child->SetLocalScale(c.Scale);
        }
    }
}

namespace {
// Applies the action to the topmost shape of each branch. The test on t itself matters just for
// the starting transform, because the recursion enters only children without a shape. A starting
// transform that is a shape still has its children visited.
template <class F>
void Highlight(host::Transform& t, F&& apply) {
    if (auto* s = t.gameObject().GetComponent<Basic::BasicShape>()) apply(*s);
    if (t.childCount() == 0) return;
    for (auto* c : t.Children()) {
        if (auto* s = c->gameObject().GetComponent<Basic::BasicShape>())
            apply(*s); // shapes nested below a shape are left alone
        else
            Highlight(*c, apply);
    }
}
} // namespace

void ExtensionHelper::EnableHighlight(host::Transform& t) {
    Highlight(t, [](Basic::BasicShape& s) { s.OnSelected(); });
}

void ExtensionHelper::DisableHighlight(host::Transform& t) {
    Highlight(t, [](Basic::BasicShape& s) { s.OnCancelSelected(); });
}

// Gives t and its whole subtree new names, parents before children.
void ExtensionHelper::Rename(host::Transform& t) {
    t.gameObject().SetName(host::NewGuid());
    for (auto* c : t.Children()) Rename(*c);
}

// Renames grouping nodes from the top down and stops at a node with a MeshFilter, which keeps its
// name along with all that lies below it.
void ExtensionHelper::RenameParent(host::Transform& t) {
    if (t.gameObject().GetComponent<host::MeshFilter>()) return;
    t.gameObject().SetName(host::NewGuid());
    for (auto* c : t.Children()) RenameParent(*c);
}

// Renames the whole subtree below t while t keeps its own name.
void ExtensionHelper::RenameChildren(host::Transform& t) {
    for (auto* c : t.Children()) {
        c->gameObject().SetName(host::NewGuid());
        Rename(*c);
    }
}

void ExtensionHelper::RecalculateNormals(host::Mesh& mesh, float angle) { Manual::RecalculateNormals(mesh, angle); }

bool ExtensionHelper::IsZeroVector(host::Vector3 v) {
    const float eps = host::math::SmallestFloat;
    return std::abs(v.x) < eps && std::abs(v.y) < eps && std::abs(v.z) < eps;
}

// Strict comparisons mean that rectangles touching along an edge do not intersect; area is then
// left as a default Rect. On each axis the overlap starts at the larger minimum and ends at the
// smaller maximum.
bool ExtensionHelper::Intersects(const host::Rect& r1, const host::Rect& r2, host::Rect& area) {
    area = host::Rect{};
    const float r1xMin = r1.x, r1xMax = r1.xMax(), r1yMin = r1.y, r1yMax = r1.yMax();
    const float r2xMin = r2.x, r2xMax = r2.xMax(), r2yMin = r2.y, r2yMax = r2.yMax();
    if (!(r1xMax > r2xMin && r1xMin < r2xMax && r1yMax > r2yMin && r1yMin < r2yMax)) return false;
    if (r1xMin <= r2xMin) {
        area.x = r2xMin;
        // For r1 from 0 to 4 and r2 from 2 to 10, x is 2 and the width 4 - 2 = 2. If r1 reaches to
        // 10 and r2 spans 2 to 5, r2 lies inside and its own width of 3 is taken.
        area.width = r1xMax >= r2xMax ? r2.width : r1xMax - r2xMin;
    } else {
        area.x = r1xMin;
        area.width = r2xMax >= r1xMax ? r1.width : r2xMax - r1xMin;
    }
    if (r1yMin <= r2yMin) {
        area.y = r2yMin;
        area.height = r1yMax >= r2yMax ? r2.height : r1yMax - r2yMin;
    } else {
        area.y = r1yMin;
        area.height = r2yMax >= r1yMax ? r1.height : r2yMax - r1yMin;
    }
    return true;
}

} // namespace Common
