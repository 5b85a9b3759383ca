/*
 * Builds box and sphere meshes, wraps them in scene objects ready for a boolean operation, and
 * measures what the operation leaves. Measuring goes through world space: an object's vertices are
 * transformed by its matrix, then its triangles are summed into a volume, gathered as a solid or
 * probed for their facing. The volumes rely on closed surfaces wound outwards, which both mesh
 * builders supply. The thread count guard changes an engine-wide setting and puts it back when its
 * scope ends.
 */
#pragma once
// Meshes, scene objects and measures shared by the CSG tests.
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "tools/csg/CSGObject.h"
#include "tools/csg/Parallel.h"

namespace csgtest {

using host::Vector2;
using host::Vector3;

// A box of 24 vertices (four per side) and 12 triangles whose normals face outwards.
inline std::shared_ptr<host::Mesh> BoxMesh(Vector3 size = Vector3(1)) {
    auto m = std::make_shared<host::Mesh>();
    const Vector3 h = size * 0.5f;
    struct Side {
        Vector3 n, u, v;
    };
    // In each side u cross v equals n, so the corner order below winds outwards: for the first
    // side, y cross z is x. Swapping u and v would turn that side inwards.
    const Side sides[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    std::vector<int> tris;
    for (const Side& s : sides) {
        const int b = static_cast<int>(m->vertices.size());
        const Vector3 c = s.n * h, u = s.u * h, v = s.v * h;
        m->vertices.push_back(c - u - v);
        m->vertices.push_back(c + u - v);
        m->vertices.push_back(c + u + v);
        m->vertices.push_back(c - u + v);
        m->uv.insert(m->uv.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
        tris.insert(tris.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    m->SetTriangles(tris);
    m->RecalculateBounds();
    return m;
}

// Adds up the signed tetrahedra between the origin and each triangle. On a closed surface the
// parts outside it cancel, so the origin may lie anywhere; outward winding gives a positive
// result, inward winding a negative one. Indices after the last full triple are ignored.
inline double SignedVolume(const std::vector<Vector3>& v, const std::vector<int>& t) {
    double vol = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        const glm::dvec3 a(v[t[i]]), b(v[t[i + 1]]), c(v[t[i + 2]]);
        vol += glm::dot(a, glm::cross(b, c));
    }
    return vol / 6.0;
}

// A latitude-longitude sphere with outward normals: 2 * segments * (rings - 1) triangles.
inline std::shared_ptr<host::Mesh> SphereMesh(float radius, int segments, int rings) {
    auto m = std::make_shared<host::Mesh>();
    const float pi = 3.14159265358979f;
    for (int r = 0; r <= rings; ++r) {
        const float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2 * pi * static_cast<float>(s) / static_cast<float>(segments);
            m->vertices.push_back(Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)) *
                                  radius);
            m->uv.push_back(Vector2(static_cast<float>(s) / segments, static_cast<float>(r) / rings));
        }
    }
    std::vector<int> tris;
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            // At either pole a whole row collapses to one point, so the triangle with two corners
            // there has no area and is left out. That saves one triangle per segment at each end.
            if (r != 0) tris.insert(tris.end(), {a, b, c});
            if (r != rings - 1) tris.insert(tris.end(), {b, d, c});
        }
    // Measures the winding instead of assuming it: a negative volume means the faces look inwards,
    // and swapping two corners of every triangle turns them round.
    if (SignedVolume(m->vertices, tris) < 0)
        for (std::size_t i = 0; i < tris.size(); i += 3) std::swap(tris[i + 1], tris[i + 2]);
    m->SetTriangles(tris);
    m->RecalculateBounds();
    return m;
}

// An object with a mesh filter, a renderer with one material, and a CSG component.
inline host::GameObject* MakeShape(host::Scene& scene, const char* name, std::shared_ptr<host::Mesh> mesh,
                                   Vector3 position, host::Quaternion rotation = host::math::Identity(),
                                   Vector3 scale = Vector3(1)) {
    host::GameObject* go = scene.CreateGameObject(name);
    go->transform().SetLocalPosition(position);
    go->transform().SetLocalRotation(rotation);
    go->transform().SetLocalScale(scale);
    // The pointer is stored, not a copy of the mesh, so two shapes made from one pointer start
    // with the same mesh.
    go->AddComponent<host::MeshFilter>()->sharedMesh = std::move(mesh);
    auto* r = go->AddComponent<host::MeshRenderer>();
    auto mat = std::make_shared<host::Material>();
    mat->name = std::string(name) + "-material";
    r->sharedMaterials = {mat};
    go->AddComponent<Manual::CSG::CSGObject>();
    return go;
}

inline const host::Mesh& MeshOf(const host::GameObject* go) { return *go->GetComponent<host::MeshFilter>()->sharedMesh; }

// Keeps the mesh's vertex order, so the mesh's triangle indices also address the returned points.
inline std::vector<Vector3> WorldVertices(const host::GameObject* go) {
    const auto m = go->transform().localToWorldMatrix();
    std::vector<Vector3> out;
    for (const Vector3& v : MeshOf(go).vertices) out.push_back(host::math::MultiplyPoint(m, v));
    return out;
}

inline double WorldVolume(const host::GameObject* go) { return SignedVolume(WorldVertices(go), MeshOf(go).triangles()); }

// A convex solid as its outward triangles, in world space and double precision.
using Solid = std::vector<std::array<glm::dvec3, 3>>;

inline Solid WorldSolid(const host::GameObject* go) {
    const auto v = WorldVertices(go);
    const auto t = MeshOf(go).triangles();
    Solid s;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) s.push_back({glm::dvec3(v[t[i]]), glm::dvec3(v[t[i + 1]]), glm::dvec3(v[t[i + 2]])});
    return s;
}

