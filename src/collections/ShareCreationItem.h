#pragma once
// The tiles of the Mine page's Share and Purchase tabs: one creation this
// device shared to the server, or bought. A tap opens the creation at once
// (the device owns it) through the info panel, which views or imports it.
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
#include "scene/GalleryType.h"
#include "store/CreationInfoShowArea.h"

namespace Collections {

// Views or imports (by GalleryController.ClickEvent) a network creation read
// from the download cache, or downloaded from `prefix` with the progress bar;
// the loaded record is of kind `type` and keeps no link to a list. A failed
// download tips NetConnectError and leaves the scene as it was.
host::Task<void> LoadOwnedNetworkCreation(std::string prefix, std::string creationName, std::string subPath,
                                          Gallery::GalleryType type);

class ShareCreationItem final : public host::Cloneable<ShareCreationItem>,
                                public host::ui::PointerHandler,
                                public Gallery::NetworkCreationTile {
public:
    ShareCreationItem() = default;
    ShareCreationItem(const ShareCreationItem& o)
        : Cloneable(o), usernameText(o.usernameText), timeText(o.timeText), screenShot(o.screenShot),
          otherInfoColor(o.otherInfoColor) {}

    // Scene values.
    host::Handle<host::ui::Text> usernameText; // the first line: the device's name
    host::Handle<host::ui::Text> timeText;     // the second line: when it was shared
    host::Handle<host::ui::Image> screenShot;
    host::Color otherInfoColor{0.2f, 0.2f, 0.2f, 1};

    // Filled from the row.
    std::int64_t Id = 0;
    std::string SharePath, SubPath, CreationName, ScreenShot;
    std::vector<std::string> MeshFiles;
    LocalDateTime SubmitTime;

    // The printable-creation download address of the current server type, "/" and SharePath.
    std::string DownloadPrefix() const;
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
