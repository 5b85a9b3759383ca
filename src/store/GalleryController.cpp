/*
 * Saves, lists, opens, imports, clears and deletes the creations kept on the device. Start queues
 * the creation files by age, LoadCreation turns the queue into tiles a page at a time and records
 * each id's path in _saveModels, and opening, importing or deleting by id works only through that
 * map. Operations that change the scene or the files wait for _busy to clear and then hold a
 * BusyScope, while LoadRecordInScene, ImportRecordInScene and ResetScene rely on their caller to
 * hold it. The controller can be destroyed while a coroutine is suspended, so a Handle to it is
 * tested before its members are used again.
 */
#include "store/GalleryController.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include "frame/SettingController.h"
#include "history/SceneHistoryManager.h"
#include "history/SceneHolders.h"
#include "history/SelectionCommands.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/core/Screen.h"
#include "host/mesh/Mesh.h"
#include "host/serial/KeyedSerializer.h"
#include "host/ui/Layout.h"
#include "input/BasicInputController.h"
#include "scene/CreationFile.h"
#include "scene/MeshUtil.h"
#include "scene/PlayerController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryBusyScope.h"
#include "store/ScreenShotCapture.h"
#include "tools/MeshController.h"

namespace Gallery {

namespace fs = std::filesystem;
using Basic::BasicInputController;
using Basic::PlayerController;
using Creation::Model::SaveModel;

namespace {

// Far beyond any real creation; a larger file is not read into memory.
constexpr std::uintmax_t kMaxCreationFileBytes = 64u << 20;
// A screenshot tile's picture; a full-screen PNG is a few megabytes.
constexpr std::uintmax_t kMaxPictureBytes = 32u << 20;

// Adds the dot a suffix may lack: "abc" becomes ".abc". A text with a dot anywhere in it comes
// back unchanged.
std::string Dotted(const std::string& s) { return s.find('.') == std::string::npos ? "." + s : s; }

// The size test comes first because the unsigned subtraction would wrap for a name shorter than
// the ending.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// "a/b.png" gives "b.png", and a text ending in a slash gives "", which the callers treat as
// having no picture.
std::string AfterLastSlash(const std::string& s) {
    const auto at = s.find_last_of('/');
    return at == std::string::npos ? s : s.substr(at + 1);
}

// Fourteen digits of local time, year first and seconds last, so two calls within one second give
// the same text. RecordFilePath uses it only when it gets no id.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
    return buf;
}

// A child name that SafeChildPath refuses is replaced by the fallback, so the result is a
// directory under the persistent data path either way.
fs::path DirectoryUnder(const std::string& child, const char* fallback) {
    const fs::path base = host::Paths::PersistentDataPath();
    if (auto safe = host::SafeChildPath(base, child)) return *safe;
    return base / fallback;
}

// Calling an empty std::function throws, so optional hooks go through here.
void Call(const std::function<void()>& f) {
    if (f) f();
}

} // namespace

// Columns are rounded down because a cut-off column does not fit; rows are rounded up so that a
// partly visible row is filled too. With cells of 220 x 180, spacing 20 and padding 10 on each
// side, an area of 1000 x 900 gives floor(1000 / 240) = 4 columns and ceil(900 / 200) = 5 rows, so
// 20. One spacing is added back because n cells have only n - 1 gaps.
int GridPageSize(float width, float height, float left, float right, float top, float bottom, host::Vector2 cell,
                 host::Vector2 spacing) {
    const float cw = cell.x + spacing.x, ch = cell.y + spacing.y;
    // Guards the divisions below against a cell pitch of zero.
    if (cw <= 0 || ch <= 0) return 0;
    const int columns = static_cast<int>(std::floor((width - right - left + spacing.x) / cw));
    const int rows = static_cast<int>(std::ceil((height - top - bottom + spacing.y) / ch));
    // Each factor is clamped by itself: for an area smaller than its padding both could be
    // negative, and their product would look like a real page.
    return std::max(0, columns) * std::max(0, rows);
}

// ---------------------------------------------------------------- set-up

void GalleryController::Awake() {
    const fs::path save = DirectoryUnder(childPath, "Creations");
    const fs::path temp = DirectoryUnder(tempPath, "temp");
    SaveDirectory = save.string();
    TempDirectory = temp.string();
    for (const auto& dir : {save, temp}) {
        std::error_code ec;
        // The error_code form reports a failure without throwing, so the rest of the set-up still
        // runs. A directory that already exists is no error.
        fs::create_directories(dir, ec);
        if (ec) host::Debug::LogError("cannot create " + dir.string() + ": " + ec.message());
    }
    SaveModel::SetDefaultLocation(SaveDirectory);
    Common::Mesh::MeshUtil::SetCreationSuffix(suffix);
    ClearStagingLeftovers();
    SubscribeReplies();

    // Every deselect tidies the model.
    selectionListener_ = BasicInputController::SelectionReleased.AddListener([this] { ClearCreation(); });

    if (auto* settings = Config::SettingController::Instance) {
        // The callbacks stay with the settings controller, which may call them after this
        // controller is gone. They therefore hold a Handle and answer "not shown" or do nothing
        // once it is empty.
        host::Handle<GalleryController> self(this);
        settings->creationListBack.isShown = [self] { return self && self->CreationListShown(); };
        settings->creationListBack.clickEvent = [self] { return self ? static_cast<int>(self->ClickEvent) : 0; };
        settings->creationListBack.hideCreationList = [self] {
            if (self) self->HideCreationList();
        };
        settings->creationListBack.resetToolsSetting = [self] {
            if (self) Call(self->hooks.resetToolsSetting);
        };
    }
}

