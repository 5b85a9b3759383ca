#include "scene/ShapeMeshes.h"

#include "scene/shapes/ShapeMeshes.h"

namespace Basic {

ShapeMeshProvider ShapeMeshes() {
    return [](BasicShapeType t) { return Shapes::BuildShapeMesh(t); };
}

} // namespace Basic
