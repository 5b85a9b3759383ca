#pragma once
// Small helpers the editing code of every area shares: silent toggle sets,
// world scale, the selection and pose snapshots the history stores, the
// selection highlight over a subtree, fresh unique names and small geometry.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Screen.h"
#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Common {

// Which top-level objects are selected (under the pivot) and which are not (under the model root).
struct SelectData {
    std::vector<std::string> SelectedNameList;
    std::vector<std::string> UnSelectedNameList;
    // Same counts, and every name of the other snapshot found in this one's matching list.
    bool Equal(const SelectData* s1) const;
    void Clear() {
        SelectedNameList.clear();
        UnSelectedNameList.clear();
    }
};

struct CorrectChildData {
    std::string Name;
    host::Vector3 Position{0};
    host::Quaternion Rotation{1, 0, 0, 0};
    host::Vector3 Scale{1};
};

// The local pose of the model root or the pivot, with those of its direct children.
struct CorrectData {
    host::Vector3 Position{0};
    host::Quaternion Rotation{1, 0, 0, 0};
    host::Vector3 Scale{1};
    std::optional<std::vector<CorrectChildData>> Children; // absent when there were no children
    void Clear() { Children.reset(); }
};

class ExtensionHelper {
public:
    static void Set(host::ui::Toggle& toggle, bool value, bool sendCallback);
    static void SetGlobalScale(host::Transform& t, host::Vector3 globalScale);
    static bool PositionInScreen(host::Vector2 screenPoint);
    static host::Vector3 Multiple(host::Vector3 a, host::Vector3 b) { return a * b; }

    static std::unique_ptr<SelectData> Hierarchy();
    static std::unique_ptr<CorrectData> Serialize(const host::Transform& t);
    // Applies a pose snapshot to t and to its direct children named in it.
    static void Apply(const CorrectData& d, host::Transform& t);

    static void EnableHighlight(host::Transform& t);
    static void DisableHighlight(host::Transform& t);

    static void Rename(host::Transform& t);
    static void RenameParent(host::Transform& t);
    static void RenameChildren(host::Transform& t);

    static bool Approximately(host::Vector2 src, host::Vector2 target, float tolerance) {
        return glm::length(target - src) < tolerance;
    }
    static bool IsZeroVector(host::Vector3 v);
    static bool Intersects(const host::Rect& r1, const host::Rect& r2, host::Rect& area);
    // Normals that are smooth between faces meeting within the angle (degrees) and hard beyond it.
    static void RecalculateNormals(host::Mesh& mesh, float angle);
};

} // namespace Common
