/*
 * Adds the Mine page to the creation list by cloning templates of the component library, so both
 * must be built first. The share controller gets two tile templates, one for shares and one for
 * purchases, and the scroll areas of the page's two inner tabs. A further tab in the main strip
 * selects the page, and the layout is refreshed once page and tab are in place. Taps on tiles go
 * through hooks to the tool bar, or to the info area when there is no tool bar.
 */
#include "app/SharesAssembly.h"

#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "store/CreationInfoShowArea.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {

namespace {

namespace ps = palette::store;
using host::ui::RectOf;

constexpr float kLineHeight = 44;

// Spans the parent's width less 12 on either side, with y counted up from its bottom edge. The
// text takes no taps, so a touch on it goes to the tile behind.
host::ui::Text* Line(host::Scene& scene, host::GameObject* parent, const std::string& name, float y, float size) {
    auto* go = Widget(scene, parent, name, {0, 0}, {1, 0}, {0.5f, 0}, {0, y}, {-24, kLineHeight});
    auto* t = go->AddComponent<host::ui::Text>();
    t->fontSize = size;
    t->alignment = host::ui::TextAnchor::MiddleCenter;
    t->wrap = false;
    t->raycastTarget = false;
    return t;
}

// A card with the thumbnail over two lines.
template <typename Tile>
Tile* MakeTile(host::Scene& scene, host::GameObject* holder, const std::string& name) {
    auto* go = Widget(scene, holder, name, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {ps::TileSize, ps::TileSize});
    auto* face = go->AddComponent<host::ui::Image>();
    face->color = ps::TileBackground;
    face->cornerRadius = 12;
    // The layout is shared by both kinds of tile, so Tile must have the screenShot, usernameText,
    // timeText and otherInfoColor fields set below.
    auto* tile = go->AddComponent<Tile>();
    auto* picture = Widget(scene, go, "Picture", {0, 0}, {1, 1}, {0.5f, 1}, {0, -12}, {-24, -2 * kLineHeight - 24});
    // The text lines fill 6 to 50 and 50 to 94 above the tile's bottom edge; the picture starts at
    // 2 * 44 + 12 = 100, which leaves 6 between them, and keeps 12 to the other three edges.
    RectOf(*picture)->SetOffsetMin({12, 2 * kLineHeight + 12});
    RectOf(*picture)->SetOffsetMax({-12, -12});
    auto* img = picture->AddComponent<host::ui::Image>();
    img->raycastTarget = false;
    img->preserveAspect = true;
    img->color = host::Color(1, 1, 1, 1);
    tile->screenShot = img;
    tile->usernameText = Line(scene, go, "Name", kLineHeight + 6, ps::FontSize - 8);
    tile->timeText = Line(scene, go, "Time", 6, ps::FontSize - 10);
    tile->otherInfoColor = palette::Text;
    return tile;
}

void SetLabel(const host::Handle<host::ui::Text>& label, const std::string& text, host::Color color) {
    if (auto* l = label.Get()) {
        l->text = text;
        l->color = color;
    }
}

// One tab of the Mine page with its own list, last in the page's strip.
Collections::SubToggleItem* AddMineTab(host::Scene& scene, Collections::CreationComponentController& components,
                                       Collections::CreationComponent& page, const char* name, const std::string& label,
                                       Gallery::GalleryType type) {
    auto* tmpl = components.subToggleTemplate.Get();
    auto* pageTmpl = components.subPageTemplate.Get();
    auto* strip = page.tabScrollRect.Get();
    auto* inner = page.scrollSnap.Get();
    auto* innerScroll = inner ? inner->scrollRect() : nullptr;
    // The templates and both parents are checked before the first clone is made, so this exit
    // leaves the scene unchanged.
    if (!tmpl || !pageTmpl || !strip || !strip->content || !innerScroll || !innerScroll->content) return nullptr;
    host::GameObject* tabGo = scene.Instantiate(tmpl->gameObject(), &strip->content->transform());
    host::GameObject* listGo = scene.Instantiate(pageTmpl->gameObject(), &innerScroll->content->transform());
    tabGo->SetActive(true);
    listGo->SetActive(true);
    tabGo->SetName(name);
    listGo->SetName(std::string(name) + "List");
    auto* tab = tabGo->GetComponent<Collections::SubToggleItem>();
    if (!tab) return nullptr;
    tab->type = type;
    tab->Id = 0;
    SetLabel(tab->label, label, tab->defaultColor);
    tab->componentScrollRect = listGo->GetComponent<host::ui::ScrollRect>();
    tab->componentScrollSnap = &page;
    if (auto* t = tab->toggle.Get()) {
        // The group is the one on this page's strip, so the tabs here exclude each other and not
        // those of another strip.
        t->SetGroup(strip->gameObject().GetComponent<host::ui::ToggleGroup>());
        host::Handle<Collections::SubToggleItem> h(tab);
        t->onValueChanged.AddListener([h](bool on) {
            if (h) h->SwitchToggle(on);
        });
    }
    return tab;
}

} // namespace

