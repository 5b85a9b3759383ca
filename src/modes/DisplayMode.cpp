/*
 * Turns server replies into spinning models in the scene. Once the initial queries are out, each
 * step polls again when the timer has run out and then gives the derived mode its turn; replies
 * return through the completed event, wait in a queue and are handled one by one under the number
 * of the current run. A handler can take a row through LoadCreation (cache first, then download
 * and unpack), ImportModel and Adopt. ClearModels raises the run number, by which an import still
 * being built finds that its result is no longer wanted. Tasks can outlast their manager, so they
 * hold a handle to it and test it after waiting.
 */
#include "modes/DisplayMode.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "frame/SettingController.h"
#include "host/core/Files.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/render/Components.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "input/BasicInputController.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "scene/CreationFile.h"
#include "scene/MainPlayer.h"
#include "scene/PlayerController.h"

namespace Modes {

namespace fs = std::filesystem;
using Creation::Model::SaveModel;
using Network::EventBusType;
using Network::Json;

// ---------------------------------------------------------------- rows

std::optional<std::int64_t> ReadId(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    // A float such as 12.0 and a quoted "12" both end here; nothing is rounded or parsed into an
    // id.
    return std::nullopt;
}

std::optional<CreationRow> ReadCreationRow(const Json& row) {
    // Returns nullopt itself, so each refusal below logs its reason and leaves in one expression.
    auto bad = [&](const std::string& why) {
        host::Debug::LogWarning(std::string("a display-mode creation row is refused: ") + why);
        return std::nullopt;
    };
    if (!row.is_object()) return bad("not an object");
    CreationRow r;
    auto id = row.find("id");
    auto demand = row.find("demand_id");
    auto name = row.find("creation_name");
    auto path = row.find("path");
    if (id == row.end() || demand == row.end() || name == row.end() || path == row.end()) return bad("a key is missing");
    auto idValue = ReadId(*id);
    auto demandValue = ReadId(*demand);
    if (!idValue || !demandValue || !name->is_string() || !path->is_string()) return bad("a value has the wrong type");
    r.id = *idValue;
    r.demand_id = *demandValue;
    r.creation_name = name->get<std::string>();
    r.path = path->get<std::string>();
    // The name checks come after the type checks because they need real strings. creation_name
    // later becomes a file name in the cache and path a segment of the download address.
    if (auto why = host::UnsafeNameReason(r.creation_name)) return bad("creation_name \"" + r.creation_name + "\": " + *why);
    if (auto why = host::UnsafeNameReason(r.path)) return bad("path \"" + r.path + "\": " + *why);
    return r;
}

// ---------------------------------------------------------------- lifecycle

void DisplayModeManager::Awake() {
    const fs::path base = host::Paths::PersistentDataPath();
    // cacheName_ has to be set before this runs, as BlessingManager does in its own Awake. A name
    // that SafeChildPath refuses falls back to the mode's name, so the directory stays under the
    // persistent data path.
    auto dir = host::SafeChildPath(base, cacheName_);
    cacheFullPath_ = (dir ? *dir : base / ModeName()).string();
    std::error_code ec;
    fs::create_directories(cacheFullPath_, ec);
    if (ec) host::Debug::LogError("cannot create " + cacheFullPath_ + ": " + ec.message());
    // The listener captures a handle instead of this, so an event that fires after the manager is
    // gone does nothing.
    host::Handle<DisplayModeManager> self(this);
    subCompleted_ = Network::NetEvent::onCompletedEvent.AddListener([self](EventBusType kind, const Json& body) {
        if (auto* m = self.Get()) m->OnCompleted(kind, body);
    });
    // Error and system-error replies change nothing: the next poll goes out as usual.
}

void DisplayModeManager::OnDestroy() {
    if (subCompleted_) Network::NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    // Zero stands for no subscription, so a second call removes nothing.
    subCompleted_ = 0;
}

void DisplayModeManager::Update() {
    // Started and left to run: a step that waits does not hold back the next frame.
    auto step = Step(scene().time().deltaTime);
}

host::Task<void> DisplayModeManager::Step(float dt) {
    host::Handle<DisplayModeManager> self(this);
    if (!ModeOn()) co_return;
    // The first step of a run only sends the initial queries; the timers start to advance with the
    // following step. The flag drops before the wait, or the next frame's step would send them
    // again.
    if (_initQuery) {
        _initQuery = false;
        co_await SendQueries(true);
        co_return;
    }
    _deltaQueryElapsedTime += dt;
    _modeCheckElapsedTime += dt;
    _modelWillShowElapsedTime += dt;
    // Strict tests, and each timer reset before its wait, so an overlapping step does not repeat the work.
    if (_deltaQueryElapsedTime > PollInterval()) {
        _deltaQueryElapsedTime = 0;
        co_await SendQueries(false);
        if (!self) co_return;
    }
    // Read anew in each step, so a changed setting applies to time already counted.
    const float checkInterval =
        Config::SettingController::Instance ? Config::SettingController::Instance->blessingModeCheckTimeInterval : 60.0f;
    if (_modeCheckElapsedTime > checkInterval) {
        _modeCheckElapsedTime = 0;
        // A failed request is only logged. The timer is already back at 0, so the next try comes
        // after a full interval, and the show steps below still run.
        try {
            if (hooks.fetchDeviceInfo) co_await hooks.fetchDeviceInfo();
            else if (auto* net = Network::NetManager::Instance) co_await net->FetchDeviceInfo();
        } catch (const std::exception& e) {
            host::Debug::LogWarning(std::string(ModeName()) + " mode: the device record could not be asked for: " + e.what());
        }
        if (!self) co_return;
    }
    // Steps can overlap: while one waits in a query above, the step of a later frame may get here
    // first.
    co_await ShowSteps();
}

bool DisplayModeManager::Reachable() const {
    if (hooks.networkReachable) return hooks.networkReachable();
    auto* net = Network::NetEvent::Instance;
    return net && net->NetworkAvailable();
}

host::Task<bool> DisplayModeManager::Send(EventBusType kind, Json body) {
    auto* net = Network::NetEvent::Instance;
    if (!net) co_return false;
    // A mode that returns false from TestsReachability, such as the blessing mode, sends without
    // asking for the network state.
    if (TestsReachability() && !Reachable()) co_return false;
    if (auto* device = Network::NetManager::Instance) body["device_id"] = device->DeviceId();
    try {
        co_await net->SendEvent(kind, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string(ModeName()) + " mode: a query could not be sent: " + e.what());
        co_return false;
    }
    co_return true;
}

host::Task<bool> DisplayModeManager::SendPoll(EventBusType kind, bool init) {
    Json body = Json::object();
    if (auto* device = Network::NetManager::Instance) body["device_id"] = device->DeviceId();
    body["init"] = init;
    body["pageSize"] = deltaQueryPageSize;
    // This function is no coroutine; it passes on the task of Send. The body is moved into a
    // by-value parameter, which lives in that task after this function has returned.
    return Send(kind, std::move(body));
}

// ---------------------------------------------------------------- replies

void DisplayModeManager::OnCompleted(EventBusType kind, const Json& body) {
    if (!OwnKind(kind)) return;
    ++received_;
    // A reply that comes while the mode is off belongs to a run that has ended.
    if (!ModeOn()) return;
    // The body is copied because the event only lends it, while the reply may wait behind others.
    replies_.emplace_back(kind, body);
    // With a pump already running, the reply is left for its loop to pick up; a second pump would
    // handle two replies at once.
    if (!handling_) auto pump = PumpReplies();
}

host::Task<void> DisplayModeManager::PumpReplies() {
    host::Handle<DisplayModeManager> self(this);
    handling_ = true;
    while (!replies_.empty()) {
        // Taken out of the queue before the wait, since ClearModels may empty the queue while the
        // handler is suspended.
        auto [kind, body] = std::move(replies_.front());
        replies_.pop_front();
        // Read for each reply, because one pump can live through a clear: a reply queued
        // afterwards gets the new number, while the one in hand keeps the old.
        const std::uint64_t run = run_;
        // An exception must not leave the loop, or handling_ would stay true and later replies
        // would pile up unhandled.
        try {
            auto handled = HandleReply(kind, std::move(body), run);
            co_await handled;
        } catch (const std::exception& e) {
            host::Debug::LogError(std::string(ModeName()) + " mode: a reply could not be handled: " + e.what());
        }
        if (!self) co_return;
    }
    handling_ = false;
}

// ---------------------------------------------------------------- loading

bool DisplayModeManager::TryGetSaveModelFromCache(std::optional<SaveModel>& record, const std::string& fileName) {
    record.reset();
    auto path = host::SafeChildPath(cacheFullPath_, fileName);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return false;
    auto read = Creation::Model::ReadCreationFile(*path);
    if (!read) {
        host::Debug::LogWarning("the cached creation " + path->string() + " cannot be read and is removed: " + read.error());
        // With the unreadable file gone, LoadCreation goes on to download a new copy, and the same
        // file does not fail again at the next load.
        fs::remove(*path, ec);
        return false;
    }
    record = std::move(read).value();
    record->SetLocation(cacheFullPath_);
    return true;
}

std::string DisplayModeManager::DownloadBase(const CreationRow& row) {
    const int type = Network::NetRequestConfig::CurrentServerType();
    // For demand id 42 and path "a b" this gives the collection's address followed by /42/a%20b.
    // The archive name is added by the download.
    return Network::NetRequestConfig::DownloadUrl(Network::Collection::Demand, type) + "/" + std::to_string(row.demand_id) +
           "/" + host::PercentEncode(row.path);
}

namespace {

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// Runs its function when the scope ends, whether by a co_return, an exception or the destruction
// of a suspended coroutine.
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

} // namespace

host::Task<std::optional<SaveModel>> DisplayModeManager::DownloadSaveModelFromNetwork(std::string baseUrl, std::string fileName) {
    host::Handle<DisplayModeManager> self(this);
    const std::string zipName = ReplaceAll(fileName, ".creation", ".zip");
    auto archive = host::SafeChildPath(cacheFullPath_, zipName);
    // "a.creation" becomes "a.zip". A name without ".creation" comes out unchanged and is refused,
    // as the archive would then have the name of the creation file itself.
    if (!archive || zipName == fileName) {
        host::Debug::LogWarning("refused display-mode creation name \"" + fileName + "\"");
        co_return std::nullopt;
    }
    host::WebRequestOptions options;
    options.totalTimeoutMs = 0;
    options.stallTimeoutMs = 30000;
    auto request = host::Services::web().GetToFile(baseUrl + "/" + host::PercentEncode(zipName), *archive, options);
    // Leaving the wait below early, because the manager is gone, must not leave the transfer
    // running.
    Finally abort{[request] { request->Abort(); }};
    while (!request->IsDone()) {
        co_await host::EndOfFrame();
        if (!self) co_return std::nullopt;
    }
    if (!request->Succeeded()) {
        host::Debug::LogWarning("the display-mode creation " + fileName + " could not be downloaded: " + request->error());
        co_return std::nullopt;
    }
    // Unpacked into a fresh folder inside the cache first, so a refused archive leaves the cache as it was.
    const fs::path fresh = fs::path(cacheFullPath_) / (".unpack-" + host::NewGuid());
    std::error_code ec;
    // Set up before the folder is made, so every exit from here on removes both the folder and the
    // archive. It holds its own copies of the paths and ignores errors, as a destructor should not
    // throw.
    Finally cleanUp{[fresh, a = *archive] {
        std::error_code e;
        fs::remove_all(fresh, e);
        fs::remove(a, e);
    }};
    if (!fs::create_directory(fresh, ec)) co_return std::nullopt;
    auto names = host::zip::UnpackFlat(*archive, fresh, unpackLimits);
    if (!names) {
        host::Debug::LogWarning("the downloaded creation " + zipName + " is refused: " + names.error());
        co_return std::nullopt;
    }
    for (const auto& name : *names) {
        // The folder lies inside the cache directory, so this is normally a plain rename on one
        // file system, without copying.
        fs::rename(fresh / name, fs::path(cacheFullPath_) / name, ec);
        if (ec) {
            host::Debug::LogError("cannot move " + name + " into " + cacheFullPath_ + ": " + ec.message());
            co_return std::nullopt;
        }
    }
    std::optional<SaveModel> record;
    // Reading through the cache applies the same checks and sets the Location. The result needs no
    // test: record stays empty if the archive did not hold fileName or the file cannot be read.
    TryGetSaveModelFromCache(record, fileName);
    co_return record;
}

host::Task<std::optional<SaveModel>> DisplayModeManager::LoadCreation(CreationRow row) {
    std::optional<SaveModel> record;
    if (TryGetSaveModelFromCache(record, row.creation_name)) co_return record;
    co_return co_await DownloadSaveModelFromNetwork(DownloadBase(row), row.creation_name);
}

// ---------------------------------------------------------------- import

host::Task<std::optional<DisplayModeManager::Imported>>
DisplayModeManager::ImportModel(SaveModel record, float target, std::uint64_t run,
                                std::function<void(host::Transform&, const host::Bounds&)> decorate) {
    // Turns an exception from the build or from decorate into nullopt, so that a caller has one
    // kind of failure to handle.
    try {
        co_return co_await ImportInner(std::move(record), target, run, std::move(decorate));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string(ModeName()) + " mode: a creation could not be built: " + e.what());
    }
    co_return std::nullopt;
}