// Only queues the file paths; tiles appear when LoadCreation takes entries from the queue.
void GalleryController::Start() { LoadCreationList(); }

void GalleryController::OnDestroy() {
    BasicInputController::SelectionReleased.RemoveListener(selectionListener_);
    UnsubscribeReplies();
    // Cleared only while it still points here, so a controller that has registered since stays
    // reachable.
    if (Instance == this) Instance = nullptr;
}

// Id "123" with the suffix "abc" gives "123.es.abc" in SaveDirectory. LoadScreenshotFromFile gets
// the id back by cutting at ".es", so the two must change together.
std::string GalleryController::RecordFilePath(const std::string& id) const {
    return (fs::path(SaveDirectory) / ((id.empty() ? NowText() : id) + ".es" + Dotted(suffix))).string();
}

// Draws ids until one is free both in _saveModels and on disk, and gives up after 10000 draws by
// throwing, which SaveCreation handles as a failed save.
std::string GalleryController::NewCreationId() const {
    std::error_code ec;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string id = Creation::Model::NewCreationId();
        // Two saves within one second may draw the same number: the second
        // must never take over the first one's files.
        if (_saveModels.count(id)) continue;
        // The map knows only creations already listed or saved in this run, so the disk is asked
        // as well, for the name with ".es" and the one without it.
        if (fs::exists(RecordFilePath(id), ec) || fs::exists(fs::path(SaveDirectory) / (id + Dotted(suffix)), ec)) continue;
        return id;
    }
    throw std::runtime_error("no free creation id");
}

// Uses the capture's own directory when it has set one, so pictures are looked for where they were
// written.
std::string GalleryController::ScreenshotDirectory() const {
    if (auto* cap = Common::Util::ScreenShotCapture::Instance; cap && !cap->SaveDirectory.empty()) return cap->SaveDirectory;
    return (host::Paths::PersistentDataPath() / "Screenshots").string();
}

// Adds the direct children of the pivot and of the model root, since selected objects hang under
// the pivot meanwhile. Children awaiting destruction are left out: a scene whose last object was
// just destroyed counts as 0. Without a model root the count is 0 as well.
int GalleryController::CountInScene() const {
    auto* root = Basic::Cmd::ModelRoot();
    if (!root) return 0;
    auto live = [](const host::Transform* holder) {
        int n = 0;
        if (!holder) return n;
        for (auto* c : holder->Children())
            if (!c->gameObject().IsDestroyPending()) ++n;
        return n;
    };
    return live(Basic::Cmd::Pivot()) + live(root);
}

// Looks at _busy once a frame. It also returns when the controller is destroyed, so callers test
// their own handle next, and they must take the BusyScope before suspending again or a second
// operation could slip in.
host::Task<void> GalleryController::WaitUntilFree() {
    host::Handle<GalleryController> self(this);
    while (self && self->_busy) co_await host::NextFrame();
}

// ---------------------------------------------------------------- save

host::Task<void> GalleryController::SaveCreation() {
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    BusyScope busy(*this);

    // Tested before playback is stopped, so a refused save leaves a running animation alone.
    if (CountInScene() == 0) {
        if (hooks.tipError) hooks.tipError(Tip::EmptyCreation);
        co_return;
    }
    if (hooks.stopPlay) hooks.stopPlay(true);
    if (auto* input = BasicInputController::Instance) {
        input->RevertPlayer();
        input->ReCalcRotateCenter();
    }

    SaveModel record;
    std::string path;
    std::string picture;
    try {
        // Until the id is drawn, path stays empty, and the handler below then has no files to
        // remove.
        record.id = NewCreationId();
        path = RecordFilePath(record.id);
        record.version = std::to_string(Config::SettingController::Instance ? Config::SettingController::Instance->version
                                                                            : Config::kRecordVersionWritten);
        auto* capture = Common::Util::ScreenShotCapture::Instance;
        if (!capture) throw std::runtime_error("no screenshot capture in the scene");
        picture = co_await capture->CaptureScreenShot();
        if (!self) co_return;
        // The record keeps the picture's name; the tile and a later deletion find the screenshot
        // through it.
        record.fullFileName = picture;
        auto* player = PlayerController::Instance;
        if (!player) throw std::runtime_error("no model in the scene");
        // Side files first, the creation file last: until that is written
        // whole, nothing lists or loads this creation.
        co_await player->Serialize(record);
        if (!self) co_return;
        if (hooks.keyframeSerialize) hooks.keyframeSerialize(record);
        // A false result is turned into an exception so that a failed write gets the same clean-up
        // as a failed capture or serialization.
        if (!SaveCreation(record)) throw std::runtime_error("the creation file could not be written");
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("the creation could not be saved: ") + e.what());
        // The id is new, so every file of its stem is this save's own.
        if (!path.empty()) Common::Mesh::MeshUtil::Delete("", path);
        // The screenshot lies outside the creation directory, so it needs its own removal. A
        // failure to remove it is ignored.
        if (!picture.empty()) {
            std::error_code ec;
            if (auto shot = host::SafeChildPath(ScreenshotDirectory(), picture)) fs::remove(*shot, ec);
        }
        co_return;
    }
    if (hooks.tipOk) hooks.tipOk(Tip::CreationHasSavedToDraft);
}

