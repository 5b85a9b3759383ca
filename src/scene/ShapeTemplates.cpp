/*
 * Builds one prefab per kind by attaching mesh, renderer, collider, outline and kind to an empty
 * object; the batch function counts through the kind numbers and calls the single-kind function
 * for each.
 */
#include "scene/ShapeTemplates.h"

#include <string>

#include "host/scene/Outline.h"
#include "scene/BasicShape.h"

namespace Basic {

host::Prefab MakeShapeTemplate(BasicShapeType type, std::shared_ptr<host::Mesh> mesh,
                               std::shared_ptr<host::Material> material) {
    host::Prefab t = host::Scene::CreatePrefab(std::string(BasicShapeTypeName(type)));
    t->AddComponent<host::MeshFilter>()->sharedMesh = mesh;
    t->AddComponent<host::MeshRenderer>()->sharedMaterials = {std::move(material)};
    t->AddComponent<host::MeshCollider>()->sharedMesh = mesh;
    auto* outline = t->AddComponent<host::Outline>();
    outline->mode = host::Outline::Mode::Constant;
    t->AddComponent<BasicShape>()->type = type;
    return t;
}

std::vector<host::Prefab> MakeShapeTemplates(const ShapeMeshProvider& meshes, std::shared_ptr<host::Material> material) {
    std::vector<host::Prefab> out;
    out.reserve(BasicShapeTypeCount);
    for (int v = 1; v <= BasicShapeTypeCount; ++v) {
        const auto type = static_cast<BasicShapeType>(v);
        // An empty provider gives a null mesh, which reaches both the filter and the collider. The
        // material pointer is copied, so all templates share one material.
        out.push_back(MakeShapeTemplate(type, meshes ? meshes(type) : nullptr, material));
    }
    return out;
}

} // namespace Basic
