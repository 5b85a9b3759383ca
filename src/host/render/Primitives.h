#pragma once
// Simple meshes with normals, centred on the origin: for the demonstration
// scene, tests and helpers that need a shape without a template.
#include <memory>

#include "host/mesh/Mesh.h"

namespace host::render {

std::shared_ptr<Mesh> MakeCube(float size = 1);
std::shared_ptr<Mesh> MakeSphere(float diameter = 1, int segments = 24, int rings = 16);
std::shared_ptr<Mesh> MakeCylinder(float diameter = 1, float height = 2, int segments = 24);

} // namespace host::render
