#pragma once
// The skeleton the three display modes share. While its mode is on, a
// manager polls the server for the creations sent to this device, loads each
// from the mode's own cache directory or downloads it there, builds it under
// the model root (scaled, parked above the visible area) and spins it; the
// mode's clear takes every model away again.
//
// Promises kept on top of the polling itself:
// - Replies are handled one at a time per manager, in arrival order, and only
//   while the mode is on. Clearing ends the run: a reply in hand stops at its
//   next wait (a finished download stays cached), so nothing of an ended run
//   lands in the user's next scene.
// - Every name a reply gives ("creation_name", "path") passes the shared
//   safe-name check before it becomes a cache path or an address segment, and
//   archives are unpacked only inside the mode's cache directory.
// - A malformed row ends its reply there; a failed download, a corrupt
//   archive or a creation that cannot be built skips its row.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/zip/Zip.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "scene/SaveModel.h"

namespace Modes {

// The fields every shown model has: the model node (a direct child of the
// model root, moved and scaled by the mode) and the rotate node under it
// (holding the creation's shapes, spun every frame).
struct ModeViewModel {
    host::Handle<host::Transform> ModelTransform;
    host::Handle<host::Transform> RotateTransform;
    std::int64_t CreationId = 0;
    // The model node's world position when the bounds were set (the box centre at import).
    host::Vector3 Position{0};

    const host::Bounds& Bounds() const { return bounds_; }
    void SetBounds(const host::Bounds& b) {
        bounds_ = b;
        if (auto* t = ModelTransform.Get()) Position = t->position();
    }
    bool HasModel() const { return ModelTransform.Get() != nullptr; }

private:
    host::Bounds bounds_;
};

// One element of a creation reply's "data".
struct CreationRow {
    std::int64_t id = 0;
    std::int64_t demand_id = 0;
    std::string creation_name;
    std::string path;
};
// nullopt (logged) for a row that lacks a key, holds a wrong type or an unsafe name.
std::optional<CreationRow> ReadCreationRow(const Network::Json& row);
// A 64-bit integer of a JSON value; nullopt for any other type.
std::optional<std::int64_t> ReadId(const Network::Json& value);

// What the program connects; unset hooks read the scene's own controllers.
struct DisplayModeHooks {
    // The mode's flag of the device state. Unset: NetManager's flag of this mode.
    std::function<bool()> modeOn;
    // The platform's reachability report. Unset: NetEvent.NetworkAvailable().
    std::function<bool()> networkReachable;
    // NetManager.FetchDeviceInfo(). Unset: through NetManager.Instance.
    std::function<host::Task<void>()> fetchDeviceInfo;
};

class DisplayModeManager : public host::Component {
public:
    // ---- scene-set values ----
    int deltaQueryPageSize = 10;         // "pageSize" of every creation query
    host::zip::Limits unpackLimits;      // what one downloaded archive may hold

    DisplayModeHooks hooks;

    // ---- run state, read by tests ----
    bool _initQuery = true; // the next step sends the initial queries
    float _deltaQueryElapsedTime = 0;
    float _modeCheckElapsedTime = 0;
    float _modelWillShowElapsedTime = 0;

    // The mode's cache directory (the persistent data directory joined with its name).
    const std::string& CacheFullPath() const { return cacheFullPath_; }

    // Step 5 of the pipeline, in parts.
    bool TryGetSaveModelFromCache(std::optional<Creation::Model::SaveModel>& record, const std::string& fileName);
    host::Task<std::optional<Creation::Model::SaveModel>> DownloadSaveModelFromNetwork(std::string baseUrl,
                                                                                         std::string fileName);
    // The cached record, else the downloaded one, with its Location set to the cache directory.
    host::Task<std::optional<Creation::Model::SaveModel>> LoadCreation(CreationRow row);
    // The demand collection's address of a row: base / demand id / path.
    static std::string DownloadBase(const CreationRow& row);

    // The number of the current run; clearing starts a new one.
    std::uint64_t Run() const { return run_; }
    std::size_t PendingReplies() const { return replies_.size() + (handling_ ? 1 : 0); }
    // Replies of this mode's kinds that reached the handler, dropped ones included.
    std::uint64_t ReceivedReplies() const { return received_; }

    // The reply handler, joined to the request layer's completed event.
    void OnCompleted(Network::EventBusType kind, const Network::Json& body);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

protected:
    // What differs per mode.
    virtual const char* ModeName() const = 0;
    virtual bool OwnKind(Network::EventBusType kind) const = 0;
    virtual float PollInterval() const = 0;
    virtual bool TestsReachability() const { return true; }
    virtual host::Task<void> SendQueries(bool init) = 0;
    virtual host::Task<void> HandleReply(Network::EventBusType kind, Network::Json body, std::uint64_t run) = 0;
    virtual host::Task<void> ShowSteps() { co_return; }
    virtual void ClearCollections() = 0;
    virtual bool ModeFlag() const = 0;

    void SetCacheDirectory(std::string name) { cacheName_ = std::move(name); }
    bool ModeOn() const { return hooks.modeOn ? hooks.modeOn() : ModeFlag(); }
    bool Reachable() const;
    // Sends one poll request {"device_id", "init", "pageSize"}; false when it could not be written.
    host::Task<bool> SendPoll(Network::EventBusType kind, bool init);
    host::Task<bool> Send(Network::EventBusType kind, Network::Json body);

    // Clears the scene of the mode's models: every child of the model root
    // goes, the collections empty, the run ends and the initial query is armed.
    void ClearModels();

    struct Imported {
        host::Handle<host::Transform> model, rotate;
        host::Bounds box;
    };
    // Step 6: builds the record's model scaled so its largest side is `target`,
    // under the model root, parked above the visible area, spinning. `decorate`
    // runs on the model node before it is parked. nullopt for a creation
    // without shapes or without size, a failed build, or a run that ended.
    host::Task<std::optional<Imported>> ImportModel(Creation::Model::SaveModel record, float target, std::uint64_t run,
                                                    std::function<void(host::Transform&, const host::Bounds&)> decorate = {});
    // Fills the view model's nodes and bounds from an import.
    static void Adopt(ModeViewModel& vm, const Imported& imported);
    host::Routine AutoRotateAroundCenter(host::Handle<host::Transform> rotate);

private:
    host::Task<void> Step(float dt);
    host::Task<void> PumpReplies();
    host::Task<std::optional<Imported>> ImportInner(Creation::Model::SaveModel record, float target, std::uint64_t run,
                                                    std::function<void(host::Transform&, const host::Bounds&)> decorate);

    std::string cacheName_;
    std::string cacheFullPath_;
    std::uint64_t run_ = 0;
    std::deque<std::pair<Network::EventBusType, Network::Json>> replies_;
    bool handling_ = false;
    std::uint64_t received_ = 0;
    std::uint64_t subCompleted_ = 0;
};

} // namespace Modes
