/*
 * Generates triangle soups for solids: profiles revolved, rings or point sets made into polyhedra
 * and rounded, flat regions extruded with bevelled rims, and sections swept along frames. The
 * generators give each triangle an outward hint and leave the corner order to Soup. Outlines are
 * first turned counter-clockwise and holes clockwise, so that Perp points away from the solid. End
 * caps reuse the points of the walls' rims, so the pieces join when Finalize welds them. The bend
 * and the rotations are applied to soups afterwards.
 */
#include "scene/shapes/Primitives.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/shapes/Triangulate.h"

namespace Basic::Shapes {
namespace {

constexpr float kPi = 3.14159265358979323846f;

Vector2 Perp(Vector2 d) { return {d.y, -d.x}; }  // right side: outward for a loop with its solid on the left

float Cross2(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

// Follows the great circle between two unit vectors. The ends return the inputs unchanged, and
// nearly equal vectors take a normalised straight blend because the sine would be close to zero.
// Opposite vectors have no single path between them, so callers must not pass them.
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    const float d = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    const float th = std::acos(d);
    if (th < 1e-6f) return glm::normalize(a + (b - a) * t);
    const float s = std::sin(th);
    return (a * std::sin((1 - t) * th) + b * std::sin(t * th)) / s;
}

float AngleBetween(const Vector3& a, const Vector3& b) { return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f)); }

// Sums over all edges instead of crossing the first two, so a slightly bent face, or one whose
// first three corners lie in a line, still gets a usable normal. The face must have some area.
Vector3 NewellNormal(const std::vector<Vector3>& v, const std::vector<int>& f) {
    Vector3 n(0);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const Vector3& a = v[static_cast<std::size_t>(f[i])];
        const Vector3& b = v[static_cast<std::size_t>(f[(i + 1) % f.size()])];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    // Newell's sum follows the right-hand rule of the order; cross(v1 - v0, v2 - v0) does too.
    return glm::normalize(n);
}

// Compares each face normal with the direction from the mean vertex to the face centre, which is
// reliable for convex solids. Afterwards two neighbouring faces run along their shared edge in
// opposite directions, and RoundedPolyhedron depends on that to find neighbours.
void OrientOutward(Polyhedron& p) {
    Vector3 c(0);
    for (auto& v : p.vertices) c += v;
    c /= static_cast<float>(p.vertices.size());
    for (auto& f : p.faces) {
        Vector3 fc(0);
        for (int i : f) fc += p.vertices[static_cast<std::size_t>(i)];
        fc /= static_cast<float>(f.size());
        if (glm::dot(NewellNormal(p.vertices, f), fc - c) < 0) std::reverse(f.begin(), f.end());
    }
}

// A triangle split into s x s smaller ones.
void SubdividedTri(Soup& out, Vector3 a, Vector3 b, Vector3 c, int s, Vector3 hint) {
    const auto P = [&](int i, int j) {
        return a + (b - a) * (static_cast<float>(i) / static_cast<float>(s)) +
               (c - a) * (static_cast<float>(j) / static_cast<float>(s));
    };
    // Row j holds s - j upright triangles with s - j - 1 inverted ones between them. For s = 3
    // that is 6 + 3 = 9.
    for (int j = 0; j < s; ++j)
        for (int i = 0; i + j < s; ++i) {
            out.Tri(P(i, j), P(i + 1, j), P(i, j + 1), hint);
            if (i + j + 1 < s) out.Tri(P(i + 1, j), P(i + 1, j + 1), P(i, j + 1), hint);
        }
}

} // namespace

// ---- 2D helpers ---------------------------------------------------------------

int ArcSegments(float angle, float step, int minimum) {
    // Rounds up so that no piece turns further than the step. The small deduction absorbs float
    // noise: a ratio of 3.00001 gives 3 pieces instead of 4. The minimum also covers an angle of
    // zero.
    return std::max(minimum, static_cast<int>(std::ceil(std::abs(angle) / step - 1e-4f)));
}

// Includes both ends, so the result has segments + 1 points. The count is a divisor and must be at
// least 1; an a1 below a0 runs clockwise.
Loop2 Arc(Vector2 centre, float radius, float a0, float a1, int segments) {
    Loop2 out;
    for (int i = 0; i <= segments; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(segments);
        out.push_back(centre + radius * Vector2(std::cos(a), std::sin(a)));
    }
    return out;
}

Loop2 RegularPolygon(int sides, float radius, float phase) {
    Loop2 out;
    // The first point is not repeated at the end, because loops are closed implicitly.
    for (int i = 0; i < sides; ++i) {
        const float a = phase + 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        out.push_back(radius * Vector2(std::cos(a), std::sin(a)));
    }
    return out;
}