// Writes the creation file, then registers the id and puts a tile at the head of the local list.
// Only the write decides the result: a missing list, tile or picture still returns true.
bool GalleryController::SaveCreation(const SaveModel& saveModel) {
    if (!host::SafeChildPath(SaveDirectory, saveModel.id)) return false;
    const std::string path = RecordFilePath(saveModel.id);
    auto st = host::serial::KeyedSerializer::SaveOnly(saveModel.id, Creation::Model::SaveModelTypeName,
                                                      Creation::Model::ToJson(saveModel), path);
    if (!st) {
        host::Debug::LogError("cannot write the creation file " + path + ": " + st.error());
        return false;
    }
    // Registered only after the write succeeded, so a failed save leaves no id pointing at a
    // missing file.
    _saveModels[saveModel.id] = path;
    if (auto* scroll = localCreationScrollRect.Get()) {
        if (auto* tile = AddTile(*scroll, saveModel.id, true)) {
            const int size = Config::SettingController::Instance ? Config::SettingController::Instance->creationImageSize : 256;
            if (auto picture = LoadTilePicture(saveModel.fullFileName, size)) tile->UpdateSprite(picture);
        }
    }
    return true;
}

// Clones the template into the list and returns null when the template or the list content is
// gone. The clone's name matters: DeleteSaveCreation finds the tile to remove by looking for a
// child named like the id.
GalleryItem* GalleryController::AddTile(host::ui::ScrollRect& scroll, const std::string& id, bool first) {
    auto* item = galleryItemTemplate.Get();
    auto* content = scroll.content.Get();
    if (!item || !content) return nullptr;
    host::GameObject* go = scene().Instantiate(item->gameObject(), &content->transform());
    go->SetName(id);
    // A clone copies the template's active state, so a template kept inactive would give invisible
    // tiles.
    go->SetActive(true);
    // A fresh save goes to the top, in line with the newest-first order of the loaded pages, whose
    // tiles are appended.
    if (first) go->transform().SetAsFirstSibling();
    auto* tile = go->GetComponent<GalleryItem>();
    if (tile) tile->Id = id;
    return tile;
}

// Reads the screenshot and scales it so that its longer side equals size. Only the last part of
// the name is used, so a path recorded elsewhere still resolves in the current screenshot
// directory. Every failure gives null, and the callers then leave the tile's picture as it is.
std::shared_ptr<host::Image> GalleryController::LoadTilePicture(const std::string& fullFileName, int size) {
    const std::string name = AfterLastSlash(fullFileName);
    if (name.empty() || size <= 0) return nullptr;
    std::string dir = (host::Paths::PersistentDataPath() / "Screenshots").string();
    if (Instance) dir = Instance->ScreenshotDirectory();
    const auto path = host::SafeChildPath(dir, name);
    if (!path) return nullptr;
    const auto bytes = host::ReadDataFile(*path, kMaxPictureBytes);
    if (!bytes) return nullptr;
    host::Image full;
    std::string why;
    if (!host::Image::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), full, &why)) {
        host::Debug::LogWarning("the picture " + path->string() + " cannot be read: " + why);
        return nullptr;
    }
    // Fits in size x size; the tile shows it with its own proportions.
    const float scale = static_cast<float>(size) / static_cast<float>(std::max(full.width, full.height));
    // A picture of 1920 x 1080 at size 128 becomes 128 x 72. The lower bound of 1 matters for very
    // long ones: 4000 x 10 would round to a height of 0. Pictures smaller than size are enlarged.
    const int w = std::max(1, static_cast<int>(std::lround(full.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(full.height * scale)));
    auto out = std::make_shared<host::Image>(w, h);
    // A stride of 0 means tightly packed rows, and 4 is the number of channels; the function
    // returns 0 on failure.
    if (!stbir_resize_uint8(full.pixels.data(), full.width, full.height, 0, out->pixels.data(), w, h, 0, 4))
        return nullptr;
    return out;
}

// ---------------------------------------------------------------- read, load, import

host::serial::Result<SaveModel> GalleryController::LoadCreationFromFile(const fs::path& file) {
    // The size is checked before anything is read, so an oversized file costs no memory.
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    if (ec) return host::serial::Error{"cannot read " + file.string() + ": " + ec.message()};
    if (bytes > kMaxCreationFileBytes) return host::serial::Error{file.filename().string() + " is too large for a creation file"};
    auto record = Creation::Model::ReadCreationFile(file);
    if (!record) return record;
    // Set here whatever the file says, because a record read from this device counts as local.
    record->Type = GalleryType::Local;
    return record;
}

// An id that is not listed returns nothing without a message, while a listed file that cannot be
// read is logged. The word in doing completes that message, as in "cannot be opened".
std::optional<SaveModel> GalleryController::ReadListedCreation(const std::string& id, const char* doing) const {
    auto it = _saveModels.find(id);
    if (it == _saveModels.end()) return std::nullopt;
    auto record = LoadCreationFromFile(it->second);
    if (!record) {
        host::Debug::LogError("the creation " + id + " cannot be " + doing + ": " + record.error());
        return std::nullopt;
    }
    return std::move(record).value();
}

