/*
 * Answers ray and box queries against a snapshot of the scene's mesh colliders. The constructor
 * records each collider's matrices and world box and builds a tree over those boxes; VisitRay
 * walks it and passes candidates to HitEntry, which searches the mesh's own tree in local space
 * and converts the result to world space. OverlapBox and the brute-force ray scan the entries
 * directly. Later movement in the scene is not seen, so a new world is needed after changes. The
 * static Physics calls build one per query.
 */
#include "host/physics/Physics.h"

#include <algorithm>
#include <array>

#include "host/physics/Bvh.h"

namespace host {

PhysicsWorld::PhysicsWorld(const Scene& scene, int layerMask) {
    for (auto& root : scene.roots()) {
        for (auto* c : root->GetComponentsInChildren<MeshCollider>(false)) {
            if (!c->enabled() || !c->sharedMesh || c->sharedMesh->TriangleCount() == 0) continue;
            // -1 accepts every layer; otherwise bit n stands for layer n. Mask 5 has bits 0 and 2
            // set, so layer 2 passes and layer 1 is dropped.
            if (layerMask != -1 && !((layerMask >> c->gameObject().layer) & 1)) continue;
            // Holds plain pointers to the collider and its mesh, so both must outlive this world.
            Entry e{c, c->sharedMesh.get(), c->transform().localToWorldMatrix(), {}, {}, {}};
            e.worldToLocal = glm::inverse(e.localToWorld);
            const Bounds wb = c->sharedMesh->Hierarchy().bounds().Transformed(e.localToWorld);
            e.min = wb.min();
            e.max = wb.max();
            entries_.push_back(e);
        }
    }
    if (entries_.empty()) return;
    // Median splits over the colliders' box centres.
    struct Job {
        int node, start, count;
    };
    std::vector<Job> stack{{0, 0, static_cast<int>(entries_.size())}};
    nodes_.push_back({});
    while (!stack.empty()) {
        Job j = stack.back();
        stack.pop_back();
        Vector3 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
        // Separate bounds for the box centres choose the split axis; one huge collider would
        // otherwise dominate the choice.
        Vector3 cmn = mn, cmx = mx;
        for (int i = j.start; i < j.start + j.count; ++i) {
            const Entry& e = entries_[static_cast<std::size_t>(i)];
            mn = glm::min(mn, e.min);
            mx = glm::max(mx, e.max);
            cmn = glm::min(cmn, (e.min + e.max) * 0.5f);
            cmx = glm::max(cmx, (e.min + e.max) * 0.5f);
        }
        Node& n = nodes_[static_cast<std::size_t>(j.node)];
        n.min = mn;
        n.max = mx;
        // Three or more entries split into halves of at least one, so no leaf is empty and a count
        // of 0 can mark inner nodes.
        if (j.count <= 2) {
            n.start = j.start;
            n.count = j.count;
            continue;
        }
        const Vector3 ext = cmx - cmn;
        const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
        const int mid = j.start + j.count / 2;
        // Comparing min + max orders by centre, as the halving would not change the order. Entries
        // are moved themselves, which is possible because nothing refers to their positions yet
        // except the ranges still on the stack.
        std::nth_element(entries_.begin() + j.start, entries_.begin() + mid, entries_.begin() + j.start + j.count,
                         [axis](const Entry& a, const Entry& b) { return a.min[axis] + a.max[axis] < b.min[axis] + b.max[axis]; });
        const int left = static_cast<int>(nodes_.size());
        nodes_.push_back({});
        nodes_.push_back({});
        // Looked up again rather than through n, which the two push_back calls may have
        // invalidated.
        nodes_[static_cast<std::size_t>(j.node)].start = left + 1;
        nodes_[static_cast<std::size_t>(j.node)].count = 0;
        stack.push_back({left, j.start, mid - j.start});
        stack.push_back({left + 1, mid, j.start + j.count - mid});
    }
}

// Finds the nearest hit on one collider. Distances along the ray are multiples of its direction
// and are the same in both spaces: under a scale of 2, direction (1,0,0) becomes (0.5,0,0), and t
// = 4 reaches local x 2, which is world x 4. That is why maxDistance goes to the mesh search
// unconverted.
bool PhysicsWorld::HitEntry(const Entry& e, const Ray& ray, float maxDistance, RaycastHit& hit) const {
    // Into the mesh's space; the direction keeps its scale so distances convert back exactly.
    const Vector3 o = math::MultiplyPoint(e.worldToLocal, ray.origin);
    const Vector3 d = math::MultiplyVector(e.worldToLocal, ray.direction);
    TriangleHit th;
    // A mirrored transform flips which side is the front.
    const bool mirrored = glm::determinant(Matrix3x3(e.localToWorld)) < 0;
    bool ok;
    if (mirrored) {
        ok = e.mesh->Hierarchy().Raycast(o, d, maxDistance, true, th);
    } else {
        ok = e.mesh->Hierarchy().Raycast(o, d, maxDistance, queriesHitBackfaces, th);
    }
    if (!ok) return false;
    const Vector3 localPoint = o + d * th.distance;
    hit.point = math::MultiplyPoint(e.localToWorld, localPoint);
    // Measured between world points; for a unit-length direction it equals th.distance.
    hit.distance = glm::length(hit.point - ray.origin);
    hit.triangleIndex = th.triangle;
    hit.barycentricCoordinate = th.barycentric;
    hit.collider = e.collider;
    // The face normal, in world space.
    int index = th.triangle, sub = 0;
    // Turns the mesh-wide number into a sub-mesh and a position in it. With sub-meshes of 4 and 6
    // triangles, number 5 becomes triangle 1 of sub-mesh 1, whose corners start at index 3.
    while (sub < e.mesh->subMeshCount() && index >= static_cast<int>(e.mesh->GetTriangles(sub).size() / 3))
        index -= static_cast<int>(e.mesh->GetTriangles(sub++).size() / 3);
    if (sub < e.mesh->subMeshCount()) {
        const auto& t = e.mesh->GetTriangles(sub);
        const Vector3 a = e.mesh->vertices[static_cast<std::size_t>(t[static_cast<std::size_t>(index * 3)])];
        const Vector3 b = e.mesh->vertices[static_cast<std::size_t>(t[static_cast<std::size_t>(index * 3 + 1)])];
        const Vector3 c = e.mesh->vertices[static_cast<std::size_t>(t[static_cast<std::size_t>(index * 3 + 2)])];
        const Vector3 n = glm::cross(b - a, c - a);
        // Normals need the inverse transpose to stay perpendicular under uneven scale. Scaling x
        // by 2 turns normal (1,1,0) into (0.5,1,0), still at right angles to the surface direction
        // (1,-1,0), which became (2,-1,0).
        const Vector3 wn = glm::transpose(Matrix3x3(e.worldToLocal)) * n;
        // A triangle with no area has no direction to normalize, and dividing by its zero length
        // would give NaN.
        hit.normal = glm::length(wn) > 0 ? glm::normalize(wn) : Vector3(0);
    }
    return true;
}

// Calls visit for each entry in every leaf whose box the ray meets, in tree order rather than by
// distance. A leaf box may cover two entries, so visit can receive one whose own box is missed.
// Visiting cannot be cut short; callers keep their own best.
template <class F>
void PhysicsWorld::VisitRay(const Ray& ray, float maxDistance, F&& visit) const {
    if (nodes_.empty()) return;
    const Vector3 inv(1.0f / ray.direction.x, 1.0f / ray.direction.y, 1.0f / ray.direction.z);
    // The halving build keeps the tree shallow, and each inner node adds at most one net item, so
    // 128 slots are ample.
    std::array<int, 128> stack;
    int top = 0;
    stack[static_cast<std::size_t>(top++)] = 0;
    float t;
    while (top > 0) {
        const Node& n = nodes_[static_cast<std::size_t>(stack[static_cast<std::size_t>(--top)])];
        if (!RayBox(ray.origin, inv, n.min, n.max, maxDistance, t)) continue;
        if (n.count > 0) {
            for (int i = n.start; i < n.start + n.count; ++i) visit(entries_[static_cast<std::size_t>(i)]);
            continue;
        }
        stack[static_cast<std::size_t>(top++)] = n.start - 1;
        stack[static_cast<std::size_t>(top++)] = n.start;
    }
}

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    bool found = false;
    // Scratch result, so a candidate that loses the comparison does not disturb the caller's hit.
    RaycastHit h;
    VisitRay(ray, maxDistance, [&](const Entry& e) {
        // Once something is hit, later colliders are searched only up to that distance.
        const float limit = found ? hit.distance : maxDistance;
        if (HitEntry(e, ray, limit, h) && (!found || h.distance < hit.distance)) {
            hit = h;
            found = true;
        }
    });
    return found;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance) const {
    std::vector<RaycastHit> hits;
    RaycastHit h;
    VisitRay(ray, maxDistance, [&](const Entry& e) {
        if (HitEntry(e, ray, maxDistance, h)) hits.push_back(h);
    });
    // Entries arrive in tree order, so sorting is what puts the nearest first. Colliders at equal
    // distances come in no particular order.
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

bool PhysicsWorld::RaycastBruteForce(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    bool found = false;
    // Walks entries_ rather than the nodes, so the same snapshot and matrices are used and only
    // the search differs.
    for (const Entry& e : entries_) {
        const Vector3 o = math::MultiplyPoint(e.worldToLocal, ray.origin);
        const Vector3 d = math::MultiplyVector(e.worldToLocal, ray.direction);
        TriangleHit th;
        const bool mirrored = glm::determinant(Matrix3x3(e.localToWorld)) < 0;
        if (!Bvh::RaycastBruteForce(*e.mesh, o, d, maxDistance, mirrored || queriesHitBackfaces, th)) continue;
        const Vector3 p = math::MultiplyPoint(e.localToWorld, o + d * th.distance);
        const float dist = glm::length(p - ray.origin);
        if (!found || dist < hit.distance) {
            hit.point = p;
            hit.distance = dist;
            hit.triangleIndex = th.triangle;
            hit.collider = e.collider;
            found = true;
        }
    }
    return found;
}

std::vector<MeshCollider*> PhysicsWorld::OverlapBox(Vector3 center, Vector3 half) const {
    std::vector<MeshCollider*> out;
    const Vector3 bmn = center - half, bmx = center + half;
    for (const Entry& e : entries_) {
        // Cheap rejection by world boxes. The comparisons are strict, so boxes that merely touch
        // go on to the exact test.
        if (e.max.x < bmn.x || e.min.x > bmx.x || e.max.y < bmn.y || e.min.y > bmx.y || e.max.z < bmn.z ||
            e.min.z > bmx.z)
            continue;
        bool hit = false;
        // The mesh's node boxes are brought to world space for a coarse test, then the triangles
        // of surviving leaves are tested exactly. Triangles are moved to the world, not the query
        // box to the mesh, because a rotated box would no longer be axis-aligned as
        // TriangleOverlapsBox requires.
        e.mesh->Hierarchy().ForEachCandidate(
            [&](const Vector3& mn, const Vector3& mx) {
                const Bounds wb = Bounds::FromMinMax(mn, mx).Transformed(e.localToWorld);
                return Bounds::FromMinMax(bmn, bmx).Intersects(wb);
            },
            [&](int, const Vector3& a, const Vector3& b, const Vector3& c) {
                hit = TriangleOverlapsBox(center, half, math::MultiplyPoint(e.localToWorld, a),
                                          math::MultiplyPoint(e.localToWorld, b), math::MultiplyPoint(e.localToWorld, c));
                // One overlapping triangle settles the collider, so the walk stops there.
                return !hit;
            });
        if (hit) out.push_back(e.collider);
    }
    return out;
}

// Snapshots the whole scene on each call; for many rays, keep one PhysicsWorld and query that.
// Without a current scene it returns false and leaves hit alone.
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    Scene* s = Scene::Current();
    return s && PhysicsWorld(*s, layerMask).Raycast(ray, hit, maxDistance);
}

std::vector<MeshCollider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, int layerMask) {
    Scene* s = Scene::Current();
    if (!s) return {};
    // The temporary world dies here, but the returned pointers refer to the scene's colliders, not
    // to its entries.
    return PhysicsWorld(*s, layerMask).OverlapBox(center, halfExtents);
}

} // namespace host
