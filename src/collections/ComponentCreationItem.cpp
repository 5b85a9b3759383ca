/*
 * Reads server dates, writes dates and prices as text, and carries a tile from a tap to its
 * creation in the scene. A tap closes the info panel, hands the tile to the view hook or passes it
 * to the info hook, depending on the panel, the price and the user's rights. Loading takes the
 * save record from the cache or, failing that, from the network, then imports or opens it by the
 * gallery's click event. The load suspends while it downloads, so it copies what it needs from the
 * tile first and checks the gallery and the tile again afterwards.
 */
#include "collections/ComponentCreationItem.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>

#include "collections/CreationComponentController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "net/AuthManager.h"
#include "net/NetRequestConfig.h"
#include "store/CacheController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Collections {

namespace {

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Decides two things for a tile: whether a tap skips the price, and whether the loaded scene is
// linked to the tile. Without an AuthManager only the tile's own flag counts.
bool AllowedToManage(const ComponentCreationItem& tile) {
    auto* auth = Network::AuthManager::Instance;
    return tile.Own || (auth && auth->AllowToDeleteNetCreation());
}

} // namespace

std::string LocalDateTime::IsoText() const {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    return b;
}

std::string LocalDateTime::DateText() const {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", year);
    return std::string(b) + "年" + Two(month) + "月" + Two(day) + "日";
}

// Groups 1 to 6 are the date and time, 7 is a fraction of a second, which is matched but dropped,
// and 8 is the zone. The whole text must match, so a date alone gives nullopt.
std::optional<LocalDateTime> ParseSubmitTime(const std::string& text) {
    static const std::regex iso(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-]\d{2}:?\d{2})?$)");
    std::smatch m;
    if (!std::regex_match(text, m, iso)) return std::nullopt;
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    // The pattern only fixes the digit counts, so ranges are checked here; second 60 passes as a
    // leap second.
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 60)
        return std::nullopt;
    if (m[8].matched) {
        // A moment with a zone: to UTC seconds, then to the local zone.
        std::string zone = m[8];
        // For "10:00:00+08:00" the zone becomes "+0800", hh is 8 and the offset is 28800 seconds;
        // taking it from 10:00 gives 02:00 UTC. A "-" zone makes the offset negative, so the
        // subtraction adds it.
        long offset = 0;
        if (zone != "Z") {
            zone.erase(std::remove(zone.begin(), zone.end(), ':'), zone.end());
            const int hh = std::stoi(zone.substr(1, 2)), mm = std::stoi(zone.substr(3, 2));
            offset = (hh * 3600L + mm * 60L) * (zone[0] == '-' ? -1 : 1);
        }
        const std::time_t utc = timegm(&t) - offset;
        std::tm local{};
        if (!localtime_r(&utc, &local)) return std::nullopt;
        t = local;
    }
    return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string ComponentCreationItem::PriceText(int price, const std::string& suffix) {
    if (price <= 0) return "免费";
    // The float's exact value, rounded to tenths with ties away from zero (25 gives "0.3").
    const double exact = static_cast<double>(static_cast<float>(price) / 100.0f);
    const double tenths = exact * 10; // exact in double: a float's mantissa times ten fits
    const double whole = std::floor(tenths);
    // 35 becomes a float just under 0.35, so tenths is just under 3.5 and the text is "0.3"; 1999
    // gives about 199.9, rounds to 200 and prints "20.0".
    const long long rounded = static_cast<long long>(whole) + (tenths - whole >= 0.5 ? 1 : 0);
    return std::to_string(rounded / 10) + "." + std::to_string(rounded % 10) + suffix;
}

std::string ComponentCreationItem::DownloadPrefix() const {
    return Network::NetRequestConfig::DownloadUrl(Network::Collection::Component,
                                                  Network::NetRequestConfig::CurrentServerType()) +
           "/" + std::to_string(ComponentId);
}

