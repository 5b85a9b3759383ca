/*
 * Builds a small scene with a camera, a light, the model root, the capture and a gallery wired to
 * one tile list, for tests that save and photograph models. SetUp makes the templates first,
 * because BuildScene hands pointers to them to the components it creates. Tests then add shapes
 * under the model root, save through the gallery and read the result back from the list's tiles,
 * the tip vectors or the files on disk.
 */
#include "StoreScene.h"

#include <algorithm>

#include "host/core/Screen.h"
#include "host/render/Components.h"
#include "host/ui/Layout.h"
#include "host/ui/Widgets.h"
#include "scene/BasicShape.h"
#include "scene/MainPlayer.h"
#include "scene/ShapeMeshes.h"
#include "scene/ShapeTemplates.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryItem.h"
#include "support/EditorScene.h"

namespace tuvo::test {

void StoreScene::SetUp() {
    GlHost::SetUp();
    // The base may skip or fail, and then there may be no renderer to build on. TearDown still
    // runs in that case, so it touches only global state.
    if (IsSkipped() || HasFatalFailure()) return;
    host::Screen::SetSize(320, 480);
    graphics = std::make_unique<TestGraphics>(renderer());
    host::render::Graphics::SetCurrent(graphics.get());
    rootTemplate_ = host::Scene::CreatePrefab("Player");
    rootTemplate_->AddComponent<Basic::MainPlayer>();
    tileTemplate_ = host::Scene::CreatePrefab("Tile");
    tileTemplate_->AddComponent<host::ui::RectTransform>();
    tileTemplate_->AddComponent<host::ui::Image>();
    auto* item = tileTemplate_->AddComponent<Gallery::GalleryItem>();
    auto* pic = host::Scene::CreatePrefabChild(*tileTemplate_, "Picture");
    pic->AddComponent<host::ui::RectTransform>();
    item->rawImage = pic->AddComponent<host::ui::Image>();
    BuildScene();
}

// The current graphics pointer and the screen size are global and outlast the test. The pointer is
// cleared here, while the fixture still owns the object behind it.
void StoreScene::TearDown() {
    host::render::Graphics::SetCurrent(nullptr);
    host::Screen::SetSize(1080, 1920);
}

// Components are created and wired first, then AddObjects adds its own, and only then is the scene
// loaded. The model player is instantiated after that, and the final step runs before the test
// body starts.
void StoreScene::BuildScene() {
    auto& s = scene();
    camera = AddCamera({0, 0, -6});
    auto* sun = s.CreateGameObject("Sun");
    sun->transform().SetEulerAngles({30, 20, 0});
    sun->AddComponent<host::Light>();
    player = s.CreateGameObject("PlayerController")->AddComponent<Basic::PlayerController>();
    player->mainPlayerTemplate = rootTemplate_.get();
    input = s.CreateGameObject("BasicInputController")->AddComponent<Basic::BasicInputController>();
    input->auxiliaryObject = &s.CreateGameObject("AuxiliaryObject")->transform();
    input->recycleBin = &s.CreateGameObject("RecycleBin")->transform();
    history = s.CreateGameObject("SceneHistoryManager")->AddComponent<Basic::SceneHistoryManager>();
    models = s.CreateGameObject("ModelController")->AddComponent<Gallery::BasicModel::ModelController>();
    auto material = std::make_shared<host::Material>();
    // Red is far above green and blue, so a picture test can tell the model from its background by
    // comparing channels.
    material->color = host::Color(1, 0.2f, 0.2f, 1);
    models->modelDict.SetTemplates(Basic::MakeShapeTemplates(CubeForEveryKind(), material));
    s.CreateGameObject("MeshController")->AddComponent<Manual::MeshController>();
    capture = s.CreateGameObject("ScreenShotCapture")->AddComponent<Common::Util::ScreenShotCapture>();
    gallery = s.CreateGameObject("GalleryController")->AddComponent<Gallery::GalleryController>();

    auto* canvas = host::ui::CreateCanvas(s, "Canvas");
    auto* panel = host::ui::CreateWidget(s, "Panel", canvas);
    host::ui::RectOf(*panel)->Stretch();
    s.CreateGameObject("Info", &panel->transform())->AddComponent<Gallery::CreationInfoShowArea>();
    auto* listGo = host::ui::CreateWidget(s, "List", panel);
    host::ui::RectOf(*listGo)->sizeDelta = {300, 200};
    list = listGo->AddComponent<host::ui::ScrollRect>();
    auto* content = host::ui::CreateWidget(s, "Content", listGo);
    list->content = host::ui::RectOf(*content);
    gallery->localCreationScrollRect = list;
    gallery->galleryItemTemplate = tileTemplate_->GetComponent<Gallery::GalleryItem>();
    gallery->creationListContainer = host::ui::RectOf(*panel);
    gallery->hooks.tipOk = [this](int t) { tipsOk.push_back(t); };
    gallery->hooks.tipError = [this](int t) { tipsError.push_back(t); };
    AddObjects(s);
    s.Load();
    player->InstantiateModelPlayer();
    Step();
}

// Starts as a copy of the cube template, whatever the name says. Without a parent it goes under
// the model root. Position and scale are set after parenting, so they are local to the parent and
// replace what SetParent kept from the world placement.
host::Transform& StoreScene::AddShape(const std::string& name, host::Vector3 position, host::Vector3 scale,
                                      host::Transform* parent) {
    auto* go = scene().Instantiate(*models->modelDict.GetTemplate(Basic::BasicShapeType::Cube));
    go->SetName(name);
    go->transform().SetParent(parent ? parent : &root(), true);
    go->transform().SetLocalPosition(position);
    go->transform().SetLocalScale(scale);
    return go->transform();
}

// Only the type and mesh name make the shape a custom one; its geometry is still the cube's.
host::Transform& StoreScene::AddCustomShape(const std::string& name, const std::string& meshName, host::Vector3 position) {
    host::Transform& t = AddShape(name, position);
    auto* shape = t.gameObject().GetComponent<Basic::BasicShape>();
    shape->type = Basic::BasicShapeType::Customize;
    shape->SetMeshName(meshName);
    // A mesh of its own, not the template's shared one.
    auto* filter = t.gameObject().GetComponent<host::MeshFilter>();
    filter->sharedMesh = std::make_shared<host::Mesh>(*filter->sharedMesh);
    return t;
}

// Objects marked for destruction can still be among the children, so they are left out of the
// result.
std::vector<std::string> StoreScene::Names(const host::Transform& holder) const {
    std::vector<std::string> out;
    for (auto* c : holder.Children())
        if (!c->gameObject().IsDestroyPending()) out.push_back(c->name());
    return out;
}

// Ids come in child order. A child without a GalleryItem gives "?" rather than being dropped, so
// the length still matches the live children.
std::vector<std::string> StoreScene::TileIds() const {
    std::vector<std::string> out;
    for (auto* c : list->content->transform().Children()) {
        if (c->gameObject().IsDestroyPending()) continue;
        auto* item = c->gameObject().GetComponent<Gallery::GalleryItem>();
        out.push_back(item ? item->Id : "?");
    }
    return out;
}

// A missing folder gives an empty list, because the error code keeps the iterator's constructor
// from throwing. Directory order is unspecified, hence the sort.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Success means the known count grew by exactly one, say from 2 to 3; otherwise the result is an
// empty string. The id is read from the first tile, so the new creation has to be at the front of
// the list once the save has run.
std::string StoreScene::Save() {
    const std::size_t before = gallery->KnownCount();
    Run(gallery->SaveCreation());
    if (gallery->KnownCount() != before + 1) return {};
    return TileIds().front();
}

} // namespace tuvo::test