// The volume of the intersection of convex solids, computed independently of the engine:
// the boundary of the intersection is every solid's triangles clipped by the other solids'
// half-spaces (solids in general position: no face of one in the plane of another's).
inline double ConvexIntersectionVolume(const std::vector<const Solid*>& solids) {
    struct Half {
        glm::dvec3 n;
        double h;
    };
    std::vector<std::vector<Half>> halves(solids.size());
    for (std::size_t s = 0; s < solids.size(); ++s)
        for (const auto& t : *solids[s]) {
            // The normal points outwards only if the triangle is wound outwards; the solid then
            // lies where dot(n, p) <= h. Triangles without area give no plane.
            const glm::dvec3 n = glm::cross(t[1] - t[0], t[2] - t[0]);
            const double len = glm::length(n);
            if (len > 0) halves[s].push_back({n / len, glm::dot(n / len, t[0])});
        }
    double volume = 0;
    std::vector<glm::dvec3> poly, next;
    for (std::size_t s = 0; s < solids.size(); ++s)
        for (const auto& t : *solids[s]) {
            poly.assign(t.begin(), t.end());
            for (std::size_t o = 0; o < solids.size() && !poly.empty(); ++o) {
                if (o == s) continue;
                for (const Half& hs : halves[o]) {
                    next.clear();
                    for (std::size_t i = 0; i < poly.size(); ++i) {
                        const glm::dvec3 p = poly[i], q = poly[(i + 1) % poly.size()];
                        const double dp = glm::dot(hs.n, p) - hs.h, dq = glm::dot(hs.n, q) - hs.h;
                        // A point on the plane is kept here and never counts as a crossing below,
                        // so an edge that ends on the plane adds no duplicate corner. With dp = -1
                        // and dq = 3 the crossing lies -1 / -4 = 0.25 of the way from p to q.
                        if (dp <= 0) next.push_back(p);
                        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) next.push_back(p + (q - p) * (dp / (dp - dq)));
                    }
                    poly.swap(next);
                    if (poly.size() < 3) {
                        poly.clear();
                        break;
                    }
                }
            }
            // What is left of the triangle is fanned from its first corner and summed as in
            // SignedVolume; the pieces from all solids together close the surface.
            for (std::size_t i = 1; i + 1 < poly.size(); ++i) volume += glm::dot(poly[0], glm::cross(poly[i], poly[i + 1])) / 6;
        }
    return volume;
}

// The volume of a convex solid less the union of convex tools, by inclusion and exclusion.
inline double ConvexDifferenceVolume(const Solid& target, const std::vector<Solid>& tools) {
    double volume = 0;
    // Each bit of mask picks one tool. With target T and tools A and B the sum is V(T) - V(T,A) -
    // V(T,B) + V(T,A,B): an odd number of solids, the target included, counts as positive. Each
    // further tool doubles the number of terms.
    for (std::size_t mask = 0; mask < (std::size_t(1) << tools.size()); ++mask) {
        std::vector<const Solid*> part{&target};
        for (std::size_t i = 0; i < tools.size(); ++i)
            if (mask >> i & 1) part.push_back(&tools[i]);
        volume += (part.size() % 2 == 1 ? 1 : -1) * ConvexIntersectionVolume(part);
    }
    return volume;
}

// Faces whose normal does not point from inside the solid to outside it, checked just
// in front of and just behind each triangle's centroid. Slivers too thin to probe are passed.
struct OrientationReport {
    int checked = 0;
    int wrong = 0;
};
inline OrientationReport CheckOrientation(const host::GameObject* go, const std::function<bool(glm::dvec3)>& inside) {
    const auto v = WorldVertices(go);
    const auto t = MeshOf(go).triangles();
    const double delta = 1e-4;
    OrientationReport r;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        const glm::dvec3 a(v[t[i]]), b(v[t[i + 1]]), c(v[t[i + 2]]);
        const glm::dvec3 n = glm::cross(b - a, c - a);
        const double area2 = glm::length(n);
        const double longest = std::max({glm::length(b - a), glm::length(c - b), glm::length(a - c)});
        // The quotient is the triangle's least height. At 8 * delta the centroid is at least 8/3
        // delta from every edge, which keeps the probes clear of the edges. Testing longest first
        // avoids 0 / 0, which would compare false and let the triangle through.
        if (longest == 0 || area2 / longest < 8 * delta) continue;
        const glm::dvec3 centre = (a + b + c) / 3.0, un = n / area2;
        ++r.checked;
        if (!inside(centre - un * delta) || inside(centre + un * delta)) ++r.wrong;
    }
    return r;
}

// Strict on every side, so a point on the surface counts as outside. The corners are captured by
// value, so the function may outlive the arguments.
inline std::function<bool(glm::dvec3)> InBox(glm::dvec3 mn, glm::dvec3 mx) {
    return [=](glm::dvec3 p) {
        return p.x > mn.x && p.y > mn.y && p.z > mn.z && p.x < mx.x && p.y < mx.y && p.z < mx.z;
    };
}

// The engine's thread count for one scope.
class ThreadCount {
public:
    // The old count is read in the initialiser, before the body changes it, so nested guards
    // unwind to the outermost value.
    explicit ThreadCount(unsigned n) : before_(Manual::CSG::Parallel::ThreadCount()) {
        Manual::CSG::Parallel::SetThreadCount(n);
    }
    ~ThreadCount() { Manual::CSG::Parallel::SetThreadCount(before_); }

private:
    unsigned before_;
};

} // namespace csgtest
