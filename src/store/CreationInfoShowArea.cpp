#include "store/CreationInfoShowArea.h"

#include "collections/ComponentCreationItem.h"
#include "host/tween/Tween.h"
#include "host/ui/Layout.h"
#include "store/GalleryController.h"
#include "store/GalleryItem.h"

namespace Gallery {

namespace {
void ShowText(const host::Handle<host::ui::Text>& t, const std::string& text) {
    if (!t) return;
    t->text = text;
    t->gameObject().SetActive(true);
}
void HideText(const host::Handle<host::ui::Text>& t) {
    if (!t) return;
    t->text.clear();
    t->gameObject().SetActive(false);
}
void SetActive(const host::Handle<host::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
} // namespace

std::string CreationInfoShowArea::LocalDateText(const std::string& id) {
    if (id.size() < 8) return id;
    return id.substr(0, 4) + "年" + id.substr(4, 2) + "月" + id.substr(6, 2) + "日";
}

void CreationInfoShowArea::Init(GalleryItem& tile) {
    _localCreationItem = &tile;
    Type = GalleryType::Local;
    ShowText(usernameText, username ? username() : std::string());
    HideText(subjectText);
    HideText(infoText);
    ShowText(dateText, LocalDateText(tile.Id));
}

bool CreationInfoShowArea::Same(const GalleryItem& tile) const {
    return Type == GalleryType::Local && _localCreationItem.Get() == &tile;
}

void CreationInfoShowArea::Show(bool hasPurchased) {
    if (hasPurchased) {
        if (!onlyViewCreation || onlyViewCreation()) ViewCreation();
        else ImportCreation();
        return;
    }
    SetActive(purchaseButton, true);
    SetActive(viewCreationButton, false);
    SetActive(importCreationButton, false);
    auto* area = viewableArea.Get();
    if (!area) return;
    host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*area);
    host::ui::Canvas::ForceUpdateCanvases();
    const float h = area->rect().height;
    area->anchoredPosition = {0, -h / 2};
    host::tween::DOAnchorPos(*area, {0, h / 2}, duration);
}

void CreationInfoShowArea::Hide() {
    if (auto* area = viewableArea.Get()) {
        host::tween::Kill(*area);
        area->anchoredPosition = {0, -area->rect().height / 2};
    }
    _localCreationItem.Reset();
    _componentCreationItem.Reset();
}

void CreationInfoShowArea::ViewCreation() { OpenCreation(true); }
void CreationInfoShowArea::ImportCreation() { OpenCreation(false); }

void CreationInfoShowArea::OpenCreation(bool view) {
    if (auto* gallery = GalleryController::Instance)
        gallery->ClickEvent = view ? GalleryClickEvent::LoadCreationInScene : GalleryClickEvent::ImportCreationInScene;
    if (Type != GalleryType::Local) return;
    // A tile whose list was rebuilt meanwhile opens nothing; the panel stays.
    GalleryItem* tile = _localCreationItem.Get();
    if (!tile) return;
    tile->LoadCreationInScene();
    Hide();
}

// ---------------------------------------------------------------- component tiles

namespace {
bool Blank(const std::optional<std::string>& t) {
    return !t || t->find_first_not_of(" \t\r\n") == std::string::npos;
}
void ShowUnlessBlank(const host::Handle<host::ui::Text>& t, const std::optional<std::string>& text) {
    if (Blank(text)) HideText(t);
    else ShowText(t, *text);
}
} // namespace

void CreationInfoShowArea::Init(Collections::ComponentCreationItem& tile, bool) {
    _componentCreationItem = &tile;
    Type = GalleryType::Component;
    Id = tile.Id;
    Price = tile.Price;
    if (priceText) priceText->text = Price == 0 ? std::string("免费获取") : Collections::ComponentCreationItem::PriceText(Price, " 学习币");
    ShowText(usernameText, tile.Username);
    ShowUnlessBlank(subjectText, tile.Subject);
    ShowUnlessBlank(infoText, tile.Info);
    ShowText(dateText, tile.SubmitTime.DateText());
}

bool CreationInfoShowArea::Same(const Collections::ComponentCreationItem& tile) const {
    return Type == GalleryType::Component && _componentCreationItem.Get() == &tile;
}

} // namespace Gallery
