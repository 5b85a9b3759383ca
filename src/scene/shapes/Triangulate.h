#pragma once
// Triangulation of plane polygons with holes by ear clipping.
#include <vector>

#include "host/math/Math.h"

namespace Basic::Shapes {

// loops[0] is the outer boundary and every further loop a hole inside it; any
// orientation. Returns indices into the loops laid end to end, three per triangle,
// each triangle counter-clockwise in the plane's x-y sense. Every point of every loop
// stays a vertex, so the edges match walls built on the same loops. Throws
// std::runtime_error when the loops cannot be triangulated (crossing edges).
std::vector<int> TriangulatePolygon(const std::vector<std::vector<host::Vector2>>& loops);

// Twice the signed area; positive for a counter-clockwise loop.
double SignedArea2(const std::vector<host::Vector2>& loop);

// True when no two edges of the loops cross or touch (apart from neighbours sharing a point).
bool LoopsAreSimple(const std::vector<std::vector<host::Vector2>>& loops);

} // namespace Basic::Shapes
