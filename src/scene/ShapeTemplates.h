#pragma once
// Makes the template object of every shape kind: a mesh from the provider,
// the renderer with the shape material, a mesh collider and an outline.
#include <functional>
#include <memory>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "scene/BasicShapeType.h"

namespace Basic {

using ShapeMeshProvider = std::function<std::shared_ptr<host::Mesh>(BasicShapeType)>;

host::Prefab MakeShapeTemplate(BasicShapeType type, std::shared_ptr<host::Mesh> mesh,
                               std::shared_ptr<host::Material> material);
// One template per kind, in kind order (1 .. 342); without a provider the
// templates start with no mesh and get it from their dictionary's mesh source.
std::vector<host::Prefab> MakeShapeTemplates(const ShapeMeshProvider& meshes, std::shared_ptr<host::Material> material);

} // namespace Basic
