/*
 * Checks the mesh cutter on bare meshes, without a scene. A topology is built from a mesh first
 * and then passed with it and a plane to the cutter, which yields a front and a back piece or
 * reports that nothing was cut. The pieces are judged by properties that hold for any solid,
 * closed surface, outward faces and a preserved total volume, so the same checks serve shapes from
 * a cube to a letter.
 */
#include <gtest/gtest.h>

#include <map>

#include "scene/shapes/ShapeMeshes.h"
#include "tools/split/MeshCutting.h"

namespace {

using Basic::BasicShapeType;
using Manual::Cutting::CutMesh;
using Manual::Cutting::CutPlane;
using Manual::Cutting::SignedVolume;

// Every edge between welded points is used once in each direction.
bool Closed(const host::Mesh& m) {
    // Vertices at a hard edge are doubled for their normals; comparing weld ids instead of indices
    // keeps such an edge from looking open.
    auto topo = Manual::Cutting::BuildTopology(m);
    std::map<std::pair<int, int>, int> edges;
    const auto t = m.triangles();
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = topo.weldId[t[i + k]], b = topo.weldId[t[i + (k + 1) % 3]];
            // Welding can merge both ends of a short edge, which then has no direction to match.
            if (a != b) ++edges[{a, b}];
        }
    for (auto& [e, n] : edges) {
        // Counts are compared, not required to be 1, because more than two triangles can meet at
        // one welded edge.
        auto twin = edges.find({e.second, e.first});
        if (twin == edges.end() || twin->second != n) return false;
    }
    return true;
}

// The front piece is the one on the side the normal points to. The volume tolerance grows with the
// mesh, and points may lie off the plane by 1e-5 for rounding.
void ExpectGoodPieces(const host::Mesh& whole, const CutPlane& plane, const char* what) {
    SCOPED_TRACE(what);
    auto topo = Manual::Cutting::BuildTopology(whole);
    auto r = CutMesh(whole, topo, plane);
    ASSERT_TRUE(r.Cut());
    std::string why;
    for (auto* piece : {r.front.get(), r.back.get()}) {
        EXPECT_TRUE(piece->IsValid(&why)) << why;
        EXPECT_TRUE(Closed(*piece));
        EXPECT_GT(SignedVolume(*piece), 0) << "faces point outwards";
        EXPECT_EQ(piece->subMeshCount(), whole.subMeshCount());
        EXPECT_EQ(piece->uv.size(), piece->vertices.size());
    }
    const double total = SignedVolume(whole);
    EXPECT_NEAR(SignedVolume(*r.front) + SignedVolume(*r.back), total, 1e-4 * std::abs(total));
    // Each piece lies on its own side.
    for (auto& v : r.front->vertices) EXPECT_GE(plane.DistanceTo(v), -1e-5f);
    for (auto& v : r.back->vertices) EXPECT_LE(plane.DistanceTo(v), 1e-5f);
}

// The second value is the offset that makes the distance zero at the given point: normal (0, 1, 0)
// through height 0.1 gives -0.1. A normal of length 1 makes distances come out in mesh units.
CutPlane Through(host::Vector3 normal, host::Vector3 point) {
    const auto n = glm::normalize(normal);
    return {n, -glm::dot(n, point)};
}

