/*
 * Builds the mesh of each shape type and checks it as a solid: closed, wound outwards, centred,
 * scaled to the unit box and carrying usable normals. Rendering meshes repeat a position wherever
 * normals or texture coordinates differ, so Weld first joins equal positions; volume, Euler
 * characteristic and piece count are then computed on the joined surface. Normal checks go back to
 * the unjoined mesh, since welding discards normals. Further tests cover the mesh cache, the font
 * that letters need, and the polygon triangulator by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "scene/BasicShapeType.h"
#include "scene/shapes/Glyphs.h"
#include "scene/shapes/ShapeMeshes.h"
#include "scene/shapes/Triangulate.h"

namespace {

using Basic::BasicShapeType;
using Basic::BasicShapeTypeName;
using host::Vector3;

// The mesh with coincident vertices joined: triangles over welded point ids.
struct Welded {
    std::vector<Vector3> points;
    // Three ids per triangle, in the winding order of the source mesh.
    std::vector<int> tris;
    // Indexed by the mesh's own vertex number; gives the position in points.
    std::vector<int> idOfVertex;
};

// Positions are joined on exact float equality, with no tolerance. Two corners that differ by one
// rounding step stay apart, and Problems then reports an open edge, so builders have to produce
// bit-equal positions along shared seams.
Welded Weld(const host::Mesh& m) {
    Welded w;
    std::map<std::tuple<float, float, float>, int> ids;
    for (auto& v : m.vertices) {
        // The id offered is the next free index in points. If the position is already known,
        // try_emplace keeps the older id and nothing is appended.
        auto [it, added] = ids.try_emplace({v.x, v.y, v.z}, static_cast<int>(w.points.size()));
        if (added) w.points.push_back(v);
        w.idOfVertex.push_back(it->second);
    }
    for (int i : m.triangles()) w.tris.push_back(w.idOfVertex[static_cast<std::size_t>(i)]);
    return w;
}

// Adds up the signed tetrahedra between the origin and each triangle. For a closed surface the
// parts outside cancel, and the sum is positive when triangles run counter-clockwise seen from
// outside. The centred unit cube has 12 triangles of area 0.5 at distance 0.5, each giving 1/12,
// so the total is 1.
double SignedVolume(const Welded& w) {
    double v = 0;
    for (std::size_t t = 0; t + 2 < w.tris.size(); t += 3) {
        const glm::dvec3 a(w.points[static_cast<std::size_t>(w.tris[t])]);
        const glm::dvec3 b(w.points[static_cast<std::size_t>(w.tris[t + 1])]);
        const glm::dvec3 c(w.points[static_cast<std::size_t>(w.tris[t + 2])]);
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return v;
}

// V - E + F of the welded surface: 2 per sphere-like shell, 0 per ring.
int EulerCharacteristic(const Welded& w) {
    std::set<std::pair<int, int>> edges;
    for (std::size_t t = 0; t + 2 < w.tris.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = w.tris[t + static_cast<std::size_t>(k)], b = w.tris[t + static_cast<std::size_t>((k + 1) % 3)];
            // The smaller id goes first, so the two triangles sharing an edge insert the same pair
            // and it counts once. A cube then has 8 points, 18 edges (12 sides and 6 diagonals)
            // and 12 triangles: 8 - 18 + 12 = 2.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return static_cast<int>(w.points.size()) - static_cast<int>(edges.size()) + static_cast<int>(w.tris.size() / 3);
}

// Union-find over the welded points: each point starts as its own root, the corners of a triangle
// are merged, and the roots left are the pieces. A point that no triangle uses would count as a
// piece of its own.
int Components(const Welded& w) {
    std::vector<int> parent(w.points.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
    // Walks up to the root and shortens the path on the way by pointing each visited node at its
    // grandparent.
    std::function<int(int)> find = [&](int x) {
        while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
        return x;
    };
    for (std::size_t t = 0; t + 2 < w.tris.size(); t += 3)
        for (int k = 1; k < 3; ++k) parent[static_cast<std::size_t>(find(w.tris[t + static_cast<std::size_t>(k)]))] = find(w.tris[t]);
    std::set<int> roots;
    for (std::size_t i = 0; i < parent.size(); ++i) roots.insert(find(static_cast<int>(i)));
    return static_cast<int>(roots.size());
}

// Every problem of one mesh, empty when it is sound.
std::string Problems(const host::Mesh& m) {
    std::string why;
    // This and the count check below come first because the later steps index vertices and normals
    // without range checks of their own.
    if (!m.IsValid(&why)) return why;
    if (m.TriangleCount() == 0) return "no triangles";
    if (m.normals.size() != m.vertices.size() || m.uv.size() != m.vertices.size()) return "normal or uv count";
    const Welded w = Weld(m);

    // In a closed surface with consistent winding, neighbouring triangles cross their shared edge
    // in opposite directions. Each directed edge must therefore occur once and its reverse once; a
    // hole, a flipped triangle or a third triangle on an edge breaks this.
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = 0; t + 2 < w.tris.size(); t += 3) {
        const int a = w.tris[t], b = w.tris[t + 1], c = w.tris[t + 2];
        if (a == b || b == c || a == c) return "triangle with a repeated vertex";
        const Vector3 pa = w.points[static_cast<std::size_t>(a)], pb = w.points[static_cast<std::size_t>(b)],
                      pc = w.points[static_cast<std::size_t>(c)];
        // The cross product's length is twice the triangle's area.
        if (glm::length(glm::cross(pb - pa, pc - pa)) < 1e-9f) return "degenerate triangle";
        for (auto e : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ++directed[e];
    }
    for (auto& [e, n] : directed) {
        if (n != 1) return "an edge is used twice in the same direction";
        auto it = directed.find({e.second, e.first});
        if (it == directed.end() || it->second != 1) return "an edge has no opposite partner (open or non-manifold)";
    }
    if (SignedVolume(w) <= 1e-4) return "signed volume is not positive";

    const auto& b = m.bounds();
    const Vector3 mn = b.min(), mx = b.max(), size = b.size();
    const float largest = std::max({size.x, size.y, size.z});
    // The longest side must be 1, while the others may be shorter. Together with the centring
    // check this keeps the shape within 0.5 of the origin on each axis, give or take the
    // tolerance.
    if (std::abs(largest - 1) > 1e-4f) return "largest side is not 1";
    if (glm::length(b.center) > 1e-4f) return "not centred";
    if (glm::any(glm::lessThan(mn, Vector3(-0.5001f))) || glm::any(glm::greaterThan(mx, Vector3(0.5001f))))
        return "outside the unit box";

    const auto tris = m.triangles();
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        const Vector3 a = m.vertices[static_cast<std::size_t>(tris[t])], bb = m.vertices[static_cast<std::size_t>(tris[t + 1])],
                      c = m.vertices[static_cast<std::size_t>(tris[t + 2])];
        // Triangles without area were refused above, so normalising does not divide by zero here.
        const Vector3 fn = glm::normalize(glm::cross(bb - a, c - a));
        for (int k = 0; k < 3; ++k) {
            const Vector3 n = m.normals[static_cast<std::size_t>(tris[t + static_cast<std::size_t>(k)])];
            if (std::abs(glm::length(n) - 1) > 1e-3f) return "normal is not unit length";
            // A dot product of 0.5 is an angle of 60 degrees: smooth shading may tilt a normal
            // away from its face, but not further than that.
            if (glm::dot(n, fn) < 0.5f) return "normal disagrees with the winding";
        }
    }
    for (auto& uv : m.uv)
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return "uv is not finite";
    return "";
}

std::shared_ptr<host::Mesh> Mesh(BasicShapeType t) { return Basic::Shapes::BuildShapeMesh(t); }

TEST(ShapeMeshes, EveryTypeIsAClosedOutwardSolidInTheUnitBox) {
    for (int v = 1; v <= Basic::BasicShapeTypeCount; ++v) {
        const auto type = static_cast<BasicShapeType>(v);
        std::shared_ptr<host::Mesh> m;
        // Caught per type, so that one failing builder is reported by name and the loop still
        // reaches the remaining types.
        try {
            m = Mesh(type);
        } catch (const std::exception& e) {
            ADD_FAILURE() << BasicShapeTypeName(type) << " (" << v << "): " << e.what();
            continue;
        }
        EXPECT_EQ(m->name, BasicShapeTypeName(type));
        EXPECT_EQ(Problems(*m), "") << BasicShapeTypeName(type) << " (" << v << ")";
    }
}

TEST(ShapeMeshes, DetailVariantsCarryMoreTriangles) {
    const std::pair<BasicShapeType, BasicShapeType> pairs[] = {
        {BasicShapeType::Sphere, BasicShapeType::SphereDetail},
        {BasicShapeType::Cylinder, BasicShapeType::Cylinder_Detail},
        {BasicShapeType::Cone, BasicShapeType::Cone_Detail},
        {BasicShapeType::Capsule, BasicShapeType::Capsule_Detail},
        {BasicShapeType::Tube02, BasicShapeType::Tube_02_Detail},
        {BasicShapeType::Ring01, BasicShapeType::Ring_01_Detail},
        {BasicShapeType::Star, BasicShapeType::Star_Detail},
        {BasicShapeType::Heart, BasicShapeType::Heart_Detail},
        {BasicShapeType::Gear, BasicShapeType::Gear_Detail},
        {BasicShapeType::Cube, BasicShapeType::cube_detail},
        {BasicShapeType::Poly8, BasicShapeType::Poly_8_Detail},
        {BasicShapeType::Gem6, BasicShapeType::Gem_6_Detail},
        {BasicShapeType::Cube_Bend30_Bevel, BasicShapeType::Cube_Bend30_Bevel_More},
    };
    for (auto [plain, detail] : pairs)
        EXPECT_GT(Mesh(detail)->TriangleCount(), Mesh(plain)->TriangleCount())
            << BasicShapeTypeName(plain) << " / " << BasicShapeTypeName(detail);
}

TEST(ShapeMeshes, VolumesMatchTheSolidsTheyStandFor) {
    // Curved shapes are made of flat facets, so their volumes are compared with a tolerance of one
    // or two per cent of the exact value.
    const double pi = 3.14159265358979;
    // A fine sphere of diameter 1.
    EXPECT_NEAR(SignedVolume(Weld(*Mesh(BasicShapeType::Sphere_Detail))), 4.0 / 3 * pi * 0.125, 0.01 * pi / 6);
    // The unit cube, and a cube whose edges are rounded with radius 0.25.
    EXPECT_NEAR(SignedVolume(Weld(*Mesh(BasicShapeType::Cube))), 1.0, 1e-5);
    const double r = 0.25, s = 1 - 2 * r;
    // The rounded cube is an inner cube, six slabs, twelve quarter cylinders and eight eighths of
    // a sphere. With r = 0.25 and s = 0.5 that is 0.125 + 0.375 + 0.295 + 0.065, about 0.86.
    const double rounded = s * s * s + 6 * s * s * r + 3 * pi * r * r * s + 4.0 / 3 * pi * r * r * r;
    EXPECT_NEAR(SignedVolume(Weld(*Mesh(BasicShapeType::CubeBevel0510))), rounded, 0.01 * rounded);
    // More rounding takes more away.
    EXPECT_LT(SignedVolume(Weld(*Mesh(BasicShapeType::Cube_Bevel070))),
              SignedVolume(Weld(*Mesh(BasicShapeType::Cube_Bevel005))));
    // A cylinder of diameter and height 1.
    EXPECT_NEAR(SignedVolume(Weld(*Mesh(BasicShapeType::Cylinder_Detail))), pi / 4, 0.01 * pi / 4);
    // The hemisphere keeps half a sphere (scaled so that its diameter is 1).
    EXPECT_NEAR(SignedVolume(Weld(*Mesh(BasicShapeType::Sphere_Half_Detail))), 2.0 / 3 * pi * 0.125, 0.02 * pi / 12);
}

TEST(ShapeMeshes, TopologyOfHolesAndPieces) {
    struct Case {
        BasicShapeType type;
        // Equals 2 per piece minus 2 per hole through it. Letter_B is one piece with two holes: 2
        // - 4 = -2. Letter_i is two pieces without holes: 4.
        int euler;
        // Needed beside the Euler number, which cannot tell one ring from three: Ring and
        // Chain_Bevel both give 0.
        int components;
    };
    const Case cases[] = {
        {BasicShapeType::Letter_O, 0, 1},  // one hole: genus 1
        {BasicShapeType::Letter_B, -2, 1},
        {BasicShapeType::Number_8, -2, 1},
        {BasicShapeType::Letter_I, 2, 1},
        {BasicShapeType::Letter_i, 4, 2},  // dot and stem
        {BasicShapeType::Char_Equal, 4, 2},
        {BasicShapeType::Char_Divide, 6, 3},
        {BasicShapeType::Ring, 0, 1},
        {BasicShapeType::Ring_03_3_6, 0, 1},
        {BasicShapeType::Tube, 0, 1},
        {BasicShapeType::Gear, 0, 1},
        {BasicShapeType::Link, 0, 1},
        {BasicShapeType::Chain_Bevel, 0, 3},
        {BasicShapeType::Helix03, 2, 1},
        {BasicShapeType::Sphere_1_8_Detail, 2, 1},
        {BasicShapeType::Ring_03_Half_Detail, 2, 1},
    };
    for (const auto& c : cases) {
        const Welded w = Weld(*Mesh(c.type));
        EXPECT_EQ(EulerCharacteristic(w), c.euler) << BasicShapeTypeName(c.type);
        EXPECT_EQ(Components(w), c.components) << BasicShapeTypeName(c.type);
    }
}

TEST(ShapeMeshes, HardEdgesSplitVerticesAndCurvedSurfacesStaySmooth) {
    // A cube: 6 faces of 4 corners of their own.
    const auto cube = Mesh(BasicShapeType::Cube);
    EXPECT_EQ(cube->vertices.size(), 24u);
    EXPECT_EQ(cube->TriangleCount(), 12u);
    // A sphere: one normal at every point, even across the texture seam, pointing out of the centre.
    const auto sphere = Mesh(BasicShapeType::Sphere);
    // Holds the first normal seen at each position; later vertices at the same position are
    // compared with it.
    std::map<std::tuple<float, float, float>, Vector3> normalAt;
    for (std::size_t i = 0; i < sphere->vertices.size(); ++i) {
        const Vector3 p = sphere->vertices[i];
        auto [it, added] = normalAt.try_emplace({p.x, p.y, p.z}, sphere->normals[i]);
        if (!added) {
            EXPECT_GT(glm::dot(it->second, sphere->normals[i]), 0.9999f);
        }
        EXPECT_GT(glm::dot(sphere->normals[i], glm::normalize(p)), 0.98f);
    }
    // A cylinder's rim is a hard edge: the side and the cap do not share normals.
    const auto cyl = Mesh(BasicShapeType::Cylinder);
    // A normal blended across the rim would point between up and sideways, with |y| near 0.7, and
    // fall into neither count, leaving the sum below the number of normals.
    int capNormals = 0, sideNormals = 0;
    for (auto& n : cyl->normals) {
        if (std::abs(std::abs(n.y) - 1) < 1e-4f) ++capNormals;
        if (std::abs(n.y) < 1e-4f) ++sideNormals;
    }
    EXPECT_EQ(capNormals + sideNormals, static_cast<int>(cyl->normals.size()));
}

TEST(ShapeMeshes, TheCacheBuildsEachMeshOnceAndRefusesUnknownTypes) {
    // Shared pointers compare by address, so this asks for the very same mesh object, and the next
    // line for a separate one.
    EXPECT_EQ(Mesh(BasicShapeType::Gear16), Mesh(BasicShapeType::Gear16));
    EXPECT_NE(Basic::Shapes::GenerateShapeMesh(BasicShapeType::Gear16), Mesh(BasicShapeType::Gear16));
    EXPECT_THROW(Basic::Shapes::BuildShapeMesh(static_cast<BasicShapeType>(0)), std::invalid_argument);
    EXPECT_THROW(Basic::Shapes::BuildShapeMesh(static_cast<BasicShapeType>(343)), std::invalid_argument);
}

TEST(ShapeMeshes, AMissingFontIsAClearError) {
    const char* old = std::getenv("TUVO_SHAPE_FONT");
    // Copied before setenv, which may invalidate the pointer getenv returned. From then on old
    // merely tells whether the variable was set, so that an unset one is removed again instead of
    // left empty.
    const std::string saved = old ? old : "";
    setenv("TUVO_SHAPE_FONT", "/nonexistent/font.ttf", 1);
    try {
        // Calls GenerateShapeMesh because a cached letter from BuildShapeMesh would not need the
        // font.
        Basic::Shapes::GenerateShapeMesh(BasicShapeType::Letter_A);
        ADD_FAILURE() << "built a letter without a font";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("fonts-dejavu-core"), std::string::npos) << e.what();
    }
    if (old) setenv("TUVO_SHAPE_FONT", saved.c_str(), 1);
    else unsetenv("TUVO_SHAPE_FONT");
    EXPECT_NO_THROW(Basic::Shapes::GenerateShapeMesh(BasicShapeType::Letter_A));
}

TEST(Triangulate, PolygonWithHolesCoversItsArea) {
    // A square with two square holes: the triangles' area is the polygon's.
    const std::vector<std::vector<host::Vector2>> loops = {
        {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
        {{0.5f, 0.5f}, {0.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 0.5f}},
        {{2.5f, 2.5f}, {2.5f, 3.5f}, {3.5f, 3.5f}, {3.5f, 2.5f}},
    };
    // The triangulator returns indices into all loops laid end to end, so the points are joined in
    // the same order. The outer loop runs counter-clockwise and the holes clockwise.
    std::vector<host::Vector2> flat;
    for (auto& l : loops) flat.insert(flat.end(), l.begin(), l.end());
    const auto tri = Basic::Shapes::TriangulatePolygon(loops);
    double area = 0;
    for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
        const auto a = flat[static_cast<std::size_t>(tri[t])], b = flat[static_cast<std::size_t>(tri[t + 1])],
                   c = flat[static_cast<std::size_t>(tri[t + 2])];
        // Twice the signed area; a positive value means the triangle keeps the outer loop's
        // counter-clockwise winding.
        const double tw = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        EXPECT_GT(tw, 0);
        area += tw / 2;
    }
    EXPECT_NEAR(area, 16 - 2, 1e-9);
    // Here 12 points and 2 holes give 14 triangles, or 42 indices.
    EXPECT_EQ(tri.size(), 3u * (12 + 2 * 2 - 2));  // n + 2h - 2 triangles for n points and h holes
    EXPECT_FALSE(Basic::Shapes::LoopsAreSimple({{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}));  // a bow tie
}

} // namespace
