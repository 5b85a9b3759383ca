#pragma once
// An editing scene with the local store on the headless host, drawing with
// the offscreen GL renderer: camera, model root, selection pivot, recycle
// bin, history, shape templates, the preview capture, the gallery and a
// creation list with a tile template.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/SceneHistoryManager.h"
#include "host/render/Graphics.h"
#include "host/ui/ScrollView.h"
#include "input/BasicInputController.h"
#include "scene/ModelController.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "store/ScreenShotCapture.h"
#include "support/GlFixture.h"
#include "support/ProgramHost.h"
#include "tools/MeshController.h"

namespace tuvo::test {

// Files directly in a directory, by name.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);

class StoreScene : public GlHost {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the scene objects (again after ResetScene) and loads the scene.
    void BuildScene();
    // More objects for a fixture's scene, made before the scene loads.
    virtual void AddObjects(host::Scene&) {}
    // A cube shape under the model root (or parent).
    host::Transform& AddShape(const std::string& name, host::Vector3 position = {}, host::Vector3 scale = {1, 1, 1},
                              host::Transform* parent = nullptr);
    // A shape whose mesh is its own (saved as a side file).
    host::Transform& AddCustomShape(const std::string& name, const std::string& meshName, host::Vector3 position = {});

    host::Transform& root() { return *Basic::PlayerController::Instance->ModelTransform(); }
    host::Transform& pivot() { return *input->auxiliaryObject; }
    host::Transform& bin() { return *input->recycleBin; }
    std::vector<std::string> Names(const host::Transform& holder) const;
    std::vector<std::string> TileIds() const;
    std::filesystem::path Creations() const { return dataDir() / "Creations"; }
    std::filesystem::path Screenshots() const { return dataDir() / "Screenshots"; }

    // Saves the scene and gives the new creation's id (the one the store did not know before).
    std::string Save();
    // Runs a store operation to its end.
    void Run(host::Task<void> task) { Await(task); }

    std::unique_ptr<TestGraphics> graphics;
    host::Camera* camera = nullptr;
    Basic::PlayerController* player = nullptr;
    Basic::BasicInputController* input = nullptr;
    Basic::SceneHistoryManager* history = nullptr;
    Gallery::BasicModel::ModelController* models = nullptr;
    Common::Util::ScreenShotCapture* capture = nullptr;
    Gallery::GalleryController* gallery = nullptr;
    host::ui::ScrollRect* list = nullptr;
    std::vector<int> tipsOk, tipsError;

private:
    host::Prefab rootTemplate_;
    host::Prefab tileTemplate_;
};

} // namespace tuvo::test