host::Task<std::optional<DisplayModeManager::Imported>>
DisplayModeManager::ImportInner(SaveModel record, float target, std::uint64_t run,
                                std::function<void(host::Transform&, const host::Bounds&)> decorate) {
    host::Handle<DisplayModeManager> self(this);
    auto* player = Basic::PlayerController::Instance;
    if (!player) co_return std::nullopt;
    // The visible area is copied before the wait, so nothing depends on the input controller still
    // being there afterwards.
    Basic::ScreenBounds area;
    if (auto* input = Basic::BasicInputController::Instance) area = input->ScreenBound;
    host::Handle<Basic::PlayerController> playerHandle(player);
    Basic::MainPlayer* built = co_await player->ImportBlessingCreation(std::move(record));
    if (!built) co_return std::nullopt;
    host::Handle<host::GameObject> builtObject(&built->gameObject());
    // The mode may have been cleared during the build. A model finished for an older run is
    // destroyed here instead of being put under the model root.
    if (!self || run != run_ || !playerHandle || !player->ModelTransform()) {
        if (auto* go = builtObject.Get()) scene().Destroy(go);
        co_return std::nullopt;
    }
    host::Transform& root = built->transform();
    auto renderers = built->gameObject().GetComponentsInChildren<host::MeshRenderer>(true);
    host::Bounds box = Basic::BasicInputController::Bounds(renderers);
    const host::Vector3 size = box.size();
    const float s = std::max({size.x, size.y, size.z});
    // Written as !(s > 0) because NaN fails every comparison and would slip through s <= 0. An
    // infinite size would make the scale factor 0.
    if (!(s > 0) || !std::isfinite(s) || !(target > 0)) {
        host::Debug::LogWarning(std::string(ModeName()) + " mode: a creation without size gets no model");
        scene().Destroy(&built->gameObject());
        co_return std::nullopt;
    }
    // Sides of 2, 4 and 1 with a target of 6 give s = 4 and a factor of 1.5, so the sides become
    // 3, 6 and 1.5. One factor for all axes keeps the proportions.
    Basic::BasicInputController::ScaleAround(root, box.center, root.localScale() * (target / s));
    // Measured again, since the nodes, the label and the parking height below need the scaled box.
    box = Basic::BasicInputController::Bounds(renderers);

    // Placed at the box centre, so the shapes moved under it turn about their middle and not about
    // the origin of the file.
    auto* rotate = &scene().CreateGameObject(host::NewGuid())->transform();
    rotate->SetPosition(box.center);
    rotate->SetRotation(host::math::Identity());
    while (root.childCount() > 0) root.GetChild(0)->SetParent(rotate, true);
    // Only after the children have moved out, or they would be destroyed along with their old
    // root.
    scene().Destroy(&built->gameObject());

    // A second node at the same centre keeps movement apart from spin: what hangs directly on it,
    // such as a label, travels with the model but does not turn.
    auto* model = &scene().CreateGameObject(host::NewGuid())->transform();
    model->SetPosition(box.center);
    model->SetRotation(host::math::Identity());
    model->SetParent(player->ModelTransform(), true);
    rotate->SetParent(model, true);
    // At this point the model node still stands at the box centre, so box matches its place in the
    // world. Parking changes that: with YMax 5 and a half height of 3, the centre goes to y = 8
    // and the lowest point to 5.
    if (decorate) decorate(*model, box);

    // Parked with its lowest point on the top edge of the visible area.
    model->SetPosition({0, area.YMax + box.extents.y, 0});
    StartCoroutine(AutoRotateAroundCenter(host::Handle<host::Transform>(rotate)));
    Imported out;
    out.model = model;
    out.rotate = rotate;
    // Still the box from before parking; Adopt takes its Position from this centre.
    out.box = box;
    co_return out;
}

