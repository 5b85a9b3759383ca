/*
 * Supplies palette buttons with pictures of their shapes, read from a disk cache or drawn by a
 * hidden camera. Request queues a button and starts the Serve coroutine if none is running. Serve
 * groups the queue by kind, reads the cached files on a worker, then draws and saves the missing
 * kinds one by one. Draw borrows the template's mesh and materials for a small stage that is built
 * once and reused. Buttons are held through handles, because they can be destroyed while their
 * request waits.
 */
#include "scene/ShapePictures.h"

#include "scene/ModelUI.h"

#include <algorithm>
#include <system_error>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/mesh/Mesh.h"
#include "host/render/Components.h"
#include "host/render/Graphics.h"
#include "host/scene/Camera.h"
#include "scene/ModelController.h"

namespace Gallery::BasicModel {

namespace fs = std::filesystem;

namespace {
// The stage stands far behind the view and on a layer of its own, so that
// neither camera sees what the other draws.
constexpr int kStageLayer = 8;
const host::Vector3 kStagePosition{0, 0, -10000};
// Three quarters from the front right and a little above, as a person holds a
// small model; close enough for the unit-sized template to fill the picture.
const host::Vector3 kCameraOffset{1.6f, 1.4f, -2.4f};
constexpr float kFieldOfView = 30;
} // namespace

void ShapePictureCache::Awake() { Instance = this; }

void ShapePictureCache::Start() {
    // Palettes in panels not shown yet (a closed tool, the other orientation's
    // bar) get their pictures now too, so a panel opens with them drawn.
    for (auto& root : scene().roots())
        for (auto* button : root->GetComponentsInChildren<ModelUI>(true))
            if (!button->gameObject().activeInHierarchy() && button->picture && !button->picture->texture)
                Request(button->type, button->picture);
}

void ShapePictureCache::OnDestroy() {
    // Instance is cleared only if it still points here, so another cache that has since taken it
    // over in Awake stays registered.
    if (Instance == this) Instance = nullptr;
    if (auto* stage = stage_.Get()) scene().Destroy(stage);
}

// Version and size are part of the folder name, so changing either leads to a different folder and
// older pictures are no longer read. Version 3 at size 128, for example, would give "v3-128".
fs::path ShapePictureCache::Folder() const {
    return host::Paths::PersistentDataPath() / "cache" / "shape-pictures" /
           ("v" + std::to_string(kVersion) + "-" + std::to_string(pictureSize));
}

fs::path ShapePictureCache::FileOf(Basic::BasicShapeType type) const {
    return Folder() / (std::string(Basic::BasicShapeTypeName(type)) + ".png");
}

void ShapePictureCache::Request(Basic::BasicShapeType type, host::Handle<host::ui::Image> image) {
    if (!image) return;
    pending_.push_back({type, std::move(image)});
    // The flag keeps a single Serve running. A request made while it waits only joins pending_,
    // and the loop there picks it up on its next round.
    if (!serving_) {
        serving_ = true;
        StartCoroutine(Serve());
    }
}

void ShapePictureCache::Show(const Pending& p, std::shared_ptr<host::Image> picture) {
    // The button may have been destroyed since it asked; its handle then gives null and the
    // picture is skipped.
    if (auto* img = p.image.Get()) {
        img->texture = std::move(picture);
        img->color = host::Color::White();
    }
}

host::Routine ShapePictureCache::Serve() {
    // The cache can be destroyed during any wait, so self is tested after each co_await before a
    // member is touched.
    host::Handle<ShapePictureCache> self(this);
    // The buttons' start steps ask in one frame; serve them together.
    co_await host::NextFrame();
    if (!self) co_return;
    while (!pending_.empty()) {
        // Both orientations' palettes ask for each kind: read or draw it once for all its buttons.
        std::vector<std::vector<Pending>> batch;
        for (auto& p : pending_) {
            // Requests for kinds A, B, A become the groups {A, A} and {B}, so no group is empty
            // and front() is valid.
            auto same = std::find_if(batch.begin(), batch.end(), [&](auto& b) { return b.front().type == p.type; });
            if (same != batch.end())
                same->push_back(std::move(p));
            else
                batch.push_back({std::move(p)});
        }
        // Cleared before the next wait, so requests that arrive while the files are read are kept
        // for the following round.
        pending_.clear();
        std::vector<fs::path> files;
        for (auto& p : batch) files.push_back(FileOf(p.front().type));
        const int size = pictureSize;
        // The job captures copies of the paths and the size instead of this object, which may be
        // gone before the worker finishes.
        auto read = host::RunOnWorker([files, size] {
            std::vector<std::shared_ptr<host::Image>> out;
            for (const auto& f : files) {
                auto img = std::make_shared<host::Image>();
                std::error_code ec;
                if (!fs::is_regular_file(f, ec) || !host::Image::LoadPng(f.string(), *img) || img->width != size ||
                    img->height != size)
                    img.reset();
                // A missing, unreadable or wrongly sized file leaves a null entry instead of being
                // left out, so pictures[i] still belongs to batch[i].
                out.push_back(std::move(img));
            }
            return out;
        });
        auto pictures = co_await read;
        if (!self) co_return;
        std::vector<std::vector<Pending>> missing;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (pictures[i]) {
                for (auto& p : batch[i]) Show(p, pictures[i]);
                ++loadedCount;
            } else {
                missing.push_back(std::move(batch[i]));
            }
        }
        for (const auto& buttons : missing) {
            const Basic::BasicShapeType type = buttons.front().type;
            host::Image drawn = Draw(type);
            // Without a drawing service the button keeps its plain face.
            if (drawn.empty()) continue;
            auto picture = std::make_shared<host::Image>(std::move(drawn));
            std::error_code ec;
            // If the folder cannot be made, the save below fails and is logged. The picture is
            // still shown, and the kind is drawn again in a later session.
            fs::create_directories(Folder(), ec);
            std::string why;
            if (!picture->SavePng(FileOf(type).string(), &why))
                host::Debug::LogWarning("the shape picture could not be kept: " + why);
            for (auto& p : buttons) Show(p, picture);
            ++drawnCount;
            // One picture a frame keeps a first start responsive.
            co_await host::NextFrame();
            if (!self) co_return;
        }
    }
    // Other folders are removed only once something has been drawn, so a session served wholly
    // from the cache does not scan for them.
    if (drawnCount > 0) RemoveOtherVersions();
    // There is no wait between the last test of pending_ and this line, so no request can slip in
    // while the flag still claims that Serve is running.
    serving_ = false;
}

