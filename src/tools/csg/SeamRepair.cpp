#include "tools/csg/SeamRepair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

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

struct Tri {
    std::uint32_t face;
    Corner c[3];
};

// Each point takes the lowest-numbered earlier point within `dist` that took itself; the
// index of the point each one took.
std::vector<std::uint32_t> Cluster(const std::vector<DV>& points, const std::vector<std::uint32_t>& which, double dist,
                                   std::vector<std::uint32_t> repOf) {
    const double d2 = dist * dist;
    CellTable cells(which.size());
    std::vector<std::uint32_t> next(points.size(), CellTable::kNone);
    for (std::uint32_t r : which) {
        const DV p = points[r];
        const std::int64_t cx = CellOf(p.x, dist), cy = CellOf(p.y, dist), cz = CellOf(p.z, dist);
        std::uint32_t found = CellTable::kNone;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz)
                    for (std::uint32_t q = cells.Find(Key(cx + dx, cy + dy, cz + dz)); q != CellTable::kNone; q = next[q]) {
                        const DV d = points[q] - p;
                        if (glm::dot(d, d) <= d2 && q < found) found = q;
                    }
        if (found == CellTable::kNone) {
            std::uint32_t& head = cells.At(Key(cx, cy, cz));
            next[r] = head;
            head = r;
            found = r;
        }
        repOf[r] = found;
    }
    return repOf;
}

bool Collapsed(const Tri& t) { return t.c[0].rep == t.c[1].rep || t.c[1].rep == t.c[2].rep || t.c[2].rep == t.c[0].rep; }

