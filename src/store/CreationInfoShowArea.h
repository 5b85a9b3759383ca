#pragma once
// The creation-info panel of the creation list, as far as the local gallery
// uses it: filled from a local tile, asked whether it shows a tile, shown
// (which opens the tile's creation) and hidden. The network tiles and the
// purchase come with the shop.
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/GalleryType.h"

namespace Collections {
class ComponentCreationItem;
}

namespace Gallery {

class GalleryItem;

class CreationInfoShowArea final : public host::Component {
public:
    static inline CreationInfoShowArea* Instance = nullptr;

    // The part that slides in: at anchored y = -height / 2 it is just out of
    // view, at +height / 2 it shows whole.
    host::Handle<host::ui::RectTransform> viewableArea;
    float duration = 0.5f;
    host::Handle<host::ui::Text> usernameText, subjectText, infoText, dateText, priceText;
    host::Handle<host::GameObject> purchaseButton, viewCreationButton, importCreationButton;

    // ToolsManager.OnlyViewCreation: true opens a creation in place of the
    // scene, false adds it to the scene. Unset: true.
    std::function<bool()> onlyViewCreation;
    // NetManager.Username. Unset: no name.
    std::function<std::string()> username;

    GalleryType Type = GalleryType::Local;
    int Price = 0;
    std::int64_t Id = 0;

    void Init(GalleryItem& tile);
    bool Same(const GalleryItem& tile) const;
    // true: opens the remembered creation (viewed or imported); false: offers the purchase.
    void Show(bool hasPurchased = false);
    // Out of sight at once; forgets the tiles it showed.
    void Hide();
    void ViewCreation();
    void ImportCreation();

    // "yyyy年MM月dd日" from the first eight characters of a local creation id.
    static std::string LocalDateText(const std::string& id);

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    void OpenCreation(bool view);
    host::Handle<GalleryItem> _localCreationItem;

public:
    // A component-library tile: Type Component, its Id and Price, its
    // uploader, subject and info (hidden when blank) and its upload date.
    // `view` has no effect.
    void Init(Collections::ComponentCreationItem& tile, bool view);
    bool Same(const Collections::ComponentCreationItem& tile) const;

private:
    host::Handle<Collections::ComponentCreationItem> _componentCreationItem;
};

} // namespace Gallery