// Replaces corners by arcs that touch both sides. There must be one radius per point; zero or less
// keeps the corner sharp, and an open line keeps its two end points.
Loop2 RoundCorners(const Loop2& pts, const std::vector<float>& radius, float step, bool closed) {
    const int n = static_cast<int>(pts.size());
    Loop2 out;
    for (int i = 0; i < n; ++i) {
        const Vector2 C = pts[static_cast<std::size_t>(i)];
        const bool end = !closed && (i == 0 || i == n - 1);
        const float want = radius[static_cast<std::size_t>(i)];
        if (end || want <= 0) {
            out.push_back(C);
            continue;
        }
        const Vector2 A = pts[static_cast<std::size_t>((i + n - 1) % n)];
        const Vector2 B = pts[static_cast<std::size_t>((i + 1) % n)];
        const float la = glm::length(A - C), lb = glm::length(B - C);
        // Neighbouring points must differ, since both side lengths are divisors.
        const Vector2 u = (A - C) / la, w = (B - C) / lb;
        const float theta = std::acos(std::clamp(glm::dot(u, w), -1.0f, 1.0f));
        // Sides that are almost in line have no corner to round, and their directions would nearly
        // cancel when the centre is computed below.
        if (theta > kPi - 1e-3f) {
            out.push_back(C);
            continue;
        }
        const float half = theta / 2;
        float t = want / std::tan(half);
        // Half the shorter side is the most an arc may use, so arcs of neighbouring corners cannot
        // overlap, and the radius shrinks to match. At a square corner tan 45 = 1: a radius of 0.3
        // with a shorter side of 0.4 gives t = 0.2 and rho = 0.2.
        t = std::min(t, 0.5f * std::min(la, lb));
        const float rho = t * std::tan(half);
        // The centre lies on the bisector of the corner, far enough out that its distance to both
        // sides is rho.
        const Vector2 O = C + glm::normalize(u + w) * (rho / std::sin(half));
        const Vector2 T1 = C + u * t, T2 = C + w * t;
        const float a1 = std::atan2(T1.y - O.y, T1.x - O.x);
        float a2 = std::atan2(T2.y - O.y, T2.x - O.x);
        // Brought into the range -pi to pi so that the arc takes the short way: from 170 to -170
        // degrees the plain difference is -340, which becomes 20.
        float delta = a2 - a1;
        while (delta > kPi) delta -= 2 * kPi;
        while (delta < -kPi) delta += 2 * kPi;
        const int segs = ArcSegments(delta, step);
        const Loop2 arc = Arc(O, rho, a1, a1 + delta, segs);
        out.insert(out.end(), arc.begin(), arc.end());
    }
    return out;
}

// ---- Revolving ----------------------------------------------------------------