// Every triangle split at the points lying on its edges: within `tol` of the edge and
// strictly between its ends. Triangles whose third corner lies on an edge are slivers and
// go; the pieces keep the winding and come out in order along the edge.
std::vector<Tri> SplitAtPoints(const std::vector<DV>& reps, const std::vector<Tri>& tris, double tol) {
    const double tol2 = tol * tol;
    std::vector<char> used(reps.size(), 0);
    double edgeSum = 0;
    std::size_t edgeCount = 0;
    for (const Tri& t : tris)
        for (int e = 0; e < 3; ++e) {
            used[t.c[e].rep] = 1;
            edgeSum += glm::length(reps[t.c[e].rep] - reps[t.c[(e + 1) % 3].rep]), ++edgeCount;
        }
    const double H = std::max(4 * tol, edgeCount ? 2 * edgeSum / double(edgeCount) : 4 * tol);
    std::vector<std::uint32_t> byCell;
    std::vector<std::uint64_t> cellKey(reps.size());
    for (std::size_t r = 0; r < reps.size(); ++r) {
        if (!used[r]) continue;
        cellKey[r] = Key(CellOf(reps[r].x, H), CellOf(reps[r].y, H), CellOf(reps[r].z, H));
        byCell.push_back(static_cast<std::uint32_t>(r));
    }
    std::sort(byCell.begin(), byCell.end(), [&](std::uint32_t a, std::uint32_t b) {
        return cellKey[a] < cellKey[b] || (cellKey[a] == cellKey[b] && a < b);
    });
    CellTable cellStart(byCell.size());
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

    struct Piece {
        Corner c[3];
        std::vector<Corner> on[3]; // points on edge c[e] -> c[e+1], in that order
    };
    std::vector<Tri> result;
    result.reserve(tris.size() + tris.size() / 4);
    std::vector<Piece> stack;
    std::vector<Corner> onEdge[3];
    for (const Tri& t : tris) {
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
        stack.push_back(Piece{{t.c[0], t.c[1], t.c[2]}, {onEdge[0], onEdge[1], onEdge[2]}});
        while (!stack.empty()) {
            Piece p = std::move(stack.back());
            stack.pop_back();
            // A corner of a piece may lie on another of its edges (a thin triangle): it
            // does not split that edge, and the piece is a sliver when it is the opposite one.
            bool sliver = false;
            for (int k = 0; k < 3 && !sliver; ++k) {
                auto& on = p.on[k];
                const std::uint32_t opposite = p.c[(k + 2) % 3].rep;
                for (const Corner& c : on) sliver = sliver || c.rep == opposite;
                on.erase(std::remove_if(on.begin(), on.end(),
                                        [&](const Corner& c) { return c.rep == p.c[k].rep || c.rep == p.c[(k + 1) % 3].rep; }),
                         on.end());
            }
            if (sliver) continue;
            int e = 0;
            while (e < 3 && p.on[e].empty()) ++e;
            if (e == 3) {
                result.push_back(Tri{t.face, {p.c[0], p.c[1], p.c[2]}});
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
    return result;
}

// The half-edges no edge running the other way matches, turned round, form closed paths
// (every triangle enters each corner as often as it leaves it, and a matched pair does
// too): each path is the rim of a hole left where two seams do not meet. A fan over each
// closes it with the winding of its neighbours. Only holes at most about the tolerance wide
// are seams; a wider rim is an open input's border and stays.
void FillHoles(const std::vector<DV>& reps, std::vector<Tri>& tris, double tol) {
    std::unordered_map<std::uint64_t, int> surplus; // a -> b minus b -> a, keyed by the lower end first
    std::unordered_map<std::uint32_t, std::pair<std::uint32_t, Vector2>> cornerOf; // a face and coordinates of each corner
    for (const Tri& t : tris)
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = t.c[e].rep, b = t.c[(e + 1) % 3].rep;
            cornerOf.try_emplace(a, t.face, t.c[e].uv);
            if (a < b)
                ++surplus[std::uint64_t(a) << 32 | b];
            else
                --surplus[std::uint64_t(b) << 32 | a];
        }
    std::map<std::uint32_t, std::vector<std::uint32_t>> next; // the turned-round half-edges, in a fixed order
    for (const auto& [k, n] : surplus) {
        const std::uint32_t a = k >> 32, b = k & 0xffffffffu;
        for (int i = 0; i < std::abs(n); ++i) {
            if (n > 0)
                next[b].push_back(a);
            else
                next[a].push_back(b);
        }
    }
    for (auto& [v, list] : next) std::sort(list.begin(), list.end(), std::greater<>());
    // Edges the surface has already: a fill must not add one again, or four triangles
    // would share it.
    std::unordered_set<std::uint64_t> edges;
    auto edgeKey = [](std::uint32_t a, std::uint32_t b) { return a < b ? std::uint64_t(a) << 32 | b : std::uint64_t(b) << 32 | a; };
    for (const Tri& t : tris)
        for (int e = 0; e < 3; ++e) edges.insert(edgeKey(t.c[e].rep, t.c[(e + 1) % 3].rep));
    std::vector<std::uint32_t> path;
    auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        Tri t;
        const std::uint32_t ids[3] = {a, b, c};
        t.face = cornerOf[ids[0]].first;
        for (int k = 0; k < 3; ++k) t.c[k] = Corner{ids[k], cornerOf[ids[k]].second};
        tris.push_back(t);
        edges.insert(edgeKey(a, b)), edges.insert(edgeKey(b, c)), edges.insert(edgeKey(c, a));
    };
    auto fan = [&](std::size_t from) {
        const std::size_t n = path.size() - from;
        DV area(0);
        double rim = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const DV p = reps[path[from + i]], q = reps[path[from + (i + 1) % n]];
            area += glm::cross(p - reps[path[from]], q - reps[path[from]]);
            rim += glm::length(q - p);
        }
        if (0.5 * glm::length(area) > tol * rim) {
            path.resize(from);
            return;
        }
        // A thin hole is zipped shut: each step cuts off the corner whose new edge is the
        // shortest, never along an edge the surface has already. A fan from one corner
        // would fold over itself along a curved slit.
        std::vector<std::uint32_t> loop(path.begin() + std::ptrdiff_t(from), path.end());
        while (loop.size() > 3) {
            const std::size_t m = loop.size();
            std::size_t best = m;
            double bestLength = 0;
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint32_t a = loop[(i + m - 1) % m], b = loop[(i + 1) % m];
                if (a == b || edges.count(edgeKey(a, b))) continue;
                const DV d = reps[b] - reps[a];
                const double length = glm::dot(d, d);
                if (best == m || length < bestLength) best = i, bestLength = length;
            }
            if (best == m) break;
            add(loop[(best + m - 1) % m], loop[best], loop[(best + 1) % m]);
            loop.erase(loop.begin() + std::ptrdiff_t(best));
        }
        if (loop.size() == 3) {
            add(loop[0], loop[1], loop[2]);
        } else {
            for (std::size_t i = 1; i + 1 < loop.size(); ++i) add(loop[0], loop[i], loop[i + 1]);
        }
        path.resize(from);
    };
    for (auto& [start, list] : next) {
        while (!list.empty()) {
            path.assign(1, start);
            std::uint32_t v = start;
            while (true) {
                auto& out = next[v];
                if (out.empty()) break; // cannot happen on closed paths; leave it open
                const std::uint32_t w = out.back();
                out.pop_back();
                // A path through a corner twice closes a loop of its own there.
                const auto again = std::find(path.begin(), path.end(), w);
                if (again != path.end()) {
                    fan(static_cast<std::size_t>(again - path.begin()));
                    if (path.empty()) break;
                }
                path.push_back(w);
                v = w;
            }
            path.clear();
        }
    }
}


