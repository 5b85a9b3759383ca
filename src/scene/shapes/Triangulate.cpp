/*
 * Triangulates a polygon with holes and tests loops for crossings. TriangulatePolygon loads the
 * loops into an EarClipper as linked rings, the outer one counter-clockwise and the holes
 * clockwise, joins each hole to the outer ring with a doubled bridge edge, and then clips ears off
 * the single ring that results. The bridging has to be finished before clipping, because clipping
 * unlinks nodes. LoopsAreSimple is separate and lets a caller check its loops beforehand.
 */
#include "scene/shapes/Triangulate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Basic::Shapes {
namespace {

struct Node {
    // Index of the point in the loops laid end to end; this is what the output triangles contain.
    // Both copies of a bridged point keep the same value.
    int i;
    double x, y;
    // Positions in EarClipper::n rather than pointers, so they stay valid when the vector grows.
    int prev = -1, next = -1;
};

// Twice the signed area, positive when a, b, c turn counter-clockwise: (0,0), (1,0), (0,1) gives
// 1. The sign also tells on which side of the line a-b the point c lies.
double Area(const Node& a, const Node& b, const Node& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool Same(const Node& a, const Node& b) { return a.x == b.x && a.y == b.y; }

// Inside or on the edge of the counter-clockwise triangle a, b, c.
bool InTriangle(const Node& a, const Node& b, const Node& c, const Node& p) {
    return Area(a, b, p) >= 0 && Area(b, c, p) >= 0 && Area(c, a, p) >= 0;
}

bool StrictlyInTriangle(const Node& a, const Node& b, const Node& c, const Node& p) {
    return Area(a, b, p) > 0 && Area(b, c, p) > 0 && Area(c, a, p) > 0;
}

class EarClipper {
public:
    // Nodes are unlinked when clipped but not erased, so ids stay stable. Only AddLoop removes
    // one, before its id is handed out.
    std::vector<Node> n;

    // Links a loop into a ring with the requested direction and returns its first node, or -1 for
    // an empty loop.
    int AddLoop(const std::vector<host::Vector2>& loop, int firstIndex, bool ccw) {
        const bool isCcw = SignedArea2(loop) > 0;
        const int count = static_cast<int>(loop.size());
        int first = -1, last = -1;
        for (int k = 0; k < count; ++k) {
            // Walks backwards when the loop has the wrong direction, yet src still numbers the
            // point in the caller's order: four points reversed are taken as 3, 2, 1, 0.
            const int src = (isCcw == ccw) ? k : count - 1 - k;
            const auto& p = loop[static_cast<std::size_t>(src)];
            // A repeated point would make a zero-length edge and a corner without area, so it gets
            // no node; its index is simply not used.
            if (last >= 0 && n[static_cast<std::size_t>(last)].x == p.x && n[static_cast<std::size_t>(last)].y == p.y)
                continue;
            const int id = static_cast<int>(n.size());
            n.push_back({firstIndex + src, p.x, p.y});
            if (last >= 0) {
                n[static_cast<std::size_t>(last)].next = id;
                n[static_cast<std::size_t>(id)].prev = last;
            } else {
                first = id;
            }
            last = id;
        }
        if (first < 0) return -1;
        // Drops a closing point equal to the first. The last node is also the newest in n, so
        // pop_back removes the right one.
        if (last != first && Same(N(last), N(first))) {
            const int before = N(last).prev;
            n.pop_back();
            last = before;
        }
        N(last).next = first;
        N(first).prev = last;
        return first;
    }

    // The reference does not outlive a push_back on n, so take it again after adding nodes.
    Node& N(int id) { return n[static_cast<std::size_t>(id)]; }

    // Joins a hole into the outer loop through a bridge from its rightmost point.
    void EliminateHole(int outer, int hole) {
        int m = hole;
        // On equal x the lower point wins, so the choice does not depend on where the ring starts.
        for (int p = N(hole).next; p != hole; p = N(p).next)
            if (N(p).x > N(m).x || (N(p).x == N(m).x && N(p).y < N(m).y)) m = p;
        const Node M = N(m);

        // The nearest edge to the right that goes upwards: the boundary seen from M.
        double bestX = std::numeric_limits<double>::infinity();
        int edge = -1;
        int p = outer;
        do {
            const Node& a = N(p);
            const Node& b = N(a.next);
            // The outer ring is counter-clockwise with its interior on the left, so a boundary
            // seen from inside when looking along +x runs upwards. Horizontal edges are excluded,
            // which also keeps the division below from being by zero.
            if (a.y <= M.y && M.y <= b.y && a.y < b.y) {
                // Where the edge meets the horizontal through M: for an edge from (4,0) to (6,4)
                // and M.y = 1, x = 4 + 1 * 2 / 4 = 4.5.
                const double x = a.x + (M.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x >= M.x && x < bestX) {
                    bestX = x;
                    edge = p;
                }
            }
            p = N(p).next;
        } while (p != outer);
        if (edge < 0) throw std::runtime_error("a hole lies outside its outline");

        // The edge's end with the larger x is the first choice for the bridge; a tie takes the
        // start.
        int cand = N(edge).x >= N(N(edge).next).x ? edge : N(edge).next;
        const Node I{-1, bestX, M.y};
        // When they are equal the hole touches the edge and there is no triangle to search.
        if (bestX != M.x) {
            // A reflex point inside the triangle M, I, P hides P; take the one closest in angle.
            Node P = N(cand);
            Node A = M, B = I, C = P;
            // InTriangle expects counter-clockwise corners, and the order depends on whether P
            // lies above or below M.
            if (Area(A, B, C) < 0) std::swap(B, C);
            double bestTan = std::numeric_limits<double>::infinity(), bestDist = bestTan;
            int q = outer;
            do {
                const Node& r = N(q);
                // Flat corners count as reflex here. Requiring r.x > M.x keeps the division below
                // from being by zero.
                if (!Same(r, P) && Area(N(r.prev), r, N(r.next)) <= 0 && InTriangle(A, B, C, r) && r.x > M.x) {
                    const double tan = std::abs(r.y - M.y) / (r.x - M.x);
                    const double dist = (r.x - M.x) * (r.x - M.x) + (r.y - M.y) * (r.y - M.y);
                    // The smallest slope from M wins, and of points on one slope the nearest, so
                    // that no other candidate lies on the bridge.
                    if (tan < bestTan || (tan == bestTan && dist < bestDist)) {
                        bestTan = tan;
                        bestDist = dist;
                        cand = q;
                    }
                }
                q = N(q).next;
            } while (q != outer);
        }
        // Of several nodes at the bridge point (earlier bridges), join the one whose corner holds M.
        int chosen = -1;
        int q = outer;
        do {
            // Copies of a point share a position but have different neighbours. Joining the wrong
            // copy would make the ring cross itself.
            if (Same(N(q), N(cand)) && SectorHolds(q, M)) {
                chosen = q;
                break;
            }
            q = N(q).next;
        } while (q != outer);
        if (chosen < 0) chosen = cand;
        Splice(chosen, m);
    }

    // Tells whether m lies within the interior angle at node b. At a convex corner it must be left
    // of both edges; at a reflex corner left of either is enough.
    bool SectorHolds(int b, const Node& m) {
        const Node& a = N(N(b).prev);
        const Node& c = N(N(b).next);
        const Node& B = N(b);
        const bool left1 = Area(a, B, m) > 0, left2 = Area(B, c, m) > 0;
        return Area(a, B, c) >= 0 ? (left1 && left2) : (left1 || left2);
    }

    // Merges two rings by doubling both bridge ends. With outer 0 1 2 3, hole 4 5 6, p = 1 and m =
    // 4, the ring becomes 0 1 4 5 6 4' 1' 2 3, so the bridge is walked once in each direction.
    void Splice(int p, int m) {
        const int p2 = static_cast<int>(n.size());
        n.push_back(N(p));
        const int m2 = static_cast<int>(n.size());
        n.push_back(N(m));
        // Both must be read before the links below overwrite them.
        const int pn = N(p).next, mp = N(m).prev;
        N(p).next = m;
        N(m).prev = p;
        N(mp).next = m2;
        N(m2).prev = mp;
        N(m2).next = p2;
        N(p2).prev = m2;
        N(p2).next = pn;
        N(pn).prev = p2;
    }

    // A corner is an ear when it is convex and no other ring node blocks its triangle. With strict
    // set, a node on the triangle's border blocks it too; otherwise only one properly inside does.
    bool IsEar(int e, bool strict) {
        const Node& a = N(N(e).prev);
        const Node& b = N(e);
        const Node& c = N(N(e).next);
        if (Area(a, b, c) <= 0) return false;
        for (int p = c.next; p != b.prev; p = N(p).next) {
            const Node& q = N(p);
            // Bridge copies lie exactly on the corners and would otherwise block ears beside a
            // bridge.
            if (Same(q, a) || Same(q, b) || Same(q, c)) continue;
            if (strict ? InTriangle(a, b, c, q) : StrictlyInTriangle(a, b, c, q)) return false;
        }
        return true;
    }

    // Cuts one corner at a time until two nodes remain, so a ring of n nodes gives at most n - 2
    // triangles.
    void Clip(int start, std::vector<int>& out) {
        int ear = start;
        int pass = 0;
        int stop = ear;
        while (N(ear).prev != N(ear).next) {
            // Each fruitless trip round the ring relaxes the test: first nothing may touch the
            // ear, then touching is allowed, and finally any convex corner is taken.
            const bool ok = pass == 0 ? IsEar(ear, true) : pass == 1 ? IsEar(ear, false) : Area(N(N(ear).prev), N(ear), N(N(ear).next)) > 0;
            if (ok) {
                const int a = N(ear).prev, c = N(ear).next;
                out.insert(out.end(), {N(a).i, N(ear).i, N(c).i});
                N(a).next = c;
                N(c).prev = a;
                ear = c;
                // The ring has changed, so a full trip starts again from here under the strictest
                // test.
                stop = c;
                pass = 0;
                continue;
            }
            ear = N(ear).next;
            if (ear == stop) {
                if (++pass > 2) {
                    // Only flat corners are left: they enclose no area.
                    int q = ear;
                    bool flat = true;
                    do {
                        if (std::abs(Area(N(N(q).prev), N(q), N(N(q).next))) > 1e-18) flat = false;
                        q = N(q).next;
                    } while (q != ear);
                    if (flat) return;
                    // A corner with area is left but none is convex, so the remaining ring is not
                    // a proper counter-clockwise outline.
                    throw std::runtime_error("polygon could not be triangulated");
                }
            }
        }
    }
};

// True for touching as well as crossing segments. There is no tolerance: the signs are compared
// exactly.
bool SegmentsCross(host::Vector2 a, host::Vector2 b, host::Vector2 c, host::Vector2 d) {
    const auto orient = [](host::Vector2 p, host::Vector2 q, host::Vector2 r) {
        const double v = (double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    // The ends of each segment lie on different sides of the other, or one of them lies on its
    // line.
    if (o1 != o2 && o3 != o4) return true;
    const auto on = [](host::Vector2 p, host::Vector2 q, host::Vector2 r) {
        // A bounding box test, meaningful only once r is known to be on the line p-q. It catches
        // collinear overlap, such as (0,0)-(2,0) with (1,0)-(3,0).
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    if (o1 == 0 && on(a, b, c)) return true;
    if (o2 == 0 && on(a, b, d)) return true;
    if (o3 == 0 && on(c, d, a)) return true;
    if (o4 == 0 && on(c, d, b)) return true;
    return false;
}

} // namespace

double SignedArea2(const std::vector<host::Vector2>& loop) {
    double a = 0;
    for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
        const auto& p = loop[i];
        // The modulo closes the loop from the last point to the first. A counter-clockwise unit
        // square sums to 2; an empty loop gives 0.
        const auto& q = loop[(i + 1) % n];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a;
}

bool LoopsAreSimple(const std::vector<std::vector<host::Vector2>>& loops) {
    struct Seg {
        host::Vector2 a, b;
        // Position within the loop and the loop's edge count, needed to recognise neighbouring
        // edges.
        int loop, index, count;
    };
    std::vector<Seg> segs;
    for (int l = 0; l < static_cast<int>(loops.size()); ++l) {
        const auto& L = loops[static_cast<std::size_t>(l)];
        const int n = static_cast<int>(L.size());
        for (int i = 0; i < n; ++i)
            segs.push_back({L[static_cast<std::size_t>(i)], L[static_cast<std::size_t>((i + 1) % n)], l, i, n});
    }
    // Sweep along x so that only segments whose spans overlap are compared.
    std::vector<int> order(segs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    const auto lo = [&](int i) { return std::min(segs[static_cast<std::size_t>(i)].a.x, segs[static_cast<std::size_t>(i)].b.x); };
    const auto hi = [&](int i) { return std::max(segs[static_cast<std::size_t>(i)].a.x, segs[static_cast<std::size_t>(i)].b.x); };
    std::sort(order.begin(), order.end(), [&](int x, int y) { return lo(x) < lo(y); });
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Seg& s = segs[static_cast<std::size_t>(order[i])];
        // The order is sorted by left end, so the first segment starting beyond the right end of s
        // rules out all later ones.
        for (std::size_t j = i + 1; j < order.size() && lo(order[j]) <= hi(order[i]); ++j) {
            const Seg& t = segs[static_cast<std::size_t>(order[j])];
            if (s.loop == t.loop) {
                const int d = std::abs(s.index - t.index);
                // The second case pairs the last edge of a loop with its first.
                if (d == 1 || d == s.count - 1) {
                    // Neighbours share one point; they only fail when they fold back onto each other.
                    const host::Vector2 shared = (s.b == t.a) ? s.b : s.a;
                    const host::Vector2 u = (s.b == t.a) ? s.a : s.b;
                    const host::Vector2 w = (s.b == t.a) ? t.b : t.a;
                    const double cr = (double(u.x) - shared.x) * (double(w.y) - shared.y) -
                                      (double(u.y) - shared.y) * (double(w.x) - shared.x);
                    const double dt = (double(u.x) - shared.x) * (double(w.x) - shared.x) +
                                      (double(u.y) - shared.y) * (double(w.y) - shared.y);
                    // Zero cross product with a positive dot product means both edges leave the
                    // shared point in the same direction. From (1,0), ends (0,0) and (0.5,0) give
                    // dot 0.5 and fail; (0,0) and (2,0) give -1, a straight run, and pass.
                    if (cr == 0 && dt > 0) return false;
                    continue;
                }
            }
            if (SegmentsCross(s.a, s.b, t.a, t.b)) return false;
        }
    }
    return true;
}

std::vector<int> TriangulatePolygon(const std::vector<std::vector<host::Vector2>>& loops) {
    std::vector<int> out;
    // Fewer than three outer points enclose nothing, so the result is empty rather than an error.
    if (loops.empty() || loops[0].size() < 3) return out;
    EarClipper ec;
    int first = 0;
    const int outer = ec.AddLoop(loops[0], first, true);
    // Advances by the full loop size even if AddLoop skipped repeated points, which keeps the
    // indices in step with the caller's loops.
    first += static_cast<int>(loops[0].size());
    std::vector<int> holes;
    for (std::size_t h = 1; h < loops.size(); ++h) {
        const int id = ec.AddLoop(loops[h], first, false);
        first += static_cast<int>(loops[h].size());
        if (id >= 0) holes.push_back(id);
    }
    // Rightmost holes first, so that a later bridge may run to an earlier hole.
    const auto maxX = [&](int h) {
        double m = ec.N(h).x;
        for (int p = ec.N(h).next; p != h; p = ec.N(p).next) m = std::max(m, ec.N(p).x);
        return m;
    };
    // Reads the hole rings while they are still separate; after EliminateHole a walk from a hole's
    // node would go round the whole outline.
    std::sort(holes.begin(), holes.end(), [&](int a, int b) { return maxX(a) > maxX(b); });
    for (int h : holes) ec.EliminateHole(outer, h);
    // Splicing only inserts nodes, so outer is still a valid start. A square with a square hole
    // has 4 + 4 + 2 = 10 nodes by now and yields 8 triangles.
    ec.Clip(outer, out);
    return out;
}

} // namespace Basic::Shapes