Soup Lathe(const Loop2& profileIn, const LatheOptions& o) {
    // Profile points are radius and height, turned about the y axis. The later steps need
    // counter-clockwise order for the outward normals.
    Loop2 profile = profileIn;
    if (SignedArea2(profile) < 0) std::reverse(profile.begin(), profile.end());
    const bool full = o.sweepDegrees >= 360;
    const float sweep = std::min(o.sweepDegrees, 360.0f) * host::math::Deg2Rad;
    const float phase = o.phaseDegrees * host::math::Deg2Rad;
    // A partial turn gets its share of the segments, so facets keep about the same width: 48
    // segments over 90 degrees become 12, and at least one is kept.
    const int segs = full ? o.segments
                          : std::max(1, static_cast<int>(std::lround(o.segments * o.sweepDegrees / 360.0f)));
    const int n = static_cast<int>(profile.size());

    // Running length around the closed profile, including the edge back to the first point.
    // Dividing by the total spaces the texture by distance instead of by point count.
    std::vector<float> along(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        along[static_cast<std::size_t>(i) + 1] =
            along[static_cast<std::size_t>(i)] +
            glm::length(profile[static_cast<std::size_t>((i + 1) % n)] - profile[static_cast<std::size_t>(i)]);
    const float total = along.back();

    std::vector<float> cs(static_cast<std::size_t>(segs) + 1), sn(static_cast<std::size_t>(segs) + 1);
    for (int j = 0; j <= segs; ++j) {
        // On a full turn the last column takes the angle of the first, so both sides of the seam
        // have identical points. The texture still runs on to 1 there, which splits the vertices
        // along the seam.
        const int jj = full ? j % segs : j;
        const float a = phase + sweep * static_cast<float>(jj) / static_cast<float>(segs);
        cs[static_cast<std::size_t>(j)] = std::cos(a);
        sn[static_cast<std::size_t>(j)] = std::sin(a);
    }
    const auto P = [&](Vector2 p, int j) {
        return p.x == 0 ? Vector3(0, p.y, 0)
                        : Vector3(p.x * cs[static_cast<std::size_t>(j)], p.y, p.x * sn[static_cast<std::size_t>(j)]);
    };

    Soup out;
    for (int i = 0; i < n; ++i) {
        const Vector2 p0 = profile[static_cast<std::size_t>(i)];
        const Vector2 p1 = profile[static_cast<std::size_t>((i + 1) % n)];
        if (p0.x == 0 && p1.x == 0) continue;  // on the axis: revolves to nothing
        const Vector2 n2 = Perp(p1 - p0);
        const float v0 = along[static_cast<std::size_t>(i)] / total, v1 = along[static_cast<std::size_t>(i) + 1] / total;
        for (int j = 0; j < segs; ++j) {
            const float am = phase + sweep * (static_cast<float>(j) + 0.5f) / static_cast<float>(segs);
            // The profile's outward normal, turned to the middle of the segment so that it suits
            // both halves of the quad.
            const Vector3 hint(n2.x * std::cos(am), n2.y, n2.x * std::sin(am));
            const float u0 = static_cast<float>(j) / static_cast<float>(segs);
            const float u1 = static_cast<float>(j + 1) / static_cast<float>(segs);
            out.Quad(P(p0, j), P(p1, j), P(p1, j + 1), P(p0, j + 1), {u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}, hint);
        }
    }
    // A partial turn leaves two open ends; each is closed with the triangulated profile.
    if (!full) {
        const std::vector<int> tri = TriangulatePolygon({profile});
        float maxR = 0, minY = 1e9f, maxY = -1e9f;
        for (auto& p : profile) {
            maxR = std::max(maxR, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Dividing both directions by the same extent keeps the texture undistorted on the caps.
        const float ext = std::max(maxR, maxY - minY);
        const auto uv = [&](Vector2 p) { return Vector2(p.x / ext, (p.y - minY) / ext); };
        for (int end = 0; end < 2; ++end) {
            const int j = end == 0 ? 0 : segs;
            // The tangent points towards growing angles, so the start cap faces against it and the
            // end cap along it.
            const Vector3 tangent(-sn[static_cast<std::size_t>(j)], 0, cs[static_cast<std::size_t>(j)]);
            const Vector3 hint = end == 0 ? -tangent : tangent;
            for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
                const Vector2 a = profile[static_cast<std::size_t>(tri[t])];
                const Vector2 b = profile[static_cast<std::size_t>(tri[t + 1])];
                const Vector2 c = profile[static_cast<std::size_t>(tri[t + 2])];
                out.Tri(P(a, j), P(b, j), P(c, j), uv(a), uv(b), uv(c), hint);
            }
        }
    }
    return out;
}

// ---- Convex polyhedra ---------------------------------------------------------

Polyhedron RingStack(const std::vector<Vector2>& rings, int sides, float phase) {
    Polyhedron p;
    std::vector<std::vector<int>> ids;
    for (auto& r : rings) {
        std::vector<int> ring;
        if (r.x <= 0) {
            // A radius of zero or less makes an apex: one vertex whose index fills the whole ring,
            // so that the side faces can be built without a special case.
            ring.assign(static_cast<std::size_t>(sides), static_cast<int>(p.vertices.size()));
            p.vertices.push_back({0, r.y, 0});
        } else {
            for (int j = 0; j < sides; ++j) {
                const float a = phase + 2 * kPi * static_cast<float>(j) / static_cast<float>(sides);
                ring.push_back(static_cast<int>(p.vertices.size()));
                p.vertices.push_back({r.x * std::cos(a), r.y, r.x * std::sin(a)});
            }
        }
        ids.push_back(ring);
    }
    for (std::size_t k = 0; k + 1 < ids.size(); ++k) {
        for (int j = 0; j < sides; ++j) {
            const int j1 = (j + 1) % sides;
            std::vector<int> f{ids[k][static_cast<std::size_t>(j)], ids[k][static_cast<std::size_t>(j1)],
                               ids[k + 1][static_cast<std::size_t>(j1)], ids[k + 1][static_cast<std::size_t>(j)]};
            // Beside an apex the quad repeats an index: {0, 0, 2, 1} becomes the triangle {0, 2,
            // 1}. Between two apexes only two indices remain and no face is added.
            f.erase(std::unique(f.begin(), f.end()), f.end());
            if (f.size() > 1 && f.front() == f.back()) f.pop_back();
            if (f.size() >= 3) p.faces.push_back(f);
        }
    }
    // The outer rings become flat lids when they have a radius; an apex is closed already. At
    // least one ring is required.
    if (rings.front().x > 0) p.faces.push_back(ids.front());
    if (rings.back().x > 0) p.faces.push_back(ids.back());
    OrientOutward(p);
    return p;
}

// Takes the plane through each triple of points and keeps it when the points do not lie on both
// sides. The time grows with the fourth power of the point count, so this suits small sets. All
// points of a plane go into one face, so a cube gets square sides, not pairs of triangles. Points
// inside the hull stay in the vertex list without a face.
Polyhedron ConvexHull(const std::vector<Vector3>& pts) {
    Polyhedron p;
    p.vertices = pts;
    const float eps = 1e-4f;
    std::vector<std::pair<Vector3, float>> planes;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                Vector3 nn = glm::cross(pts[j] - pts[i], pts[k] - pts[i]);
                // Three points in a line, or repeated points, define no plane.
                if (glm::length(nn) < 1e-6f) continue;
                nn = glm::normalize(nn);
                float d = glm::dot(nn, pts[i]);
                bool above = false, below = false;
                for (auto& q : pts) {
                    const float s = glm::dot(nn, q) - d;
                    if (s > eps) above = true;
                    if (s < -eps) below = true;
                }
                if (above && below) continue;
                // The points lie on the positive side, so the normal is flipped to face away from
                // them. The offset changes sign with it to describe the same plane.
                if (above) {
                    nn = -nn;
                    d = -d;
                }
                // Other triples find the same plane again: the four corners of a cube's side alone
                // offer four triples. Only the first adds a face.
                bool seen = false;
                for (auto& pl : planes)
                    if (glm::length(pl.first - nn) < eps && std::abs(pl.second - d) < eps) seen = true;
                if (seen) continue;
                planes.push_back({nn, d});
                std::vector<int> face;
                Vector3 c(0);
                for (std::size_t q = 0; q < n; ++q)
                    if (std::abs(glm::dot(nn, pts[q]) - d) < eps) {
                        face.push_back(static_cast<int>(q));
                        c += pts[q];
                    }
                c /= static_cast<float>(face.size());
                // With u and w as axes in the plane, sorting by angle around the centre puts the
                // corners in outline order.
                const Vector3 u = glm::normalize(pts[static_cast<std::size_t>(face[0])] - c);
                const Vector3 w = glm::cross(nn, u);
                std::sort(face.begin(), face.end(), [&](int a, int b) {
                    const Vector3 qa = pts[static_cast<std::size_t>(a)] - c, qb = pts[static_cast<std::size_t>(b)] - c;
                    return std::atan2(glm::dot(qa, w), glm::dot(qa, u)) < std::atan2(glm::dot(qb, w), glm::dot(qb, u));
                });
                p.faces.push_back(face);
            }
    OrientOutward(p);
    return p;
}

// Smallest distance from the mean vertex to a face plane; the faces must already be oriented
// outward. A rounding radius below this value keeps the mean vertex on the inner side of every
// moved face.
float InnerRadius(const Polyhedron& p) {
    Vector3 c(0);
    for (auto& v : p.vertices) c += v;
    c /= static_cast<float>(p.vertices.size());
    float best = std::numeric_limits<float>::max();
    for (auto& f : p.faces) {
        const Vector3 nn = NewellNormal(p.vertices, f);
        best = std::min(best, glm::dot(nn, p.vertices[static_cast<std::size_t>(f[0])] - c));
    }
    return best;
}

// Moves the face planes in by r and then goes back out by r in all directions: faces return to
// their old planes, edges become bands of a cylinder and corners pieces of a sphere. The input
// must be closed, convex and oriented outward. A radius of zero yields only the flat faces.
Soup RoundedPolyhedron(const Polyhedron& P, float r, float step, int s) {
    const auto& F = P.faces;
    const std::size_t nv = P.vertices.size();
    std::vector<Vector3> fn(F.size());
    std::vector<float> fd(F.size());
    std::vector<std::vector<int>> incident(nv);
    for (std::size_t f = 0; f < F.size(); ++f) {
        fn[f] = NewellNormal(P.vertices, F[f]);
        float d = 0;
        for (int v : F[f]) {
            d += glm::dot(fn[f], P.vertices[static_cast<std::size_t>(v)]);
            incident[static_cast<std::size_t>(v)].push_back(static_cast<int>(f));
        }
        // Averaging over the corners gives a fair plane even when rounding leaves them slightly
        // out of flat.
        fd[f] = d / static_cast<float>(F[f].size());
    }
    // Corners of the polyhedron whose faces have moved in by r: where the moved planes meet.
    std::vector<Vector3> V = P.vertices;
    if (r > 0) {
        for (std::size_t v = 0; v < nv; ++v) {
            glm::mat3 A(0);
            Vector3 b(0);
            for (int f : incident[v]) {
                // Sums up the least-squares equations for the point lying on all moved planes of
                // the corner. It is exact for three faces and a best fit for more. A cube corner
                // at 0.5 on each axis with r = 0.1 gives the identity matrix and b = 0.4 on each
                // axis. The normals must span all three directions, or the matrix has no inverse.
                A += glm::outerProduct(fn[static_cast<std::size_t>(f)], fn[static_cast<std::size_t>(f)]);
                b += fn[static_cast<std::size_t>(f)] * (fd[static_cast<std::size_t>(f)] - r);
            }
            V[v] = glm::inverse(A) * b;
        }
    }

    Soup out;
    for (std::size_t f = 0; f < F.size(); ++f) {
        std::vector<Vector3> q;
        for (int v : F[f]) q.push_back(V[static_cast<std::size_t>(v)] + fn[f] * r);
        if (q.size() == 3) {
            SubdividedTri(out, q[0], q[1], q[2], s, fn[f]);
        } else if (q.size() == 4 && s == 1) {
            out.Tri(q[0], q[1], q[2], fn[f]);
            out.Tri(q[0], q[2], q[3], fn[f]);
        } else {
            // Larger faces, and quads that need splitting, are fanned around their mean point.
            // Each outer edge is cut into s pieces, the same division as on the strips beside it.
            Vector3 c(0);
            for (auto& x : q) c += x;
            c /= static_cast<float>(q.size());
            for (std::size_t i = 0; i < q.size(); ++i) SubdividedTri(out, c, q[i], q[(i + 1) % q.size()], s, fn[f]);
        }
    }
    if (r <= 0) return out;

    // Maps each directed edge to the face that runs along it. The neighbour runs along the same
    // edge the other way, so a search for {b, a} finds it.
    std::map<std::pair<int, int>, int> edgeFace;
    for (std::size_t f = 0; f < F.size(); ++f)
        for (std::size_t i = 0; i < F[f].size(); ++i)
            edgeFace[{F[f][i], F[f][(i + 1) % F[f].size()]}] = static_cast<int>(f);

    // Edge strips: quarter-cylinder-like bands between neighbouring faces.
    for (std::size_t f = 0; f < F.size(); ++f)
        for (std::size_t i = 0; i < F[f].size(); ++i) {
            const int a = F[f][i], b = F[f][(i + 1) % F[f].size()];
            auto it = edgeFace.find({b, a});
            if (it == edgeFace.end()) throw std::logic_error("polyhedron is not closed");
            const std::size_t g = static_cast<std::size_t>(it->second);
            // An edge is met once from each of its two faces; only the face with the lower number
            // builds the strip.
            if (g < f) continue;
            const int k = ArcSegments(AngleBetween(fn[f], fn[g]), step);
            const Vector3 Va = V[static_cast<std::size_t>(a)], Vb = V[static_cast<std::size_t>(b)];
            for (int j = 0; j < k; ++j) {
                // The corner patches cut the same angle into the same number of parts, so their
                // rims fit the ends of these strips.
                const Vector3 d0 = Slerp(fn[f], fn[g], static_cast<float>(j) / static_cast<float>(k));
                const Vector3 d1 = Slerp(fn[f], fn[g], static_cast<float>(j + 1) / static_cast<float>(k));
                for (int e = 0; e < s; ++e) {
                    const float t0 = static_cast<float>(e) / static_cast<float>(s);
                    const float t1 = static_cast<float>(e + 1) / static_cast<float>(s);
                    const Vector3 p0 = Va + (Vb - Va) * t0, p1 = Va + (Vb - Va) * t1;
                    const Vector3 A = p0 + d0 * r, B = p1 + d0 * r, C = p1 + d1 * r, D = p0 + d1 * r;
                    out.Tri(A, B, C, d0 + d1);
                    out.Tri(A, C, D, d0 + d1);
                }
            }
        }

    // Corner patches: the piece of sphere bounded by the strips' ends.
    for (std::size_t v = 0; v < nv; ++v) {
        // A point without faces, such as one inside a hull, has no patch, and the position
        // computed for it above goes unused.
        if (incident[v].empty()) continue;
        std::vector<int> ring;
        // Walks from face to face around the corner: the edge leaving v in this face is the edge
        // entering v in the next. At a cube corner the ring holds three faces. The size limit ends
        // a walk that does not return to its start.
        int cur = incident[v].front();
        do {
            ring.push_back(cur);
            const auto& face = F[static_cast<std::size_t>(cur)];
            const auto pos = std::find(face.begin(), face.end(), static_cast<int>(v)) - face.begin();
            const int w = face[static_cast<std::size_t>((pos + 1) % static_cast<long>(face.size()))];
            auto it = edgeFace.find({w, static_cast<int>(v)});
            if (it == edgeFace.end()) throw std::logic_error("polyhedron is not closed");
            cur = it->second;
        } while (cur != ring.front() && ring.size() <= incident[v].size());
        std::vector<Vector3> dirs;
        int levels = 1;
        Vector3 c(0);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vector3 n0 = fn[static_cast<std::size_t>(ring[i])];
            const Vector3 n1 = fn[static_cast<std::size_t>(ring[(i + 1) % ring.size()])];
            c += n0;
            const int k = ArcSegments(AngleBetween(n0, n1), step);
            // The finest edge decides how many rings the patch gets between its centre and its
            // rim.
            levels = std::max(levels, k);
            // Each pair of faces adds its start but not its end, which is the start of the next
            // pair, so no rim direction appears twice.
            for (int j = 0; j < k; ++j) dirs.push_back(Slerp(n0, n1, static_cast<float>(j) / static_cast<float>(k)));
        }
        c = glm::normalize(c);
        const Vector3 O = V[v];
        const std::size_t m = dirs.size();
        // Level 0 is the middle of the patch and the last level its rim. The index wraps so that
        // the last sector joins the first.
        const auto R = [&](int level, std::size_t j) {
            return O + Slerp(c, dirs[j % m], static_cast<float>(level) / static_cast<float>(levels)) * r;
        };
        for (std::size_t j = 0; j < m; ++j) {
            // The innermost ring is a fan of single triangles; the rings outside it are quads cut
            // in two.
            out.Tri(O + c * r, R(1, j), R(1, j + 1), c + dirs[j % m]);
            for (int l = 1; l < levels; ++l) {
                const Vector3 hint = dirs[j % m] + dirs[(j + 1) % m] + c;
                out.Tri(R(l, j), R(l + 1, j), R(l + 1, j + 1), hint);
                out.Tri(R(l, j), R(l + 1, j + 1), R(l, j + 1), hint);
            }
        }
    }
    return out;
}