// Two triangles on the same three corners wound opposite ways enclose nothing: both go.
void DropFins(std::vector<Tri>& tris) {
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byCorners;
    auto sorted = [](const Tri& t) {
        std::uint32_t a = t.c[0].rep, b = t.c[1].rep, c = t.c[2].rep;
        if (a > b) std::swap(a, b);
        if (b > c) std::swap(b, c);
        if (a > b) std::swap(a, b);
        return std::array<std::uint32_t, 3>{a, b, c};
    };
    auto even = [](const Tri& t) { // the winding, as the parity of the rotation to sorted order
        const std::uint32_t a = t.c[0].rep, b = t.c[1].rep, c = t.c[2].rep;
        return (a < b) + (b < c) + (c < a) == 2;
    };
    for (std::size_t i = 0; i < tris.size(); ++i) {
        const auto k = sorted(tris[i]);
        byCorners[Mix(std::uint64_t(k[0]) << 42 ^ std::uint64_t(k[1]) << 21 ^ k[2])].push_back(i);
    }
    std::vector<char> drop(tris.size(), 0);
    for (std::size_t i = 0; i < tris.size(); ++i) {
        if (drop[i]) continue;
        const auto k = sorted(tris[i]);
        for (std::size_t j : byCorners[Mix(std::uint64_t(k[0]) << 42 ^ std::uint64_t(k[1]) << 21 ^ k[2])])
            if (j > i && !drop[j] && sorted(tris[j]) == k && even(tris[j]) != even(tris[i])) {
                drop[i] = drop[j] = 1;
                break;
            }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tris.size(); ++i)
        if (!drop[i]) tris[kept++] = tris[i];
    tris.resize(kept);
}


