#pragma once
// The tile of one component-library creation: its thumbnail, its subject and
// its price. A tap opens the creation info panel; from there the tile views
// (replaces the open model) or imports (adds to it) its creation, read from
// the download cache or downloaded with the progress bar.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Pointer.h"
#include "host/ui/Widgets.h"
#include "store/CreationInfoShowArea.h"

namespace Collections {

// A local date and time of the server's rows.
struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
    // "yyyy-MM-ddTHH:mm:ss".
    std::string IsoText() const;
    // "yyyy年MM月dd日".
    std::string DateText() const;
};

// ISO 8601 date-time text as local time: without an offset as it stands,
// with "Z" or "+hh:mm"/"-hh:mm" converted to the local zone. nullopt for
// anything else.
std::optional<LocalDateTime> ParseSubmitTime(const std::string& text);

class ComponentCreationItem final : public host::Cloneable<ComponentCreationItem>,
                                    public host::ui::PointerHandler,
                                    public Gallery::NetworkCreationTile {
public:
    ComponentCreationItem() = default;
    ComponentCreationItem(const ComponentCreationItem& o)
        : Cloneable(o), fixedSuffix(o.fixedSuffix), usernameText(o.usernameText), timeText(o.timeText),
          screenShot(o.screenShot), ownInfoColor(o.ownInfoColor), otherInfoColor(o.otherInfoColor) {}

    // Scene values.
    std::string fixedSuffix = "<size=25>币</size>";
    host::Handle<host::ui::Text> usernameText; // the first line: the subject
    host::Handle<host::ui::Text> timeText;     // the second line: the price
    host::Handle<host::ui::Image> screenShot;
    host::Color ownInfoColor{0.1f, 0.5f, 0.9f, 1};
    host::Color otherInfoColor{0.2f, 0.2f, 0.2f, 1};

    // Filled from the row.
    int ComponentId = 0;
    std::int64_t Id = 0;
    bool Own = false;
    std::string SubPath, CreationName, ScreenShot;
    std::vector<std::string> MeshFiles;
    LocalDateTime SubmitTime;
    std::string Username;
    std::optional<std::string> Info, Subject;
    int Price = 0;

    // "{0:f1}{1}" of price / 100 (as a float, ties away from zero) and the
    // suffix, or "免费" for a price of 0 or below.
    static std::string PriceText(int price, const std::string& suffix);
    // The component download address of the current server type, "/" and the classification id.
    std::string DownloadPrefix() const;

    // Views or imports the creation by GalleryController.ClickEvent. Ends when
    // the creation is in the scene (a view) or the import has started, or when
    // the attempt failed (tip NetConnectError; the scene and its links stay).
    host::Task<void> LoadCreationInScene() override;

    unsigned PointerEventMask() const override {
        return host::ui::kPointerDown | host::ui::kPointerUp | host::ui::kPointerClick;
    }
    void OnPointerClick(host::ui::PointerEventData&) override;
    void OnCloned(const host::CloneMap& map) override {
        usernameText = map.Remap(usernameText);
        timeText = map.Remap(timeText);
        screenShot = map.Remap(screenShot);
    }
};

} // namespace Collections
