#include "store/GalleryToggleItem.h"

#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Gallery {

int GalleryToggleItem::Index() const {
    auto* t = toggle.Get();
    return t ? t->transform().GetSiblingIndex() : transform().GetSiblingIndex();
}

void GalleryToggleItem::SwitchToggle(bool on) {
    host::Transform* scaled = toggle ? &toggle->transform() : &transform();
    if (!on) {
        if (auto* l = label.Get()) l->color = defaultColor;
        scaled->SetLocalScale({1, 1, 1});
        return;
    }
    if (auto* info = CreationInfoShowArea::Instance) info->Hide();
    if (auto* l = label.Get()) l->color = activeColor;
    scaled->SetLocalScale({1, 1, 1});
    auto* gallery = GalleryController::Instance;
    if (!gallery) return;
    const bool same = gallery->CurrentPageType.Get() == this;
    gallery->ScrollTargetPage(Index());
    // The server's pages (classifications, library, orders, the user's area)
    // load through their own controllers; the local page pages in by itself.
    if (type != GalleryType::Local && gallery->hooks.initServerPage)
        gallery->StartCoroutine(gallery->hooks.initServerPage(*this, same));
}

} // namespace Gallery