// ---- Extrusion ------------------------------------------------------------------

namespace {

struct CoreVertex {
    Vector2 p;
    std::vector<Vector2> offsets;  // unit-radius offsets of the points this corner becomes
};

// Moves every side by r against its outward normal and puts each corner where the moved sides
// meet. At a square corner the two normals have dot product 0, so the corner moves by r along
// both. Holes wind the other way, so the same step widens them.
Loop2 InsetLoop(const Loop2& loop, float r) {
    const std::size_t n = loop.size();
    Loop2 out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2 a = loop[(i + n - 1) % n], b = loop[i], c = loop[(i + 1) % n];
        const Vector2 n0 = glm::normalize(Perp(b - a)), n1 = glm::normalize(Perp(c - b));
        const Vector2 m = (n0 + n1) / (1 + glm::dot(n0, n1));
        out[i] = b - m * r;
    }
    return out;
}

// Rejects an inset where a side has reversed or kept at most 5 percent of its length, then lets
// LoopsAreSimple judge the loops. A side of 0.2 between square corners keeps 0.1 at r = 0.05 and
// passes; at r = 0.1 nothing is left and it fails.
bool InsetValid(const std::vector<Loop2>& orig, const std::vector<Loop2>& core) {
    for (std::size_t l = 0; l < orig.size(); ++l) {
        const std::size_t n = orig[l].size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vector2 e0 = orig[l][(i + 1) % n] - orig[l][i];
            const Vector2 e1 = core[l][(i + 1) % n] - core[l][i];
            if (glm::dot(e0, e1) <= 0.05f * glm::dot(e0, e0)) return false;
        }
    }
    return LoopsAreSimple(core);
}

