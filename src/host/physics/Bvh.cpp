/*
 * Builds a binary tree of boxes over a mesh's triangles and answers ray and box queries by
 * skipping subtrees whose box fails. The constructor copies the valid triangles and Build reorders
 * that copy, so that each leaf owns one contiguous range; every triangle carries its original
 * number, which is what callers get back. Raycast and ForEachCandidate walk the finished tree with
 * explicit stacks and change nothing in it. The free functions hold the geometry tests, and the
 * linear scan shares RayTriangle with the tree.
 */
#include "host/physics/Bvh.h"

#include <algorithm>
#include <array>
#include <limits>

#include "host/mesh/Mesh.h"

namespace host {

// Solves o + t*d = a + u*(b - a) + v*(c - a) and stops at the first value out of range. For
// a=(0,0,0), b=(1,0,0), c=(0,1,0), o=(0.25,0.25,1), d=(0,0,-1): det is 1, u and v are 0.25, t is 1
// and bary is (0.5,0.25,0.25). The outputs are not all set on failure, so read them only after
// true.
bool RayTriangle(Vector3 o, Vector3 d, const Vector3& a, const Vector3& b, const Vector3& c, bool hitBackfaces,
                 float& t, Vector3& bary) {
    const Vector3 e1 = b - a, e2 = c - a;
    const Vector3 p = glm::cross(d, e2);
    const float det = glm::dot(e1, p);
    // det = -dot(d, cross(e1, e2)): positive when the ray runs against the
    // face normal, i.e. meets the front of the face.
    if (!hitBackfaces && det <= 0) return false;
    // Near zero the ray is parallel to the plane or the triangle has no area, and the division
    // below would blow up.
    if (std::abs(det) < 1e-12f) return false;
    const float inv = 1.0f / det;
    const Vector3 s = o - a;
    const float u = glm::dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    const Vector3 q = glm::cross(s, e1);
    const float v = glm::dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    // Counted in lengths of d, which need not be a unit vector: doubling d halves t.
    t = glm::dot(e2, q) * inv;
    if (t < 0) return false;
    // Weights of a, b and c in that order; they sum to 1.
    bary = {1 - u - v, u, v};
    return true;
}

// Clips the range [0, maxDistance] against the three pairs of planes and keeps what is left. The
// caller passes 1/d per component; a zero component gives infinity, which leaves the range alone
// when the origin lies strictly between the two planes. An origin inside the box yields tEnter 0.
bool RayBox(Vector3 o, Vector3 inv, const Vector3& mn, const Vector3& mx, float maxDistance, float& tEnter) {
    float t0 = 0, t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        float a = (mn[i] - o[i]) * inv[i], b = (mx[i] - o[i]) * inv[i];
        // A negative direction meets the max plane first, so the pair is put in order of entry and
        // exit.
        if (a > b) std::swap(a, b);
        // NaN from 0 * inf (a ray in the slab's plane) must not reject the box.
        if (a == a) t0 = std::max(t0, a);
        if (b == b) t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    tEnter = t0;
    return true;
}

namespace {
// Expects the box centred on the origin, with the triangle moved along with it. r is the box's
// half-width along the axis; both sides scale with the axis length, so it needs no normalizing.
// With axis (1,0,0) and h.x = 1, a triangle spanning x 1.5 to 3 is separated, while one starting
// at exactly 1 touches and is not.
bool AxisSeparates(const Vector3& axis, const Vector3& h, const Vector3& a, const Vector3& b, const Vector3& c) {
    // The cross product of parallel edges is about zero and would say nothing, so such an axis
    // never separates.
    if (glm::dot(axis, axis) < 1e-20f) return false;
    const float pa = glm::dot(a, axis), pb = glm::dot(b, axis), pc = glm::dot(c, axis);
    const float r = h.x * std::abs(axis.x) + h.y * std::abs(axis.y) + h.z * std::abs(axis.z);
    return std::max({pa, pb, pc}) < -r || std::min({pa, pb, pc}) > r;
}
} // namespace

bool TriangleOverlapsBox(const Vector3& center, const Vector3& h, Vector3 a, Vector3 b, Vector3 c) {
    a -= center;
    b -= center;
    c -= center;
    // 13 candidate axes follow: three box normals, the triangle normal, and nine crosses of a box
    // axis with an edge. One separating axis proves there is no overlap; if none separates, the
    // shapes meet.
    const Vector3 e[3] = {b - a, c - b, a - c};
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (auto& ax : axes)
        if (AxisSeparates(ax, h, a, b, c)) return false;
    if (AxisSeparates(glm::cross(e[0], e[1]), h, a, b, c)) return false;
    for (auto& ax : axes)
        for (auto& ed : e)
            if (AxisSeparates(glm::cross(ax, ed), h, a, b, c)) return false;
    return true;
}

Bvh::Bvh(const Mesh& mesh) {
    int index = 0;
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& tris = mesh.GetTriangles(s);
        // index also advances past skipped triangles, so numbers keep matching positions in the
        // mesh's own lists. If the second of two triangles in sub-mesh 0 is invalid, the first of
        // sub-mesh 1 is still number 2. One or two leftover indices at the end of a list are
        // ignored.
        for (std::size_t i = 0; i + 2 < tris.size(); i += 3, ++index) {
            const int ia = tris[i], ib = tris[i + 1], ic = tris[i + 2];
            const int n = static_cast<int>(mesh.vertices.size());
            if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
            triangles_.push_back({mesh.vertices[ia], mesh.vertices[ib], mesh.vertices[ic], index});
        }
    }
    Build();
}

