#pragma once
// The CSG component of a scene object: the object's faces in world space and their tree,
// and the boolean operations that combine it with other objects and write the result into
// its own mesh.
#include <functional>
#include <memory>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "tools/csg/CsgOperation.h"

namespace Manual::CSG {

class CSGObject final : public host::Cloneable<CSGObject> {
public:
    enum ETexMode { TexMode_Original = 0, TexMode_Planar = 1 };

    BspNode* rootNode = nullptr;
    std::vector<Face> faces;
    int texMode = TexMode_Original;
    float globalTexOffsetU = 0;
    float globalTexOffsetV = 0;
    float globalTexScaleU = 1;
    float globalTexScaleV = 1;

    // The smoothing angle of the normals of results; the scene points this at its
    // settings. Unset: 60 degrees.
    static inline std::function<float()> smoothAngleSource;
    static float SmoothAngle() { return smoothAngleSource ? smoothAngleSource() : 60.0f; }

    // Combines this object with each slave in turn and writes the result into this object's
    // mesh. Slaves without a CSGObject, this object itself and slaves whose bounds do not
    // overlap are skipped. False (nothing changed) when this object has no readable mesh.
    bool PerformCSG(CsgOperation::ECsgOperation op, const std::vector<host::GameObject*>& slaves);

    // Rebuilds `faces` from the object's mesh in world space. False when the object lacks a
    // mesh filter, mesh or renderer, or the mesh is not valid.
    bool CreateFromMesh();
    void ImportSubMesh(const host::Mesh& mesh, int subMesh, int materialId);
    // Every triangle of the mesh with one material id.
    void ImportMesh(const host::Mesh& mesh, int materialId);
    // The world bounds of the two objects' meshes overlap (touching counts).
    bool intersect(const host::GameObject& other) const;
    // Writes `faces` into the object's mesh: one sub-mesh, the renderer's first material.
    // The seams are closed on the way (SeamRepair.h); `faces` itself is left as it is.
    void TransferFacesToMesh();
    // Merges coplanar neighbours, then writes the mesh.
    void Optimize();

    // The store the faces and tree live in (shared with the objects of the same operation).
    const std::shared_ptr<FaceStore>& store() const { return store_; }

private:
    bool CreateFromMesh(const std::shared_ptr<FaceStore>& store);
    void ImportSubMesh(const host::Mesh& mesh, const std::vector<Vector3>& world, int subMesh, int materialId);

    std::shared_ptr<FaceStore> store_;
};

// Hash of a mesh's geometry in order (positions, texture coordinates, normals, triangles),
// so a change in any result of the engine shows.
std::uint64_t MeshHash(const host::Mesh& mesh);

} // namespace Manual::CSG
