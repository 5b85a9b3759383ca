/*
 * Classifies, cuts, reverses and joins convex polygon faces, and hands out tree nodes from
 * per-worker pools. New geometry goes through Make, which copies the corners into an arena and
 * works the plane out again, so faces sharing the old arrays are unaffected. Split expects a face
 * that Side has classed as Side_Split against the same plane. MergeCoplanars joins neighbouring
 * faces through Merge, which finds a shared edge only where the corners match exactly.
 */
#include "tools/csg/Face.h"

#include <algorithm>
#include <cmath>

#include "tools/csg/BspNode.h"

namespace Manual::CSG {

Face Face::Make(FaceArena& arena, const Vector3* v, const Vector2* uvIn, int n, int materialId, int flags) {
    Face f;
    Vector3* pv = arena.AllocVertices(static_cast<std::size_t>(n));
    std::copy(v, v + n, pv);
    f.vertices = pv;
    if (uvIn) {
        Vector2* pu = arena.AllocUV(static_cast<std::size_t>(n));
        std::copy(uvIn, uvIn + n, pu);
        f.uv = pu;
    }
    f.count = n;
    f.materialId = materialId;
    f.flags = flags;
    // Below three corners the plane keeps its zero normal, so AddVertex can grow a face from
    // nothing and the plane appears with the third corner.
    if (n >= 3) f.plane = Plane::FromPoints(pv[0], pv[1], pv[2]);
    return f;
}

// Corners within the tolerance count as both front and back, so merely touching the plane forces
// no split: distances 0, 0 and 5 give front 3 and back 2, hence Side_Front.
Face::EPlaneSide Face::Side(const Plane& p) const {
    const float eps = GlobalSettings::Epsilonf;
    int front = 0, back = 0, planar = 0;
    for (int i = 0; i < count; ++i) {
        const float t = p.GetDistanceToPoint(vertices[i]);
        if (t >= -eps) ++front;
        if (t <= eps) ++back;
        if (t >= -eps && t <= eps) ++planar;
    }
    if (planar == count) {
        const float c = std::fabs(vec::Dot(plane.normal, p.normal));
        if (static_cast<double>(c) > 0.1) return Side_Planar;
    }
    if (front == count) return Side_Front;
    if (back == count) return Side_Back;
    return Side_Split;
}

namespace {
// Scratch for one split; each thread has its own.
struct SplitScratch {
    std::vector<float> t;
    std::vector<Face::EPlaneSide> s;
    std::vector<Vector3> fv, bv;
    std::vector<Vector2> fu, bu;
};
// Keeps its capacity between calls; Make copies out of it, so no face points into it.
thread_local SplitScratch g_scratch;
} // namespace

bool Face::Split(const Plane& p, Face& front, Face& back, FaceArena& arena) const {
    SplitScratch& sc = g_scratch;
    const int n = count;
    sc.t.resize(static_cast<std::size_t>(n) + 1);
    sc.s.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        sc.t[i] = p.GetDistanceToPoint(vertices[i]);
        sc.s[i] = Side(p, vertices[i]);
    }
    // Repeating the first corner lets the closing edge read i + 1 without wrapping.
    sc.t[n] = sc.t[0];
    sc.s[n] = sc.s[0];
    sc.fv.clear();
    sc.bv.clear();
    sc.fu.clear();
    sc.bu.clear();
    const bool hasUV = uv != nullptr;
    for (int i = 0; i < n; ++i) {
        const EPlaneSide si = sc.s[i];
        if (si == Side_Planar) {
            sc.fv.push_back(vertices[i]);
            sc.bv.push_back(vertices[i]);
            if (hasUV) {
                sc.fu.push_back(uv[i]);
                sc.bu.push_back(uv[i]);
            }
            continue;
        }
        if (si == Side_Front) {
            sc.fv.push_back(vertices[i]);
            if (hasUV) sc.fu.push_back(uv[i]);
        } else {
            sc.bv.push_back(vertices[i]);
            if (hasUV) sc.bu.push_back(uv[i]);
        }
        const EPlaneSide sn = sc.s[i + 1];
        // Only an edge running straight from one side to the other needs a new point; an edge
        // ending in a planar corner is cut there, and that corner already goes to both pieces.
        if (sn != Side_Planar && sn != si) {
            const int j = (i + 1) % n;
            Vector3 point;
            Vector2 tex(0, 0);
            // Interpolating from the front vertex gives both faces of a shared edge the same point.
            if (si == Side_Front) {
                // The ends lie beyond the tolerance on opposite sides, so the divisor is not zero:
                // distances 3 and -1 give k = 3 / 4, measured from the front corner.
                const float k = sc.t[i] / (sc.t[i] - sc.t[i + 1]);
                point = vec::Add(vertices[i], vec::Mul(vec::Sub(vertices[j], vertices[i]), k));
                if (hasUV) tex = vec::Add(uv[i], vec::Mul(vec::Sub(uv[j], uv[i]), k));
            } else {
                const float k = sc.t[i + 1] / (sc.t[i + 1] - sc.t[i]);
                point = vec::Add(vertices[j], vec::Mul(vec::Sub(vertices[i], vertices[j]), k));
                if (hasUV) tex = vec::Add(uv[j], vec::Mul(vec::Sub(uv[i], uv[j]), k));
            }
            sc.fv.push_back(point);
            sc.bv.push_back(point);
            if (hasUV) {
                sc.fu.push_back(tex);
                sc.bu.push_back(tex);
            }
        }
    }
    front = Make(arena, sc.fv.data(), hasUV ? sc.fu.data() : nullptr, static_cast<int>(sc.fv.size()), materialId, 0);
    back = Make(arena, sc.bv.data(), hasUV ? sc.bu.data() : nullptr, static_cast<int>(sc.bv.size()), materialId, 0);
    return true;
}