Collections::ShareCreationController* BuildShares(host::Scene& scene, Gallery::GalleryController& gallery,
                                                  Collections::CreationComponentController& components) {
    auto* strip = gallery.pageScrollRect.Get();
    auto* pages = gallery.creationPageSnap.Get();
    auto* pagesScroll = pages ? pages->scrollRect() : nullptr;
    auto* pageTmpl = components.creationComponentTemplate.Get();
    auto* tabTmpl = components.mainToggleTemplate.Get();
    if (!strip || !strip->content || !pagesScroll || !pagesScroll->content || !pageTmpl || !tabTmpl) {
        host::Debug::LogError("the Mine page needs the creation list's strip, pages and the library's templates");
        return nullptr;
    }
    auto* controller = scene.CreateGameObject(kShareController)->AddComponent<Collections::ShareCreationController>();

    // The tile templates, out of sight beside the library's.
    auto* holderParent = components.subPageTemplate ? components.subPageTemplate->transform().parent() : nullptr;
    // Falls back to no parent when the library's page template is missing or stands at the top of
    // the tree.
    auto* holder = Widget(scene, holderParent ? &holderParent->gameObject() : nullptr, kShareTemplates, {0, 0}, {0, 0},
                          {0, 0}, {0, 0}, {0, 0});
    controller->shareItemTemplate = MakeTile<Collections::ShareCreationItem>(scene, holder, "ShareTile");
    controller->purchaseItemTemplate = MakeTile<Collections::PurchaseCreationItem>(scene, holder, "PurchaseTile");
    // Share cells are square; order cells take the panel's width less the padding on both sides.
    controller->creationCellSize = {ps::TileSize, ps::TileSize};
    controller->orderCellSize = {ps::PanelWidth - 2 * ps::TilePadding, ps::TileSize};

    // The Mine page: a tabbed page of its own, the last page (the tree's
    // pages go before it; the list still opens on the local page, the first).
    host::GameObject* pageGo = scene.Instantiate(pageTmpl->gameObject(), &pagesScroll->content->transform());
    pageGo->SetActive(true);
    pageGo->SetName("MinePage");
    pageGo->transform().SetAsLastSibling();
    auto* page = pageGo->GetComponent<Collections::CreationComponent>();
    page->BindPageEvents();
    auto* share = AddMineTab(scene, components, *page, kShareTab, "分享", Gallery::GalleryType::Share);
    auto* purchase = AddMineTab(scene, components, *page, kPurchaseTab, "已购", Gallery::GalleryType::Purchase);
    // AddMineTab may return null; the matching panel field then stays unset, while the rest of the
    // page is still built.
    if (share) controller->shareCreationPanel = share->componentScrollRect;
    if (purchase) controller->purchaseCreationPanel = purchase->componentScrollRect;
    components.mineCreationComponent = page;

    // Its tab, last in the strip.
    host::GameObject* tabGo = scene.Instantiate(tabTmpl->gameObject(), &strip->content->transform());
    tabGo->SetActive(true);
    tabGo->SetName(kMineTab);
    tabGo->transform().SetAsLastSibling();
    if (auto* tab = tabGo->GetComponent<Gallery::GalleryToggleItem>()) {
        // The clone brings the template's values along; type, Id and owner are overwritten so that
        // the tab stands for the Mine page alone.
        tab->type = Gallery::GalleryType::Mine;
        tab->Id = 0;
        tab->OwnerDeviceId.clear();
        SetLabel(tab->label, "我的", tab->defaultColor);
        tab->creationScrollRect = pageGo->GetComponent<host::ui::ScrollRect>();
        if (auto* t = tab->toggle.Get()) {
            t->SetGroup(strip->gameObject().GetComponent<host::ui::ToggleGroup>());
            host::Handle<Gallery::GalleryToggleItem> h(tab);
            t->onValueChanged.AddListener([h](bool on) {
                if (h) h->SwitchToggle(on);
            });
        }
    }
    // Runs after the page is cloned in, since the page view has to count the new page in its
    // layout.
    pages->UpdateLayout();

    // The tiles are the device's own: they open at once through the tool bar.
    controller->hooks.viewShare = [](Collections::ShareCreationItem& tile) {
        if (auto* t = Manual::ToolsManager::Instance) return t->ViewCreation(tile);
        if (auto* info = Gallery::CreationInfoShowArea::Instance) {
            info->Init(tile);
            info->Show(true);
        }
    };
    // Same path as for shares; a second lambda is needed because this hook takes another tile
    // type.
    controller->hooks.viewPurchase = [](Collections::PurchaseCreationItem& tile) {
        if (auto* t = Manual::ToolsManager::Instance) return t->ViewCreation(tile);
        if (auto* info = Gallery::CreationInfoShowArea::Instance) {
            info->Init(tile);
            info->Show(true);
        }
    };
    return controller;
}

} // namespace tuvo::app
