#pragma once
// The split receiver of a shape: before its cut it takes the shape out of
// its parent and its children out of it; after the cut it names the pieces,
// puts them where the shape was and parts them briefly along the plane.
#include <vector>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "tools/split/MeshCutter.h"

namespace Manual {

class SplitMessage final : public host::Cloneable<SplitMessage>, public SplitReceiver {
public:
    host::Handle<host::Transform> parent;
    std::vector<host::Handle<host::Transform>> children;

    SplitMessage() = default;
    // What one shape remembered of its cut is not its copy's.
    SplitMessage(const SplitMessage& o) : Cloneable(o) {}

    void PreSplit(const std::vector<CSG::Plane>& planes) override;
    void PostSplit(const std::vector<host::GameObject*>& newObjects) override;
};

} // namespace Manual