// Two sheets of the surface may meet along one edge (four triangles on it, two each way).
// Taken in turn round the edge, the triangles pair up into sheets that each close on
// their own; every sheet but the first has the edge split at a point of its own, so each
// edge a reader matches belongs to one sheet.
bool SeparateSheetsOnce(std::vector<DV>& reps, std::vector<Tri>& tris) {
    // The uses of every edge counted; the uses of the edges used four times or more (an
    // even number), sorted by edge and then by triangle and edge: one edge's users in a
    // row, in the order of the triangles. Closed results have none or a few.
    struct Use {
        std::uint64_t key;
        std::uint32_t tri, e;
    };
    auto keyOf = [&](std::size_t i, int e) {
        std::uint32_t a = tris[i].c[e].rep, b = tris[i].c[(e + 1) % 3].rep;
        if (a > b) std::swap(a, b);
        return std::uint64_t(a) << 32 | b;
    };
    CellTable count(tris.size() * 3 / 2 + 1);
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int e = 0; e < 3; ++e) {
            std::uint32_t& c = count.At(keyOf(i, e));
            c = c == CellTable::kNone ? 1 : c + 1;
        }
    std::vector<Use> uses;
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int e = 0; e < 3; ++e) {
            const std::uint64_t k = keyOf(i, e);
            const std::uint32_t c = count.Find(k);
            if (c >= 4 && c % 2 == 0) uses.push_back({k, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(e)});
        }
    if (uses.empty()) return false;
    std::stable_sort(uses.begin(), uses.end(), [](const Use& x, const Use& y) { return x.key < y.key; });
    std::map<std::size_t, std::pair<int, Corner>> split; // triangle -> its edge split at the corner
    std::vector<std::pair<std::size_t, int>> list; // triangle, edge
    for (std::size_t g = 0; g < uses.size();) {
        std::size_t groupEnd = g + 1;
        while (groupEnd < uses.size() && uses[groupEnd].key == uses[g].key) ++groupEnd;
        const std::uint64_t k = uses[g].key;
        list.clear();
        for (std::size_t u = g; u < groupEnd; ++u) list.emplace_back(uses[u].tri, static_cast<int>(uses[u].e));
        g = groupEnd;
        const std::uint32_t a = k >> 32, b = k & 0xffffffffu;
        const DV d = glm::normalize(reps[b] - reps[a]);
        auto away = [&](const std::pair<std::size_t, int>& u) {
            const DV v = reps[tris[u.first].c[(u.second + 2) % 3].rep] - reps[a];
            return v - d * glm::dot(v, d);
        };
        const DV u0 = glm::normalize(away(list[0])), w0 = glm::cross(d, u0);
        std::vector<std::pair<double, std::size_t>> round;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const DV v = away(list[i]);
            round.emplace_back(std::atan2(glm::dot(v, w0), glm::dot(v, u0)), i);
        }
        std::sort(round.begin(), round.end());
        auto forward = [&](std::size_t i) { return tris[list[i].first].c[list[i].second].rep == a; };
        // Neighbours round the edge running opposite ways pair up; start the pairing where
        // every pair does (two sheets alternate, or a fold puts two of one way side by side).
        bool paired = false;
        for (std::size_t start = 0; start < 2 && !paired; ++start) {
            paired = true;
            for (std::size_t i = 0; i < round.size(); i += 2)
                paired = paired && forward(round[(start + i) % round.size()].second) !=
                                       forward(round[(start + i + 1) % round.size()].second);
            if (paired) std::rotate(round.begin(), round.begin() + std::ptrdiff_t(start), round.end());
        }
        if (!paired) continue;
        bool taken = false;
        for (const auto& r : round) taken = taken || split.count(list[r.second].first);
        if (taken) continue;
        for (std::size_t pair = 1; 2 * pair < round.size(); ++pair) {
            const double t = 1.0 / double(pair + 1);
            const std::uint32_t m = static_cast<std::uint32_t>(reps.size());
            reps.push_back(reps[a] + (reps[b] - reps[a]) * t);
            for (std::size_t h = 0; h < 2; ++h) {
                const auto [tri, e] = list[round[2 * pair + h].second];
                const Corner& p = tris[tri].c[e];
                const Corner& q = tris[tri].c[(e + 1) % 3];
                const float s = static_cast<float>(p.rep == a ? t : 1 - t);
                split[tri] = {e, Corner{m, p.uv + (q.uv - p.uv) * s}};
            }
        }
    }
    if (split.empty()) return false;
    std::vector<Tri> result;
    result.reserve(tris.size() + split.size());
    for (std::size_t i = 0; i < tris.size(); ++i) {
        const auto it = split.find(i);
        if (it == split.end()) {
            result.push_back(tris[i]);
            continue;
        }
        const int e = it->second.first;
        const Corner m = it->second.second;
        const Tri& t = tris[i];
        const Corner u = t.c[e], v = t.c[(e + 1) % 3], w = t.c[(e + 2) % 3];
        result.push_back(Tri{t.face, {u, m, w}});
        result.push_back(Tri{t.face, {m, v, w}});
    }
    tris = std::move(result);
    return true;
}

// A triangle is split once a round; an edge of four left by a triangle split on another
// edge is taken in the next.
void SeparateSheets(std::vector<DV>& reps, std::vector<Tri>& tris) {
    for (int round = 0; round < 8 && SeparateSheetsOnce(reps, tris); ++round) {
    }
}

