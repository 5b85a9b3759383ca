#pragma once
// One row of the shop-order list: who ordered, when, where it goes and to
// whom, the order's thumbnail and a mark for orders kept in their own folder.
// A tap views (replaces the open model) or imports the ordered creation at
// once, read from the download cache or downloaded with the progress bar.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collections/ComponentCreationItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Pointer.h"
#include "host/ui/Widgets.h"

namespace Collections {

// A server date-time: as it was written (the paging cursor) and as the
// device's local time (what a row shows). A time without an offset is UTC.
struct ServerTime {
    LocalDateTime written;
    LocalDateTime local;
};
// ISO 8601 "yyyy-MM-ddTHH:mm:ss" with optional fraction and "Z"/"+hh:mm"; nullopt for anything else.
std::optional<ServerTime> ParseServerTime(const std::string& text);
// "MM-dd HH:mm" and "MM-dd".
std::string MonthDayTime(const LocalDateTime& t);
std::string MonthDay(const LocalDateTime& t);

// The text of a delivery value, or the placeholder when it is missing or blank.
std::string DeliveryText(const std::optional<std::string>& value, const std::string& placeholder);

class ShopOrderItem final : public host::Cloneable<ShopOrderItem>, public host::ui::PointerHandler {
public:
    ShopOrderItem() = default;
    ShopOrderItem(const ShopOrderItem& o)
        : Cloneable(o), usernameText(o.usernameText), timeText(o.timeText), expressAddress(o.expressAddress),
          expressRecipient(o.expressRecipient), expressPhone(o.expressPhone), screenShot(o.screenShot), mark(o.mark),
          otherInfoColor(o.otherInfoColor) {}

    static constexpr const char* kNoAddress = "未填写配送地址";
    static constexpr const char* kNoRecipient = "未填写收件人";
    static constexpr const char* kNoPhone = "未填写手机号";

    // Scene values.
    host::Handle<host::ui::Text> usernameText, timeText;
    host::Handle<host::ui::Text> expressAddress, expressRecipient, expressPhone;
    host::Handle<host::ui::Image> screenShot;
    host::Handle<host::ui::Text> mark;
    host::Color otherInfoColor{0.2f, 0.2f, 0.2f, 1};

    // Filled from the row.
    std::int64_t Id = 0;
    std::string ShopPath, SubPath, CreationName, ScreenShot;
    std::vector<std::string> MeshFiles;
    LocalDateTime SubmitTime; // as written

    // The shop download address of the current server type, "/" and ShopPath.
    std::string DownloadPrefix() const;

    // Views or imports the creation by GalleryController.ClickEvent. The open
    // scene loses its links to network tiles once the record is in hand; a
    // failed download leaves the scene and its links as they were.
    host::Task<void> LoadCreationInScene();

    unsigned PointerEventMask() const override {
        return host::ui::kPointerDown | host::ui::kPointerUp | host::ui::kPointerClick;
    }
    void OnPointerClick(host::ui::PointerEventData&) override;
    void OnCloned(const host::CloneMap& map) override {
        usernameText = map.Remap(usernameText);
        timeText = map.Remap(timeText);
        expressAddress = map.Remap(expressAddress);
        expressRecipient = map.Remap(expressRecipient);
        expressPhone = map.Remap(expressPhone);
        screenShot = map.Remap(screenShot);
        mark = map.Remap(mark);
    }
};

// Loads a downloaded or cached creation of a server list into the scene as
// the gallery's click event says: the record's folders under the caches'
// `subPath`, its type `recordType`; a view makes `currentType` the scene's
// creation type. Clears the scene's network links first.
host::Task<void> OpenServerCreation(std::string prefix, std::string creationName, std::string subPath,
                                    Gallery::GalleryType recordType, Gallery::GalleryType currentType);

} // namespace Collections
