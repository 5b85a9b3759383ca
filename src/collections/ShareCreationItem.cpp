/*
 * Opens a creation the device owns, from the cache or the server, and handles taps on the Share
 * and Purchase tiles. A tap hides the info panel if it already shows that tile, and otherwise
 * hands the tile to a hook of ShareCreationController. Each tile's LoadCreationInScene builds its
 * own download address and passes it to LoadOwnedNetworkCreation, which finds the record, then
 * changes the gallery's state and starts an import or loads the scene. Controllers are looked up
 * again after the download, since they may be gone by then.
 */
#include "collections/ShareCreationItem.h"

#include "collections/PurchaseCreationItem.h"
#include "collections/ShareCreationController.h"
#include "frame/TipsController.h"
#include "net/NetRequestConfig.h"
#include "store/CacheController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Collections {

namespace {
std::string Address(Network::Collection collection) {
    return Network::NetRequestConfig::DownloadUrl(collection, Network::NetRequestConfig::CurrentServerType());
}
} // namespace

// The strings are taken by value because the coroutine suspends during the download, when a
// caller's own strings may already be gone.
host::Task<void> LoadOwnedNetworkCreation(std::string prefix, std::string creationName, std::string subPath,
                                          Gallery::GalleryType type) {
    auto* cache = Cache::CacheController::Instance;
    if (!cache || !Gallery::GalleryController::Instance) co_return;
    // Names from the server become cache paths only after the shared check.
    if (!Cache::CacheController::PackageName(creationName)) co_return;
    // Both folders are resolved before anything is downloaded, so a refused sub path ends here
    // with no progress bar and no change to the gallery.
    const auto folder = cache->CreationFolder(subPath);
    const auto images = cache->ImageFolder(subPath);
    if (!folder || !images) co_return;

    std::optional<Creation::Model::SaveModel> record = cache->TryGetSaveModelFromCache(creationName, subPath);
    if (!record) {
        if (auto* tips = Common::TipsController::Instance) tips->StartProgressBar();
        auto download = cache->DownloadSaveModelFromNetwork(prefix, creationName, subPath);
        record = co_await download;
        if (auto* tips = Common::TipsController::Instance) tips->StopProgressBar();
        if (!record) {
            if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::NetConnectError);
            co_return;
        }
    }
    auto* gallery = Gallery::GalleryController::Instance;
    if (!gallery) co_return;
    record->SetLocation(folder->string());
    record->ImageCachePath = images->string();
    record->Type = type;

    // Only with the record in hand does the open creation lose its links.
    gallery->NetworkLibraryCreationItem.Reset();
    gallery->NetworkComponentCreationItem.Reset();
    gallery->AllowToPublish = false;
    // An import runs as the gallery's own coroutine and this task ends without waiting for it,
    // while a scene load is awaited below.
    if (gallery->ClickEvent == Gallery::GalleryClickEvent::ImportCreationInScene) {
        gallery->StartCoroutine(gallery->ImportCreationInScene(std::move(record)));
        co_return;
    }
    if (gallery->ClickEvent != Gallery::GalleryClickEvent::LoadCreationInScene) co_return;
    // A handle rather than the raw pointer, so the callback can tell when the gallery was
    // destroyed before it ran.
    host::Handle<Gallery::GalleryController> g(gallery);
    // Copied out now, since record is moved into the load call below and the callback still needs
    // these values.
    const std::string location = record->Location(), stem = record->CreationStem();
    // The callback keeps its own copy of the model, behind a shared pointer so that copying the
    // std::function does not copy the model.
    auto saved = std::make_shared<Creation::Model::SaveModel>(*record);
    // Made before the co_await: g++ 12 destroys a capturing lambda written inside one twice.
    std::function<void()> onRebuilt = [g, type, location, stem, saved] {
        if (!g) return;
        g->CurrentCreationType = type;
        g->CurrentSaveModel = *saved;
        g->AllowToPublish = false;
        if (auto* c = Cache::CacheController::Instance) c->ReplaceOpenVoiceTrack(location, stem);
    };
    co_await gallery->LoadCreationInScene(std::move(record), onRebuilt);
}

// ---------------------------------------------------------------- shares

std::string ShareCreationItem::DownloadPrefix() const {
    return Address(Network::Collection::PrintableCreation) + "/" + SharePath;
}

host::Task<void> ShareCreationItem::LoadCreationInScene() {
    co_await LoadOwnedNetworkCreation(DownloadPrefix(), CreationName, SubPath, Gallery::GalleryType::Share);
}

void ShareCreationItem::OnPointerClick(host::ui::PointerEventData&) {
    auto* info = Gallery::CreationInfoShowArea::Instance;
    if (info && info->Same(*this)) {
        info->Hide();
        return;
    }
    auto* controller = ShareCreationController::Instance;
    if (controller && controller->hooks.viewShare) controller->hooks.viewShare(*this);
}

// ---------------------------------------------------------------- purchases

std::string PurchaseCreationItem::DownloadPrefix(int componentId, std::int64_t demandId) {
    // A component id wins over a demand id: 7 and 9 give the Component address plus "/7", 0 and 9
    // the Demand address plus "/9", and two zeros the bare Library address.
    if (componentId != 0) return Address(Network::Collection::Component) + "/" + std::to_string(componentId);
    if (demandId != 0) return Address(Network::Collection::Demand) + "/" + std::to_string(demandId);
    return Address(Network::Collection::Library);
}

host::Task<void> PurchaseCreationItem::LoadCreationInScene() {
    co_await LoadOwnedNetworkCreation(DownloadPrefix(), CreationName, SubPath, Gallery::GalleryType::Purchase);
}

void PurchaseCreationItem::OnPointerClick(host::ui::PointerEventData&) {
    auto* info = Gallery::CreationInfoShowArea::Instance;
    if (info && info->Same(*this)) {
        info->Hide();
        return;
    }
    auto* controller = ShareCreationController::Instance;
    if (controller && controller->hooks.viewPurchase) controller->hooks.viewPurchase(*this);
}

} // namespace Collections