// The id is taken by value because the coroutine can outlive the caller's string.
host::Task<void> GalleryController::LoadCreationInScene(std::string id) {
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    // Read after the wait, since the operation waited for may have deleted this creation or
    // replaced its entry.
    auto record = ReadListedCreation(id, "opened");
    if (!record) co_return;
    BusyScope busy(*this);
    co_await LoadRecordInScene(std::move(*record), id);
}

// For a record already in memory. It has no entry in the list, so the scene is marked with kInit
// instead of an id, and onRebuilt runs only if the rebuild succeeds.
host::Task<void> GalleryController::LoadCreationInScene(std::optional<SaveModel> loadSaveModel,
                                                        std::function<void()> onRebuilt) {
    if (!loadSaveModel) co_return;
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    BusyScope busy(*this);
    co_await LoadRecordInScene(std::move(*loadSaveModel), kInit, std::move(onRebuilt));
}

// Replaces the scene's model. Identity, timeline, undo history and playback change only after
// Deserialize has succeeded; the early returns before that leave them as they were, apart from the
// playback already stopped. The caller must hold the BusyScope.
host::Task<void> GalleryController::LoadRecordInScene(SaveModel record, std::string idInScene,
                                                      std::function<void()> onRebuilt) {
    host::Handle<GalleryController> self(this);
    HideCreationList();
    if (hooks.stopPlay) hooks.stopPlay(true);
    if (auto* input = BasicInputController::Instance) input->RevertPlayer();
    auto* player = PlayerController::Instance;
    if (!player) co_return;
    host::Handle<PlayerController> playerHandle(player);
    player->HideMainPlayer();
    co_await host::WaitSeconds(0.05);
    // Frames pass during the wait, so the controller and the player are both tested again before
    // use.
    if (!self || !playerHandle) co_return;
    player->MarkWhetherShouldCorrectPositionY(record.Version());
    try {
        // The pointer refers to this coroutine's own parameter, which stays alive while
        // Deserialize is suspended.
        co_await player->Deserialize(&record);
    } catch (const std::exception& e) {
        // The old model is still there: show it again.
        if (playerHandle) playerHandle->RestoreMainPlayer();
        host::Debug::LogError("the creation " + record.id + " cannot be rebuilt: " + e.what());
        co_return;
    }
    if (!self) co_return;
    // The timeline (and its voice track) follows only a rebuild that succeeded:
    // a creation that cannot be rebuilt leaves the open one whole.
    if (hooks.keyframeDeserialize) hooks.keyframeDeserialize(&record);
    // Set only now: after a failed rebuild the old id still names the model on show, and deleting
    // still means that one.
    _currentCreationInScene = idInScene;
    _sceneChanged = true;
    if (onRebuilt) onRebuilt();
    // Undo must never bring the previous creation's objects into this one.
    if (auto* history = Basic::SceneHistoryManager::Instance) history->Reset();
    if (auto* meshes = Manual::MeshController::Instance) meshes->ClearMesh();
    Call(hooks.onAnimationPanelShow);
    Call(hooks.startPlay);
    // The model has been exchanged, so a centre worked out for the old one no longer applies.
    if (auto* input = BasicInputController::Instance) input->ReCalcRotateCenter();
}

host::Task<void> GalleryController::ImportCreationInScene(std::string id) {
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    // As in opening by id, the file is read after the wait and before the scene is touched, so an
    // unreadable creation changes nothing.
    auto record = ReadListedCreation(id, "imported");
    if (!record) co_return;
    BusyScope busy(*this);
    co_await ImportRecordInScene(std::move(*record));
}

host::Task<void> GalleryController::ImportCreationInScene(std::optional<SaveModel> loadSaveModel) {
    if (!loadSaveModel) co_return;
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    BusyScope busy(*this);
    co_await ImportRecordInScene(std::move(*loadSaveModel));
}

// Adds the record to what is already in the scene. Unlike LoadRecordInScene, it keeps the current
// id, the undo history and the timeline, and does not hide the present model.
host::Task<void> GalleryController::ImportRecordInScene(SaveModel record) {
    host::Handle<GalleryController> self(this);
    HideCreationList();
    if (hooks.stopPlay) hooks.stopPlay(false);
    if (auto* input = BasicInputController::Instance) input->RevertPlayer();
    co_await host::WaitSeconds(0.05);
    if (!self) co_return;
    auto* player = PlayerController::Instance;
    if (!player) co_return;
    try {
        // The record is moved away here, so the message below cannot name its id.
        co_await player->ImportMainPlayer(std::move(record));
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("the creation cannot be imported: ") + e.what());
        co_return;
    }
    // Only the member needs the controller to be alive; the input controller is looked up
    // separately and is still updated.
    if (self) _sceneChanged = true;
    if (auto* input = BasicInputController::Instance) input->ReCalcRotateCenter();
}

// ---------------------------------------------------------------- clear and delete

host::Task<void> GalleryController::NewCreation() { co_await Reset(); }

// Takes the BusyScope around ResetScene. Code that already holds it, such as DeleteSaveCreation,
// must call ResetScene directly, because here it would wait for its own flag forever.
host::Task<void> GalleryController::Reset() {
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    BusyScope busy(*this);
    co_await ResetScene();
}

