#pragma once
// Where the template meshes come from.
#include "scene/ShapeTemplates.h"

namespace Basic {

// The mesh of every palette kind, built once and shared by its template.
ShapeMeshProvider ShapeMeshes();

} // namespace Basic
