/*
 * Builds the templates for the component library's pages, tabs and tiles and joins their
 * controller to the creation list. BuildCollections checks the gallery's strip, creates the
 * controller, fills its template fields from a holder that it then switches off, and lays out the
 * strip. ConnectCollections wires both directions: the gallery's hooks call the controller through
 * a handle, and the controller's hooks reach the gallery, info panel and tools through their
 * Instance. It assigns the hooks outright, so code that wraps one of them must run afterwards. The
 * store has to be built first.
 */
#include "app/CollectionsAssembly.h"

#include "app/DemandAssembly.h"
#include "app/Palette.h"
#include "app/SharesAssembly.h"
#include "app/UiBuilders.h"
#include "collections/CreationComponentController.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {

namespace {

namespace ps = palette::store;
using host::ui::RectOf;

// Used for the tab templates and for tabs already in the strip, so that old and new ones come out
// equally wide.
constexpr float kTabWidth = 200;
constexpr float kSubTabHeight = 84;
constexpr float kLineHeight = 44;

// One centred line along the parent's bottom edge. y is the height of the line's own bottom above
// that edge, and 12 stays free at each side.
host::ui::Text* Line(host::Scene& scene, host::GameObject* parent, const std::string& name, float y, float size) {
    auto* go = Widget(scene, parent, name, {0, 0}, {1, 0}, {0.5f, 0}, {0, y}, {-24, kLineHeight});
    auto* t = go->AddComponent<host::ui::Text>();
    t->fontSize = size;
    t->alignment = host::ui::TextAnchor::MiddleCenter;
    t->wrap = false;
    t->raycastTarget = false;
    return t;
}

// A card with the thumbnail over two lines: the subject, then the price.
template <class Tile>
Tile* MakeTileOf(host::Scene& scene, host::GameObject* holder, const std::string& name, host::Color card) {
    // Tile must have the members screenShot, usernameText, timeText, ownInfoColor and
    // otherInfoColor, which are set below; a type without them does not compile here.
    auto* go = Widget(scene, holder, name, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {ps::TileSize, ps::TileSize});
    auto* face = go->AddComponent<host::ui::Image>();
    face->color = card;
    face->cornerRadius = 12;
    auto* tile = go->AddComponent<Tile>();
    auto* picture = Widget(scene, go, "Picture", {0, 0}, {1, 1}, {0.5f, 1}, {0, -12}, {-24, -2 * kLineHeight - 24});
    // The offsets give the same box as the call above: 2 * 44 + 12 = 100 free at the bottom for
    // the two lines, and 12 on the other sides. Being set last, they decide if the two ever
    // differ.
    RectOf(*picture)->SetOffsetMin({12, 2 * kLineHeight + 12});
    RectOf(*picture)->SetOffsetMax({-12, -12});
    auto* img = picture->AddComponent<host::ui::Image>();
    img->raycastTarget = false;
    img->preserveAspect = true;
    img->color = host::Color(1, 1, 1, 1);
    tile->screenShot = img;
    // Counted from the bottom, the price takes 6 to 50 and the subject 50 to 94, which leaves 6
    // before the picture begins at 100. The subject goes into usernameText and the price into
    // timeText.
    tile->usernameText = Line(scene, go, "Subject", kLineHeight + 6, ps::FontSize - 8);
    tile->timeText = Line(scene, go, "Price", 6, ps::FontSize - 10);
    tile->ownInfoColor = palette::Accent;
    tile->otherInfoColor = palette::Text;
    return tile;
}

// Turns the given object into a list that is its own viewport. The content hangs from the top edge
// and the fitter gives it the grid's preferred height, so it grows downwards as tiles come in.
host::ui::ScrollRect* VerticalList(host::Scene& scene, host::GameObject* go) {
    go->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    go->AddComponent<host::ui::RectMask2D>();
    auto* scroll = go->AddComponent<host::ui::ScrollRect>();
    scroll->horizontal = false;
    auto* content = Widget(scene, go, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* grid = content->AddComponent<host::ui::GridLayoutGroup>();
    grid->cellSize = {ps::TileSize, ps::TileSize};
    grid->spacing = {ps::TileSpacing, ps::TileSpacing};
    grid->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    // With two fixed columns a row needs two tiles, one spacing and both side paddings; these
    // palette values together have to fit the panel's width.
    grid->constraint = host::ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    content->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    scroll->viewport = RectOf(*go);
    return scroll;
}

// A tab: a toggle with its label, laid out by the strip.
host::GameObject* TabObject(host::Scene& scene, host::GameObject* holder, const std::string& name, float height,
                            host::ui::Text*& label, host::ui::Toggle*& toggle) {
    // Label and toggle come back through the reference parameters, and the object is returned so
    // that the caller can add its own tab component. The toggle has no group yet; it gets one when
    // a copy is put in a strip.
    auto* go = Widget(scene, holder, name, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {kTabWidth, height});
    go->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    auto* le = go->AddComponent<host::ui::LayoutElement>();
    le->preferredWidth = kTabWidth;
    le->preferredHeight = height;
    label = Widget(scene, go, "Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->AddComponent<host::ui::Text>();
    label->fontSize = ps::FontSize;
    label->alignment = host::ui::TextAnchor::MiddleCenter;
    label->wrap = false;
    label->raycastTarget = false;
    toggle = go->AddComponent<host::ui::Toggle>();
    return go;
}

// Lays a tab strip's tabs out in a row, as wide as they need.
void RowOfTabs(host::GameObject& content) {
    // The tabs are stretched to the strip's height, and the fitter widens the content to hold
    // them. Three tabs of 200 give 3 * 200 + 2 * 12 + 2 * 24 = 672.
    auto* row = content.AddComponent<host::ui::HorizontalLayoutGroup>();
    row->spacing = 12;
    row->padding = {24, 24, 0, 0};
    row->childControlHeight = true;
    row->childForceExpandHeight = true;
    content.AddComponent<host::ui::ContentSizeFitter>()->horizontalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
}

} // namespace

Collections::LibraryCreationItem* MakeLibraryTile(host::Scene& scene, host::GameObject* holder, const std::string& name) {
    return MakeTileOf<Collections::LibraryCreationItem>(scene, holder, name, ps::TileBackground);
}

// Each page template is PanelWidth wide and as high as its parent, so that copies can stand side
// by side. The controller gets pointers to components under the holder, so the holder must live as
// long as copies are made from it.
void BuildCollectionTemplates(host::Scene& scene, host::GameObject* holder, Collections::CreationComponentController& c) {
    // The one-level page: one list of tiles.
    auto* one = Widget(scene, holder, "OneLevelPage", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::PanelWidth, 0});
    auto* oneScroll = VerticalList(scene, one);
    auto* oneLevel = one->AddComponent<Collections::OneLevelComponent>();
    oneLevel->creationPanel = oneScroll;
    c.oneLevelComponentTemplate = oneLevel;

    // The demand page: a board of demand rows.
    auto* demandGo = Widget(scene, holder, "DemandPage", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::PanelWidth, 0});
    auto* demandScroll = DemandBoardList(scene, demandGo);
    auto* demand = demandGo->AddComponent<Collections::DemandComponent>();
    demand->demandPanel = demandScroll;
    c.demandComponentTemplate = demand;

