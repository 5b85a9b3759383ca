/*
 * Generates a cube, a sphere and a cylinder as meshes with normals and texture coordinates. Each
 * builder fills vertices, normals and uv in step, collects the triangle indices separately, then
 * hands them to SetTriangles and recomputes the bounds. Triangles share one winding: for corners
 * a, b, c the cross product of b - a and c - a points outwards. Vertices are repeated wherever two
 * faces need different normals or texture coordinates.
 */
#include "host/render/Primitives.h"

#include <cmath>

namespace host::render {

namespace {
constexpr float kPi = 3.14159265358979f;

// Adds a quad a-b-c-d, clockwise seen from outside (the left-handed front face).
void Quad(Mesh& m, std::vector<int>& t, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    // Taken before the corners are added: the second quad of a mesh starts at 4 and gets triangles
    // 4, 5, 6 and 4, 6, 7.
    const int i = static_cast<int>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.normals.insert(m.normals.end(), {n, n, n, n});
    m.uv.insert(m.uv.end(), {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)});
    t.insert(t.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
}
} // namespace

// Has 24 vertices rather than 8, because a corner belongs to three faces with different normals.
std::shared_ptr<Mesh> MakeCube(float size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Cube";
    const float h = size * 0.5f;
    std::vector<int> t;
    // -Z face (towards a camera looking along +Z) and the rest.
    Quad(*m, t, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    Quad(*m, t, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    Quad(*m, t, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    Quad(*m, t, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    Quad(*m, t, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    Quad(*m, t, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    m->SetTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

// Lays out rings + 1 rows of segments + 1 vertices, 17 rows of 25 by default. The last column sits
// on the first but carries u = 1, so a texture does not run backwards across the seam.
std::shared_ptr<Mesh> MakeSphere(float diameter, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    const float r = diameter * 0.5f;
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    for (int y = 0; y <= rings; ++y) {
        const float v = static_cast<float>(y) / rings;
        const float phi = v * kPi;
        for (int x = 0; x <= segments; ++x) {
            const float u = static_cast<float>(x) / segments;
            const float th = u * 2 * kPi;
            // phi = 0 gives (0, -1, 0), so rows climb from the bottom pole to the top and v grows
            // upwards.
            const Vector3 n(std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th));
            m->vertices.push_back(n * r);
            m->normals.push_back(n);
            m->uv.emplace_back(u, v);
        }
    }
    std::vector<int> t;
    for (int y = 0; y < rings; ++y)
        for (int x = 0; x < segments; ++x) {
            // b lies one row above a: with 24 segments, x = 0 and y = 1 give a = 25 and b = 50. At
            // each pole one triangle of the pair collapses to no area.
            const int a = y * (segments + 1) + x, b = a + segments + 1;
            t.insert(t.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    m->SetTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

// The side comes first as pairs of bottom and top vertices, then each cap with its own vertices,
// since cap normals point along y and side normals outwards.
std::shared_ptr<Mesh> MakeCylinder(float diameter, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    m->name = "Cylinder";
    const float r = diameter * 0.5f, h = height * 0.5f;
    segments = std::max(3, segments);
    std::vector<int> t;
    for (int i = 0; i <= segments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / segments;
        const Vector3 n(std::cos(a), 0, std::sin(a));
        m->vertices.push_back(Vector3(n.x * r, -h, n.z * r));
        m->vertices.push_back(Vector3(n.x * r, h, n.z * r));
        m->normals.insert(m->normals.end(), {n, n});
        m->uv.insert(m->uv.end(), {Vector2(static_cast<float>(i) / segments, 0), Vector2(static_cast<float>(i) / segments, 1)});
    }
    for (int i = 0; i < segments; ++i) {
        // Even indices are bottom, odd ones top: segment 1 gives 2, 3, 4 and 4, 3, 5.
        const int a = i * 2;
        t.insert(t.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? h : -h;
        const Vector3 n(0, cap ? 1.0f : -1.0f, 0);
        const int centre = static_cast<int>(m->vertices.size());
        m->vertices.emplace_back(0, y, 0);
        m->normals.push_back(n);
        m->uv.emplace_back(0.5f, 0.5f);
        // The rim point at angle zero is repeated at the end, so centre + 2 + i stays within this
        // cap even for the last segment.
        for (int i = 0; i <= segments; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / segments;
            m->vertices.emplace_back(std::cos(a) * r, y, std::sin(a) * r);
            m->normals.push_back(n);
            m->uv.emplace_back(0.5f + std::cos(a) * 0.5f, 0.5f + std::sin(a) * 0.5f);
        }
        for (int i = 0; i < segments; ++i) {
            // The caps face opposite ways, so their rims are walked in opposite directions.
            if (cap)
                t.insert(t.end(), {centre, centre + 2 + i, centre + 1 + i});
            else
                t.insert(t.end(), {centre, centre + 1 + i, centre + 2 + i});
        }
    }
    m->SetTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

} // namespace host::render
