/*
 * Isolates a shape for its cut, then puts the pieces and the shape's former children under its old
 * parent and reports each piece to the SplitController.
 */
#include "tools/split/SplitMessage.h"

#include "host/core/Guid.h"
#include "host/tween/Tween.h"
#include "scene/BasicShape.h"
#include "tools/split/SplitController.h"

namespace Manual {

void SplitMessage::PreSplit(const std::vector<CSG::Plane>&) {
    host::Transform& self = transform();
    parent = self.parent();
    if (parent) self.SetParent(nullptr, true);
    children.clear();
    for (host::Transform* c : self.Children()) {
        children.emplace_back(c);
        c->SetParent(nullptr, true);
    }
}

void SplitMessage::PostSplit(const std::vector<host::GameObject*>& newObjects) {
    host::Transform* p = parent.Get();
    if (!p) return;
    auto* split = SplitController::Instance;
    for (host::GameObject* piece : newObjects) {
        // One new id names both the mesh and the object. SplitController looks pieces up by object
        // name, so two pieces must not share one.
        const std::string g = host::NewGuid();
        if (auto* shape = piece->GetComponent<Basic::BasicShape>()) {
            shape->SetMeshName(g);
            shape->type = Basic::BasicShapeType::Customize;
        }
        if (auto* f = piece->GetComponent<host::MeshFilter>(); f && f->sharedMesh) f->sharedMesh->name = g;
        piece->SetName(g);
        piece->transform().SetParent(p, true);
        // Reported after naming and placing, because PiecePlaced reads the piece's name and
        // parent.
        if (split) split->PiecePlaced(*piece);
    }
    // The shape's children stay where the shape was; the cut removes only the shape.
    for (auto& c : children)
        if (host::Transform* t = c.Get()) t->SetParent(p, true);
    children.clear();
}

} // namespace Manual
