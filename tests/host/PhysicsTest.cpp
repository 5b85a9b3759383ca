/*
 * Casts rays and overlaps boxes against mesh colliders and compares the results with distances
 * worked out by hand or with a test of every triangle. The colliders are added first, then the
 * scene is loaded, and only then is a PhysicsWorld built from it. Several colliders may share one
 * mesh, since position, scale and rotation come from each object's transform. The last test
 * changes a mesh after it has been queried, to show that its triangle hierarchy follows the new
 * vertices.
 */
#include <gtest/gtest.h>

#include <random>

#include "host/physics/Bvh.h"
#include "host/physics/Physics.h"
#include "scene/ShapeMeshes.h"
#include "support/HeadlessHost.h"

using namespace host;

namespace {

std::shared_ptr<Mesh> Cube() { return Basic::ShapeMeshes()(Basic::BasicShapeType::Cube); }

// A bumpy closed sphere with many triangles, for comparing against brute force.
std::shared_ptr<Mesh> Sphere(int rings, int segments, std::mt19937& rng) {
    auto m = std::make_shared<Mesh>();
    std::uniform_real_distribution<float> bump(0.9f, 1.1f);
    for (int r = 0; r <= rings; ++r) {
        const float th = 3.14159265f * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const float ph = 2 * 3.14159265f * s / segments;
            // A pole row repeats one point segments + 1 times, so it keeps radius 1; separate
            // bumps would pull those copies apart.
            const float k = (r == 0 || r == rings) ? 1.0f : bump(rng);
            m->vertices.push_back(Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)) * k);
        }
    }
    std::vector<int> t;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Each row has segments + 1 vertices, so b lies directly below a in the next row.
            // Every cell gives two triangles, which makes 40 * 60 * 2 = 4800 for the sphere used
            // below.
            const int a = r * (segments + 1) + s, b = a + segments + 1;
            t.insert(t.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    m->SetTriangles(t);
    m->RecalculateBounds();
    return m;
}

class Picking : public tuvo::test::HeadlessHost {
protected:
    MeshCollider* Add(const std::string& name, std::shared_ptr<Mesh> mesh, Vector3 pos, Vector3 scale = Vector3(1),
                      Quaternion rot = math::Identity()) {
        auto* go = scene().CreateGameObject(name);
        go->transform().SetPosition(pos);
        go->transform().SetLocalScale(scale);
        go->transform().SetRotation(rot);
        auto* c = go->AddComponent<MeshCollider>();
        c->sharedMesh = std::move(mesh);
        return c;
    }
};

TEST_F(Picking, RaysHitTheNearestFrontFaceOfActiveColliders) {
    auto cube = Cube();
    Add("far", cube, {0, 0, 10});
    auto* near = Add("near", cube, {0, 0, 5}, {2, 2, 2}, math::Euler(0, 45, 0));
    // This cube is the closest to the ray's origin, so it would win the cast if inactive objects
    // were not skipped.
    Add("off", cube, {0, 0, 2})->gameObject().SetActive(false);
    scene().Load();
    PhysicsWorld world(scene());
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider, near);
    // The cube is 2 wide, so its half diagonal is 1.414 and the ray meets it at about 3.586. That
    // is also why the limit of 2 below finds nothing.
    EXPECT_NEAR(hit.distance, 5 - std::sqrt(2.0f), 1e-4) << "the turned cube's corner faces the ray";
    EXPECT_LT(hit.normal.z, 0);
    EXPECT_FALSE(world.Raycast({{0, 0, 0}, {0, 0, 1}}, hit, 2.0f)) << "beyond the limit";
    EXPECT_FALSE(world.Raycast({{0, 0, 5}, {0, 1, 0}}, hit)) << "from inside only back faces are met";
    auto all = world.RaycastAll({{0, 0, 0}, {0, 0, 1}});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].collider->name(), "far");
}

TEST_F(Picking, TheHierarchyAgreesWithTestingEveryTriangle) {
    // The fixed seed gives the same mesh and rays on each run with the same standard library, so a
    // failing index can be repeated.
    std::mt19937 rng(7);
    auto mesh = Sphere(40, 60, rng);
    const Bvh& bvh = mesh->Hierarchy();
    EXPECT_EQ(bvh.TriangleCount(), mesh->TriangleCount());
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        const Vector3 o(u(rng), u(rng), -3);
        const Vector3 d = glm::normalize(Vector3(u(rng) * 0.3f, u(rng) * 0.3f, 1));
        TriangleHit a, b;
        const bool ha = bvh.Raycast(o, d, 100, false, a);
        const bool hb = Bvh::RaycastBruteForce(*mesh, o, d, 100, false, b);
        ASSERT_EQ(ha, hb) << i;
        if (ha) {
            ++hits;
            ASSERT_FLOAT_EQ(a.distance, b.distance);
            ASSERT_EQ(a.triangle, b.triangle);
        }
    }
    // Two searches that both find nothing would also agree, so a minimum number of hits keeps the
    // comparison meaningful.
    EXPECT_GT(hits, 150);
}

TEST_F(Picking, OverlapBoxMeetsGeometryNotJustBounds) {
    auto cube = Cube();
    auto* a = Add("a", cube, {0, 0, 0});
    Add("b", cube, {5, 0, 0}, {1, 1, 1}, math::Euler(0, 0, 45));
    scene().Load();
    PhysicsWorld world(scene());
    // The second argument is a half size: the box spans x from 0.45 to 0.75 and so crosses the
    // cube's face at 0.5.
    EXPECT_EQ(world.OverlapBox({0.6f, 0, 0}, {0.15f, 0.15f, 0.15f}), std::vector<MeshCollider*>{a});
    // Only the surface counts. This box ends at 0.1 in each direction, well inside the faces at
    // 0.5, and meets no triangle.
    EXPECT_TRUE(world.OverlapBox({0, 0, 0}, {0.1f, 0.1f, 0.1f}).empty()) << "inside the surface, touching none";
    // The turned cube's box reaches (5.7, 0.7) but its corner region there is empty.
    EXPECT_TRUE(world.OverlapBox({5.6f, 0.6f, 0}, {0.05f, 0.05f, 0.05f}).empty());
    // The box runs from -0.5 to 5.5 in x, which takes in the first cube and reaches past the
    // centre of the second.
    EXPECT_EQ(world.OverlapBox({2.5f, 0, 0}, {3, 1, 1}).size(), 2u);
}

TEST_F(Picking, ChangedMeshesRebuildTheirHierarchy) {
    auto mesh = Cube();
    // The test scales its own copy, so the vertices of the mesh it came from stay unchanged.
    auto copy = std::make_shared<Mesh>(*mesh);
    auto* c = Add("c", copy, {0, 0, 5});
    scene().Load();
    RaycastHit hit;
    // This first cast is needed so that the mesh has been queried with its old vertices, with the
    // front face at 4.5. After doubling, the face is at 5 - 1 = 4, and an outdated hierarchy would
    // not give that distance.
    ASSERT_TRUE(PhysicsWorld(scene()).Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    for (auto& v : copy->vertices) v *= 2.0f;
    copy->RecalculateBounds();
    ASSERT_TRUE(PhysicsWorld(scene()).Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 4, 1e-5);
    EXPECT_EQ(hit.collider, c);
}

} // namespace
