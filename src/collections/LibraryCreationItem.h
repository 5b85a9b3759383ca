#pragma once
// The tile of one creation submitted to a demand: its thumbnail, its subject
// and its price. A tap opens the creation info panel; from there the tile
// views or imports its creation, read from the download cache or downloaded
// with the progress bar. The download base is the tile's own field, so the
// store's library list can reuse the tile with its own collection.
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
#include "store/CreationInfoShowArea.h"

namespace Collections {

class LibraryCreationItem final : public host::Cloneable<LibraryCreationItem>,
                                  public host::ui::PointerHandler,
                                  public Gallery::NetworkCreationTile {
public:
    LibraryCreationItem() = default;
    LibraryCreationItem(const LibraryCreationItem& o)
        : Cloneable(o), fixedSuffix(o.fixedSuffix), usernameText(o.usernameText), timeText(o.timeText),
          screenShot(o.screenShot), ownInfoColor(o.ownInfoColor), otherInfoColor(o.otherInfoColor),
          downloadBase(o.downloadBase) {}

    // Scene values.
    std::string fixedSuffix = "<size=25>币</size>";
    host::Handle<host::ui::Text> usernameText; // the first line: the subject
    host::Handle<host::ui::Text> timeText;     // the second line: the price
    host::Handle<host::ui::Image> screenShot;
    host::Color ownInfoColor{0.1f, 0.5f, 0.9f, 1};
    host::Color otherInfoColor{0.2f, 0.2f, 0.2f, 1};
    // The address the record and thumbnail come from, before "/" and the demand
    // id. None: the demand download address of the current server type.
    std::optional<std::string> downloadBase;

    // Filled from the row.
    std::int64_t DemandId = 0;
    std::int64_t Id = 0;
    bool Own = false;
    std::string SubPath, CreationName, ScreenShot;
    std::vector<std::string> MeshFiles;
    LocalDateTime SubmitTime;
    std::string Username;
    std::optional<std::string> Info, Subject;
    int Price = 0;

    std::string DownloadPrefix() const;
    // The values the info panel shows.
    Gallery::NetworkTileInfo PanelInfo() const;
    // The device may manage the creation: its own, or with the right to delete network creations.
    bool Manageable() const;

    // Views or imports the creation by GalleryController.ClickEvent; a failed
    // download tips NetConnectError and leaves the scene and its links.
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