void DisplayModeManager::Adopt(ModeViewModel& vm, const Imported& imported) {
    vm.RotateTransform = imported.rotate;
    vm.ModelTransform = imported.model;
    // Position is the box centre: where the model node stood before it was parked.
    vm.SetBounds(imported.box);
    // Has to follow SetBounds, which sets Position to where the model node stands now, the parking
    // place.
    vm.Position = imported.box.center;
}

host::Routine DisplayModeManager::AutoRotateAroundCenter(host::Handle<host::Transform> rotate) {
    while (auto* t = rotate.Get()) {
        // A node marked for destruction can still be reached through its handle, so the mark is
        // tested as well.
        if (t->gameObject().IsDestroyPending()) break;
        // The angle is added per frame and not scaled by time: a value of 1 at 60 frames a second
        // adds up to 60 each second.
        const float angle = Config::SettingController::Instance
                                ? Config::SettingController::Instance->blessingOrPavilionModelRotateAngle
                                : 1.0f;
        t->Rotate({0, angle, 0});
        co_await host::NextFrame();
    }
}

// ---------------------------------------------------------------- clearing

void DisplayModeManager::ClearModels() {
    // Raised before anything is removed. The reply being handled is already out of the queue, so
    // clearing the queue does not stop it; the new number is what marks it as outdated.
    ++run_;
    replies_.clear();
    if (auto* player = Basic::PlayerController::Instance)
        if (auto* root = player->ModelTransform())
            for (int i = root->childCount() - 1; i >= 0; --i) scene().Destroy(&root->GetChild(i)->gameObject());
    ClearCollections();
    _initQuery = true;
}

} // namespace Modes