void Face::AddVertex(FaceArena& arena, Vector3 point, Vector2 texCoord) {
    std::vector<Vector3> v(vertices, vertices + count);
    v.push_back(point);
    std::vector<Vector2> t;
    // An empty face starts its texture array here; one that has corners but no texture coordinates
    // stays without them, and texCoord is ignored.
    if (uv || count == 0) {
        if (uv) t.assign(uv, uv + count);
        t.push_back(texCoord);
    }
    const Face f = Make(arena, v.data(), t.empty() ? nullptr : t.data(), count + 1, materialId, flags);
    vertices = f.vertices;
    uv = f.uv;
    count = f.count;
    plane = f.plane;
}

Face Face::Clone(FaceArena& arena) const { return Make(arena, vertices, uv, count, materialId, 0); }

void Face::Reverse(FaceArena& arena) {
    std::vector<Vector3> v(vertices, vertices + count);
    std::reverse(v.begin(), v.end());
    std::vector<Vector2> t;
    if (uv) {
        t.assign(uv, uv + count);
        std::reverse(t.begin(), t.end());
    }
    // The plane now comes from what were the last three corners, so it can differ from an exact
    // negation by rounding.
    const Face f = Make(arena, v.data(), uv ? t.data() : nullptr, count, materialId, flags);
    vertices = f.vertices;
    uv = f.uv;
    plane = f.plane;
}

namespace {
// Exact comparison without tolerance: corners that differ in the last bit do not count as shared.
bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
} // namespace

