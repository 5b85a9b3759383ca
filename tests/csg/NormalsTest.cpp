// Vertex normals with a smoothing angle.
#include <gtest/gtest.h>

#include "CsgFixtures.h"
#include "tools/MeshNormals.h"

using namespace csgtest;

namespace {

Vector3 FaceNormal(const host::Mesh& m, int tri) {
    const auto t = m.triangles();
    const Vector3 a = m.vertices[t[3 * tri]], b = m.vertices[t[3 * tri + 1]], c = m.vertices[t[3 * tri + 2]];
    return glm::normalize(glm::cross(b - a, c - a));
}

TEST(SmoothingNormals, CubeCornersStaySharpAtZeroAndBlendAtHalfTurn) {
    auto cube = BoxMesh(Vector3(2));
    Manual::RecalculateNormals(*cube, 0);
    const auto t = cube->triangles();
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(glm::dot(cube->normals[t[i]], FaceNormal(*cube, int(i / 3))), 1.0f, 1e-6f);

    Manual::RecalculateNormals(*cube, 180);
    // Every vertex at one corner gets the same normal, pointing out of the corner.
    for (std::size_t i = 0; i < cube->vertices.size(); ++i)
        for (std::size_t j = 0; j < cube->vertices.size(); ++j)
            if (cube->vertices[i] == cube->vertices[j]) {
                EXPECT_EQ(cube->normals[i], cube->normals[j]);
            }
    for (std::size_t i = 0; i < cube->vertices.size(); ++i) {
        const Vector3 n = cube->normals[i], p = cube->vertices[i];
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-6f);
        EXPECT_GT(n.x * p.x, 0);
        EXPECT_GT(n.y * p.y, 0);
        EXPECT_GT(n.z * p.z, 0);
    }
}

TEST(SmoothingNormals, KeysRoundToAHundredThousandthAndTheAngleDecides) {
    // Two triangles meeting along x = 0 at 90 degrees, with separate vertices.
    auto make = [](float offset) {
        auto m = std::make_shared<host::Mesh>();
        m->vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0},               // floor, normal +y
                       {offset, 0, 0}, {0, 1, 0}, {offset, 0, 1}};    // wall, normal +x
        m->SetTriangles({0, 1, 2, 3, 4, 5});
        return m;
    };
    struct Case {
        float offset, angle;
        bool shared;
    } cases[] = {{0, 80, false}, {0, 100, true}, {0.000004f, 100, true}, {0.00002f, 100, false}};
    for (const Case& c : cases) {
        auto m = make(c.offset);
        Manual::RecalculateNormals(*m, c.angle);
        const Vector3 floor(0, 1, 0), blended = glm::normalize(Vector3(1, 1, 0));
        EXPECT_EQ(m->normals[2], floor) << "a corner alone stays flat";
        if (c.shared) {
            EXPECT_NEAR(glm::dot(m->normals[0], blended), 1.0f, 1e-6f) << c.offset << " " << c.angle;
        } else {
            EXPECT_EQ(m->normals[0], floor) << c.offset << " " << c.angle;
        }
    }
}

TEST(SmoothingNormals, SharedIndicesAlwaysAddAndUnusedVerticesStayZero) {
    auto m = std::make_shared<host::Mesh>();
    m->vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}};
    // Vertex 0 is used by a floor and a wall triangle: the same index is summed whatever the angle.
    m->SetTriangles({0, 1, 2, 0, 3, 1});
    Manual::RecalculateNormals(*m, 0);
    EXPECT_NEAR(glm::dot(m->normals[0], glm::normalize(Vector3(1, 1, 0))), 1.0f, 1e-6f);
    EXPECT_EQ(m->normals[4], Vector3(0, 0, 0));
    // A degenerate triangle has a zero normal.
    m->SetTriangles({0, 0, 1});
    Manual::RecalculateNormals(*m, 60);
    EXPECT_EQ(m->normals[0], Vector3(0, 0, 0));
}

TEST(SmoothingNormals, InvalidMeshIsLeftAlone) {
    auto m = BoxMesh();
    m->normals.clear();
    auto t = m->triangles();
    t[0] = 100;
    m->SetTriangles(t);
    Manual::RecalculateNormals(*m, 60);
    EXPECT_TRUE(m->normals.empty());
}

} // namespace