// Drops repeated points and points on the straight line through their neighbours: the
// caps would otherwise get sliver triangles along straight edges.
Loop2 Cleaned(const Loop2& loop) {
    Loop2 out;
    for (auto& p : loop)
        if (out.empty() || glm::length(p - out.back()) > 1e-6f) out.push_back(p);
    while (out.size() > 1 && glm::length(out.front() - out.back()) <= 1e-6f) out.pop_back();
    bool changed = true;
    // Removing a point gives its neighbours a new chord, so passes repeat until nothing changes.
    // The size checks keep at least three points.
    while (changed && out.size() > 3) {
        changed = false;
        for (std::size_t i = 0; i < out.size() && out.size() > 3; ++i) {
            const Vector2 a = out[(i + out.size() - 1) % out.size()], b = out[i], c = out[(i + 1) % out.size()];
            const float chord = glm::length(c - a);
            if (chord <= 0) continue;
            const float off = std::abs(Cross2(b - a, c - a)) / chord;
            // The positive dot product requires the path to go on forwards, so the tip of a spike
            // that doubles back is kept.
            if (off < 1e-6f && glm::dot(b - a, c - b) > 0) {
                out.erase(out.begin() + static_cast<long>(i));
                changed = true;
            }
        }
    }
    return out;
}

} // namespace