void Bvh::Build() {
    nodes_.clear();
    // With no triangles there are no nodes either, and the queries test for that before touching
    // the root.
    if (triangles_.empty()) return;
    nodes_.reserve(triangles_.size() * 2 / 4 + 1);
    std::vector<Vector3> centroids(triangles_.size());
    for (std::size_t i = 0; i < triangles_.size(); ++i)
        centroids[i] = (triangles_[i].a + triangles_[i].b + triangles_[i].c) / 3.0f;

    auto boundsOf = [&](int start, int count, Vector3& mn, Vector3& mx) {
        // Starts inverted, so the first triangle replaces both corners.
        mn = Vector3(std::numeric_limits<float>::max());
        mx = Vector3(-std::numeric_limits<float>::max());
        for (int i = start; i < start + count; ++i) {
            const auto& t = triangles_[static_cast<std::size_t>(i)];
            mn = glm::min(mn, glm::min(t.a, glm::min(t.b, t.c)));
            mx = glm::max(mx, glm::max(t.a, glm::max(t.b, t.c)));
        }
    };

    constexpr int kLeafSize = 4;
    struct Job {
        int node, start, count;
    };
    std::vector<Job> stack;
    nodes_.push_back({});
    stack.push_back({0, 0, static_cast<int>(triangles_.size())});
    while (!stack.empty()) {
        const Job job = stack.back();
        stack.pop_back();
        Vector3 mn, mx;
        boundsOf(job.start, job.count, mn, mx);
        // Nodes are reached by index throughout, because push_back may move the vector and would
        // leave a held reference dangling.
        nodes_[static_cast<std::size_t>(job.node)].min = mn;
        nodes_[static_cast<std::size_t>(job.node)].max = mx;
        if (job.count <= kLeafSize) {
            nodes_[static_cast<std::size_t>(job.node)].start = job.start;
            nodes_[static_cast<std::size_t>(job.node)].count = job.count;
            continue;
        }
        // Split at the median centroid along the widest axis of the centroids.
        Vector3 cmn(std::numeric_limits<float>::max()), cmx(-std::numeric_limits<float>::max());
        for (int i = job.start; i < job.start + job.count; ++i) {
            cmn = glm::min(cmn, centroids[static_cast<std::size_t>(i)]);
            cmx = glm::max(cmx, centroids[static_cast<std::size_t>(i)]);
        }
        const Vector3 ext = cmx - cmn;
        const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
        // Splitting by count rather than position makes both halves nonempty even if all centroids
        // coincide, so the loop ends. Five triangles split into 2 and 3, and the depth stays near
        // log2 of the count.
        const int mid = job.start + job.count / 2;
        // Sort triangles and centroids together through an index permutation.
        std::vector<int> order(static_cast<std::size_t>(job.count));
        for (int i = 0; i < job.count; ++i) order[static_cast<std::size_t>(i)] = job.start + i;
        // Only a partition around the median is needed, not a full sort. order holds absolute
        // indices but is itself counted from zero: start 8 and count 10 give mid 13, so the pivot
        // sits at position 5.
        std::nth_element(order.begin(), order.begin() + (mid - job.start), order.end(), [&](int l, int r) {
            return centroids[static_cast<std::size_t>(l)][axis] < centroids[static_cast<std::size_t>(r)][axis];
        });
        // Gathered into temporaries first, since writing straight into the range would overwrite
        // elements still to be read.
        std::vector<Tri> tris(static_cast<std::size_t>(job.count));
        std::vector<Vector3> cents(static_cast<std::size_t>(job.count));
        for (int i = 0; i < job.count; ++i) {
            tris[static_cast<std::size_t>(i)] = triangles_[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
            cents[static_cast<std::size_t>(i)] = centroids[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        }
        std::copy(tris.begin(), tris.end(), triangles_.begin() + job.start);
        std::copy(cents.begin(), cents.end(), centroids.begin() + job.start);

        // Children are allocated as an adjacent pair, so one stored index finds both. Splitting
        // the root gives nodes 1 and 2 and stores 2.
        const int left = static_cast<int>(nodes_.size());
        nodes_.push_back({});
        nodes_.push_back({});
        // An inner node keeps its right child's index; the left one is just before it.
        nodes_[static_cast<std::size_t>(job.node)].start = left + 1;
        nodes_[static_cast<std::size_t>(job.node)].count = 0;
        stack.push_back({left, job.start, mid - job.start});
        stack.push_back({left + 1, mid, job.start + job.count - mid});
    }
    bounds_ = Bounds::FromMinMax(nodes_[0].min, nodes_[0].max);
}

// Depth-first search in which best shrinks with each hit and prunes the boxes tested later. hit is
// written only when a triangle is accepted, so a miss leaves it unchanged.
bool Bvh::Raycast(Vector3 o, Vector3 d, float maxDistance, bool hitBackfaces, TriangleHit& hit) const {
    if (nodes_.empty()) return false;
    const Vector3 inv(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
    float best = maxDistance;
    bool found = false;
    // A pop of an inner node pushes at most two children, so the stack grows by at most one per
    // level; the halving in Build keeps that far below 128.
    std::array<int, 128> stack;
    int top = 0;
    float tEnter;
    if (!RayBox(o, inv, nodes_[0].min, nodes_[0].max, best, tEnter)) return false;
    stack[static_cast<std::size_t>(top++)] = 0;
    while (top > 0) {
        const Node& n = nodes_[static_cast<std::size_t>(stack[static_cast<std::size_t>(--top)])];
        if (n.count > 0) {
            for (int i = n.start; i < n.start + n.count; ++i) {
                const Tri& t = triangles_[static_cast<std::size_t>(i)];
                float dist;
                Vector3 bary;
                // The comparison admits equality so that a tie reaches the index check below.
                if (RayTriangle(o, d, t.a, t.b, t.c, hitBackfaces, dist, bary) && dist <= best) {
                    // Equal distances keep the lower triangle index, as the brute-force order would.
                    if (found && dist == best && t.index > hit.triangle) continue;
                    best = dist;
                    hit = {dist, t.index, bary};
                    found = true;
                }
            }
            continue;
        }
        const int l = n.start - 1, r = n.start;
        float tl, tr;
        const bool hl = RayBox(o, inv, nodes_[static_cast<std::size_t>(l)].min, nodes_[static_cast<std::size_t>(l)].max, best, tl);
        const bool hr = RayBox(o, inv, nodes_[static_cast<std::size_t>(r)].min, nodes_[static_cast<std::size_t>(r)].max, best, tr);
        // Nearer child last, so it is visited first.
        if (hl && hr) {
            if (tl < tr) {
                stack[static_cast<std::size_t>(top++)] = r;
                stack[static_cast<std::size_t>(top++)] = l;
            } else {
                stack[static_cast<std::size_t>(top++)] = l;
                stack[static_cast<std::size_t>(top++)] = r;
            }
        } else if (hl) {
            stack[static_cast<std::size_t>(top++)] = l;
        } else if (hr) {
            stack[static_cast<std::size_t>(top++)] = r;
        }
    }
    return found;
}

// boxTest sees node boxes, not triangle boxes: a rejected node drops its whole subtree, and an
// accepted leaf hands over all its triangles. visit must therefore do its own exact test. A false
// from visit ends the entire walk, not just the leaf.
void Bvh::ForEachCandidate(const std::function<bool(const Vector3&, const Vector3&)>& boxTest,
                           const std::function<bool(int, const Vector3&, const Vector3&, const Vector3&)>& visit) const {
    if (nodes_.empty()) return;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const Node& n = nodes_[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        if (!boxTest(n.min, n.max)) continue;
        if (n.count > 0) {
            for (int i = n.start; i < n.start + n.count; ++i) {
                const Tri& t = triangles_[static_cast<std::size_t>(i)];
                if (!visit(t.index, t.a, t.b, t.c)) return;
            }
            continue;
        }
        stack.push_back(n.start - 1);
        stack.push_back(n.start);
    }
}

bool Bvh::RaycastBruteForce(const Mesh& mesh, Vector3 o, Vector3 d, float maxDistance, bool hitBackfaces,
                            TriangleHit& hit) {
    bool found = false;
    float best = maxDistance;
    int index = 0;
    const int n = static_cast<int>(mesh.vertices.size());
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& tris = mesh.GetTriangles(s);
        // Numbers triangles as the constructor does, skipped ones included, so both searches
        // report comparable indices.
        for (std::size_t i = 0; i + 2 < tris.size(); i += 3, ++index) {
            const int ia = tris[i], ib = tris[i + 1], ic = tris[i + 2];
            if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
            float dist;
            Vector3 bary;
            // The strict comparison keeps the earlier triangle when two are equally far.
            if (RayTriangle(o, d, mesh.vertices[ia], mesh.vertices[ib], mesh.vertices[ic], hitBackfaces, dist, bary) &&
                dist < best) {
                best = dist;
                hit = {dist, index, bary};
                found = true;
            }
        }
    }
    return found;
}

} // namespace host
