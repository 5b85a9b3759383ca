#pragma once
// A triangle soup that the shape generators fill, and the step that turns it
// into a host mesh.
//
// Winding: the world is left-handed with Y up, and a front face is wound
// clockwise when seen from outside. With the usual cross product that means
// cross(b - a, c - a) points out of the solid, so a closed mesh has a positive
// signed volume sum(dot(a, cross(b, c))) / 6. Generators never have to get the
// order right by hand: every triangle is emitted with an outward hint and
// ordered against it.
#include <memory>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/mesh/Mesh.h"

namespace Basic::Shapes {

using host::Vector2;
using host::Vector3;

class Soup {
public:
    // One triangle, reordered so that its normal agrees with `outward`.
    void Tri(Vector3 a, Vector3 b, Vector3 c, Vector2 ua, Vector2 ub, Vector2 uc, Vector3 outward);
    // One triangle without texture coordinates: they are projected from the box later.
    void Tri(Vector3 a, Vector3 b, Vector3 c, Vector3 outward);
    // Two triangles a-b-c and a-c-d.
    void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector2 ua, Vector2 ub, Vector2 uc, Vector2 ud,
              Vector3 outward);

    void Append(const Soup& other);
    // Moves every point; a mirroring transform also reverses the triangles so they stay outward.
    void Transform(const glm::mat4& m);
    template <typename F>
    void Deform(F&& f) {
        for (auto& p : pos_) p = f(p);
    }

    bool empty() const { return pos_.empty(); }
    std::size_t TriangleCount() const { return pos_.size() / 3; }
    const std::vector<Vector3>& positions() const { return pos_; }
    const std::vector<Vector2>& uvs() const { return uv_; }
    const std::vector<bool>& hasUv() const { return hasUv_; }

private:
    std::vector<Vector3> pos_;  // three per triangle
    std::vector<Vector2> uv_;   // three per triangle
    std::vector<bool> hasUv_;   // one per triangle
};

struct FinalizeOptions {
    // Neighbouring faces that meet at a smaller angle share their normals; a sharper
    // edge splits the vertices so that it stays hard.
    float creaseDegrees = 40.0f;
    // Scale so that the largest side is 1 and centre the bounds on the origin.
    bool fitUnitBox = true;
};

// Welds coincident points, drops the triangles that collapsed, computes normals
// with hard edges at creases and builds the mesh.
std::shared_ptr<host::Mesh> Finalize(const Soup& soup, const std::string& name, const FinalizeOptions& options = {});

// Weld tolerance in the unit box: points closer than this are one vertex.
inline constexpr float kWeldTolerance = 1e-5f;

} // namespace Basic::Shapes