// Does not compare the planes, so the caller must check the normals first, as MergeCoplanars does.
// On false, merged is left untouched.
bool Face::Merge(const Face& other, Face& merged, FaceArena& arena) const {
    if (materialId != other.materialId) return false;
    // Faces with and without texture coordinates cannot share one array of them.
    if ((uv == nullptr) != (other.uv == nullptr)) return false;
    const int n = count, m = other.count;
    auto at = [](int i, int len) { return ((i % len) + len) % len; };
    int fi = -1, fj = -1;
    // Neighbours with the same winding run along a shared edge in opposite directions, so edge fi
    // to fi + 1 is matched against the other's fj + 1 to fj.
    for (int i = 0; i < n && fi < 0; ++i)
        for (int j = 0; j < m; ++j)
            if (Same(vertices[i], other.vertices[at(j + 1, m)]) && Same(vertices[at(i + 1, n)], other.vertices[j])) {
                fi = i;
                fj = j;
                break;
            }
    if (fi < 0) return false;
    const Vector3 normal = plane.normal;
    const float eps = GlobalSettings::Epsilonf;
    // e1 and e2 point out of this face across the edges that meet the shared edge, so a
    // positive distance of the other face's next corner means the union bends outwards
    // there (not convex), and a distance within the tolerance means the joint is collinear.
    const Vector3 e1 = vec::Normalise(vec::Cross(vec::Sub(vertices[fi], vertices[at(fi - 1, n)]), normal));
    const float d1 = vec::Dot(vec::Sub(other.vertices[at(fj + 2, m)], vertices[fi]), e1);
    const Vector3 e2 = vec::Normalise(vec::Cross(vec::Sub(vertices[at(fi + 2, n)], vertices[at(fi + 1, n)]), normal));
    const float d2 = vec::Dot(vec::Sub(other.vertices[at(fj - 1, m)], vertices[at(fi + 1, n)]), e2);
    if (d1 > eps || d2 > eps) return false;

    std::vector<Vector3> v;
    std::vector<Vector2> t;
    auto take = [&](const Face& f, int idx) {
        v.push_back(f.vertices[idx]);
        if (f.uv) t.push_back(f.uv[idx]);
    };
    // Each loop skips its face's own start corner, which the other loop supplies, and drops a
    // collinear joint at k == 1. Two unit squares side by side give 3 + 3 corners less 2 joints,
    // leaving 4.
    for (int k = 1; k < n; ++k) {
        const int idx = at(fi + k, n);
        if (k == 1 && !(d2 < -eps)) continue;
        take(*this, idx);
    }
    for (int k = 1; k < m; ++k) {
        const int idx = at(fj + k, m);
        if (k == 1 && !(d1 < -eps)) continue;
        take(other, idx);
    }
    merged = Make(arena, v.data(), uv ? t.data() : nullptr, static_cast<int>(v.size()), materialId, flags);
    return true;
}

void Face::MergeCoplanars(std::vector<Face>& list, FaceArena& arena) {
    bool again = true;
    while (again) {
        again = false;
        // Each merge restarts the search, because the larger face may now fit one that was already
        // passed over. The list shrinks every time, so this ends.
        for (std::size_t a = 0; a < list.size() && !again; ++a)
            for (std::size_t b = a + 1; b < list.size(); ++b) {
                if (vec::Dot(list[a].plane.normal, list[b].plane.normal) <= 0.985f) continue;
                Face merged;
                if (list[a].Merge(list[b], merged, arena)) {
                    list[a] = merged;
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(b));
                    again = true;
                    break;
                }
            }
    }
}

FaceStore::FaceStore(unsigned workers) {
    if (workers == 0) workers = 1;
    for (unsigned i = 0; i < workers; ++i) pools_.push_back(std::make_unique<Pool>());
}

// A full block is followed by a new one (256, 512, up to 8192 nodes) instead of being resized, so
// earlier node pointers stay valid. The counters are unlocked: two threads must not use the same
// worker index at once.
BspNode* FaceStore::NewNode(unsigned worker) {
    Pool& p = *pools_[worker];
    if (p.nodeBlocks.empty() || p.used == p.size) {
        const std::size_t next = p.size == 0 ? 256 : std::min<std::size_t>(p.size * 2, 8192);
        p.nodeBlocks.emplace_back(new BspNode[next]);
        p.size = next;
        p.used = 0;
        p.nodeBytes += next * sizeof(BspNode);
    }
    return &p.nodeBlocks.back()[p.used++];
}

// Counts whole blocks reserved, including their unused part.
std::size_t FaceStore::Capacity() const {
    std::size_t n = 0;
    for (auto& p : pools_) n += p->arena.Capacity() + p->nodeBytes;
    return n;
}

} // namespace Manual::CSG
