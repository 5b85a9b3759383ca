#pragma once
// The mesh-cutting component of a shape the line cut can cut. On Split it
// cuts the mesh the shape shows by world planes into pieces, each a full
// copy of the object with its own mesh, tells the object's split receivers
// before and after (when those messages are on), and then removes the cut
// object: it leaves the hierarchy at once and is destroyed at the frame's end.
#include <memory>
#include <vector>

#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "tools/csg/Face.h"
#include "tools/split/MeshCutting.h"

namespace Manual {

// Components that want to hear about a cut of their object.
class SplitReceiver {
public:
    virtual ~SplitReceiver() = default;
    virtual void PreSplit(const std::vector<CSG::Plane>& planes) = 0;
    virtual void PostSplit(const std::vector<host::GameObject*>& newObjects) = 0;
};

class MeshCutter final : public host::Cloneable<MeshCutter> {
public:
    bool sendPreSplitMessage = true;
    bool sendPostSplitMessage = true;
    // Units of the mesh per unit of texture on the cut faces, alike in both
    // directions ("square" mapping).
    float capTextureScale = 1;

    MeshCutter() = default;
    // A copy builds its own hull from the mesh it ends up showing.
    MeshCutter(const MeshCutter& o)
        : Cloneable(o), sendPreSplitMessage(o.sendPreSplitMessage), sendPostSplitMessage(o.sendPostSplitMessage),
          capTextureScale(o.capTextureScale) {}

    // The "Split" message: false, with nothing changed, when the object shows
    // no mesh or no plane passes through it.
    bool Split(const std::vector<CSG::Plane>& worldPlanes);

    // The world position of the centre of a piece's mesh bounds.
    static host::Vector3 PieceCentre(const host::GameObject& piece);

    // The hull is the welded topology of the mesh shown when it was set up.
    void ResetHull() { hull_.reset(); }
    void SetUpHull();
    bool HasHull() const { return hull_ != nullptr; }

    void Start() override { SetUpHull(); }

private:
    host::Mesh* ShownMesh() const;
    std::unique_ptr<Cutting::MeshTopology> hull_;
};

} // namespace Manual
