#include "tools/csg/SeamRepair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Manual::CSG {
namespace {

using DV = glm::dvec3;

inline std::int64_t CellOf(double x, double size) { return static_cast<std::int64_t>(std::floor(x / size)); }

inline std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z) {
    // 21 bits per axis, wrapped: distinct cells may share a key, which only costs a test.
    return (std::uint64_t(x) & 0x1fffff) | (std::uint64_t(y) & 0x1fffff) << 21 | (std::uint64_t(z) & 0x1fffff) << 42;
}

inline std::uint64_t Mix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
}

// An open-addressing table from cell keys to a value.
class CellTable {
public:
    explicit CellTable(std::size_t items) {
        std::size_t cap = 16;
        while (cap < 2 * items) cap *= 2;
        keys_.assign(cap, kEmpty);
        values_.assign(cap, 0);
        mask_ = cap - 1;
    }
    // The slot of the key, made when missing.
    std::uint32_t& At(std::uint64_t key) {
        std::size_t i = Mix(key) & mask_;
        while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
        if (keys_[i] == kEmpty) keys_[i] = key, values_[i] = kNone;
        return values_[i];
    }
    std::uint32_t Find(std::uint64_t key) const {
        std::size_t i = Mix(key) & mask_;
        while (keys_[i] != kEmpty) {
            if (keys_[i] == key) return values_[i];
            i = (i + 1) & mask_;
        }
        return kNone;
    }
    static constexpr std::uint32_t kNone = 0xffffffffu;

private:
    static constexpr std::uint64_t kEmpty = ~0ull;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t mask_;
};

struct Corner {
    std::uint32_t rep;
    Vector2 uv;
};

struct OnEdge {
    double t; // from the edge's lower representative to its higher one
    std::uint32_t rep;
};

} // namespace