TEST(MeshCutting, PiecesAreClosedAndTheirVolumesAddUp) {
    struct Case {
        const char* what;
        BasicShapeType kind;
        CutPlane plane;
    } cases[] = {
        {"cube across the middle", BasicShapeType::Cube, Through({0, 1, 0}, {0, 0.1f, 0})},
        {"cube through two opposite edges", BasicShapeType::Cube, Through({1, -1, 0}, {0, 0, 0})},
        {"cube slanted", BasicShapeType::Cube, Through({0.3f, 1, 0.2f}, {0.1f, 0.2f, 0})},
        {"sphere through its equator", BasicShapeType::Sphere, Through({0, 1, 0}, {0, 0, 0})},
        {"sphere off centre", BasicShapeType::Sphere, Through({1, 1, 0}, {0.1f, 0, 0})},
        // A ring cut flat across its hole: each cap is an annulus, a loop with a hole.
        {"ring across its hole", BasicShapeType::Ring, Through({0, 1, 0}, {0, 0.01f, 0})},
        // A ring cut through its middle the other way: two separate cap loops.
        {"ring through both sides", BasicShapeType::Ring, Through({1, 0, 0}, {0.01f, 0, 0})},
        {"star", BasicShapeType::Star, Through({0, 1, 0.3f}, {0, 0.05f, 0})},
        {"letter A", BasicShapeType::Letter_A, Through({1, 0.2f, 0}, {0.02f, 0, 0})},
    };
    for (auto& c : cases) ExpectGoodPieces(*Basic::Shapes::BuildShapeMesh(c.kind), c.plane, c.what);
}

// The cube reaches from -0.5 to 0.5. Height 3 is clear of it, and at 0.5 all of it lies on one
// side, so a cut would leave an empty piece.
TEST(MeshCutting, APlaneThatMissesOrTouchesCutsNothing) {
    auto cube = Basic::Shapes::BuildShapeMesh(BasicShapeType::Cube);
    auto topo = Manual::Cutting::BuildTopology(*cube);
    EXPECT_FALSE(CutMesh(*cube, topo, Through({0, 1, 0}, {0, 3, 0})).Cut()) << "beside the mesh";
    EXPECT_FALSE(CutMesh(*cube, topo, Through({0, 1, 0}, {0, 0.5f, 0})).Cut()) << "along its top face";
}

TEST(MeshCutting, CapsGetPlanarTextureCoordinatesAndTheCutNormal) {
    auto cube = Basic::Shapes::BuildShapeMesh(BasicShapeType::Cube);
    auto topo = Manual::Cutting::BuildTopology(*cube);
    // The last argument is the size of one texture unit, so 0.5 gives two units per mesh unit: x =
    // 0.5 maps to 1 in absolute value.
    auto r = CutMesh(*cube, topo, Through({0, 1, 0}, {0, 0, 0}), 0.5f);
    ASSERT_TRUE(r.Cut());
    int capVertices = 0;
    for (std::size_t i = 0; i < r.front->vertices.size(); ++i) {
        // Side walls have vertices at the same height, so position alone is not enough; the
        // downward normal singles out the cap of the upper piece.
        if (r.front->normals[i] != host::Vector3(0, -1, 0) || std::abs(r.front->vertices[i].y) > 1e-6f) continue;
        ++capVertices;
        // The cap faces down: the mapper projects x and z, two texture units per mesh unit.
        EXPECT_NEAR(std::abs(r.front->uv[i].x), std::abs(r.front->vertices[i].x) * 2, 1e-5f);
        EXPECT_NEAR(std::abs(r.front->uv[i].y), std::abs(r.front->vertices[i].z) * 2, 1e-5f);
    }
    // The cap is a square with at least its four corners; the bound also keeps the loop from
    // passing without having checked a vertex.
    EXPECT_GE(capVertices, 4);
}

TEST(MeshCutting, ATopologyOfAnotherMeshIsRefused) {
    auto a = Basic::Shapes::BuildShapeMesh(BasicShapeType::Cube);
    // An exact copy, so the refusal rests on the mesh's identity and not on its contents.
    auto b = std::make_shared<host::Mesh>(*a);
    auto topo = Manual::Cutting::BuildTopology(*a);
    EXPECT_THROW(CutMesh(*b, topo, Through({0, 1, 0}, {0, 0, 0})), std::invalid_argument);
    a->MarkChanged();
    EXPECT_FALSE(topo.Matches(*a)) << "a changed mesh needs a new topology";
}

} // namespace
