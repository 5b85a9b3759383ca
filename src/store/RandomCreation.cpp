// The random component creation shown at start-up (GalleryController's
// FetchOneCreation and its reply handlers).
//
// It replaces only the scene this start made while nobody has touched it; a
// restored autosave or an edited scene is kept unless the user agrees to the
// replacement. The in-flight flag is cleared whenever the handling ends, and
// when the request gets no reply at all.
#include <stdexcept>

#include "history/SceneHistoryManager.h"
#include "host/core/Log.h"
#include "host/locale/Localization.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "scene/CreationFile.h"
#include "store/AutoSaveController.h"
#include "store/CacheController.h"
#include "store/GalleryBusyScope.h"
#include "store/GalleryController.h"

namespace Gallery {

using Creation::Model::SaveModel;
using Network::EventBusType;
using Network::Json;
using Network::NetEvent;

namespace {

constexpr const char* kConfirmPhrase = "Dialogs/ReplaceWithRandomCreation";

bool DisplayModeOn() {
    auto* m = Network::NetManager::Instance;
    return m && (m->PavilionMode() || m->BlessingMode() || m->MysteryBoxMode());
}

// Clears a flag of the gallery when the scope ends, if the gallery is still there.
class ClearOnExit {
public:
    ClearOnExit(GalleryController& g, bool GalleryController::*flag) : g_(&g), flag_(flag) {}
    ~ClearOnExit() {
        if (armed_)
            if (auto* g = g_.Get()) g->*flag_ = false;
    }
    void Disarm() { armed_ = false; }

private:
    host::Handle<GalleryController> g_;
    bool GalleryController::*flag_;
    bool armed_ = true;
};

} // namespace

void GalleryController::SubscribeReplies() {
    host::Handle<GalleryController> self(this);
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([self](EventBusType kind, const Json& body) {
        if (auto* g = self.Get()) g->OnCompleted(kind, body);
    });
    subError_ = NetEvent::onErrorEvent.AddListener([self](EventBusType kind, const std::string& msg) {
        if (auto* g = self.Get()) g->OnError(kind, msg);
    });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([self](EventBusType kind, const std::optional<std::string>& text) {
        if (auto* g = self.Get()) g->OnError(kind, text.value_or(""));
    });
    // A request that never gets a reply ends the fetch as an error does.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([self](EventBusType kind, const std::string& why) {
        if (auto* g = self.Get()) g->OnError(kind, why);
    });
}

void GalleryController::UnsubscribeReplies() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
}

bool GalleryController::SceneUntouchedSinceStart() const {
    if (_sceneChanged) return false;
    if (auto* autosave = Common::AutoSaveController::Instance; autosave && autosave->Restored()) return false;
    // An autosave still waiting to be restored (or one that could not be) is the user's work too.
    if (Creation::Model::HasAutosave()) return false;
    if (auto* history = Basic::SceneHistoryManager::Instance; history && (history->CanGoBack() || history->CanGoAhead()))
        return false;
    return true;
}

void GalleryController::FetchOneCreation() {
    auto* net = NetEvent::Instance;
    if (!net || !net->NetworkAvailable() || _loading) return;
    // A display mode shows the creations sent to it, not a random one.
    if (DisplayModeOn()) return;
    _loading = true;
    host::Handle<GalleryController> self(this);
    StartCoroutine([](host::Handle<GalleryController> self, NetEvent* net) -> host::Routine {
        try {
            co_await net->SendEvent(EventBusType::FetchOneRandomCreation, Json::object());
        } catch (const std::exception& e) {
            host::Debug::LogWarning(std::string("the random creation could not be asked for: ") + e.what());
            if (auto* g = self.Get()) g->_loading = false;
        }
    }(self, net));
}

void GalleryController::OnCompleted(EventBusType eventBus, const Json& json) {
    if (eventBus != EventBusType::FetchOneRandomCreation) return;
    StartCoroutine(ShowRandomCreation(json));
}

void GalleryController::OnError(EventBusType eventBus, const std::string& errMsg) {
    if (eventBus != EventBusType::FetchOneRandomCreation) return;
    if (!errMsg.empty()) host::Debug::LogWarning("the random creation was refused: " + errMsg);
    _loading = false;
    if (hooks.stopProgressBar) hooks.stopProgressBar();
}