// Empties the model and returns the controller to the state of an unsaved creation. If clearing
// throws, it stops before the identity and the undo history are reset, so they still match the
// model.
host::Task<void> GalleryController::ResetScene() {
    host::Handle<GalleryController> self(this);
    if (hooks.stopPlay) hooks.stopPlay(true);
    if (auto* input = BasicInputController::Instance) {
        input->RevertPlayer();
        input->ResetData();
    }
    co_await host::EndOfFrame();
    if (!self) co_return;
    auto* player = PlayerController::Instance;
    if (!player) co_return;
    try {
        // A null record asks for an empty scene instead of a rebuild.
        co_await player->Deserialize(nullptr);
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("the scene cannot be cleared: ") + e.what());
        co_return;
    }
    if (!self) co_return;
    if (auto* root = player->ModelTransform()) {
        // The root outlives the cleared model, so without this its last position, rotation and
        // scale would carry over to whatever is built next.
        root->SetLocalPosition(host::Vector3(0));
        root->SetLocalRotation(host::math::Identity());
        root->SetLocalScale(host::Vector3(1));
    }
    if (hooks.keyframeDeserialize) hooks.keyframeDeserialize(nullptr);
    MarkCreationCannotBeDeleted();
    if (hooks.deleteAudioFile) hooks.deleteAudioFile("");
    if (auto* history = Basic::SceneHistoryManager::Instance) history->Reset();
    if (auto* input = BasicInputController::Instance) input->ReCalcRotateCenter();
}

// Deletes whatever the scene was opened from: the component tile if one is remembered, else the
// library tile, else the listed local creation. Each branch ends by clearing the scene, and a
// local creation that is unlisted or unreadable is left untouched.
host::Task<void> GalleryController::DeleteSaveCreation() {
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) co_return;
    BusyScope busy(*this);

    if (auto* tile = NetworkComponentCreationItem.Get()) {
        if (hooks.deleteNetworkComponentCreation) co_await hooks.deleteNetworkComponentCreation(tile);
        if (!self) co_return;
        // Dropped before the scene is cleared, because ResetScene can return early without
        // forgetting it, and a second delete would then target the same tile.
        NetworkComponentCreationItem.Reset();
        co_await ResetScene();
        co_return;
    }
    if (auto* tile = NetworkLibraryCreationItem.Get()) {
        if (hooks.deleteNetworkDemandCreation) co_await hooks.deleteNetworkDemandCreation(tile);
        if (!self) co_return;
        // Forgotten ahead of ResetScene for the same reason as the component tile above.
        NetworkLibraryCreationItem.Reset();
        co_await ResetScene();
        co_return;
    }
    const std::string id = _currentCreationInScene;
    // The record is needed for its picture name, so it has to be read while the file still exists.
    auto record = ReadListedCreation(id, "deleted");
    if (!record) co_return;
    // A copy, since the map entry is erased further down. The lookup cannot fail, as
    // ReadListedCreation has just found this id.
    const fs::path file = _saveModels.at(id);

    if (hooks.stopPlay) hooks.stopPlay(true);
    if (auto* input = BasicInputController::Instance) input->RevertPlayer();
    if (auto* scroll = localCreationScrollRect.Get(); scroll && scroll->content)
        if (auto* tile = scroll->content->transform().Find(id)) scene().Destroy(&tile->gameObject());

    std::error_code ec;
    const std::string picture = AfterLastSlash(record->fullFileName);
    if (!picture.empty()) {
        // A picture another creation file names stays for that creation.
        if (auto shot = host::SafeChildPath(ScreenshotDirectory(), picture);
            shot && fs::exists(*shot, ec) && !PictureUsedElsewhere(picture, file))
            fs::remove(*shot, ec);
    }
    // The creation file goes first: a side file left by an interruption is
    // an orphan, never a creation without its meshes.
    if (fs::exists(file, ec)) {
        fs::remove(file, ec);
        if (ec) host::Debug::LogError("cannot delete " + file.string() + ": " + ec.message());
    }
    Common::Mesh::MeshUtil::Delete("", file.string());
    // The name is the creation file's without its suffix: id "123" gives "123.es".
    if (hooks.deleteAudioFile) hooks.deleteAudioFile(id + ".es");
    _saveModels.erase(id);
    if (hooks.tipOk) hooks.tipOk(Tip::CreationHasDeleted);
    // Comes last because it replaces _currentCreationInScene and the other identity fields the
    // steps above work from.
    co_await ResetScene();
}

// Searches the raw text of the other creation files for the picture's name instead of parsing
// them. A chance match anywhere in the text only keeps a picture that could have gone. Files over
// the size limit or unreadable are passed over.
bool GalleryController::PictureUsedElsewhere(const std::string& picture, const fs::path& except) const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SaveDirectory, ec)) {
        std::error_code fileEc;
        // Comparing paths works because the listed paths and these entries are both formed from
        // SaveDirectory.
        if (!entry.is_regular_file(fileEc) || entry.path() == except) continue;
        const std::string name = entry.path().filename().string();
        if (!EndsWith(name, Dotted(suffix))) continue;
        if (entry.file_size(fileEc) > kMaxCreationFileBytes) continue;
        auto text = host::ReadFile(entry.path());
        if (text && text->find(picture) != std::string::npos) return true;
    }
    return false;
}