// Extrudes along z, centred on z = 0. Each loop is shrunk by the bevel radius to a core, and every
// row of the wall pushes the core outwards again by its own distance, so the widest rows come back
// to the input outline while the rims curve inwards.
Soup Extrude(const std::vector<Region>& regionsIn, const ExtrudeOptions& o) {
    std::vector<std::vector<Loop2>> regions;
    for (auto& reg : regionsIn) {
        std::vector<Loop2> loops;
        for (std::size_t l = 0; l < reg.loops.size(); ++l) {
            Loop2 loop = Cleaned(reg.loops[l]);
            if (loop.size() < 3) continue;
            const bool ccw = SignedArea2(loop) > 0;
            // The first loop is the outline and runs counter-clockwise; the others are holes and
            // run clockwise. The solid is then on the left of every loop, and one normal formula
            // serves both.
            if (ccw != (l == 0)) std::reverse(loop.begin(), loop.end());
            loops.push_back(std::move(loop));
        }
        if (!loops.empty()) regions.push_back(std::move(loops));
    }
    const float D = o.depth;
    // The front and back bevels share the depth, so each may use at most half of it.
    float r = std::clamp(o.bevel, 0.0f, D / 2);
    std::vector<std::vector<Loop2>> cores = regions;
    if (r > 0) {
        bool ok = false;
        // One radius serves all regions, so a single failing loop shrinks it for everyone. Each
        // try takes three quarters of the last: 0.1, 0.075, 0.056 and so on. The twelfth is about
        // 4 percent of the first.
        for (int attempt = 0; attempt < 12 && !ok; ++attempt, r *= 0.75f) {
            ok = true;
            for (std::size_t g = 0; g < regions.size() && ok; ++g) {
                for (std::size_t l = 0; l < regions[g].size(); ++l) cores[g][l] = InsetLoop(regions[g][l], r);
                ok = InsetValid(regions[g], cores[g]);
            }
            // Leaves before the loop's own step shrinks r once more, so that r still matches the
            // cores just computed.
            if (ok) break;
        }
        // No radius fitted, so the outline is extruded with plain square edges.
        if (!ok) {
            r = 0;
            cores = regions;
        }
    }

    // One ring of the wall: its height, its distance from the core, and the tilt of the surface
    // there, from -90 degrees at the back through 0 on the straight part to 90 at the front.
    struct Row {
        float z, rho, phi;
    };
    std::vector<Row> rows;
    const int K = std::max(1, o.bevelSegments);
    const int straightRows = std::max(1, o.rows);
    if (r > 0) {
        const float h = D / 2 - r;
        for (int j = 0; j <= K; ++j) {
            const float phi = -kPi / 2 + (kPi / 2) * static_cast<float>(j) / static_cast<float>(K);
            // The first row uses exact values instead of sine and cosine, so that it coincides
            // with the cap's rim; the last row does the same.
            rows.push_back({j == 0 ? -D / 2 : -h + r * std::sin(phi), j == 0 ? 0.0f : r * std::cos(phi), phi});
        }
        // When the bevels use up the whole depth there is no straight part. The counts start at 1
        // because the row before is shared. Depth 1, radius 0.2, two bevel segments and one
        // straight row give z = -0.5, -0.441, -0.3, 0.3, 0.441, 0.5.
        if (h > 1e-6f)
            for (int q = 1; q <= straightRows; ++q)
                rows.push_back({-h + 2 * h * static_cast<float>(q) / static_cast<float>(straightRows), r, 0});
        for (int j = 1; j <= K; ++j) {
            const float phi = (kPi / 2) * static_cast<float>(j) / static_cast<float>(K);
            rows.push_back({j == K ? D / 2 : h + r * std::sin(phi), j == K ? 0.0f : r * std::cos(phi), phi});
        }
    } else {
        for (int q = 0; q <= straightRows; ++q)
            rows.push_back({-D / 2 + D * static_cast<float>(q) / static_cast<float>(straightRows), 0, 0});
    }

    Soup out;
    for (std::size_t g = 0; g < regions.size(); ++g) {
        const auto& core = cores[g];
        Vector2 mn(1e9f), mx(-1e9f);
        for (auto& loop : regions[g])
            for (auto& p : loop) {
                mn = glm::min(mn, p);
                mx = glm::max(mx, p);
            }
        const float ext = std::max(mx.x - mn.x, mx.y - mn.y);
        for (const auto& loop : core) {
            const std::size_t n = loop.size();
            std::vector<CoreVertex> cv(n);
            for (std::size_t i = 0; i < n; ++i) {
                const Vector2 a = loop[(i + n - 1) % n], b = loop[i], c = loop[(i + 1) % n];
                const Vector2 d0 = glm::normalize(b - a), d1 = glm::normalize(c - b);
                const Vector2 n0 = Perp(d0), n1 = Perp(d1);
                // Positive where the solid's corner sticks out, negative where it is notched; the
                // winding makes this true for holes as well.
                const float turn = std::atan2(Cross2(n0, n1), glm::dot(n0, n1));
                cv[i].p = b;
                // Corners that turn by more than 0.436 radians, about 25 degrees, are spread into
                // an arc. All its offsets start from one core point, so the arc shrinks to that
                // point at the caps.
                if (r > 0 && o.roundCorners && turn > 0.436f) {
                    const int k = ArcSegments(turn, o.cornerStep);
                    const float a0 = std::atan2(n0.y, n0.x);
                    for (int j = 0; j <= k; ++j) {
                        const float an = a0 + turn * static_cast<float>(j) / static_cast<float>(k);
                        cv[i].offsets.push_back({std::cos(an), std::sin(an)});
                    }
                } else {
                    // The exact reverse of the shift in InsetLoop: at distance r the corner is
                    // back at its input position.
                    cv[i].offsets.push_back((n0 + n1) / (1 + glm::dot(n0, n1)));
                }
            }
            // The loop at the widest row, for the wall directions and texture coordinates.
            std::vector<Vector2> eq;
            const float rhoMax = r;
            for (auto& c : cv)
                for (auto& off : c.offsets) eq.push_back(c.p + off * rhoMax);
            const std::size_t m = eq.size();
            std::vector<float> along(m + 1, 0);
            // Measured along the widest row, so the texture runs evenly around the visible wall.
            // The last entry includes the closing side.
            for (std::size_t i = 0; i < m; ++i) along[i + 1] = along[i] + glm::length(eq[(i + 1) % m] - eq[i]);
            std::vector<std::vector<Vector3>> R(rows.size());
            for (std::size_t k = 0; k < rows.size(); ++k)
                for (auto& c : cv)
                    for (auto& off : c.offsets) {
                        const Vector2 p = c.p + off * rows[k].rho;
                        R[k].push_back({p.x, p.y, rows[k].z});
                    }
            for (std::size_t i = 0; i < m; ++i) {
                const std::size_t i1 = (i + 1) % m;
                Vector2 e = eq[i1] - eq[i];
                if (glm::length(e) < 1e-9f) e = loop[(i + 1) % n] - loop[i % n];
                const Vector2 n2 = glm::normalize(Perp(e));
                const float u0 = along[i] / along[m], u1 = along[i + 1] / along[m];
                for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
                    const float phi = (rows[k].phi + rows[k + 1].phi) / 2;
                    // The wall normal tilted by the mean of both rows: level on the straight part,
                    // turning towards the z axis near the caps.
                    const Vector3 hint(n2.x * std::cos(phi), n2.y * std::cos(phi), std::sin(phi));
                    const float v0 = (rows[k].z + D / 2) / D, v1 = (rows[k + 1].z + D / 2) / D;
                    out.Quad(R[k][i], R[k][i1], R[k + 1][i1], R[k + 1][i], {u0, v0}, {u1, v0}, {u1, v1}, {u0, v1},
                             hint);
                }
            }
        }
        std::vector<Vector2> flat;
        // The triangle indices count through all loops in turn, so the points are joined in the
        // same order.
        for (auto& loop : core) flat.insert(flat.end(), loop.begin(), loop.end());
        const std::vector<int> tri = TriangulatePolygon(core);
        const auto uv = [&](Vector2 p) { return (p - mn) / ext; };
        for (int side = 0; side < 2; ++side) {
            // The caps use the core loops because the outermost rows have no offset, so wall and
            // cap meet on the same points.
            const float z = side == 0 ? -D / 2 : D / 2;
            const Vector3 hint(0, 0, side == 0 ? -1.0f : 1.0f);
            for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
                const Vector2 a = flat[static_cast<std::size_t>(tri[t])], b = flat[static_cast<std::size_t>(tri[t + 1])],
                              c = flat[static_cast<std::size_t>(tri[t + 2])];
                out.Tri({a, z}, {b, z}, {c, z}, uv(a), uv(b), uv(c), hint);
            }
        }
    }
    return out;
}

