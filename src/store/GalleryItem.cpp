/*
 * Connects one tile to the gallery: it receives the preview image, a tap toggles the info panel,
 * and opening hands the tile's Id to a coroutine on GalleryController::Instance. The mode and
 * selection shared with that coroutine are set on the gallery before it starts. Without a gallery,
 * opening does nothing.
 */
#include "store/GalleryItem.h"

#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Gallery {

void GalleryItem::UpdateSprite(std::shared_ptr<host::Image> texture) {
    if (auto* img = rawImage.Get()) {
        img->texture = std::move(texture);
        img->preserveAspect = true;
    }
}

void GalleryItem::LoadCreationInScene() {
    auto* gallery = GalleryController::Instance;
    if (!gallery) return;
    gallery->NetworkLibraryCreationItem.Reset();
    gallery->NetworkComponentCreationItem.Reset();
    gallery->AllowToPublish = true;
    if (gallery->ClickEvent == GalleryClickEvent::LoadCreationInScene) {
        // Set only on the load path; an import leaves the current creation type as it was.
        gallery->CurrentCreationType = GalleryType::Local;
        gallery->StartCoroutine(gallery->LoadCreationInScene(Id));
    } else {
        gallery->StartCoroutine(gallery->ImportCreationInScene(Id));
    }
}

void GalleryItem::OnPointerClick(host::ui::PointerEventData&) {
    auto* info = CreationInfoShowArea::Instance;
    if (info && info->Same(*this)) {
        info->Hide();
        return;
    }
    if (auto* gallery = GalleryController::Instance; gallery && gallery->hooks.viewCreation)
        gallery->hooks.viewCreation(*this);
}

} // namespace Gallery
