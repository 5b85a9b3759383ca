#pragma once
// Planar texture coordinates for a face: the coordinates are the point's position along
// the two axes of the box side that faces the plane most.
#include "tools/csg/Face.h"

namespace Manual::CSG {

class TextureMapper {
public:
    TextureMapper(const Plane& plane, float scaleU, float scaleV, float offsetU, float offsetV, float rotation);

    Vector2 Project(Vector3 point) const;

    static float Vector3Component(int i, Vector3 v) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
    // Kept for callers that set a component through the mapper; it changes nothing.
    static void SetVector3Component(int, Vector3&, float) {}

    Vector3 basis[2];
    float offset[2];
    Vector2 scale;
    // Stored, not applied.
    float rotation;
};

} // namespace Manual::CSG
