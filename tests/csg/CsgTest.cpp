// Boolean operations on scene objects, checked by volume and by the facing of every face.
#include <gtest/gtest.h>

#include <cmath>

#include "CsgFixtures.h"
#include "support/HeadlessHost.h"
#include "tools/csg/CSGObject.h"
#include "tools/csg/Parallel.h"
#include "tools/csg/TextureMapper.h"

using namespace Manual::CSG;
using namespace csgtest;

namespace {

class CsgOps : public tuvo::test::HeadlessHost {
protected:
    host::GameObject* Box(const char* name, Vector3 centre, Vector3 size,
                          host::Quaternion rotation = host::math::Identity()) {
        return MakeShape(scene(), name, BoxMesh(size), centre, rotation);
    }
    static bool Run(host::GameObject* target, host::GameObject* tool,
                    CsgOperation::ECsgOperation op = CsgOperation::CsgOper_Subtractive) {
        return target->GetComponent<CSGObject>()->PerformCSG(op, {tool});
    }
};

// The target is [0,2]^3, of volume 8, and each expected volume is 8 less the overlap. The piercing
// tool spans z from -1 to 3 but only 1 x 1 x 2 of it lies in the target, so 6 is left; the flush
// tool covers x from 1 to 2, half the target, so 4 is left. The touching tool starts at x = 2 and
// removes nothing.
TEST_F(CsgOps, SubtractedBoxesHaveTheExpectedVolumeAndOutwardFaces) {
    const glm::dvec3 a0(0, 0, 0), a1(2, 2, 2);
    struct Case {
        const char* what;
        Vector3 centre, size;
        double volume;
    } cases[] = {
        {"piercing tool", {1, 1, 1}, {1, 1, 4}, 6},
        {"tool inside", {1, 1, 1}, {1, 1, 1}, 7},
        {"tool containing the target", {1, 1, 1}, {4, 4, 4}, 0},
        {"corner: [0,2]^3 minus [1,3]^3", {2, 2, 2}, {2, 2, 2}, 7},
        {"flush side faces", {2, 1, 1}, {2, 2, 2}, 4},
        {"pocket flush with the top", {1, 1.5f, 1}, {1, 1, 1}, 7},
        {"tool touching one face", {2.5f, 1, 1}, {1, 2, 2}, 8},
        {"disjoint tool", {10, 10, 10}, {1, 1, 1}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* target = Box("A", {1, 1, 1}, {2, 2, 2});
        auto* tool = Box("B", c.centre, c.size);
        ASSERT_TRUE(Run(target, tool));
        EXPECT_NEAR(WorldVolume(target), c.volume, 1e-4);
        const glm::dvec3 h = glm::dvec3(c.size) / 2.0, mid(c.centre);
        const auto inA = InBox(a0, a1), inB = InBox(mid - h, mid + h);
        const auto report = CheckOrientation(target, [&](glm::dvec3 p) { return inA(p) && !inB(p); });
        EXPECT_EQ(report.wrong, 0);
        // The tool that contains the target leaves no faces to check; in the other cases a count
        // of zero would let the facing test pass without testing anything.
        if (c.volume > 0) {
            EXPECT_GT(report.checked, 0);
        }
        const host::Mesh& m = MeshOf(target);
        EXPECT_EQ(m.subMeshCount(), 1);
        EXPECT_EQ(m.uv.size(), m.vertices.size());
        EXPECT_EQ(m.normals.size(), m.vertices.size());
        // The tool is not changed.
        EXPECT_NEAR(WorldVolume(tool), double(c.size.x) * c.size.y * c.size.z, 1e-4);
        scene().DestroyImmediate(target);
        scene().DestroyImmediate(tool);
    }
}

// The tool spans y from 1.5 to 2.5, so only its lower half, 1 x 0.5 x 1, lies in the target: 8 -
// 0.5 = 7.5. Turned by 45 degrees, its corners reach about 0.71 from its axis, less than the 1 to
// the target's sides, so it breaks through the top face only.
TEST_F(CsgOps, RotatedToolCutsADiamondPocket) {
    auto* target = Box("A", {1, 1, 1}, {2, 2, 2});
    const auto rot = host::math::Euler(0, 45, 0);
    auto* tool = Box("B", {1, 2, 1}, {1, 1, 1}, rot);
    ASSERT_TRUE(Run(target, tool));
    EXPECT_NEAR(WorldVolume(target), 7.5, 1e-4);
    // Probing in the tool's own space undoes the rotation. The tool's size is in its mesh and not
    // in its scale, so there it is the cube within 0.5 of the origin.
    const auto w2l = tool->transform().worldToLocalMatrix();
    const auto inA = InBox({0, 0, 0}, {2, 2, 2});
    const auto report = CheckOrientation(target, [&](glm::dvec3 p) {
        const glm::dvec3 q(glm::dmat4(w2l) * glm::dvec4(p, 1));
        return inA(p) && !(std::abs(q.x) < 0.5 && std::abs(q.y) < 0.5 && std::abs(q.z) < 0.5);
    });
    EXPECT_EQ(report.wrong, 0);
    EXPECT_GT(report.checked, 20);
}

// Two cubes of volume 8 overlap in [1,2]^3: the union holds 8 + 8 - 1 = 15, the intersection 1,
// and the inverse intersection, the second cube less the first, 8 - 1 = 7. In each case the result
// is written to the first object.
TEST_F(CsgOps, UnionIntersectionAndInverseIntersection) {
    struct Case {
        CsgOperation::ECsgOperation op;
        double volume;
    } cases[] = {{CsgOperation::CsgOper_Additive, 15},
                 {CsgOperation::CsgOper_Intersect, 1},
                 {CsgOperation::CsgOper_DeIntersect, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        auto* a = Box("A", {1, 1, 1}, {2, 2, 2});
        auto* b = Box("B", {2, 2, 2}, {2, 2, 2});
        ASSERT_TRUE(Run(a, b, c.op));
        EXPECT_NEAR(WorldVolume(a), c.volume, 1e-4);
        const auto inA = InBox({0, 0, 0}, {2, 2, 2}), inB = InBox({1, 1, 1}, {3, 3, 3});
        // The predicate captures inA and inB by reference, so it must be used within this pass of
        // the loop. An operation added to the table needs its own line here, since calling an
        // empty function throws.
        std::function<bool(glm::dvec3)> inside;
        if (c.op == CsgOperation::CsgOper_Additive) inside = [&](glm::dvec3 p) { return inA(p) || inB(p); };
        if (c.op == CsgOperation::CsgOper_Intersect) inside = [&](glm::dvec3 p) { return inA(p) && inB(p); };
        if (c.op == CsgOperation::CsgOper_DeIntersect) inside = [&](glm::dvec3 p) { return inB(p) && !inA(p); };
        EXPECT_EQ(CheckOrientation(a, inside).wrong, 0);
        scene().DestroyImmediate(a);
        scene().DestroyImmediate(b);
    }
}

TEST_F(CsgOps, SeveralSlavesInOneOperation) {
    // Two corners cut off by two tools; the first tool listed twice cuts nothing more.
    auto* a = Box("A", {1, 1, 1}, {2, 2, 2});
    // Each tool overlaps its corner of the target in a cube of side 0.5 and volume 0.125, so 8 - 2
    // * 0.125 = 7.75 is left.
    auto* b1 = Box("B1", {2, 2, 2}, {1, 1, 1});
    auto* b2 = Box("B2", {0, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(a->GetComponent<CSGObject>()->PerformCSG(CsgOperation::CsgOper_Subtractive, {b1, b2, b1}));
    EXPECT_NEAR(WorldVolume(a), 7.75, 1e-4);
    const auto inA = InBox({0, 0, 0}, {2, 2, 2}), in1 = InBox({1.5, 1.5, 1.5}, {2.5, 2.5, 2.5}),
               in2 = InBox({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
    EXPECT_EQ(CheckOrientation(a, [&](glm::dvec3 p) { return inA(p) && !in1(p) && !in2(p); }).wrong, 0);
    // An intersection with each slave in turn: both pieces, one after the other.
    auto* c = Box("C", {1, 1, 1}, {2, 2, 2});
    // The two tools do not meet, so one intersection of all three would be empty; taken per slave
    // it is 0.125 + 0.125 = 0.25.
    ASSERT_TRUE(c->GetComponent<CSGObject>()->PerformCSG(CsgOperation::CsgOper_Intersect, {b1, b2}));
    EXPECT_NEAR(WorldVolume(c), 0.25, 1e-4);
}

TEST_F(CsgOps, SphericalCavityAndHalfSphere) {
    auto sphere = SphereMesh(1, 16, 16);
    // Taken from the mesh itself, since a sphere of 16 by 16 flat facets holds less than 4/3 pi,
    // by far more than the tolerances below.
    const double sphereVolume = SignedVolume(sphere->vertices, sphere->triangles());
    {
        auto* box = Box("A", {0, 0, 0}, {4, 4, 4});
        auto* ball = MakeShape(scene(), "S", sphere, {0, 0, 0});
        ASSERT_TRUE(Run(box, ball));
        EXPECT_NEAR(WorldVolume(box), 64 - sphereVolume, 1e-3);
    }
    {
        // The sphere is symmetric about x = 0, which holds some of its edges: a box over
        // x > 0 takes exactly half.
        auto* ball = MakeShape(scene(), "S2", sphere, {0, 0, 0});
        auto* box = Box("B2", {1.5f, 0, 0}, {3, 3, 3});
        ASSERT_TRUE(Run(ball, box));
        EXPECT_NEAR(WorldVolume(ball), sphereVolume / 2, 1e-3);
        // The volume alone would be the same for the wrong half; this fixes which half is left.
        for (const Vector3& v : WorldVertices(ball)) EXPECT_LE(v.x, 1e-3f);
    }
}

TEST_F(CsgOps, SphereMinusSphereIsClosedAndNearTheSmoothVolume) {
    auto* a = MakeShape(scene(), "A", SphereMesh(1, 24, 24), {0, 0, 0});
    auto* b = MakeShape(scene(), "B", SphereMesh(1, 24, 24), {1, 0.1f, 0});
    ASSERT_TRUE(Run(a, b));
    // 4/3 pi minus the lens of two unit spheres whose centres are about 1 apart.
    const double d = std::sqrt(1.01), h = 1 - d / 2, lens = 2 * M_PI * h * h * (3 - h) / 3;
    // Here d is sqrt(1 + 0.1^2), about 1.005, h is the height of each cap of the lens, about
    // 0.4975, and the lens is about 1.297, which leaves about 2.892. The tolerance makes room for
    // the flat facets of the meshes.
    EXPECT_NEAR(WorldVolume(a), 4 * M_PI / 3 - lens, 0.05);
    // A closed surface: the area vectors cancel out.
    const auto v = WorldVertices(a);
    const auto t = MeshOf(a).triangles();
    glm::dvec3 sum(0);
    for (std::size_t i = 0; i < t.size(); i += 3)
        sum += glm::cross(glm::dvec3(v[t[i + 1]]) - glm::dvec3(v[t[i]]), glm::dvec3(v[t[i + 2]]) - glm::dvec3(v[t[i]]));
    // Each term is twice a triangle's area along its normal. Over a closed surface these sum to
    // zero, while a hole leaves the vector of its missing area.
    EXPECT_LT(glm::length(sum), 1e-3);
}

TEST_F(CsgOps, ResultHasOneSubMeshWithTheFirstMaterial) {
    auto mesh = BoxMesh(Vector3(2));
    // Split the box into two sub-meshes.
    auto all = mesh->triangles();
    mesh->SetTriangles(std::vector<int>(all.begin(), all.begin() + 18), 0);
    mesh->SetTriangles(std::vector<int>(all.begin() + 18, all.end()), 1);
    auto* target = MakeShape(scene(), "A", mesh, {1, 1, 1});
    auto* renderer = target->GetComponent<host::MeshRenderer>();
    auto first = renderer->sharedMaterials.front();
    renderer->sharedMaterials.push_back(std::make_shared<host::Material>());
    auto* tool = Box("B", {2, 2, 2}, {2, 2, 2});
    ASSERT_TRUE(Run(target, tool));
    EXPECT_EQ(MeshOf(target).subMeshCount(), 1);
    ASSERT_EQ(renderer->sharedMaterials.size(), 1u);
    EXPECT_EQ(renderer->sharedMaterials.front(), first);
    EXPECT_NEAR(WorldVolume(target), 7, 1e-4);
}

// The collider, the backup and the local pointer all start from the target's mesh. The cut must
// write to a new mesh and not into that one: the old mesh still counts 12 triangles and the backup
// keeps its volume of 8, while the target's own collider follows its filter to the new mesh.
TEST_F(CsgOps, OtherHoldersOfTheOldMeshKeepIt) {
    auto* target = Box("A", {1, 1, 1}, {2, 2, 2});
    target->AddComponent<host::MeshCollider>()->sharedMesh = target->GetComponent<host::MeshFilter>()->sharedMesh;
    auto old = target->GetComponent<host::MeshFilter>()->sharedMesh;
    auto* backup = scene().Instantiate(*target);
    auto* tool = Box("B", {2, 2, 2}, {2, 2, 2});
    ASSERT_TRUE(Run(target, tool));
    EXPECT_NEAR(WorldVolume(target), 7, 1e-4);
    EXPECT_NEAR(WorldVolume(backup), 8, 1e-4);
    EXPECT_EQ(old->TriangleCount(), 12u);
    EXPECT_EQ(target->GetComponent<host::MeshCollider>()->sharedMesh, target->GetComponent<host::MeshFilter>()->sharedMesh);
}

TEST_F(CsgOps, TargetRebuiltFromItsOwnFacesWhenNoToolReachesIt) {
    auto* target = Box("A", {1, 1, 1}, {2, 2, 2});
    auto* far = Box("B", {10, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(Run(target, far));
    const host::Mesh& m = MeshOf(target);
    EXPECT_EQ(m.TriangleCount(), 12u);
    EXPECT_EQ(m.vertices.size(), 36u) << "one vertex per face corner";
    // At 60 degrees the box's corners stay sharp: each normal is its face's normal.
    for (std::size_t i = 0; i < m.vertices.size(); i += 3) {
        // Relies on the three vertices from i onwards forming one triangle, in winding order.
        const Vector3 n = glm::normalize(glm::cross(m.vertices[i + 1] - m.vertices[i], m.vertices[i + 2] - m.vertices[i]));
        EXPECT_NEAR(glm::dot(m.normals[i], n), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(WorldVolume(target), 8, 1e-5);
}

TEST_F(CsgOps, SkippedSlavesAndUnreadableMeshes) {
    auto* target = Box("A", {1, 1, 1}, {2, 2, 2});
    auto* plain = scene().CreateGameObject("plain");
    plain->AddComponent<host::MeshFilter>()->sharedMesh = BoxMesh(Vector3(1));
    plain->AddComponent<host::MeshRenderer>();
    // Placed in the middle of the target, where a cut would leave 7 instead of 8.
    plain->transform().SetLocalPosition({1, 1, 1});
    // No CSG component on the slave, and the target itself: nothing is cut.
    ASSERT_TRUE(target->GetComponent<CSGObject>()->PerformCSG(CsgOperation::CsgOper_Subtractive, {plain, target, nullptr}));
    EXPECT_NEAR(WorldVolume(target), 8, 1e-5);

    // A target whose mesh is broken is refused and left as it was.
    tuvo::test::LogCapture log;
    auto broken = BoxMesh(Vector3(2));
    auto tris = broken->triangles();
    tris[4] = 999;
    broken->SetTriangles(tris);
    auto* bad = MakeShape(scene(), "bad", broken, {1, 1, 1});
    auto* tool = Box("B", {1, 1, 1}, {1, 1, 1});
    EXPECT_FALSE(Run(bad, tool));
    // Reads the indices and not the volume, since 999 lies past the box's 24 vertices and could
    // not be looked up; finding it again shows that the mesh was not rewritten.
    EXPECT_EQ(MeshOf(bad).GetTriangles(0)[4], 999);
    EXPECT_FALSE(log.lines().empty());
    // A broken tool is skipped.
    auto* badTool = MakeShape(scene(), "badTool", broken, {1, 1, 1});
    ASSERT_TRUE(Run(target, badTool));
    EXPECT_NEAR(WorldVolume(target), 8, 1e-5);
}

TEST_F(CsgOps, EmptyMeshesHaveNoTree) {
    auto* target = Box("A", {1, 1, 1}, {2, 2, 2});
    auto empty = std::make_shared<host::Mesh>();
    // Vertices without triangles: their extent overlaps the target, but there are no faces to cut
    // with.
    empty->vertices = {{0, 0, 0}, {3, 3, 3}};
    auto* nothing = MakeShape(scene(), "E", empty, {0, 0, 0});
    ASSERT_TRUE(Run(target, nothing));
    EXPECT_NEAR(WorldVolume(target), 8, 1e-5);
    // The other way round, an empty target still counts as a success; it ends with no triangles
    // and a null root.
    ASSERT_TRUE(Run(nothing, target));
    EXPECT_EQ(MeshOf(nothing).TriangleCount(), 0u);
    EXPECT_EQ(nothing->GetComponent<CSGObject>()->rootNode, nullptr);
}

TEST_F(CsgOps, FacesBecomeFansAndPlanarCoordinates) {
    auto* go = Box("A", {0, 0, 0}, {1, 1, 1});
    go->transform().SetLocalPosition({1, 0, 0});
    auto* csg = go->GetComponent<CSGObject>();
    ASSERT_TRUE(csg->CreateFromMesh());
    std::vector<Vector3> pent;
    // Steps of -72 degrees run from +x towards -z, which makes the normal +y; positive steps would
    // make it -y and select another texture frame.
    for (int i = 0; i < 5; ++i) pent.push_back({std::cos(-1.2566371f * i), 2, std::sin(-1.2566371f * i)});
    csg->faces = {Face::Make(csg->store()->Arena(0), pent.data(), nullptr, 5, 0)};
    csg->globalTexScaleU = 2;
    csg->globalTexOffsetV = 512;
    csg->TransferFacesToMesh();
    const host::Mesh& m = MeshOf(go);
    EXPECT_EQ(m.GetTriangles(0), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // Back in local space, and without texture coordinates of its own the face is projected.
    EXPECT_EQ(m.vertices[0], Vector3(0, 2, 0));
    const TextureMapper map(csg->faces[0].GetPlane(), 2, 1, 0, 512, 0);
    EXPECT_EQ(m.uv[1], map.Project(pent[1]));
    // pent[0] is (1, 2, 0), so the result is (1 * 2, 0 + 1) = (2, 1): an offset of 512 counts as
    // 1, and the projection uses world positions, since the local x of 0 would give u = 0.
    EXPECT_EQ(m.uv[0], Vector2(pent[0].x * 2, -pent[0].z + 1));
}

// The frame is that of the axis the normal faces most: (0.6, 0.8, 0) takes the one of +y. A zero
// normal faces no axis and gets the +y frame too.
TEST(TextureMapperFrames, BestFacingFrameAndParameters) {
    struct Case {
        Vector3 normal, u, v;
    } cases[] = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
                 {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
                 {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                 {{0.6f, 0.8f, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}},
                 // A tie between y and x: the earlier frame (y) wins.
                 {{0.70710677f, 0.70710677f, 0}, {1, 0, 0}, {0, 0, -1}}};
    for (const Case& c : cases) {
        const TextureMapper m(Plane(c.normal, 0), 1, 1, 0, 0, 0);
        EXPECT_EQ(m.basis[0], c.u);
        EXPECT_EQ(m.basis[1], c.v);
    }
    const TextureMapper m(Plane({0, 1, 0}, 0), 4, 0.5f, 256, 128, 30);
    EXPECT_EQ(m.offset[0], 0.5f);
    EXPECT_EQ(m.offset[1], 0.25f);
    // u = 1 * 4 + 256 / 512 = 4.5 and v = -2 * 0.5 + 128 / 512 = -0.75, the minus coming from the
    // v axis (0, 0, -1). The height y = 5 has no effect, and the rotation of 30 is stored but not
    // applied by Project.
    EXPECT_EQ(m.Project({1, 5, 2}), Vector2(1 / 0.25f + 0.5f, -2 / 2.0f + 0.25f));
    EXPECT_EQ(m.rotation, 30);
    EXPECT_EQ(TextureMapper::Vector3Component(2, {1, 2, 3}), 3);
}

} // namespace
