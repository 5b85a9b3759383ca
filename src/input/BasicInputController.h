#pragma once
// The touch editor of the creation scene. This part holds the scene
// structure it owns: the selection pivot, the recycle bin, releasing the
// selection, union bounds, scaling about a point and the rotation centre.
#include <map>
#include <string>
#include <vector>

#include "frame/ScreenBounds.h"
#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"

namespace Basic {

class BasicShape;

class BasicInputController final : public host::Component {
public:
    static inline BasicInputController* Instance = nullptr;

    host::Handle<host::Transform> auxiliaryObject; // the selection pivot
    host::Handle<host::Transform> recycleBin;

    host::Vector3 _rotateCenter{0};
    ScreenBounds ScreenBound;
    host::Handle<host::Transform> DragObject;
    std::map<std::string, host::Handle<host::Transform>> ColorTargets;
    std::vector<host::Handle<host::Transform>> _preSelectedShape3Ds;

    // True when nothing is selected: gestures and tools then act on the whole model.
    bool SelectedTargetModel() const;
    // True when at least two objects are selected and none is left unselected.
    bool SelectAll() const;

    // Puts everything selected (and every active object of the bin) back under the model root.
    void RevertPlayer();
    static host::Bounds Bounds(const std::vector<host::MeshRenderer*>& renderers);
    static host::Vector3 Center(const std::vector<host::MeshRenderer*>& renderers);
    // The renderers of a subtree, the object itself included, active or not.
    static std::vector<host::MeshRenderer*> RenderersOf(const host::Transform& t);
    static void ScaleAround(host::Transform& target, host::Vector3 point, host::Vector3 newScale);
    void ReCalcRotateCenter() { _rotateCenter = host::Vector3(0); }
    static void CorrectParentPositionByBounds(host::Transform& trans, const host::Bounds& endBounds,
                                              const host::Bounds& startBounds);
    void ResetData();

    // Told at the end of RevertPlayer, where the creation store drops its open-creation state.
    static inline host::Event<> SelectionReleased;

    host::Camera* MainCamera() const { return mainCamera_.Get(); }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override;

private:
    host::Handle<host::Camera> mainCamera_;
    host::Event<BasicShape*>::Id destroyedListener_ = 0;
};

} // namespace Basic
