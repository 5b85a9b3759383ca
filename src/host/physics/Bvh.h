#pragma once
// A bounding-volume hierarchy over the triangles of one mesh, in the mesh's
// own space, so ray and box queries cost about log n instead of n.
#include <cstdint>
#include <functional>
#include <vector>

#include "host/math/Math.h"

namespace host {

class Mesh;

struct TriangleHit {
    float distance = 0;   // along the ray, in the units of the ray's direction
    int triangle = -1;    // index over all sub-meshes, in sub-mesh order
    Vector3 barycentric{0};
};

class Bvh {
public:
    explicit Bvh(const Mesh& mesh);

    // Nearest triangle the ray meets within maxDistance. Back faces (seen
    // with the ray along the face normal) are skipped unless hitBackfaces.
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, bool hitBackfaces, TriangleHit& hit) const;
    // Calls visit for every triangle whose box the given box test accepts;
    // visit returns false to stop.
    void ForEachCandidate(const std::function<bool(const Vector3& mn, const Vector3& mx)>& boxTest,
                          const std::function<bool(int triangle, const Vector3& a, const Vector3& b, const Vector3& c)>& visit) const;

    std::size_t TriangleCount() const { return triangles_.size(); }
    const Bounds& bounds() const { return bounds_; }

    // Every triangle tested, no hierarchy: the baseline the hierarchy is measured against.
    static bool RaycastBruteForce(const Mesh& mesh, Vector3 origin, Vector3 direction, float maxDistance,
                                  bool hitBackfaces, TriangleHit& hit);

private:
    struct Node {
        Vector3 min, max;
        int start;  // first triangle (leaf) or right child (inner)
        int count;  // triangles in a leaf, 0 for an inner node
    };
    struct Tri {
        Vector3 a, b, c;
        int index;
    };
    void Build();

    std::vector<Node> nodes_;
    std::vector<Tri> triangles_;
    Bounds bounds_;
};

// Ray against one triangle (Möller–Trumbore).
bool RayTriangle(Vector3 origin, Vector3 direction, const Vector3& a, const Vector3& b, const Vector3& c,
                 bool hitBackfaces, float& t, Vector3& barycentric);
// Separating-axis test of a triangle against an axis-aligned box.
bool TriangleOverlapsBox(const Vector3& center, const Vector3& halfExtents, Vector3 a, Vector3 b, Vector3 c);
bool RayBox(Vector3 origin, Vector3 invDirection, const Vector3& mn, const Vector3& mx, float maxDistance, float& tEnter);

} // namespace host
