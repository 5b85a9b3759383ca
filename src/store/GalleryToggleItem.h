#pragma once
// One tab of the creation list's strip. Switching it on shows its page in the
// list's snapping page view and (re)loads that page's first entries.
#include <string>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "scene/GalleryType.h"

namespace Gallery {

class GalleryToggleItem final : public host::Cloneable<GalleryToggleItem> {
public:
    GalleryToggleItem() = default;
    GalleryToggleItem(const GalleryToggleItem& o)
        : Cloneable(o), toggle(o.toggle), label(o.label), defaultColor(o.defaultColor), activeColor(o.activeColor),
          type(o.type), creationScrollRect(o.creationScrollRect), Id(o.Id), OwnerDeviceId(o.OwnerDeviceId) {}

    host::Handle<host::ui::Toggle> toggle;
    host::Handle<host::ui::Text> label;
    host::Color defaultColor{0, 0, 0, 1};
    host::Color activeColor{1, 1, 1, 1};
    GalleryType type = GalleryType::Local;
    // The tab's page.
    host::Handle<host::ui::ScrollRect> creationScrollRect;
    int Id = 0;
    std::string OwnerDeviceId;

    // The sibling index of the tab's toggle in the strip.
    int Index() const;
    // Bound to the toggle's change event.
    void SwitchToggle(bool on);

    void OnCloned(const host::CloneMap& map) override {
        toggle = map.Remap(toggle);
        label = map.Remap(label);
        creationScrollRect = map.Remap(creationScrollRect);
    }
};

} // namespace Gallery