void CloseSeams(const std::vector<Face>& faces, float tolerance, SeamOutput& out) {
    out = SeamOutput{};
    const double tol = tolerance, tol2 = tol * tol;
    std::size_t corners = 0;
    for (const Face& f : faces) corners += static_cast<std::size_t>(std::max(f.count, 0));

    // ---- weld: each corner takes the first earlier representative within the tolerance ----
    std::vector<DV> reps;
    std::vector<std::uint32_t> nextInCell; // chain of representatives in one weld cell
    std::vector<std::uint32_t> repOf(corners);
    reps.reserve(corners);
    nextInCell.reserve(corners);
    {
        CellTable cells(corners);
        std::size_t g = 0;
        for (const Face& f : faces)
            for (int i = 0; i < f.count; ++i, ++g) {
                const DV p(f.vertices[i]);
                const std::int64_t cx = CellOf(p.x, tol), cy = CellOf(p.y, tol), cz = CellOf(p.z, tol);
                std::uint32_t found = CellTable::kNone;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz)
                            for (std::uint32_t r = cells.Find(Key(cx + dx, cy + dy, cz + dz)); r != CellTable::kNone;
                                 r = nextInCell[r]) {
                                const DV d = reps[r] - p;
                                if (glm::dot(d, d) <= tol2 && r < found) found = r;
                            }
                if (found == CellTable::kNone) {
                    found = static_cast<std::uint32_t>(reps.size());
                    reps.push_back(p);
                    std::uint32_t& head = cells.At(Key(cx, cy, cz));
                    nextInCell.push_back(head);
                    head = found;
                }
                repOf[g] = found;
            }
    }

    // ---- the fan triangles, without the ones welding collapsed ----
    struct Tri {
        std::uint32_t face;
        Corner c[3];
    };
    std::vector<Tri> tris;
    tris.reserve(corners);
    double edgeSum = 0;
    std::size_t edgeCount = 0;
    {
        std::size_t g = 0;
        for (std::size_t fi = 0; fi < faces.size(); ++fi) {
            const Face& f = faces[fi];
            auto corner = [&](int i) { return Corner{repOf[g + std::size_t(i)], f.HasUV() ? f.uv[i] : Vector2(0, 0)}; };
            for (int i = 0; i + 2 < f.count; ++i) {
                Tri t{static_cast<std::uint32_t>(fi), {corner(0), corner(i + 1), corner(i + 2)}};
                if (t.c[0].rep == t.c[1].rep || t.c[1].rep == t.c[2].rep || t.c[2].rep == t.c[0].rep) continue;
                for (int e = 0; e < 3; ++e) edgeSum += glm::length(reps[t.c[e].rep] - reps[t.c[(e + 1) % 3].rep]), ++edgeCount;
                tris.push_back(t);
            }
            g += static_cast<std::size_t>(std::max(f.count, 0));
        }
    }

    // ---- representatives lying on edges, found through a coarser grid ----
    const double H = std::max(4 * tol, edgeCount ? 2 * edgeSum / double(edgeCount) : 4 * tol);
    std::vector<std::uint32_t> byCell(reps.size());
    std::vector<std::uint64_t> cellKey(reps.size());
    for (std::size_t r = 0; r < reps.size(); ++r) {
        cellKey[r] = Key(CellOf(reps[r].x, H), CellOf(reps[r].y, H), CellOf(reps[r].z, H));
        byCell[r] = static_cast<std::uint32_t>(r);
    }
    std::sort(byCell.begin(), byCell.end(), [&](std::uint32_t a, std::uint32_t b) {
        return cellKey[a] < cellKey[b] || (cellKey[a] == cellKey[b] && a < b);
    });
    CellTable cellStart(reps.size());
    for (std::size_t i = 0; i < byCell.size(); ++i) {
        std::uint32_t& s = cellStart.At(cellKey[byCell[i]]);
        if (s == CellTable::kNone) s = static_cast<std::uint32_t>(i);
    }

    // Points of one edge, computed once for the edge from its lower representative, so both
    // triangles of an edge see the same points.
    CellTable edgeAt(tris.size() * 3 + 1);
    std::vector<std::uint32_t> edgeBegin, edgeEnd;
    std::vector<OnEdge> points;
    std::vector<std::uint64_t> near;
    auto pointsOf = [&](std::uint32_t a, std::uint32_t b) -> std::uint32_t {
        if (a > b) std::swap(a, b);
        std::uint32_t& slot = edgeAt.At(std::uint64_t(a) << 32 | b);
        if (slot != CellTable::kNone) return slot;
        slot = static_cast<std::uint32_t>(edgeBegin.size());
        edgeBegin.push_back(static_cast<std::uint32_t>(points.size()));
        const DV pa = reps[a], ab = reps[b] - pa;
        const double len2 = glm::dot(ab, ab);
        near.clear();
        const DV lo = glm::min(pa, reps[b]) - DV(tol), hi = glm::max(pa, reps[b]) + DV(tol);
        const std::int64_t x0 = CellOf(lo.x, H), y0 = CellOf(lo.y, H), z0 = CellOf(lo.z, H);
        const std::int64_t x1 = CellOf(hi.x, H), y1 = CellOf(hi.y, H), z1 = CellOf(hi.z, H);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) <= 64) {
            // A short edge: the cells of its box.
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    for (std::int64_t z = z0; z <= z1; ++z) near.push_back(Key(x, y, z));
        } else {
            // A long one: cells within one cell of samples at most half a cell apart cover
            // every point within the tolerance of the edge.
            const int samples = std::max(1, static_cast<int>(std::ceil(std::sqrt(len2) / (0.5 * H))));
            for (int s = 0; s <= samples; ++s) {
                const DV q = pa + ab * (double(s) / samples);
                const std::int64_t cx = CellOf(q.x, H), cy = CellOf(q.y, H), cz = CellOf(q.z, H);
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) near.push_back(Key(cx + dx, cy + dy, cz + dz));
            }
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        const std::size_t first = points.size();
        for (std::uint64_t k : near) {
            const std::uint32_t s = cellStart.Find(k);
            if (s == CellTable::kNone) continue;
            for (std::size_t i = s; i < byCell.size() && cellKey[byCell[i]] == k; ++i) {
                const std::uint32_t r = byCell[i];
                if (r == a || r == b) continue;
                const DV ap = reps[r] - pa;
                const double t = glm::dot(ap, ab) / len2;
                if (!(t > 0 && t < 1)) continue;
                const DV off = ap - ab * t;
                if (glm::dot(off, off) <= tol2) points.push_back({t, r});
            }
        }
        std::sort(points.begin() + std::ptrdiff_t(first), points.end(),
                  [](const OnEdge& x, const OnEdge& y) { return x.t < y.t || (x.t == y.t && x.rep < y.rep); });
        edgeEnd.push_back(static_cast<std::uint32_t>(points.size()));
        return slot;
    };

    // ---- each triangle, split at the points on its edges ----
    struct Piece {
        Corner c[3];
        std::vector<Corner> on[3]; // points on edge c[e] -> c[e+1], in that order
    };
    std::vector<Piece> stack;
    std::vector<Corner> onEdge[3];
    std::uint32_t faceOf = ~0u;
    std::vector<std::pair<std::uint32_t, Vector2>> faceVerts; // this face's vertices
    int faceBase = 0;
    auto vertex = [&](const Corner& c) {
        for (std::size_t i = 0; i < faceVerts.size(); ++i)
            if (faceVerts[i].first == c.rep && faceVerts[i].second == c.uv) return faceBase + int(i);
        faceVerts.emplace_back(c.rep, c.uv);
        out.positions.push_back(Vector3(reps[c.rep]));
        out.uv.push_back(c.uv);
        out.face.push_back(faceOf);
        return faceBase + int(faceVerts.size() - 1);
    };
    for (const Tri& t : tris) {
        if (t.face != faceOf) {
            faceOf = t.face;
            faceVerts.clear();
            faceBase = static_cast<int>(out.positions.size());
        }
        bool degenerate = false;
        for (int e = 0; e < 3 && !degenerate; ++e) {
            const Corner& u = t.c[e];
            const Corner& v = t.c[(e + 1) % 3];
            const std::uint32_t opposite = t.c[(e + 2) % 3].rep;
            const std::uint32_t id = pointsOf(u.rep, v.rep);
            onEdge[e].clear();
            for (std::uint32_t k = edgeBegin[id]; k < edgeEnd[id]; ++k) {
                const OnEdge& p = points[k];
                if (p.rep == opposite) {
                    degenerate = true; // the third corner lies on this edge: a sliver
                    break;
                }
                const double s = u.rep < v.rep ? p.t : 1 - p.t;
                const Vector2 uv = u.uv + (v.uv - u.uv) * static_cast<float>(s);
                onEdge[e].push_back({p.rep, uv});
            }
            if (u.rep > v.rep) std::reverse(onEdge[e].begin(), onEdge[e].end());
        }
        if (degenerate) continue;
        Piece root{{t.c[0], t.c[1], t.c[2]}, {onEdge[0], onEdge[1], onEdge[2]}};
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            Piece p = std::move(stack.back());
            stack.pop_back();
            int e = 0;
            while (e < 3 && p.on[e].empty()) ++e;
            if (e == 3) {
                for (const Corner& c : p.c) out.triangles.push_back(vertex(c));
                continue;
            }
            // Split at the middle point of edge e towards the opposite corner: (u, m, w)
            // and (m, v, w) keep the winding.
            const Corner u = p.c[e], v = p.c[(e + 1) % 3], w = p.c[(e + 2) % 3];
            std::vector<Corner>& on = p.on[e];
            const std::size_t mid = on.size() / 2;
            const Corner m = on[mid];
            Piece first{{u, m, w}, {}}, second{{m, v, w}, {}};
            first.on[0].assign(on.begin(), on.begin() + std::ptrdiff_t(mid));
            second.on[0].assign(on.begin() + std::ptrdiff_t(mid) + 1, on.end());
            second.on[1] = std::move(p.on[(e + 1) % 3]); // v -> w
            first.on[2] = std::move(p.on[(e + 2) % 3]);  // w -> u
            // Pushed second first, so the pieces come out in order along the edge.
            stack.push_back(std::move(second));
            stack.push_back(std::move(first));
        }
    }
}

} // namespace Manual::CSG
