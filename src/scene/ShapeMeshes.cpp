#include "scene/ShapeMeshes.h"

namespace Basic {
namespace {

// A unit cube centred on the origin with hard edges; front faces have
// cross(b - a, c - a) pointing out of the shape.
std::shared_ptr<host::Mesh> UnitCube() {
    auto mesh = std::make_shared<host::Mesh>();
    mesh->name = "Cube";
    const host::Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<int> tris;
    for (auto normal : n) {
        // Two axes spanning the face, ordered so the winding faces outwards.
        host::Vector3 u = std::abs(normal.y) > 0.5f ? host::Vector3(1, 0, 0) : host::Vector3(0, 1, 0);
        host::Vector3 v = glm::cross(normal, u);
        const int base = static_cast<int>(mesh->vertices.size());
        const host::Vector2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            mesh->vertices.push_back(normal * 0.5f + u * (0.5f * su[i]) + v * (0.5f * sv[i]));
            mesh->normals.push_back(normal);
            mesh->uv.push_back(uvs[i]);
        }
        // cross(u, v) == normal, so (0, 1, 2) winds outwards.
        for (int i : {0, 1, 2, 0, 2, 3}) tris.push_back(base + i);
    }
    mesh->SetTriangles(std::move(tris));
    mesh->RecalculateBounds();
    return mesh;
}

} // namespace

ShapeMeshProvider ShapeMeshes() {
    auto cube = UnitCube();
    return [cube](BasicShapeType) { return cube; };
}

} // namespace Basic
