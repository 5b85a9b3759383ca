/*
 * Turns server times and delivery values into row text, and opens a tapped order's creation in the
 * scene. A tap starts a coroutine on the gallery, which takes the record from the cache or,
 * failing that, downloads it. The record then gets its folders and type, the scene's network links
 * are cleared, and the gallery's click event picks import or view. The shared controllers are
 * looked up again after the download, because they may be gone by then.
 */
#include "collections/ShopOrderItem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>

#include "frame/TipsController.h"
#include "net/NetRequestConfig.h"
#include "store/CacheController.h"
#include "store/GalleryController.h"

namespace Collections {

std::optional<ServerTime> ParseServerTime(const std::string& text) {
    // The zone's colon is optional, so "+08:00" and "+0800" both match.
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
    // The pattern admits digits only, so just the ends of each range need checking: month "00"
    // arrives here as -1. Second 60 is let through as a leap second.
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 60)
        return std::nullopt;
    ServerTime out;
    // Copied before timegm, which normalises t in place and could change the fields as written.
    out.written = LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    long offset = 0; // no zone: the server's UTC
    if (m[8].matched && m[8] != "Z") {
        std::string zone = m[8];
        zone.erase(std::remove(zone.begin(), zone.end(), ':'), zone.end());
        const int hh = std::stoi(zone.substr(1, 2)), mm = std::stoi(zone.substr(3, 2));
        offset = (hh * 3600L + mm * 60L) * (zone[0] == '-' ? -1 : 1);
    }
    // Local time is UTC plus the offset, so the offset is taken away: 23:30 at "+08:00" less 28800
    // seconds is 15:30 UTC.
    const std::time_t utc = timegm(&t) - offset;
    std::tm local{};
    if (!localtime_r(&utc, &local)) return std::nullopt;
    out.local = LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return out;
}

std::string MonthDayTime(const LocalDateTime& t) {
    char b[24];
    std::snprintf(b, sizeof b, "%02d-%02d %02d:%02d", t.month, t.day, t.hour, t.minute);
    return b;
}

std::string MonthDay(const LocalDateTime& t) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d-%02d", t.month, t.day);
    return b;
}

std::string DeliveryText(const std::optional<std::string>& value, const std::string& placeholder) {
    if (!value) return placeholder;
    // An empty string counts as blank too, since all_of holds for an empty range. The unsigned
    // char keeps UTF-8 bytes from reaching isspace as negative values.
    const bool blank = std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return blank ? placeholder : *value;
}

std::string ShopOrderItem::DownloadPrefix() const {
    return Network::NetRequestConfig::DownloadUrl(Network::Collection::PrintableCreation,
                                                  Network::NetRequestConfig::CurrentServerType()) +
           "/" + ShopPath;
}

void ShopOrderItem::OnPointerClick(host::ui::PointerEventData&) {
    // Run by the gallery rather than by this row; without a gallery the tap does nothing.
    if (auto* g = Gallery::GalleryController::Instance) g->StartCoroutine(LoadCreationInScene());
}

host::Task<void> ShopOrderItem::LoadCreationInScene() {
    // The strings are passed by value, so the load works on its own copies of the row's fields.
    co_await OpenServerCreation(DownloadPrefix(), CreationName, SubPath, Gallery::GalleryType::Order,
                                Gallery::GalleryType::Order);
}

host::Task<void> OpenServerCreation(std::string prefix, std::string creationName, std::string subPath,
                                    Gallery::GalleryType recordType, Gallery::GalleryType currentType) {
    auto* cache = Cache::CacheController::Instance;
    if (!cache || !Gallery::GalleryController::Instance) co_return;
    // Names from the server become cache paths only after the shared check.
    if (!Cache::CacheController::PackageName(creationName)) co_return;
    const auto folder = cache->CreationFolder(subPath);
    const auto images = cache->ImageFolder(subPath);
    // Without both folders nothing is looked up or downloaded.
    if (!folder || !images) co_return;

    std::optional<Creation::Model::SaveModel> record = cache->TryGetSaveModelFromCache(creationName, subPath);
    if (!record) {
        if (auto* tips = Common::TipsController::Instance) tips->StartProgressBar();
        auto download = cache->DownloadSaveModelFromNetwork(prefix, creationName, subPath);
        record = co_await download;
        // Stopped before the result is tested, so success and failure both take the bar down.
        if (auto* t = Common::TipsController::Instance) t->StopProgressBar();
        if (!record) {
            if (auto* t = Common::TipsController::Instance) t->TipError(Common::LocalizedType::NetConnectError);
            co_return;
        }
    }
    auto* gallery = Gallery::GalleryController::Instance;
    if (!gallery) co_return;
    record->SetLocation(folder->string());
    record->ImageCachePath = images->string();
    record->Type = recordType;

    // The open creation is no longer the network tile opened before: a later
    // delete or move of it must not reach that tile's creation on the server.
    gallery->NetworkLibraryCreationItem.Reset();
    gallery->NetworkComponentCreationItem.Reset();
    gallery->AllowToPublish = false;
    if (gallery->ClickEvent == Gallery::GalleryClickEvent::ImportCreationInScene) {
        // The import runs as its own coroutine and is not awaited; the record is moved into it.
        gallery->StartCoroutine(gallery->ImportCreationInScene(std::move(record)));
        co_return;
    }
    if (gallery->ClickEvent != Gallery::GalleryClickEvent::LoadCreationInScene) co_return;
    host::Handle<Gallery::GalleryController> g(gallery);
    // Read out before the record is moved into the load below.
    const std::string location = record->Location(), stem = record->CreationStem();
    // Held by shared_ptr so that copies of the callback share one model instead of each copying
    // it.
    auto saved = std::make_shared<Creation::Model::SaveModel>(*record);
    // Made before the co_await: g++ 12 destroys a capturing lambda written inside one twice.
    std::function<void()> onRebuilt = [g, currentType, location, stem, saved] {
        // The load may outlast the gallery, so the handle is tested before the scene's state is
        // set.
        if (!g) return;
        g->CurrentCreationType = currentType;
        g->CurrentSaveModel = *saved;
        g->AllowToPublish = false;
        if (auto* c = Cache::CacheController::Instance) c->ReplaceOpenVoiceTrack(location, stem);
    };
    co_await gallery->LoadCreationInScene(std::move(record), onRebuilt);
}

} // namespace Collections