// Splitting sheets apart can cut off folds: closed parts of a few triangles enclosing
// nothing, thinner than the tolerance and far smaller than the model. A reader would count
// each as a solid of its own; they go. A thin part of the model's own size stays.
void DropFlatParts(const std::vector<DV>& reps, std::vector<Tri>& tris, double tol, double extent) {
    std::vector<std::uint32_t> parent(tris.size());
    for (std::size_t i = 0; i < tris.size(); ++i) parent[i] = static_cast<std::uint32_t>(i);
    std::function<std::uint32_t(std::uint32_t)> root = [&](std::uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    std::unordered_map<std::uint64_t, std::uint32_t> firstOnEdge;
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int e = 0; e < 3; ++e) {
            std::uint32_t a = tris[i].c[e].rep, b = tris[i].c[(e + 1) % 3].rep;
            if (a > b) std::swap(a, b);
            const auto [it, fresh] = firstOnEdge.try_emplace(std::uint64_t(a) << 32 | b, static_cast<std::uint32_t>(i));
            if (!fresh) parent[root(static_cast<std::uint32_t>(i))] = root(it->second);
        }
    std::unordered_map<std::uint32_t, std::pair<double, double>> measure; // part -> volume, area
    for (std::size_t i = 0; i < tris.size(); ++i) {
        const DV p = reps[tris[i].c[0].rep], q = reps[tris[i].c[1].rep], r = reps[tris[i].c[2].rep];
        auto& m = measure[root(static_cast<std::uint32_t>(i))];
        m.first += glm::dot(p, glm::cross(q, r)) / 6;
        m.second += 0.5 * glm::length(glm::cross(q - p, r - p));
    }
    if (measure.size() < 2) return;
    auto flat = [&](std::uint32_t part) {
        const auto& [volume, area] = measure[part];
        return std::abs(volume) <= 0.5 * tol * area && area <= tol * extent * extent;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tris.size(); ++i)
        if (!flat(root(static_cast<std::uint32_t>(i)))) tris[kept++] = tris[i];
    if (kept == 0) return; // nothing but folds: leave it for the reader to judge
    tris.resize(kept);
}

} // namespace

void CloseSeams(const std::vector<Face>& faces, float tolerance, SeamOutput& out) {
    out = SeamOutput{};
    const double tol = tolerance;

    // ---- merge corners that are the same point but for rounding ----
    std::vector<DV> reps;
    std::size_t corners = 0;
    double extent = 1;
    for (const Face& f : faces)
        for (int i = 0; i < f.count; ++i, ++corners) {
            reps.emplace_back(f.vertices[i]);
            extent = std::max({extent, std::abs(reps.back().x), std::abs(reps.back().y), std::abs(reps.back().z)});
        }
    // Rounding of one point computed on two routes stays far below this; distinct cut
    // points of fine meshes lie far above it.
    const double weld = 1e-6 * extent;
    std::vector<std::uint32_t> all(corners), identity(corners);
    for (std::size_t i = 0; i < corners; ++i) all[i] = identity[i] = static_cast<std::uint32_t>(i);
    const std::vector<std::uint32_t> repOf = Cluster(reps, all, weld, identity);

    // ---- the fan triangles, without the ones merging collapsed ----
    std::vector<Tri> tris;
    tris.reserve(corners);
    {
        std::size_t g = 0;
        for (std::size_t fi = 0; fi < faces.size(); ++fi) {
            const Face& f = faces[fi];
            auto corner = [&](int i) { return Corner{repOf[g + std::size_t(i)], f.HasUV() ? f.uv[i] : Vector2(0, 0)}; };
            for (int i = 0; i + 2 < f.count; ++i) {
                Tri t{static_cast<std::uint32_t>(fi), {corner(0), corner(i + 1), corner(i + 2)}};
                if (!Collapsed(t)) tris.push_back(t);
            }
            g += static_cast<std::size_t>(std::max(f.count, 0));
        }
    }

    // ---- edges split at the corners on them; the holes left where two seams do not
    // meet filled; fins dropped; sheets meeting along an edge told apart ----
    tris = SplitAtPoints(reps, tris, tol);
    FillHoles(reps, tris, tol);
    DropFins(tris);
    SeparateSheets(reps, tris);
    DropFlatParts(reps, tris, tol, extent);

    // ---- out, one set of vertices per face ----
    std::uint32_t faceOf = ~0u;
    std::vector<std::pair<std::uint32_t, Vector2>> faceVerts;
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
    out.triangles.reserve(tris.size() * 3);
    for (const Tri& t : tris) {
        if (t.face != faceOf) {
            faceOf = t.face;
            faceVerts.clear();
            faceBase = static_cast<int>(out.positions.size());
        }
        for (const Corner& c : t.c) out.triangles.push_back(vertex(c));
    }
}

} // namespace Manual::CSG