    // The tabbed page: its root is the inner page view; the sub tab strip sits over the pages.
    auto* tabbed = Widget(scene, holder, "TabbedPage", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::PanelWidth, 0});
    tabbed->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    // Two sideways scroll views share this page: the strip along the top with the sub tabs, and
    // the one for the pages below it.
    auto* strip = Widget(scene, tabbed, "SubTabs", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kSubTabHeight});
    strip->AddComponent<host::ui::RectMask2D>();
    auto* stripScroll = strip->AddComponent<host::ui::ScrollRect>();
    stripScroll->vertical = false;
    strip->AddComponent<host::ui::ToggleGroup>();
    auto* stripContent = Widget(scene, strip, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    RowOfTabs(*stripContent);
    stripScroll->content = RectOf(*stripContent);
    auto* viewport = Widget(scene, tabbed, "Viewport", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The viewport fills the page except for the top 84, which the strip takes; both use
    // kSubTabHeight, so that they meet without overlapping.
    RectOf(*viewport)->SetOffsetMin({0, 0});
    RectOf(*viewport)->SetOffsetMax({0, -kSubTabHeight});
    viewport->AddComponent<host::ui::RectMask2D>();
    auto* innerContent = Widget(scene, viewport, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    // The scroll view sits on the page's root beside PageView, while its viewport is a child below
    // the strip, so the strip stays still when the pages move.
    auto* innerScroll = tabbed->AddComponent<host::ui::ScrollRect>();
    innerScroll->vertical = false;
    innerScroll->content = RectOf(*innerContent);
    innerScroll->viewport = RectOf(*viewport);
    auto* inner = tabbed->AddComponent<host::ui::PageView>();
    auto* page = tabbed->AddComponent<Collections::CreationComponent>();
    page->scrollSnap = inner;
    page->tabScrollRect = stripScroll;
    c.creationComponentTemplate = page;

    // A sub page: one list of tiles.
    auto* sub = Widget(scene, holder, "SubPage", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::PanelWidth, 0});
    // The controller keeps the bare ScrollRect here; a sub page has no page component of its own.
    c.subPageTemplate = VerticalList(scene, sub);

    // The tabs.
    host::ui::Text* label = nullptr;
    host::ui::Toggle* toggle = nullptr;
    // TabObject overwrites label and toggle, so each tab has to store both before the variables
    // are used for the next one.
    auto* mainGo = TabObject(scene, holder, "ClassificationTab", 72, label, toggle);
    auto* mainTab = mainGo->AddComponent<Gallery::GalleryToggleItem>();
    mainTab->toggle = toggle;
    mainTab->label = label;
    // The type that copies start out with; a copy made for another kind of page must have it
    // replaced.
    mainTab->type = Gallery::GalleryType::Component;
    mainTab->defaultColor = palette::Text;
    mainTab->activeColor = palette::Accent;
    c.mainToggleTemplate = mainTab;
    auto* subGo = TabObject(scene, holder, "SubClassificationTab", kSubTabHeight, label, toggle);
    auto* subTab = subGo->AddComponent<Collections::SubToggleItem>();
    subTab->toggle = toggle;
    subTab->label = label;
    subTab->defaultColor = palette::Text;
    subTab->activeColor = palette::Accent;
    c.subToggleTemplate = subTab;

    // The two tile templates differ in name and card colour alone; the second card has an alpha of
    // 0.55, so what lies behind it shows through.
    c.opaqueItemTemplate = MakeTileOf<Collections::ComponentCreationItem>(scene, holder, "ComponentTile", ps::TileBackground);
    c.transparentItemTemplate = MakeTileOf<Collections::ComponentCreationItem>(scene, holder, "TransparentComponentTile",
                                                                               host::Color(0.86f, 0.88f, 0.92f, 0.55f));
}

void BuildCollections(Application& app) {
    host::Scene& scene = app.scene();
    auto* gallery = scene.FindObjectOfType<Gallery::GalleryController>(true);
    host::GameObject* canvas = scene.FindRoot("Canvas");
    // Checked before anything is created, so a failure leaves the scene as it was.
    if (!gallery || !canvas || !gallery->pageScrollRect || !gallery->pageScrollRect->content) {
        host::Debug::LogError("the component library needs the creation list's tab strip and pages");
        return;
    }
    auto* controller = scene.CreateGameObject(kCollectionsController)->AddComponent<Collections::CreationComponentController>();
    // The templates, kept out of sight; the controller copies them.
    auto* holder = Widget(scene, canvas, kCollectionTemplates, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    BuildCollectionTemplates(scene, holder, *controller);
    // An inactive parent hides the templates without changing their own active flags, so a copy
    // under an active parent can show.
    holder->SetActive(false);

    // The list's tab strip lays its tabs out in a row, the local one last.
    if (auto* stripContent = &gallery->pageScrollRect->content->gameObject();
        !stripContent->GetComponent<host::ui::HorizontalLayoutGroup>()) {
        // Done once per strip: where a row layout exists already, the layout and the tab widths
        // are left alone.
        RowOfTabs(*stripContent);
        for (auto* child : stripContent->transform().Children()) {
            auto* le = child->gameObject().GetComponent<host::ui::LayoutElement>();
            // The preferred width is kept in a LayoutElement, so a tab that has none gets one
            // first.
            if (!le) le = child->gameObject().AddComponent<host::ui::LayoutElement>();
            le->preferredWidth = kTabWidth;
        }
    }

    // Goes before the next two calls, because it would overwrite a gallery hook set earlier.
    ConnectCollections(*gallery, *controller);
    BuildDemandBoard(scene, holder, *gallery, *controller);
    BuildShares(scene, *gallery, *controller);
}

void ConnectCollections(Gallery::GalleryController& galleryRef, Collections::CreationComponentController& controllerRef) {
    auto* gallery = &galleryRef;
    auto* controller = &controllerRef;
    // The hooks are stored in the gallery and can outlive the controller. The handle tests false
    // once the controller is destroyed, and the hook then does nothing.
    host::Handle<Collections::CreationComponentController> c(controller);
    gallery->hooks.queryClassificationTree = [c]() -> host::Task<void> {
        if (c) co_await c->QueryClassificationTree();
    };
    gallery->hooks.setShouldScrollToComponentId = [c](int id) {
        if (c) c->ShouldScrollToComponentId = id;
    };
    gallery->hooks.resetShouldScrollToComponentId = [c] {
        // Resetting writes 0, so 0 cannot serve as the id of a component to scroll to.
        if (c) c->ShouldScrollToComponentId = 0;
    };
    gallery->hooks.deleteNetworkComponentCreation = [c](host::Component* tile) -> host::Task<void> {
        // The tile arrives as a plain component. A null or a tile of another type fails the cast,
        // and the task ends without deleting anything.
        auto* item = dynamic_cast<Collections::ComponentCreationItem*>(tile);
        if (c && item) co_await c->DeleteNetworkComponentCreation(item);
    };
    gallery->hooks.initServerPage = [c](Gallery::GalleryToggleItem& tab, bool same) -> host::Task<void> {
        if (c) co_await c->InitPageOfTab(tab, same);
    };
    // A tile the device may open at once: filled into the info panel, then
    // viewed or imported as the list was opened for.
    controller->hooks.viewCreation = [](Collections::ComponentCreationItem& tile) {
        auto* info = Gallery::CreationInfoShowArea::Instance;
        // The gallery is required and the panel is optional: without a gallery the hook returns
        // before it touches the panel.
        auto* g = Gallery::GalleryController::Instance;
        if (!g) return;
        // Loading is the default when there is no panel or no callback set on it; importing is
        // chosen when onlyViewCreation is set and returns false. The answer is taken before Init
        // fills the panel.
        const bool view = !info || !info->onlyViewCreation || info->onlyViewCreation();
        if (info) info->Init(tile, false);
        // The event is set before the coroutine starts, so the loading can read it from its first
        // step on. The coroutine is started on the gallery, not on the tile or on the panel, which
        // is hidden right after.
        g->ClickEvent = view ? Gallery::GalleryClickEvent::LoadCreationInScene : Gallery::GalleryClickEvent::ImportCreationInScene;
        g->StartCoroutine(tile.LoadCreationInScene());
        if (info) info->Hide();
    };
    // A priced tile: the panel is filled and the server asked whether the
    // device bought it; the answer opens it or slides the panel in to buy it.
    controller->hooks.initCreationInfo = [](Collections::ComponentCreationItem& tile) {
        // Without a ToolsManager the call has no effect.
        if (auto* t = Manual::ToolsManager::Instance) t->InitCreationInfo(tile);
    };
}

} // namespace tuvo::app
