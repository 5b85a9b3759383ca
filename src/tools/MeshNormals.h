#pragma once
// Vertex normals with a smoothing angle: a vertex takes the normals of the triangles at
// its position whose normals lie within the angle of its own triangle's normal. Vertices
// at one position with different indices (seams, hard edges) share only within the angle.
#include "host/mesh/Mesh.h"

namespace Manual {

// angle in degrees. An invalid mesh (indices out of range) is left unchanged.
void RecalculateNormals(host::Mesh& mesh, float smoothAngleDegrees);

} // namespace Manual
