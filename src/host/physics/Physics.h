#pragma once
// Ray and overlap queries against the mesh colliders of the scene. A query
// world snapshots the active colliders with their world boxes in a
// hierarchy of its own, so a batch of rays (a picking scatter) tests only the
// colliders near each ray, and each collider's mesh hierarchy then finds the
// triangle.
#include <limits>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"

namespace host {

struct RaycastHit {
    Vector3 point{0};
    Vector3 normal{0};
    float distance = 0;
    int triangleIndex = -1;
    Vector3 barycentricCoordinate{0};
    MeshCollider* collider = nullptr;
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

class PhysicsWorld {
public:
    // Snapshot of every active, enabled mesh collider with a mesh, as the scene is now.
    explicit PhysicsWorld(const Scene& scene, int layerMask = -1);

    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity()) const;
    // Every collider the ray meets, nearest first, one hit each.
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity()) const;
    // Colliders whose geometry overlaps the world-space axis-aligned box.
    std::vector<MeshCollider*> OverlapBox(Vector3 center, Vector3 halfExtents) const;
    // The same answers without any hierarchy, every triangle of every collider tested.
    bool RaycastBruteForce(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity()) const;

    std::size_t ColliderCount() const { return entries_.size(); }
    bool queriesHitBackfaces = false;

private:
    struct Entry {
        MeshCollider* collider;
        const Mesh* mesh;
        Matrix4x4 localToWorld, worldToLocal;
        Vector3 min, max; // world box
    };
    struct Node {
        Vector3 min, max;
        int start, count; // leaf: entries [start, start + count); inner: right child, count 0
    };
    bool HitEntry(const Entry& e, const Ray& ray, float maxDistance, RaycastHit& hit) const;
    template <class F>
    void VisitRay(const Ray& ray, float maxDistance, F&& visit) const;

    std::vector<Entry> entries_;
    std::vector<Node> nodes_;
};

struct Physics {
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
                        int layerMask = -1);
    static std::vector<MeshCollider*> OverlapBox(Vector3 center, Vector3 halfExtents, int layerMask = -1);
};

} // namespace host