void ShapePictureCache::RemoveOtherVersions() const {
    const fs::path current = Folder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(current.parent_path(), ec)) {
        // Only sibling folders are removed; loose files and the current folder stay. Errors go
        // into rm and are ignored, so one folder that cannot be deleted does not stop the rest.
        if (!e.is_directory() || e.path() == current) continue;
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
}

host::GameObject* ShapePictureCache::Stage() {
    // An existing stage is reused; it is built again only if the handle no longer finds it.
    if (auto* s = stage_.Get()) return s;
    host::Scene& s = scene();
    auto* stage = s.CreateGameObject("ShapePictureStage");
    stage->layer = kStageLayer;
    stage->transform().SetPosition(kStagePosition);
    auto* cam = s.CreateGameObject("Camera", &stage->transform());
    cam->layer = kStageLayer;
    auto* camera = cam->AddComponent<host::Camera>();
    camera->fieldOfView = kFieldOfView;
    // The mask has only bit 8 set (1 << 8 = 256), so this camera draws nothing but objects on the
    // stage layer.
    camera->cullingMask = 1 << kStageLayer;
    cam->transform().SetLocalPosition(kCameraOffset);
    // The camera sits at the offset from the stage and looks along its negative, (-1.6, -1.4,
    // 2.4), straight back at the stage's origin, where the shape stands.
    cam->transform().SetRotation(host::math::LookRotation(-kCameraOffset));
    auto* shape = s.CreateGameObject("Shape", &stage->transform());
    shape->layer = kStageLayer;
    shape->AddComponent<host::MeshFilter>();
    shape->AddComponent<host::MeshRenderer>();
    stage->SetActive(false);
    stage_ = host::Handle<host::GameObject>(stage);
    return stage;
}

// Returns an empty image when the graphics service, the template or its mesh is missing; Serve
// then leaves the button as it is. GetTemplate may build the mesh during this call.
host::Image ShapePictureCache::Draw(Basic::BasicShapeType type) {
    auto* graphics = host::render::Graphics::Current();
    auto* models = ModelController::Instance;
    host::GameObject* templ = models ? models->modelDict.GetTemplate(type) : nullptr;
    if (!graphics || !templ) return {};
    auto* filter = templ->GetComponent<host::MeshFilter>();
    auto* look = templ->GetComponent<host::MeshRenderer>();
    if (!filter || !filter->sharedMesh) return {};
    host::GameObject* stage = Stage();
    host::Transform& st = stage->transform();
    host::GameObject* shape = nullptr;
    host::Camera* camera = nullptr;
    // The children are told apart by the Camera component alone. A further child added in Stage
    // without one would be taken for the shape.
    for (int i = 0; i < st.childCount(); ++i) {
        host::GameObject& c = st.GetChild(i)->gameObject();
        if (auto* cam = c.GetComponent<host::Camera>()) camera = cam;
        else shape = &c;
    }
    if (!shape || !camera) return {};
    // The mesh and materials are shared with the template, not copied, and the next Draw replaces
    // them.
    shape->GetComponent<host::MeshFilter>()->sharedMesh = filter->sharedMesh;
    auto* renderer = shape->GetComponent<host::MeshRenderer>();
    renderer->sharedMaterials = look ? look->sharedMaterials : std::vector<std::shared_ptr<host::Material>>{};
    // The stage is active only for the length of the capture.
    stage->SetActive(true);
    host::Image img = graphics->CaptureCamera(scene(), *camera, pictureSize, pictureSize, {0, 0, 0, 0});
    stage->SetActive(false);
    return img;
}

} // namespace Gallery::BasicModel