host::Routine GalleryController::ShowRandomCreation(Json body) {
    host::Handle<GalleryController> self(this);
    ClearOnExit clear(*this, &GalleryController::_loading);

    const Json* data = body.is_object() && body.contains("data") ? &body["data"] : nullptr;
    if (!data || !data->is_object()) {
        host::Debug::LogWarning("the random creation reply has no \"data\"");
        co_return;
    }
    const auto id = data->find("classification_id");
    const auto name = data->find("creation_name");
    const auto path = data->find("path");
    if (id == data->end() || !id->is_number_integer() || name == data->end() || !name->is_string() ||
        path == data->end() || !path->is_string()) {
        host::Debug::LogWarning("the random creation reply lacks \"classification_id\", \"creation_name\" or \"path\"");
        co_return;
    }
    const std::string creationName = name->get<std::string>();
    const std::string subDir = path->get<std::string>();
    auto* cache = Cache::CacheController::Instance;
    if (!cache) co_return;
    // Refused names are logged by the checks and end the fetch.
    if (!Cache::CacheController::PackageName(creationName)) co_return;
    auto folder = cache->CreationFolder(subDir);
    if (!folder) co_return;

    std::optional<SaveModel> record = cache->TryGetSaveModelFromCache(creationName, subDir);
    if (!record) {
        const std::string prefix =
            Network::NetRequestConfig::DownloadUrl(Network::Collection::Component, Network::NetRequestConfig::CurrentServerType()) +
            "/" + std::to_string(id->get<long long>());
        auto download = cache->DownloadSaveModelFromNetwork(prefix, creationName, subDir, false);
        record = co_await download;
        if (!self) co_return;
    }
    if (!record) co_return;
    record->SetLocation(folder->string());
    record->Type = GalleryType::Component;

    co_await WaitUntilFree();
    if (!self || DisplayModeOn()) co_return;
    if (SceneUntouchedSinceStart()) {
        co_await ReplaceWithRandomCreation(std::move(*record));
        co_return;
    }
    if (!hooks.confirm) co_return; // nobody to ask: the user's scene stays
    // The fetch stays under way until the user has answered.
    clear.Disarm();
    auto shared = std::make_shared<SaveModel>(std::move(*record));
    const std::string text = host::Localization::Get(kConfirmPhrase).value_or("Open the server's creation in place of yours?");
    hooks.confirm(
        text,
        [self, shared] {
            auto* g = self.Get();
            if (!g) return;
            g->StartCoroutine([](host::Handle<GalleryController> self, std::shared_ptr<SaveModel> record) -> host::Routine {
                ClearOnExit clear(*self.Get(), &GalleryController::_loading);
                co_await self->WaitUntilFree();
                if (!self || DisplayModeOn()) co_return;
                co_await self->ReplaceWithRandomCreation(std::move(*record));
            }(self, shared));
        },
        [self] {
            if (auto* g = self.Get()) g->_loading = false;
        });
}

host::Task<void> GalleryController::ReplaceWithRandomCreation(SaveModel record) {
    co_await ReplaceSceneWithServerCreation(std::move(record));
}

host::Task<bool> GalleryController::ReplaceSceneWithServerCreation(SaveModel record) {
    host::Handle<GalleryController> guard(this);
    co_await WaitUntilFree();
    if (!guard) co_return false;
    BusyScope busy(*this);
    auto rebuilt = std::make_shared<bool>(false);
    host::Handle<GalleryController> self(this);
    const std::string folder = record.Location(), stem = record.CreationStem();
    // Replaced by the store's own path: height fix by the record's version,
    // history reset and "Init" on success; the old scene back on failure.
    // Made before the co_await: g++ 12 destroys a capturing lambda written inside one twice.
    std::function<void()> onRebuilt = [self, folder, stem, rebuilt] {
        *rebuilt = true;
        auto* g = self.Get();
        if (!g) return;
        g->NetworkComponentCreationItem.Reset();
        g->NetworkLibraryCreationItem.Reset();
        g->CurrentSaveModel.reset();
        // Only now, with the new model in place, does the voice track change too.
        if (auto* cache = Cache::CacheController::Instance) cache->ReplaceOpenVoiceTrack(folder, stem);
    };
    co_await LoadRecordInScene(std::move(record), kInit, std::move(onRebuilt));
    co_return *rebuilt;
}

} // namespace Gallery
