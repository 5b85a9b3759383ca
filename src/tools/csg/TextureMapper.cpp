/*
 * Picks the box side whose normal lies closest to the plane's and measures points along that
 * side's two axes.
 */
#include "tools/csg/TextureMapper.h"

namespace Manual::CSG {
namespace {
struct Frame {
    Vector3 normal, u, v;
};
const Frame kFrames[6] = {
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
};
} // namespace

TextureMapper::TextureMapper(const Plane& plane, float scaleU, float scaleV, float offsetU, float offsetV, float rot) {
    // The first frame with the largest positive dot product; none positive: the first.
    int best = 0;
    float bestDot = 0;
    for (int i = 0; i < 6; ++i) {
        const float d = vec::Dot(kFrames[i].normal, plane.normal);
        // The strict comparison settles ties by table order: a normal halfway between +Y and +X
        // keeps the +Y frame.
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    basis[0] = kFrames[best].u;
    basis[1] = kFrames[best].v;
    offset[0] = offsetU / 512.0f;
    offset[1] = offsetV / 512.0f;
    // Stored inverted because Project divides by it, so coordinates grow with scaleU: 0.5 is
    // stored as 2, and a point 4 along the axis maps to 2 plus the offset.
    scale = Vector2(1.0f / scaleU, 1.0f / scaleV);
    rotation = rot;
}

Vector2 TextureMapper::Project(Vector3 p) const {
    return Vector2(vec::Dot(p, basis[0]) / scale.x + offset[0], vec::Dot(p, basis[1]) / scale.y + offset[1]);
}

} // namespace Manual::CSG
