#pragma once
// The line-cut tool. While it is on, the main camera looks orthographically
// and a cut panel covers the view; a finger drawn over the panel gives a
// horizontal line across the view at its height (two fingers, where allowed,
// the line between them). When the finger lifts over the panel, every shape
// in the box the line spans is cut by the plane through the line and the
// world z axis; a group with cut shapes becomes one group per side. Copies
// of the objects as they were wait in the recycle bin and the edit is one
// undoable step.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/core/Handle.h"
#include "host/input/Gestures.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "tools/csg/Face.h"

namespace Manual {

class SplitController final : public host::Component {
public:
    static inline SplitController* Instance = nullptr;

    // Scene values.
    host::Handle<host::ui::RectTransform> lineRenderer; // a thin line image on the cut panel
    host::Handle<host::GameObject> cutLinePanel;
    float deep = 100;             // half depth of the selection box along the view axis
    bool enableTwoFinger = false; // two-finger lines are allowed
    float partDistance = 0.1f;    // how far the two sides part after a cut, and for how long
    float partSeconds = 0.2f;

    CSG::Plane SplitPlane;
    std::map<std::string, host::Handle<host::Transform>> SplitChildrenDict;

    bool LineCutEnabled() const { return _enableLineCut; }
    // The tool's control: on, with the camera orthographic.
    void EnableLineCut();
    // Off again: the camera in perspective, the panel and the line hidden.
    void DisableLineCut();

    // The two line points in viewport coordinates (0 to 1 across the view).
    host::Vector2 LinePoint(int i) const { return linePoints_[i]; }
    void SetLine(host::Vector2 a, host::Vector2 b);

    // Performs the cut along the current line.
    void SplitHandle();
    std::vector<host::MeshCollider*> OverlapColliders(host::Vector3 start, host::Vector3 end) const;
    void Partition(const std::vector<host::Transform*>& tops);
    void Partition(host::Transform& top);
    static void DestroyShape3DsOnSideOfThePlane(const CSG::Plane& plane, host::Transform& parent, bool below);
    // Dissolves groups left with fewer than two children, from the leaves up;
    // returns what stands in the group's place afterwards (null for nothing).
    static host::Transform* Regroup(host::Transform& parent);

    // Told by a shape's split receiver for each piece it placed.
    void PiecePlaced(host::GameObject& piece);

    // Gestures.
    void On_TouchStart(const host::Gesture& g);
    void On_TouchDown(const host::Gesture& g);
    void On_TouchUp(const host::Gesture& g);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    host::Camera* MainCamera() const;
    bool LinePointsFromFingers(const host::Gesture& g, host::Vector2& a, host::Vector2& b) const;
    void RedrawLine();
    void PartAndClose();

    host::Handle<host::Camera> _mainCamera;
    host::Handle<host::GestureRecognizer> _touchInput;
    bool _enableLineCut = false;
    bool drawing_ = false;
    host::Vector2 linePoints_[2]{};
    std::set<std::string> freshPieces_; // names of the pieces of the cut running now
    std::vector<std::pair<host::Event<const host::Gesture&>*, host::Event<const host::Gesture&>::Id>> subscriptions_;
};

} // namespace Manual
