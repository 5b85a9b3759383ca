/*
 * Answers a tap on a creation's tile and brings that creation into the scene. A tap hides the info
 * panel if it already shows this tile, and otherwise goes through the demand controller's hooks to
 * view the creation or open the panel. Loading is a separate coroutine that takes the record from
 * the cache or downloads it, then lets the gallery's click event choose between import and load.
 * The row's fields must be filled first, because the address, the cache lookup and the price test
 * all read them.
 */
#include "collections/LibraryCreationItem.h"

#include <ctime>

#include "collections/DemandController.h"
#include "frame/TipsController.h"
#include "net/AuthManager.h"
#include "net/NetRequestConfig.h"
#include "store/CacheController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Collections {

// The slash is added here, so a base is given without one at its end: base B and demand 42 give
// B/42.
std::string LibraryCreationItem::DownloadPrefix() const {
    const std::string base = downloadBase ? *downloadBase
                                          : Network::NetRequestConfig::DownloadUrl(Network::Collection::Demand,
                                                                                   Network::NetRequestConfig::CurrentServerType());
    return base + "/" + std::to_string(DemandId);
}

// Without an auth manager ownership alone decides.
bool LibraryCreationItem::Manageable() const {
    auto* auth = Network::AuthManager::Instance;
    return Own || (auth && auth->AllowToDeleteNetCreation());
}

Gallery::NetworkTileInfo LibraryCreationItem::PanelInfo() const {
    Gallery::NetworkTileInfo info;
    info.id = Id;
    info.price = Price;
    info.username = Username;
    info.subject = Subject.value_or("");
    info.info = Info.value_or("");
    // The row's time is already local; a row without one shows no date.
    if (const auto& t = SubmitTime; t.year > 0) {
        // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
        std::tm local{};
        local.tm_year = t.year - 1900;
        local.tm_mon = t.month - 1;
        local.tm_mday = t.day;
        local.tm_hour = t.hour;
        local.tm_min = t.minute;
        local.tm_sec = t.second;
        // -1 lets mktime work out whether daylight saving applies at that local time.
        local.tm_isdst = -1;
        if (const std::time_t when = std::mktime(&local); when != static_cast<std::time_t>(-1)) info.submitTime = when;
    }
    return info;
}

void LibraryCreationItem::OnPointerClick(host::ui::PointerEventData&) {
    auto* info = Gallery::CreationInfoShowArea::Instance;
    if (info && info->Same(Gallery::GalleryType::Library, *this)) {
        info->Hide();
        return;
    }
    auto* controller = DemandController::Instance;
    if (!controller) return;
    // A free creation, or one the device may manage, skips the panel and is viewed straight away.
    if (Price == 0 || Manageable()) {
        if (controller->hooks.viewCreation) controller->hooks.viewCreation(*this);
    } else if (controller->hooks.initCreationInfo) {
        controller->hooks.initCreationInfo(*this);
    }
}

host::Task<void> LibraryCreationItem::LoadCreationInScene() {
    host::Handle<LibraryCreationItem> self(this);
    auto* cache = Cache::CacheController::Instance;
    auto* gallery = Gallery::GalleryController::Instance;
    if (!cache || !gallery) co_return;
    // Names from the server become cache paths only after the shared check.
    if (!Cache::CacheController::PackageName(CreationName)) co_return;
    const auto folder = cache->CreationFolder(SubPath);
    const auto images = cache->ImageFolder(SubPath);
    if (!folder || !images) co_return;
    // Copied before the first suspension, so the download does not depend on the tile's fields
    // staying alive.
    const std::string creationName = CreationName, subPath = SubPath, prefix = DownloadPrefix();

    std::optional<Creation::Model::SaveModel> record = cache->TryGetSaveModelFromCache(creationName, subPath);
    if (!record) {
        if (auto* tips = Common::TipsController::Instance) tips->StartProgressBar();
        auto download = cache->DownloadSaveModelFromNetwork(prefix, creationName, subPath);
        record = co_await download;
        // Stopped before the result is tested, so success and failure both end the bar.
        if (auto* t = Common::TipsController::Instance) t->StopProgressBar();
        if (!record) {
            if (auto* t = Common::TipsController::Instance) t->TipError(Common::LocalizedType::NetConnectError);
            co_return;
        }
    }
    // Looked up again because the gallery may have gone while the download was suspended.
    gallery = Gallery::GalleryController::Instance;
    if (!gallery) co_return;
    record->SetLocation(folder->string());
    record->ImageCachePath = images->string();
    record->Type = Gallery::GalleryType::Library;

    // Old links are dropped only once a record is in hand; a failed download has returned above.
    gallery->NetworkLibraryCreationItem.Reset();
    gallery->NetworkComponentCreationItem.Reset();
    gallery->AllowToPublish = false;
    if (gallery->ClickEvent == Gallery::GalleryClickEvent::ImportCreationInScene) {
        gallery->StartCoroutine(gallery->ImportCreationInScene(std::move(record)));
        co_return;
    }
    if (gallery->ClickEvent != Gallery::GalleryClickEvent::LoadCreationInScene) co_return;
    // The handle is tested first, so a tile destroyed during the download is not asked whether it
    // is manageable.
    const bool link = self && Manageable();
    host::Handle<Gallery::GalleryController> g(gallery);
    host::Handle<LibraryCreationItem> tile = self;
    const std::string location = record->Location(), stem = record->CreationStem();
    // The record is moved into the load call below, so the callback needs its own model; location
    // and stem are read before the move for the same reason.
    auto saved = std::make_shared<Creation::Model::SaveModel>(*record);
    // Made before the co_await: g++ 12 destroys a capturing lambda written inside one twice.
    std::function<void()> onRebuilt = [g, tile, link, location, stem, saved] {
        if (!g) return;
        if (link && tile) g->NetworkLibraryCreationItem = tile.Get();
        g->CurrentCreationType = Gallery::GalleryType::Library;
        g->CurrentSaveModel = *saved;
        g->AllowToPublish = false;
        if (auto* c = Cache::CacheController::Instance) c->ReplaceOpenVoiceTrack(location, stem);
    };
    co_await gallery->LoadCreationInScene(std::move(record), onRebuilt);
}

} // namespace Collections