void ComponentCreationItem::OnPointerClick(host::ui::PointerEventData&) {
    auto* info = Gallery::CreationInfoShowArea::Instance;
    // A second tap on the tile whose info is open closes the panel and does nothing else.
    if (info && info->Same(*this)) {
        info->Hide();
        return;
    }
    auto* controller = CreationComponentController::Instance;
    if (!controller) return;
    if (Price == 0 || AllowedToManage(*this)) {
        if (controller->hooks.viewCreation) controller->hooks.viewCreation(*this);
    } else if (controller->hooks.initCreationInfo) {
        controller->hooks.initCreationInfo(*this);
    }
}

host::Task<void> ComponentCreationItem::LoadCreationInScene() {
    host::Handle<ComponentCreationItem> self(this);
    auto* cache = Cache::CacheController::Instance;
    auto* gallery = Gallery::GalleryController::Instance;
    if (!cache || !gallery) co_return;
    // Names from the server become cache paths only after the shared check.
    if (!Cache::CacheController::PackageName(CreationName)) co_return;
    const auto folder = cache->CreationFolder(SubPath);
    const auto images = cache->ImageFolder(SubPath);
    if (!folder || !images) co_return;
    // Copied before the first suspension: the tile may be destroyed during the download, and its
    // members could not be read then.
    const std::string creationName = CreationName, subPath = SubPath, prefix = DownloadPrefix();

    std::optional<Creation::Model::SaveModel> record = cache->TryGetSaveModelFromCache(creationName, subPath);
    if (!record) {
        auto* tips = Common::TipsController::Instance;
        if (tips) tips->StartProgressBar();
        auto download = cache->DownloadSaveModelFromNetwork(prefix, creationName, subPath);
        record = co_await download;
        if (auto* t = Common::TipsController::Instance) t->StopProgressBar();
        if (!record) {
            if (auto* t = Common::TipsController::Instance) t->TipError(Common::LocalizedType::NetConnectError);
            co_return;
        }
    }
    // Looked up again, since the controller may have gone during the download.
    gallery = Gallery::GalleryController::Instance;
    if (!gallery) co_return;
    record->SetLocation(folder->string());
    record->ImageCachePath = images->string();
    record->Type = Gallery::GalleryType::Component;

    // Only with the record in hand does the open creation lose its links.
    gallery->NetworkLibraryCreationItem.Reset();
    gallery->NetworkComponentCreationItem.Reset();
    gallery->AllowToPublish = false;
    if (gallery->ClickEvent == Gallery::GalleryClickEvent::ImportCreationInScene) {
        // The open scene keeps its own voice track.
        gallery->StartCoroutine(gallery->ImportCreationInScene(std::move(record)));
        co_return;
    }
    if (gallery->ClickEvent != Gallery::GalleryClickEvent::LoadCreationInScene) co_return;
    // self is tested first, so the tile's fields are read only while it still exists; a load whose
    // tile is gone goes on without the link.
    const bool link = self && AllowedToManage(*this);
    host::Handle<Gallery::GalleryController> g(gallery);
    host::Handle<ComponentCreationItem> tile = self;
    const std::string location = record->Location(), stem = record->CreationStem();
    // The record is moved into the load below, so the callback keeps its own copy; the shared
    // pointer lets copies of the std::function share that one.
    auto saved = std::make_shared<Creation::Model::SaveModel>(*record);
    // Made before the co_await: g++ 12 destroys a capturing lambda written inside one twice.
    std::function<void()> onRebuilt = [g, tile, link, location, stem, saved] {
        if (!g) return;
        if (link && tile) g->NetworkComponentCreationItem = tile.Get();
        g->CurrentCreationType = Gallery::GalleryType::Component;
        g->CurrentSaveModel = *saved;
        g->AllowToPublish = false;
        if (auto* c = Cache::CacheController::Instance) c->ReplaceOpenVoiceTrack(location, stem);
    };
    co_await gallery->LoadCreationInScene(std::move(record), onRebuilt);
}

} // namespace Collections