// With nothing selected it clears the whole scene; otherwise it bins the selected objects, which
// can be undone.
void GalleryController::DeleteCreation() {
    auto* pivot = Basic::Cmd::Pivot();
    if (!pivot || pivot->childCount() == 0) {
        StartCoroutine(NewCreation());
        return;
    }
    auto cmd = std::make_unique<Basic::Cmd::DeleteObjectCommand>();
    const int n = pivot->childCount();
    // The count is fixed beforehand and the first child is taken each time, because IntoBin moves
    // it out from under the pivot. Stepping through by i would skip every second object.
    for (int i = 0; i < n; ++i) {
        host::Transform* child = pivot->GetChild(0);
        Basic::Cmd::IntoBin(*child);
        cmd->Add(*child);
    }
    // All the objects share one command, so a single undo step covers the whole selection.
    if (auto* history = Basic::SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

// Forgets the network tiles and the local id, which are what DeleteSaveCreation picks its target
// from. The scene then belongs to no stored creation and may be published.
void GalleryController::MarkCreationCannotBeDeleted() {
    Call(hooks.keyframeZoomOut);
    _sceneChanged = true;
    _currentCreationInScene = kInit;
    NetworkComponentCreationItem.Reset();
    NetworkLibraryCreationItem.Reset();
    CurrentCreationType = GalleryType::Local;
    CurrentSaveModel.reset();
    AllowToPublish = true;
}

// Tests the same sources as DeleteSaveCreation. For a local creation being listed is enough here;
// its file is not read.
bool GalleryController::CanDeleteCreation() const {
    if (NetworkComponentCreationItem || NetworkLibraryCreationItem) return true;
    return _saveModels.count(_currentCreationInScene) != 0;
}

namespace {
// Collects what has no visible extent: nodes with a scale below eps on some axis, childless nodes
// without a renderer, and childless nodes whose bounds are flat on some axis. A group whose
// children are all collected stays for now; once they are gone it is childless, and the next pass
// takes it.
void MarkToDestroyed(host::Transform& t, std::vector<host::GameObject*>& list) {
    // The smallest positive float, so "less than eps" holds for zero and for negative values but
    // for no positive one.
    const float eps = std::numeric_limits<float>::denorm_min();
    const host::Vector3 s = t.localScale();
    if (s.x < eps || s.y < eps || s.z < eps) {
        list.push_back(&t.gameObject());
        // Destroying a node takes its children along, so there is no need to look further down.
        return;
    }
    if (t.childCount() == 0) {
        auto* r = t.gameObject().GetComponent<host::MeshRenderer>();
        if (!r) {
            list.push_back(&t.gameObject());
            return;
        }
        const host::Vector3 e = r->bounds().extents;
        if (e.x < eps || e.y < eps || e.z < eps) list.push_back(&t.gameObject());
        return;
    }
    for (auto* c : t.Children()) MarkToDestroyed(*c, list);
}
} // namespace

// Runs on each release of a selection, and does nothing while the pivot still holds objects, since
// those are still to return to the model.
void GalleryController::ClearCreation() {
    auto* pivot = Basic::Cmd::Pivot();
    auto* root = Basic::Cmd::ModelRoot();
    if ((pivot && pivot->childCount() > 0) || !root) return;
    // The model root itself always stays, empty or not: every later step
    // parents shapes to it.
    std::vector<host::GameObject*> list;
    // Collected first and destroyed afterwards, so the tree does not change while it is being
    // walked.
    for (auto* c : root->Children()) MarkToDestroyed(*c, list);
    for (auto* go : list)
        if (!go->IsDestroyPending()) scene().Destroy(go);
}

void GalleryController::Update() {
    // Without the hook the screen's size decides, and a square screen counts as portrait.
    const bool portrait = hooks.screenPortrait ? hooks.screenPortrait() : host::Screen::height >= host::Screen::width;
    const auto& panelActive = portrait ? hooks.portraitMoreToolsPanelActive : hooks.landscapeMoreToolsPanelActive;
    auto* img = (portrait ? portraitDeleteButtonImg : landscapeDeleteButtonImg).Get();
    // The panel is tested before the objects are counted, so the count is made only while the
    // button can be seen.
    if (img && panelActive && panelActive()) img->color = CountInScene() > 0 ? commonColor : disableColor;
}

// ---------------------------------------------------------------- the list

void GalleryController::LoadCreationList() {
    // Starts the queue over from the files on disk. No creation file is opened here; reading waits
    // until a page needs it, which keeps this quick for long lists.
    _loadingCreationList.clear();
    _loadIndex = 0;
    struct Entry {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Entry> files;
    std::error_code ec;
    const std::string ending = Dotted(suffix);
    // If the directory cannot be opened, the error_code form yields no entries, and the queue is
    // simply empty.
    for (const auto& entry : fs::directory_iterator(SaveDirectory, ec)) {
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc)) continue;
        if (!EndsWith(entry.path().filename().string(), ending)) continue;
        // Files are written once, so the last write is when the creation was made.
        files.push_back({entry.path(), entry.last_write_time(fileEc)});
    }
    // Newest first. The stable sort keeps files with equal times in the order the directory gave
    // them.
    std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    for (auto& f : files) _loadingCreationList.emplace_back(std::move(f.path));
}

// With 12 queued files and 5 taken, 7 remain. The min keeps the unsigned subtraction from wrapping
// if the index should pass the end.
std::size_t GalleryController::PendingListCount() const {
    return _loadingCreationList.size() - std::min(_loadIndex, _loadingCreationList.size());
}

// Reads one queued file and, if it is usable, lists it in _saveModels, from where it can be
// opened, imported or deleted. On false the map is unchanged.
bool GalleryController::LoadScreenshotFromFile(const fs::path& file, std::string& creationName, std::string& id,
                                               std::string& pictureName) {
    const std::string name = file.filename().string();
    const auto es = name.find(".es");
    // "123.es.abc" and "123.abc" both give "123": the name is cut at the first ".es", or at its
    // last dot when there is none.
    id = es != std::string::npos ? name.substr(0, es) : name.substr(0, name.find_last_of('.'));
    creationName = id;
    if (!host::IsSafeName(id)) {
        host::Debug::LogWarning("skipping the creation file " + name + ": its name is no creation id");
        return false;
    }
    // A file that cannot be read as a creation is left where it is and not listed.
    auto record = LoadCreationFromFile(file);
    if (!record) {
        host::Debug::LogWarning("skipping the creation file " + name + ": " + record.error());
        return false;
    }
    _saveModels[id] = file;
    pictureName = AfterLastSlash(record->fullFileName);
    return true;
}

// Turns the next page of queued files into tiles at the end of the list. Repeated calls continue
// at _loadIndex until the queue is used up.
host::Task<void> GalleryController::LoadCreation(host::ui::ScrollRect* creationScrollRect) {
    if (_loadingCreationList.empty() || !creationScrollRect) co_return;
    host::Handle<GalleryController> self(this);
    host::Handle<host::ui::ScrollRect> scroll(creationScrollRect);
    if (hooks.loading) hooks.loading(0.8f);
    // A panel not yet laid out could make the page size 0, which would stop paging for good.
    const std::size_t count = std::min<std::size_t>(std::max(1, loadCreationCount), _loadingCreationList.size());
    const int refresh = Config::SettingController::Instance ? Config::SettingController::Instance->loadCountAndRefresh : 3;
    std::size_t k = 0;
    // k counts creations that could be read, not files tried, so bad files do not shorten the
    // page. With a page of 3 and an unreadable second file, the first, third and fourth are shown.
    while (k < count && _loadIndex < _loadingCreationList.size()) {
        auto slot = std::move(_loadingCreationList[_loadIndex]);
        _loadingCreationList[_loadIndex].reset();
        // Advanced before any suspension below, so an overlapping call goes on with the next file
        // and does not show this one twice.
        ++_loadIndex;
        if (!slot) continue;
        std::string creationName, id, picture;
        if (!LoadScreenshotFromFile(*slot, creationName, id, picture)) continue;
        ++k;
        if (auto* tile = AddTile(*scroll, creationName, false)) {
            tile->Id = id;
            if (auto pic = LoadTilePicture(picture, 128)) tile->UpdateSprite(pic);
        }
        // Decoding pictures takes time, so a frame is let through at intervals: with refresh 3
        // after the 3rd, 6th and 9th tile. A refresh of 0 or less loads the page in one go.
        if (refresh > 0 && k % static_cast<std::size_t>(refresh) == 0) {
            co_await host::EndOfFrame();
            if (!self || !scroll) co_return;
        }
    }
    Call(hooks.stopLoading);
}

// Tells whether the list holds at least one full page of tiles. With a grid the page is worked out
// from the viewport, else loadCreationCount serves: for a page of 20, 12 tiles give false and 20
// give true.
bool GalleryController::HasInitialized(const host::ui::ScrollRect& creationContainer) const {
    auto* content = creationContainer.content.Get();
    if (!content) return false;
    const int tiles = content->transform().childCount();
    int page = loadCreationCount;
    if (auto* grid = content->gameObject().GetComponent<host::ui::GridLayoutGroup>()) {
        const auto* view = creationContainer.viewport ? creationContainer.viewport.Get()
                                                      : creationContainer.gameObject().GetComponent<host::ui::RectTransform>();
        if (view) {
            const host::Vector2 size = view->size();
            page = GridPageSize(size.x, size.y, grid->padding.left, grid->padding.right, grid->padding.top,
                                grid->padding.bottom, grid->cellSize, grid->spacing);
        }
    }
    // The first test is needed because an area not yet laid out can give a page of 0, which an
    // empty list would otherwise satisfy.
    return tiles > 0 && tiles >= page;
}

// Gives the tabs in strip order, passing over children that are no tabs or are being destroyed.
std::vector<GalleryToggleItem*> GalleryController::Tabs() const {
    std::vector<GalleryToggleItem*> out;
    auto* strip = pageScrollRect.Get();
    auto* content = strip ? strip->content.Get() : nullptr;
    if (!content) return out;
    for (auto* c : content->transform().Children())
        if (auto* tab = c->gameObject().GetComponent<GalleryToggleItem>(); tab && !c->gameObject().IsDestroyPending())
            out.push_back(tab);
    return out;
}

// An index without a tab leaves CurrentPageType as it was, but the pages are still asked to move.
void GalleryController::ScrollTargetPage(int index) {
    auto tabs = Tabs();
    if (index >= 0 && index < static_cast<int>(tabs.size())) CurrentPageType = tabs[static_cast<std::size_t>(index)];
    // Skipped when the page is already current, so no needless move is started.
    if (auto* pages = creationPageSnap.Get(); pages && pages->CurrentPage() != index) pages->GoToScreen(index);
}

// Tabs in the first half use their left edge and the rest their right edge, so both ends of the
// strip can be reached. With 5 tabs, index 0 gives 0, 1 gives 0.2, 2 gives 0.6 and 4 gives 1.
float GalleryController::TabStripPosition(int i, int n) {
    if (n <= 0) return 0;
    return i >= n / 2 ? static_cast<float>(i + 1) / static_cast<float>(n) : static_cast<float>(i) / static_cast<float>(n);
}

// Carries the page the snap has settled on over to the strip: switches its toggle on and scrolls
// it into view. A child without a tab item falls back to its plain toggle.
void GalleryController::ActiveToggle() {
    auto* pages = creationPageSnap.Get();
    auto* strip = pageScrollRect.Get();
    if (!pages || !strip || !strip->content) return;
    const int i = pages->CurrentPage();
    const int n = strip->content->transform().childCount();
    // The number of pages and the number of strip children come from different objects, so the
    // index is checked before it is used.
    if (i < 0 || i >= n) return;
    auto* child = strip->content->transform().GetChild(i);
    if (auto* tab = child->gameObject().GetComponent<GalleryToggleItem>(); tab && tab->toggle)
        tab->toggle->SetIsOn(true);
    else if (auto* toggle = child->gameObject().GetComponent<host::ui::Toggle>())
        toggle->SetIsOn(true);
    strip->SetHorizontalNormalizedPosition(TabStripPosition(i, n));
}

void GalleryController::UpdateLayout() {
    if (!CreationListShown()) return;
    auto* pages = creationPageSnap.Get();
    if (!pages) return;
    // Must come before the size is read below, or the page size would be worked out from the old
    // layout.
    pages->UpdateLayout();
    if (auto* rect = pages->gameObject().GetComponent<host::ui::RectTransform>()) UpdateLoadPageSize(*rect);
}

// Sets how many tiles LoadCreation adds per call, from the grid of the current tab, or of the
// local list when no tab is chosen. On a Component tab the count stays as it was.
void GalleryController::UpdateLoadPageSize(const host::ui::RectTransform& rect) {
    auto* tab = CurrentPageType.Get();
    if (tab && tab->type == GalleryType::Component) return;
    auto* page = tab ? tab->creationScrollRect.Get() : localCreationScrollRect.Get();
    auto* content = page ? page->content.Get() : nullptr;
    auto* grid = content ? content->gameObject().GetComponent<host::ui::GridLayoutGroup>() : nullptr;
    if (!grid) return;
    const host::Vector2 size = rect.size();
    // At least 1, so that an area not yet laid out cannot stop paging.
    loadCreationCount = std::max(1, GridPageSize(size.x, size.y, grid->padding.left, grid->padding.right, grid->padding.top,
                                                 grid->padding.bottom, grid->cellSize, grid->spacing));
}

host::Task<void> GalleryController::ShowAndScrollToDemandComponent(int componentId) {
    Call(hooks.resetToolsSetting);
    Call(hooks.hideCreationMenuList);
    // Handed over before the tree is queried, so the target is already known when the answer
    // arrives.
    if (hooks.setShouldScrollToComponentId) hooks.setShouldScrollToComponentId(componentId);
    if (auto* panel = creationListContainer.Get()) panel->gameObject().SetActive(true);
    if (hooks.queryClassificationTree) co_await hooks.queryClassificationTree();
}

bool GalleryController::CreationListShown() const {
    auto* panel = creationListContainer.Get();
    return panel && panel->gameObject().activeSelf();
}

// Opens the list either for viewing or, with import true, for adding to the scene; the choice is
// passed on through setOnlyViewCreation. ClickEvent is the same in both cases.
host::Task<void> GalleryController::ShowCreationList(bool import) {
    if (hooks.setOnlyViewCreation) hooks.setOnlyViewCreation(!import);
    Call(hooks.resetToolsSetting);
    Call(hooks.hideCreationMenuList);
    ClickEvent = GalleryClickEvent::LoadCreationInScene;
    if (auto* panel = creationListContainer.Get()) {
        // Full height; the horizontal offsets stay.
        host::Vector2 lo = panel->offsetMin(), hi = panel->offsetMax();
        panel->SetOffsetMin({lo.x, 0});
        panel->SetOffsetMax({hi.x, 0});
        panel->gameObject().SetActive(true);
    }
    if (hooks.queryClassificationTree) co_await hooks.queryClassificationTree();
}

// Called at the start of every load and import, even with the list closed. The scroll target, the
// info panel and the default layer are therefore reset each time, while the steps after the active
// test run only when a visible list really closes.
void GalleryController::HideCreationList() {
    Call(hooks.resetShouldScrollToComponentId);
    if (auto* info = CreationInfoShowArea::Instance) info->Hide();
    if (auto* settings = Config::SettingController::Instance) settings->ShowDefaultLayer();
    auto* panel = creationListContainer.Get();
    if (!panel || !panel->gameObject().activeSelf()) return;
    if (ClickEvent == GalleryClickEvent::ImportCreationInScene)
        if (auto* close = creationPanelCloseButton.Get()) close->SetActive(true);
    panel->gameObject().SetActive(false);
    Call(hooks.collapseDemandToggles);
}

} // namespace Gallery
