#pragma once
// A creation scene for editing tests: the model root, the selection pivot,
// the recycle bin, the history and the shape templates, loaded and started.
#include <string>

#include "history/SceneHistoryManager.h"
#include "input/BasicInputController.h"
#include "scene/ModelController.h"
#include "scene/PlayerController.h"
#include "scene/ShapeTemplates.h"
#include "tools/MeshController.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {

// Templates that all share the cube's mesh: editing logic does not depend on
// the shapes' look, and building all of them in every test would be slow.
Basic::ShapeMeshProvider CubeForEveryKind();

class EditorScene : public HeadlessHost {
protected:
    EditorScene();

    // A cube shape under parent (the model root when null) with the given name and pose.
    host::Transform& AddShape(const std::string& name, host::Transform* parent = nullptr, host::Vector3 position = {},
                              host::Vector3 scale = {1, 1, 1});
    host::Transform& AddGroup(const std::string& name, host::Transform* parent = nullptr);

    host::Transform& root() { return *Basic::PlayerController::Instance->ModelTransform(); }
    host::Transform& pivot() { return *input->auxiliaryObject; }
    host::Transform& bin() { return *input->recycleBin; }
    // Names of a holder's direct children, in order.
    std::vector<std::string> Names(const host::Transform& holder) const;
    bool Highlighted(const host::Transform& shape) const;

    Basic::PlayerController* player = nullptr;
    Basic::BasicInputController* input = nullptr;
    Basic::SceneHistoryManager* history = nullptr;
    Gallery::BasicModel::ModelController* models = nullptr;
    Manual::MeshController* meshes = nullptr;

private:
    host::Prefab rootTemplate_;
};

} // namespace tuvo::test
