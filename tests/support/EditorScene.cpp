/*
 * Builds a headless scene with the controllers that editing tests need and gives the tests helpers
 * to fill and inspect it. The constructor creates and links the objects, loads the scene,
 * instantiates the model player and runs one step, so a test body starts with a running scene.
 * AddShape and AddGroup hang new objects under the model root unless a parent is given, and Names
 * and Highlighted read the result back.
 */
#include "support/EditorScene.h"

#include "host/scene/Outline.h"
#include "scene/BasicShape.h"
#include "scene/MainPlayer.h"
#include "scene/ShapeMeshes.h"
#include "scene/ShapeTemplates.h"

namespace tuvo::test {

// The cube is built once, and the returned function hands out that same result whatever kind is
// asked for.
Basic::ShapeMeshProvider CubeForEveryKind() {
    auto cube = Basic::ShapeMeshes()(Basic::BasicShapeType::Cube);
    return [cube](Basic::BasicShapeType) { return cube; };
}

EditorScene::EditorScene() {
    auto& s = scene();
    rootTemplate_ = host::Scene::CreatePrefab("Player");
    rootTemplate_->AddComponent<Basic::MainPlayer>();
    player = s.CreateGameObject("PlayerController")->AddComponent<Basic::PlayerController>();
    // The controller gets a bare pointer, so rootTemplate_ is a member to keep the prefab alive
    // beyond this constructor.
    player->mainPlayerTemplate = rootTemplate_.get();
    input = s.CreateGameObject("BasicInputController")->AddComponent<Basic::BasicInputController>();
    input->auxiliaryObject = &s.CreateGameObject("AuxiliaryObject")->transform();
    input->recycleBin = &s.CreateGameObject("RecycleBin")->transform();
    history = s.CreateGameObject("SceneHistoryManager")->AddComponent<Basic::SceneHistoryManager>();
    models = s.CreateGameObject("ModelController")->AddComponent<Gallery::BasicModel::ModelController>();
    models->modelDict.SetTemplates(Basic::MakeShapeTemplates(tuvo::test::CubeForEveryKind(), std::make_shared<host::Material>()));
    meshes = s.CreateGameObject("MeshController")->AddComponent<Manual::MeshController>();
    // Templates and references are set before loading, so the components find them in place when
    // the scene starts.
    s.Load();
    player->InstantiateModelPlayer();
    Step();
}

host::Transform& EditorScene::AddShape(const std::string& name, host::Transform* parent, host::Vector3 position,
                                       host::Vector3 scale) {
    auto* go = scene().Instantiate(*models->modelDict.GetTemplate(Basic::BasicShapeType::Cube));
    go->SetName(name);
    // The parent is set before the pose because the position and scale are local: x 1 under an
    // unscaled, unrotated parent at x 5 ends up at x 6.
    go->transform().SetParent(parent ? parent : &root(), true);
    go->transform().SetLocalPosition(position);
    go->transform().SetLocalScale(scale);
    return go->transform();
}

host::Transform& EditorScene::AddGroup(const std::string& name, host::Transform* parent) {
    auto* go = scene().CreateGameObject(name, parent ? parent : &root());
    return go->transform();
}

std::vector<std::string> EditorScene::Names(const host::Transform& holder) const {
    std::vector<std::string> out;
    for (auto* c : holder.Children()) out.push_back(c->name());
    return out;
}

// A shape without an Outline and one whose Outline is disabled both count as not highlighted.
bool EditorScene::Highlighted(const host::Transform& shape) const {
    auto* o = shape.gameObject().GetComponent<host::Outline>();
    return o && o->enabled();
}

} // namespace tuvo::test