// ---- Sweeping ---------------------------------------------------------------------

Soup Sweep(const Loop2& sectionIn, const std::vector<Frame>& path, bool closed) {
    Loop2 section = sectionIn;
    if (SignedArea2(section) < 0) std::reverse(section.begin(), section.end());
    const std::size_t m = section.size(), n = path.size();
    std::vector<std::vector<Vector3>> R(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Frame& f = path[i];
        // The section's x runs along the frame's normal and its y along the binormal, each with
        // its own scale.
        for (auto& s : section)
            R[i].push_back(f.origin + f.normal * (s.x * f.scaleNormal) + f.binormal * (s.y * f.scaleBinormal));
    }
    Soup out;
    // A closed path also joins the last frame to the first. An open path needs at least two
    // frames, because each cap takes its direction from the neighbouring one.
    const std::size_t spans = closed ? n : n - 1;
    for (std::size_t i = 0; i < spans; ++i) {
        const std::size_t i1 = (i + 1) % n;
        const Vector3 mid = (path[i].origin + path[i1].origin) * 0.5f;
        const float u0 = static_cast<float>(i) / static_cast<float>(spans);
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(spans);
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t j1 = (j + 1) % m;
            const float v0 = static_cast<float>(j) / static_cast<float>(m);
            const float v1 = static_cast<float>(j + 1) / static_cast<float>(m);
            // Points from the middle of the path span to the middle of the quad, which presumes
            // that the section surrounds its own origin.
            const Vector3 hint = (R[i][j] + R[i][j1] + R[i1][j] + R[i1][j1]) * 0.25f - mid;
            out.Quad(R[i][j], R[i][j1], R[i1][j1], R[i1][j], {u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}, hint);
        }
    }
    if (!closed) {
        const std::vector<int> tri = TriangulatePolygon({section});
        float ext = 0;
        for (auto& s : section) ext = std::max({ext, std::abs(s.x), std::abs(s.y)});
        // Divides by twice the largest coordinate, so that the section's origin lands at 0.5 and
        // the cap stays within 0 to 1.
        const auto uv = [&](Vector2 p) { return p / (2 * ext) + Vector2(0.5f); };
        for (int end = 0; end < 2; ++end) {
            const std::size_t i = end == 0 ? 0 : n - 1;
            // Each cap faces away from the neighbouring frame, out of the end of the path.
            const Vector3 hint = end == 0 ? path[0].origin - path[1].origin : path[n - 1].origin - path[n - 2].origin;
            for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
                const auto a = static_cast<std::size_t>(tri[t]), b = static_cast<std::size_t>(tri[t + 1]),
                           c = static_cast<std::size_t>(tri[t + 2]);
                out.Tri(R[i][a], R[i][b], R[i][c], uv(section[a]), uv(section[b]), uv(section[c]), hint);
            }
        }
    }
    return out;
}

