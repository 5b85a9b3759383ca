#pragma once
// Cutting a triangle mesh in two by a plane. The core needs only host math and
// meshes: the line-cut tool's component (MeshCutter) joins it to the scene.
//
// Both pieces are closed where the input was: the cut is capped by ear
// clipping the loops where the mesh meets the plane, holes included, with
// planar texture coordinates. Cut edges get one shared point, so the side
// faces and the caps meet without cracks and the pieces' volumes add up to
// the whole.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/mesh/Mesh.h"

namespace Manual::Cutting {

// The welded topology of a mesh: which vertices share a position. Building it
// is most of the set-up a cut needs, so the cutter keeps one per mesh.
struct MeshTopology {
    const host::Mesh* source = nullptr;
    std::uint64_t version = 0;
    std::vector<int> weldId;          // per vertex
    std::vector<host::Vector3> point; // per weld id
    float size = 0;                   // the bounds' diagonal

    bool Matches(const host::Mesh& m) const { return source == &m && version == m.version(); }
};

MeshTopology BuildTopology(const host::Mesh& mesh);

struct CutPlane {
    host::Vector3 normal{0, 1, 0}; // unit
    float distance = 0;            // signed distance of p: dot(normal, p) + distance
    float DistanceTo(host::Vector3 p) const { return glm::dot(normal, p) + distance; }
};

struct CutResult {
    // The part on the positive side (signed distance above 0) and the other;
    // both null when the plane does not pass through the mesh.
    std::shared_ptr<host::Mesh> front, back;
    bool Cut() const { return front && back; }
};

// Cuts in the mesh's own space. Cap faces go into the first sub-mesh, with UVs
// from the planar texture mapper (capTextureScale units of the mesh per unit of
// UV). topology must have been built from this mesh as it is now.
CutResult CutMesh(const host::Mesh& mesh, const MeshTopology& topology, const CutPlane& plane,
                  float capTextureScale = 1);

// The enclosed volume of a closed mesh (signed; positive for outward faces).
double SignedVolume(const host::Mesh& mesh);

} // namespace Manual::Cutting
