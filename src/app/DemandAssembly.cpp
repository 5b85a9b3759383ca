/*
 * Builds the row and tile templates for boards of demands and wires the board controller into the
 * gallery, the component controller and the shop. BuildDemandBoard creates the controller, gives
 * it its templates, then calls ConnectDemand; the shop is joined by a separate call to
 * ConnectDemandToShop, once a shop controller exists. The joins are hook callbacks, so the other
 * controllers reach the board without including its logic. Callbacks that use the board or the
 * shop controller capture a handle and test it on each call, doing nothing or returning default
 * values when it is empty.
 */
#include "app/DemandAssembly.h"

#include "app/CollectionsAssembly.h"
#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "host/ui/Layout.h"
#include "host/ui/Widgets.h"
#include "store/CreationInfoShowArea.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {

namespace {

namespace ps = palette::store;
using host::ui::RectOf;

constexpr float kTitleHeight = 96;
constexpr float kIndicator = 44;

// Sets the preferred height alone. The row's column controls its children's heights, so this
// value, not the widget's own size, decides how tall the title and the strip become.
host::ui::LayoutElement* Height(host::GameObject& go, float height) {
    auto* le = go.AddComponent<host::ui::LayoutElement>();
    le->preferredHeight = height;
    return le;
}

// A demand row: the title bar (the toggle) over the strip of submitted creations.
Collections::DemandItem* MakeRow(host::Scene& scene, host::GameObject* holder) {
    auto* go = Widget(scene, holder, "DemandRow", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    go->AddComponent<host::ui::Image>()->color = host::Color(0.95f, 0.96f, 0.98f, 1);
    auto* column = go->AddComponent<host::ui::VerticalLayoutGroup>();
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    auto* row = go->AddComponent<Collections::DemandItem>();
    // Room for one line of tiles with padding above and below, matching the grid's own padding
    // further down. Change the two together, or the collapsed strip cuts its tiles.
    row->minHeight = ps::TileSize + 2 * ps::TilePadding;
    row->hideColor = ps::TileBackground;
    row->unselectColor = host::Color(0.93f, 0.93f, 0.93f, 1);
    row->selectedColor = palette::Accent;

    auto* title = Widget(scene, go, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kTitleHeight});
    Height(*title, kTitleHeight);
    row->titleImage = title->AddComponent<host::ui::Image>();
    row->collapseOrSelectToggle = title->AddComponent<host::ui::Toggle>();
    auto* summary = Widget(scene, title, "Summary", {0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    RectOf(*summary)->SetOffsetMin({ps::TilePadding, 0});
    // Keeps the summary clear of the indicators. They take up 44 units plus one padding at the
    // right edge; the inset is 88 plus two paddings, so a gap of 44 plus one padding remains.
    RectOf(*summary)->SetOffsetMax({-2 * kIndicator - 2 * ps::TilePadding, 0});
    auto* text = summary->AddComponent<host::ui::Text>();
    text->fontSize = ps::FontSize;
    text->alignment = host::ui::TextAnchor::MiddleLeft;
    text->wrap = false;
    text->raycastTarget = false;
    text->color = palette::Text;
    row->summaryText = text;
    // The mark and the arrow below share the same 44-unit box at the right edge of the title. The
    // mark starts inactive, so a new row shows the arrow alone.
    auto* select = Widget(scene, title, "SelectIndicator", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-ps::TilePadding, 0},
                          {kIndicator, kIndicator});
    auto* mark = select->AddComponent<host::ui::Image>();
    mark->cornerRadius = kIndicator / 2;
    mark->raycastTarget = false;
    row->selectIndicator = mark;
    select->SetActive(false);
    // The pivot is the centre, not the right edge as for the mark, so that turning the arrow spins
    // it in place. The extra half indicator in the offset, 22 units, puts it back over the same
    // box.
    auto* arrow = Widget(scene, title, "CollapseIndicator", {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f},
                         {-ps::TilePadding - kIndicator / 2, 0}, {kIndicator, kIndicator});
    auto* arrowText = arrow->AddComponent<host::ui::Text>();
    arrowText->text = "▲";
    arrowText->fontSize = ps::FontSize - 8;
    arrowText->alignment = host::ui::TextAnchor::MiddleCenter;
    arrowText->raycastTarget = false;
    arrowText->color = palette::Text;
    // Starts from the row's own hide rotation, so the arrow agrees with the strip, which is built
    // at its collapsed height.
    arrow->transform().SetLocalEulerAngles(row->hideRotation);
    row->collapseIndicator = host::Handle<host::GameObject>(arrow);

    // The strip: one band of tiles while collapsed, the board's height while expanded.
    auto* strip = Widget(scene, go, "Strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, row->minHeight});
    Height(*strip, row->minHeight);
    strip->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    strip->AddComponent<host::ui::RectMask2D>();
    auto* scroll = strip->AddComponent<host::ui::ScrollRect>();
    scroll->horizontal = false;
    auto* content = Widget(scene, strip, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* grid = content->AddComponent<host::ui::GridLayoutGroup>();
    grid->cellSize = {ps::TileSize, ps::TileSize};
    grid->spacing = {ps::TileSpacing, ps::TileSpacing};
    grid->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    // The content is created with zero height and grows with the grid's preferred height, which
    // gives the scroll its range.
    content->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    scroll->viewport = RectOf(*strip);
    // Scrolling within the strip starts switched off, in keeping with the collapsed height of a
    // single band.
    scroll->SetEnabled(false);
    row->demandCreationPanel = scroll;
    return row;
}

} // namespace

// The given object serves as both scroll host and viewport, while rows belong under the returned
// scroll's content. The column there sizes each row from its preferred height, so a row that
// expands pushes the ones below it down.
host::ui::ScrollRect* DemandBoardList(host::Scene& scene, host::GameObject* go) {
    go->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    go->AddComponent<host::ui::RectMask2D>();
    auto* scroll = go->AddComponent<host::ui::ScrollRect>();
    scroll->horizontal = false;
    auto* content = Widget(scene, go, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* column = content->AddComponent<host::ui::VerticalLayoutGroup>();
    column->spacing = ps::TileSpacing;
    column->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    content->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    scroll->viewport = RectOf(*go);
    return scroll;
}

// The templates are ordinary objects parented to the holder; the controller just gets pointers to
// them, so the holder has to outlive its use of them.
void BuildDemandTemplates(host::Scene& scene, host::GameObject* holder, Collections::DemandController& d) {
    d.demandItemTemplate = MakeRow(scene, holder);
    auto* tile = MakeLibraryTile(scene, holder, "DemandCreationTile");
    tile->ownInfoColor = palette::Accent;
    tile->otherInfoColor = palette::Text;
    d.creationItemTemplate = tile;
}

Collections::DemandController* BuildDemandBoard(host::Scene& scene, host::GameObject* holder, Gallery::GalleryController& gallery,
                                                Collections::CreationComponentController& components) {
    auto* d = scene.CreateGameObject(kDemandController)->AddComponent<Collections::DemandController>();
    BuildDemandTemplates(scene, holder, *d);
    ConnectDemand(gallery, components, *d);
    return d;
}

void ConnectDemand(Gallery::GalleryController& galleryRef, Collections::CreationComponentController& components,
                   Collections::DemandController& demand) {
    // The hooks are stored in other controllers and may be called after the board is gone, hence a
    // handle rather than the bare reference.
    host::Handle<Collections::DemandController> d(&demand);
    auto* gallery = &galleryRef;
    components.hooks.setCurrentDemandComponent = [d](Collections::DemandComponent* page) {
        if (d) d->SetCurrentDemandComponent(page);
    };
    // A coroutine lambda must spell out its return type. Its captures live in the stored hook, not
    // in the coroutine frame, so the hook must stay in place until the body has read the handle.
    components.hooks.demandInit = [d](bool force) -> host::Task<void> {
        if (d) co_await d->Init(force);
    };
    // The scroll to a chosen demand page: that page's board stays current and
    // goes to select mode, though showing its tab may have collapsed boards.
    components.hooks.demandSelectMode = [d] {
        if (!d) return;
        auto* g = Gallery::GalleryController::Instance;
        // Without a gallery, a current tab or a demand page on that tab, the earlier current page
        // is kept, and select mode is still entered. The page is set first so that the switch
        // applies to it.
        if (auto* tab = g ? g->CurrentPageType.Get() : nullptr)
            if (auto* page = Collections::CreationComponentController::DemandPageOf(*tab)) d->SetCurrentDemandComponent(page);
        d->SetToggleIsCollapsed(false);
    };
    gallery->hooks.collapseDemandToggles = [d] {
        if (d) d->SetToggleIsCollapsed(true);
    };
    gallery->hooks.deleteNetworkDemandCreation = [d](host::Component* tile) -> host::Task<void> {
        // The gallery passes a plain component; null or another type of tile fails the cast, and
        // the task ends without deleting.
        auto* item = dynamic_cast<Collections::LibraryCreationItem*>(tile);
        if (d && item) co_await d->DeleteNetworkDemandCreation(item);
    };
    // A tile the device may open at once: filled into the info panel, then
    // viewed or imported as the list was opened for.
    demand.hooks.viewCreation = [](Collections::LibraryCreationItem& tile) {
        auto* info = Gallery::CreationInfoShowArea::Instance;
        auto* g = Gallery::GalleryController::Instance;
        if (!g) return;
        // Import is chosen only when the panel exists, has its callback set and that callback
        // returns false; a missing panel or callback means view.
        const bool view = !info || !info->onlyViewCreation || info->onlyViewCreation();
        if (info) info->InitNetworkTile(Gallery::GalleryType::Library, tile, tile.PanelInfo());
        // Set before the load starts, so that the coroutine can already see which of the two was
        // chosen. The gallery runs it, not the panel that is hidden right after.
        g->ClickEvent = view ? Gallery::GalleryClickEvent::LoadCreationInScene : Gallery::GalleryClickEvent::ImportCreationInScene;
        g->StartCoroutine(tile.LoadCreationInScene());
        if (info) info->Hide();
    };
    // Any other: the panel filled, then the purchase check ("creation_from" 3).
    demand.hooks.initCreationInfo = [](Collections::LibraryCreationItem& tile) {
        // The two steps are independent: with no panel the purchase check still runs. Both
        // instances are looked up at call time, so they need not exist when the hooks are set.
        if (auto* info = Gallery::CreationInfoShowArea::Instance)
            info->InitNetworkTile(Gallery::GalleryType::Library, tile, tile.PanelInfo());
        if (auto* tools = Manual::ToolsManager::Instance)
            tools->StartCoroutine(tools->CheckCreationHasPurchased(tile.Id, Gallery::GalleryType::Library));
    };
}

void ConnectDemandToShop(Shop::ShopController& shop, Collections::DemandController& demand) {
    host::Handle<Collections::DemandController> d(&demand);
    shop.hooks.libraryTile = [](host::Component& c) -> std::optional<Shop::ManagedCreation> {
        // Any component that is not a library tile yields nullopt, which tells the shop apart from
        // a tile with empty fields. Absent texts become empty strings in the copy.
        auto* tile = dynamic_cast<Collections::LibraryCreationItem*>(&c);
        if (!tile) return std::nullopt;
        Shop::ManagedCreation m;
        m.Id = tile->Id;
        m.DemandId = tile->DemandId;
        m.Price = tile->Price;
        m.Info = tile->Info.value_or("");
        m.Subject = tile->Subject.value_or("");
        return m;
    };
    shop.hooks.forceToRefreshDemandCreation = [d](std::int64_t demandId) {
        if (d) d->ForceToRefreshCreation(demandId);
    };
    host::Handle<Shop::ShopController> s(&shop);
    demand.hooks.readUploadForm = [s] {
        // With the shop controller gone, the form reads as default values instead of failing.
        return s ? s->UploadFormValues() : Gallery::Components::UploadFormValues{};
    };
}

} // namespace tuvo::app
