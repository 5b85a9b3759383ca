/*
 * Cuts the shown mesh by each world plane in turn, feeding the pieces of one cut into the next,
 * and then swaps the object for one copy per piece. The planes are first brought into the object's
 * own space, where all cutting happens. The scene is not touched until at least one cut has
 * succeeded. The welded topology in hull_ serves the uncut mesh; pieces get theirs built as they
 * are cut.
 */
#include "tools/split/MeshCutter.h"

namespace Manual {

host::Mesh* MeshCutter::ShownMesh() const {
    auto* f = gameObject().GetComponent<host::MeshFilter>();
    return f && f->sharedMesh ? f->sharedMesh.get() : nullptr;
}

// With no mesh shown an earlier hull stays as it is; Split returns before it would use it.
void MeshCutter::SetUpHull() {
    if (auto* m = ShownMesh()) hull_ = std::make_unique<Cutting::MeshTopology>(Cutting::BuildTopology(*m));
}

// Without a mesh the local centre is zero, so the result is the object's own origin.
host::Vector3 MeshCutter::PieceCentre(const host::GameObject& piece) {
    auto* f = piece.GetComponent<host::MeshFilter>();
    const host::Vector3 c = f && f->sharedMesh ? f->sharedMesh->bounds().center : host::Vector3(0);
    return piece.transform().TransformPoint(c);
}

bool MeshCutter::Split(const std::vector<CSG::Plane>& worldPlanes) {
    host::Mesh* shown = ShownMesh();
    if (!shown || worldPlanes.empty()) return false;
    // The mesh shown may have changed since the set-up (a subtraction, a rebuild).
    if (!hull_ || !hull_->Matches(*shown)) SetUpHull();

    // A world plane n.x + d = 0 in this object's space: (M^T n).p + d = 0, rescaled to a unit normal.
    const host::Matrix4x4 m = transform().localToWorldMatrix();
    // A null entry stands for the whole uncut mesh, and stays null through planes that miss it, so
    // the kept hull is used until the first cut.
    std::vector<std::shared_ptr<host::Mesh>> pieces{nullptr};
    std::vector<Cutting::MeshTopology> topologies;
    bool cut = false;
    for (const CSG::Plane& wp : worldPlanes) {
        const host::Vector3 n = glm::transpose(host::Matrix4x4(m)) * host::Vector4(wp.normal, 0);
        const float len = glm::length(n);
        // A scale of zero along the normal gives length 0, which cannot be divided by; the negated
        // test also skips NaN.
        if (!(len > 0) || !std::isfinite(len)) continue;
        // For an object at x = 5 with scale 2 and the world plane x = 6, n is (2,0,0) and offset
        // is 5 - 6 = -1, giving the local plane x = 0.5.
        const float offset = glm::dot(wp.normal, host::Vector3(m[3])) + wp.distance;
        const Cutting::CutPlane local{n / len, offset / len};
        std::vector<std::shared_ptr<host::Mesh>> next;
        for (auto& p : pieces) {
            const host::Mesh& mesh = p ? *p : *shown;
            const Cutting::MeshTopology topo = p ? Cutting::BuildTopology(mesh) : *hull_;
            Cutting::CutResult r = Cutting::CutMesh(mesh, topo, local, capTextureScale);
            if (!r.Cut()) {
                next.push_back(p);
                continue;
            }
            cut = true;
            next.push_back(std::move(r.front));
            next.push_back(std::move(r.back));
        }
        pieces = std::move(next);
    }
    if (!cut) return false;

    auto receivers = gameObject().GetComponents<SplitReceiver>();
    if (sendPreSplitMessage)
        for (auto* r : receivers) r->PreSplit(worldPlanes);

    host::GameObject& self = gameObject();
    std::vector<host::GameObject*> made;
    for (auto& piece : pieces) {
        if (!piece) continue; // the whole, uncut by every plane: cannot happen once cut
        host::GameObject* copy = scene().Instantiate(self, transform().parent());
        // The pieces keep the object's local coordinates, so under the same parent the same local
        // transform puts them where the whole was.
        copy->transform().SetLocalPosition(transform().localPosition());
        copy->transform().SetLocalRotation(transform().localRotation());
        copy->transform().SetLocalScale(transform().localScale());
        if (auto* f = copy->GetComponent<host::MeshFilter>()) f->sharedMesh = piece;
        if (auto* c = copy->GetComponent<host::MeshCollider>()) c->sharedMesh = piece;
        if (auto* c = copy->GetComponent<MeshCutter>()) c->ResetHull();
        made.push_back(copy);
    }
    if (sendPostSplitMessage)
        for (auto* r : receivers) r->PostSplit(made);

    // Out of the hierarchy now, so nothing later in this frame copies or counts it.
    transform().SetParent(nullptr, true);
    self.SetActive(false);
    scene().Destroy(&self);
    return true;
}

} // namespace Manual
