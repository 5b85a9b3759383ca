#pragma once
// The tile of one local creation in the creation list. Its object name and
// Id are the creation id.
#include <memory>
#include <string>

#include "host/core/Handle.h"
#include "host/render/Image.h"
#include "host/scene/Scene.h"
#include "host/ui/Pointer.h"
#include "host/ui/Widgets.h"

namespace Gallery {

enum class GalleryClickEvent : int { LoadCreationInScene = 0, ImportCreationInScene = 1 };

class GalleryItem final : public host::Cloneable<GalleryItem>, public host::ui::PointerHandler {
public:
    GalleryItem() = default;
    GalleryItem(const GalleryItem& o) : Cloneable(o), rawImage(o.rawImage), Id(o.Id) {}

    // The creation's preview.
    host::Handle<host::ui::Image> rawImage;
    std::string Id;

    void UpdateSprite(std::shared_ptr<host::Image> texture);
    // Opens the tile's creation by the gallery's click event; returns at once.
    void LoadCreationInScene();

    unsigned PointerEventMask() const override {
        return host::ui::kPointerDown | host::ui::kPointerUp | host::ui::kPointerClick;
    }
    // A second tap on the tile whose info panel is shown hides the panel;
    // otherwise the panel is filled from this tile and shown.
    void OnPointerClick(host::ui::PointerEventData&) override;
    void OnCloned(const host::CloneMap& map) override { rawImage = map.Remap(rawImage); }
};

} // namespace Gallery
