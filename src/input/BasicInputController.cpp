/*
 * Keeps the selection as parenting: selected objects are children of auxiliaryObject, unselected
 * ones are children of the model root, and deleted ones sit inactive in recycleBin. The selection
 * queries therefore just count children, and RevertPlayer releases the selection by moving
 * children back to the root. The renderer helpers feed each other, from RenderersOf through Bounds
 * to Center.
 */
#include "input/BasicInputController.h"

#include <algorithm>
#include <limits>

#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

host::Camera* BasicInputController::MainCamera() const {
    if (auto* c = mainCamera_.Get()) return c;
    return host::Camera::main();
}

void BasicInputController::Awake() {
    mainCamera_ = host::Camera::main();
    _touchInput = scene().FindObjectOfType<host::GestureRecognizer>(true);
    // The listener captures this, so OnDestroy has to remove it. It also drops handles whose
    // object has already gone.
    destroyedListener_ = BasicShape::Destroyed.AddListener([this](BasicShape* shape) {
        std::erase_if(_preSelectedShape3Ds, [shape](const host::Handle<host::Transform>& t) {
            return !t || t.Get() == &shape->transform();
        });
    });
}

void BasicInputController::OnDestroy() {
    BasicShape::Destroyed.RemoveListener(destroyedListener_);
    if (Instance == this) Instance = nullptr;
}

bool BasicInputController::SelectedTargetModel() const {
    return !auxiliaryObject || auxiliaryObject->childCount() == 0;
}

bool BasicInputController::SelectAll() const {
    auto* root = PlayerController::Instance ? PlayerController::Instance->ModelTransform() : nullptr;
    // A single selected object gives false even when it is the whole model; a missing root counts
    // as having nothing unselected.
    return auxiliaryObject && auxiliaryObject->childCount() >= 2 && (!root || root->childCount() == 0);
}

void BasicInputController::RevertPlayer() {
    auto* root = PlayerController::Instance ? PlayerController::Instance->ModelTransform() : nullptr;
    if (root) {
        if (auto* bin = recycleBin.Get()) {
            for (auto* child : bin->Children()) {
                // DestroySelected leaves deleted objects inactive in the bin, so this check keeps
                // them from coming back.
                if (!child->gameObject().activeSelf()) continue;
                child->SetParent(root, true);
                Common::ExtensionHelper::DisableHighlight(*child);
            }
        }
        if (auto* pivot = auxiliaryObject.Get()) {
            for (auto* child : pivot->Children()) {
                child->SetParent(root, true);
                Common::ExtensionHelper::DisableHighlight(*child);
            }
        }
    }
    SelectionReleased.Invoke();
}

host::Bounds BasicInputController::Bounds(const std::vector<host::MeshRenderer*>& renderers) {
    host::Bounds b(host::Vector3(0), host::Vector3(0));
    const float eps = std::numeric_limits<float>::denorm_min();
    for (auto* r : renderers) {
        if (!r) continue;
        const host::Bounds rb = r->bounds();
        if (rb.extents.x < eps || rb.extents.y < eps || rb.extents.z < eps) continue;
        // Zero extents mark a box that is still empty. Without this replacement the union would
        // include the world origin: a box from x = 4 to 6 would give a centre of 3 instead of 5.
        // If no renderer is usable, the result is a zero box at the origin.
        if (Common::ExtensionHelper::IsZeroVector(b.extents)) b = rb;
        b.Encapsulate(rb);
    }
    return b;
}

host::Vector3 BasicInputController::Center(const std::vector<host::MeshRenderer*>& renderers) {
    return Bounds(renderers).center;
}

std::vector<host::MeshRenderer*> BasicInputController::RenderersOf(const host::Transform& t) {
    return t.gameObject().GetComponentsInChildren<host::MeshRenderer>(true);
}

void BasicInputController::ScaleAround(host::Transform& target, host::Vector3 point, host::Vector3 newScale) {
    // The x ratio stands for all axes, so the current x scale must not be zero. Going from scale 1
    // to 2 about 1 takes a local position of 3 to 1 + 2 * 2 = 5.
    const float f = newScale.x / target.localScale().x;
    const host::Vector3 previous = target.localPosition();
    target.SetLocalScale(newScale);
    target.SetLocalPosition(point + (previous - point) * f);
}

void BasicInputController::CorrectParentPositionByBounds(host::Transform& trans, const host::Bounds& endBounds,
                                                         const host::Bounds& startBounds) {
    trans.SetPosition(trans.position() - startBounds.center + endBounds.center);
}

void BasicInputController::ResetData() {
    if (auto* pivot = auxiliaryObject.Get()) {
        pivot->SetLocalPosition(host::Vector3(0));
        pivot->SetLocalRotation(host::math::Identity());
        pivot->SetLocalScale(host::Vector3(1));
    }
}

} // namespace Basic