// Makes one frame per corner for a closed sweep round a polygon lying in the xz plane. Corners
// must be distinct from their neighbours, as the side directions are normalised.
std::vector<Frame> PolygonPathXZ(const std::vector<Vector2>& corners) {
    std::vector<Frame> path;
    const std::size_t n = corners.size();
    Vector2 centre(0);
    for (auto& c : corners) centre += c;
    centre /= static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2 p = corners[i];
        const Vector2 d0 = glm::normalize(p - corners[(i + n - 1) % n]);
        const Vector2 d1 = glm::normalize(corners[(i + 1) % n] - p);
        // The direction halfway between the two sides, so the section stands on the corner's
        // bisector and serves both sides.
        const Vector2 t = glm::normalize(d0 + d1);
        Vector2 nn = Perp(t);
        // Turned away from the mean corner, so that the section's positive x faces outwards
        // whichever way the polygon winds.
        if (glm::dot(nn, p - centre) < 0) nn = -nn;
        Vector2 edgeNormal = Perp(d0);
        if (glm::dot(edgeNormal, nn) < 0) edgeNormal = -edgeNormal;
        Frame f;
        f.origin = {p.x, 0, p.y};
        f.normal = {nn.x, 0, nn.y};
        f.binormal = {0, 1, 0};
        // Widens the section on the bisector so that its width across the sides stays constant,
        // like a mitred picture frame. On a square the dot product is cos 45 = 0.707, so the
        // factor is 1.414.
        f.scaleNormal = 1.0f / glm::dot(nn, edgeNormal);
        path.push_back(f);
    }
    return path;
}

// ---- Deformations -----------------------------------------------------------------

void BendAlongX(Soup& soup, float length, float degrees) {
    // A bend of zero would need an infinite radius, so the soup is left straight.
    if (degrees <= 0) return;
    const float a = degrees * host::math::Deg2Rad;
    // Chosen so that the line y = 0 keeps its length. Length 1 over 90 degrees gives R = 0.637,
    // and a point at x = 0.5 turns by 45 degrees.
    const float R = length / a;
    soup.Deform([&](Vector3 p) {
        const float th = p.x / R;
        // Turns about the point (0, R), leaving x = 0 in place. Points above y = 0 are nearer the
        // centre and squeezed, those below are stretched; y has to stay under R, or the shape
        // would fold through the centre.
        return Vector3((R - p.y) * std::sin(th), R - (R - p.y) * std::cos(th), p.z);
    });
}

// The angles are in degrees, and the sense of turning is that of glm::rotate: 90 degrees about z
// takes +x to +y.
glm::mat4 RotationX(float d) { return glm::rotate(glm::mat4(1), d * host::math::Deg2Rad, Vector3(1, 0, 0)); }
glm::mat4 RotationY(float d) { return glm::rotate(glm::mat4(1), d * host::math::Deg2Rad, Vector3(0, 1, 0)); }
glm::mat4 RotationZ(float d) { return glm::rotate(glm::mat4(1), d * host::math::Deg2Rad, Vector3(0, 0, 1)); }

} // namespace Basic::Shapes
