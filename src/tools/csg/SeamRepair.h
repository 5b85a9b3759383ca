#pragma once
// Closing the seams of an operation's output.
//
// A face split by a plane next to a neighbour that was not split leaves the neighbour's
// edge whole while this side of it has a corner in its middle (a T-junction): the surface
// has a crack a slicer sees as a hole. The repair merges corners that are one point but for
// rounding, splits every triangle edge at the corners lying on it (within the tolerance,
// strictly between its ends), drops the triangles whose corners collapse or line up, fills
// the thin holes left where two seams computed on different routes do not meet, drops
// pairs of opposite triangles, and gives sheets that meet along one edge edges of their own.
// Faces keep their order, and within a face the fan triangles keep theirs, each replaced
// by its pieces; the filling triangles come last.
#include <cstdint>
#include <vector>

#include "tools/csg/Face.h"

namespace Manual::CSG {

struct SeamOutput {
    std::vector<Vector3> positions; // world space
    std::vector<Vector2> uv;        // the face's own coordinates, interpolated; zero without
    std::vector<std::uint32_t> face; // the face each position belongs to
    std::vector<int> triangles;
};

// The triangles of the faces in order, with seams closed within `tolerance`.
void CloseSeams(const std::vector<Face>& faces, float tolerance, SeamOutput& out);

} // namespace Manual::CSG
