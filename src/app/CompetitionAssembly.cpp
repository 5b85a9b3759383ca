/*
 * Adds a shop order page and a competition page, each with its tab, to the creation list.
 * BuildServerBoards creates both controllers and the order row at once, but the pages go in when
 * the first classification tree event arrives, a single time. AddTab puts each tab just before the
 * local one and gives its page the same index. Both pages then wrap the gallery's initServerPage
 * hook: the new hook serves its own tab type and passes other tabs to the hook it replaced. The
 * component library must be built first, as its main tab template is copied here.
 */
#include "app/CompetitionAssembly.h"

#include <algorithm>
#include <memory>

#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/NetEvent.h"

namespace tuvo::app {

namespace {

namespace ps = palette::store;
using host::ui::RectOf;

// Also the left edge of the text lines: the picture is a square nearly as high as the row, so the
// text starts one row height in.
constexpr float kRowHeight = 300;
constexpr float kLine = 52;

// One line beside the picture, with y as its top measured down from the row's top. The offsets
// replace the box given to Widget: for y = -12 the line runs from -12 to -64, starts 300 from the
// left and ends 24 before the right edge.
host::ui::Text* RowLine(host::Scene& scene, host::GameObject* parent, const std::string& name, float y, float size) {
    auto* go = Widget(scene, parent, name, {0, 1}, {1, 1}, {0, 1}, {0, y}, {0, kLine});
    RectOf(*go)->SetOffsetMin({kRowHeight, y - kLine});
    RectOf(*go)->SetOffsetMax({-24, y});
    auto* t = go->AddComponent<host::ui::Text>();
    t->fontSize = size;
    t->alignment = host::ui::TextAnchor::MiddleLeft;
    t->wrap = false;
    t->raycastTarget = false;
    t->color = palette::Text;
    return t;
}

// A one-column list of rows laid out top down.
host::ui::ScrollRect* RowList(host::Scene& scene, host::GameObject* go) {
    go->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    go->AddComponent<host::ui::RectMask2D>();
    auto* scroll = go->AddComponent<host::ui::ScrollRect>();
    scroll->horizontal = false;
    auto* content = Widget(scene, go, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* column = content->AddComponent<host::ui::VerticalLayoutGroup>();
    column->spacing = ps::TileSpacing;
    column->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    // Rows are stretched to the list's width but keep their own height, so a row template has to
    // bring one. The fitter makes the content as high as the rows, spacings and paddings together.
    column->childControlWidth = true;
    column->childForceExpandWidth = true;
    column->childControlHeight = false;
    column->childForceExpandHeight = false;
    content->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    scroll->viewport = RectOf(*go);
    return scroll;
}

// A copy of the library's main tab for `page`, placed before the local tab
// (which stays last) with its page at the same place.
Gallery::GalleryToggleItem* AddTab(host::Scene& scene, Gallery::GalleryController& gallery,
                                   Collections::CreationComponentController& library, host::GameObject& page,
                                   host::ui::ScrollRect* list, Gallery::GalleryType type, const std::string& name,
                                   const std::string& label) {
    // Returns null and adds nothing when the strip, its content or the tab template is missing.
    auto* strip = gallery.pageScrollRect.Get();
    auto* tabTemplate = library.mainToggleTemplate.Get();
    if (!strip || !strip->content || !tabTemplate) return nullptr;
    host::GameObject* tabGo = scene.Instantiate(tabTemplate->gameObject(), &strip->content->transform());
    tabGo->SetName(name);
    tabGo->SetActive(true);
    auto* tab = tabGo->GetComponent<Gallery::GalleryToggleItem>();
    // The copy still has the template's Component type. It must be replaced, because the
    // initServerPage hooks choose their page by this value.
    tab->type = type;
    tab->creationScrollRect = list;
    if (auto* l = tab->label.Get()) {
        l->text = label;
        l->color = tab->defaultColor;
    }
    if (auto* t = tab->toggle.Get()) {
        // Joining the strip's group ties the new tab to the others there, so that switching it on
        // switches the previous one off.
        t->SetGroup(strip->gameObject().GetComponent<host::ui::ToggleGroup>());
        // The listener holds a handle to the tab, so a change reported after the tab is destroyed
        // is ignored.
        host::Handle<Gallery::GalleryToggleItem> h(tab);
        t->onValueChanged.AddListener([h](bool on) {
            if (h) h->SwitchToggle(on);
        });
    }
    // The copy now stands last, behind the local tab, so its place before the local one is the
    // number of live tabs less 2. With A, B, Local and the new tab that is 4 - 2 = 2, and Local
    // moves to 3; with Local and the new tab it is 0. Tabs waiting to be destroyed are not
    // counted.
    int live = 0;
    for (auto* c : strip->content->transform().Children())
        if (!c->gameObject().IsDestroyPending()) ++live;
    // The lower bound covers a strip that was empty before: 1 - 2 would give -1.
    const int index = std::max(0, live - 2);
    (tab->toggle ? &tab->toggle->transform() : &tab->transform())->SetSiblingIndex(index);
    // The page takes the tab's index; moving one without the other would put the order of pages
    // and tabs out of step.
    page.transform().SetSiblingIndex(index);
    return tab;
}

} // namespace

// Builds the row that the order controller copies. Its five lines of 52 run from -12 down to -272,
// which leaves 28 free at the bottom of the 300.
void BuildShopOrderTemplates(host::Scene& scene, host::GameObject* holder, Collections::ShopOrderController& c) {
    auto* go = Widget(scene, holder, "ShopOrderRow", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kRowHeight});
    auto* le = go->AddComponent<host::ui::LayoutElement>();
    // The height is given as the row's size and as its preferred height, because RowList does not
    // set the heights of its rows.
    le->preferredHeight = kRowHeight;
    auto* face = go->AddComponent<host::ui::Image>();
    face->color = ps::TileBackground;
    face->cornerRadius = 12;
    auto* row = go->AddComponent<Collections::ShopOrderItem>();
    // 12 in from the left and 276 on each side, so the picture ends at 288, 12 before the text
    // lines begin.
    auto* picture = Widget(scene, go, "Picture", {0, 0}, {0, 1}, {0, 0.5f}, {12, 0}, {kRowHeight - 24, -24});
    auto* img = picture->AddComponent<host::ui::Image>();
    img->raycastTarget = false;
    img->preserveAspect = true;
    row->screenShot = img;
    row->usernameText = RowLine(scene, go, "Name", -12, ps::FontSize - 4);
    row->timeText = RowLine(scene, go, "Time", -12 - kLine, ps::FontSize - 10);
    row->expressAddress = RowLine(scene, go, "Address", -12 - 2 * kLine, ps::FontSize - 10);
    row->expressRecipient = RowLine(scene, go, "Recipient", -12 - 3 * kLine, ps::FontSize - 10);
    row->expressPhone = RowLine(scene, go, "Phone", -12 - 4 * kLine, ps::FontSize - 10);
    // The mark: the order keeps its files in its own folder.
    auto* markGo = Widget(scene, go, "Mark", {1, 1}, {1, 1}, {1, 1}, {-16, -12}, {120, kLine});
    auto* mark = markGo->AddComponent<host::ui::Text>();
    mark->text = "原件";
    mark->fontSize = ps::FontSize - 10;
    mark->alignment = host::ui::TextAnchor::MiddleRight;
    mark->raycastTarget = false;
    mark->color = palette::Accent;
    row->mark = mark;
    row->otherInfoColor = palette::Text;
    c.itemTemplate = row;
}

// Call once for a gallery: a second call would add another page and tab and wrap the hook again.
void AddOrderPage(host::Scene& scene, Gallery::GalleryController& gallery, Collections::CreationComponentController& library,
                  Collections::ShopOrderController& orders) {
    auto* strip = gallery.pageScrollRect.Get();
    auto* pages = gallery.creationPageSnap.Get();
    auto* pageScroll = pages ? pages->scrollRect() : nullptr;
    auto* tabTemplate = library.mainToggleTemplate.Get();
    // AddTab needs the strip and the template as well. Checking them before the page is made keeps
    // a page without a tab out of the list.
    if (!strip || !strip->content || !pageScroll || !pageScroll->content || !tabTemplate) {
        host::Debug::LogError("the Order page needs the creation list's tab strip, pages and tab template");
        return;
    }
    auto* page = Widget(scene, &pageScroll->content->gameObject(), kOrderPage, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0},
                        {ps::PanelWidth, 0});
    auto* list = RowList(scene, page);
    // The controller and the tab are given the same scroll view, so the rows the controller fills
    // in are those of the tab's page.
    orders.shopOrderCreationShowArea = list;

    AddTab(scene, gallery, library, *page, list, Gallery::GalleryType::Order, "OrderTab", "订单");

    // The Order tab's switch-on reloads its first page every time.
    host::Handle<Collections::ShopOrderController> o(&orders);
    // Copied before the assignment below, so that the new hook can still reach the one it
    // replaces. Reading the hook from the gallery inside the lambda would make it call itself.
    auto earlier = gallery.hooks.initServerPage;
    gallery.hooks.initServerPage = [o, earlier](Gallery::GalleryToggleItem& t, bool same) -> host::Task<void> {
        if (t.type == Gallery::GalleryType::Order) {
            // The flag same plays no part for orders. When the controller is gone the task still
            // ends here, so an Order tab is not passed to the earlier hook.
            if (o) co_await o->Init();
            co_return;
        }
        // The earlier hook may be empty; other tabs then load nothing.
        if (earlier) co_await earlier(t, same);
    };
}

namespace {

// A text block hung from the parent's top: y is its upper edge, h its height, and 24 stays free at
// each side.
host::ui::Text* AreaText(host::Scene& scene, host::GameObject* parent, const std::string& name, float y, float h, float size,
                         bool wrap) {
    auto* go = Widget(scene, parent, name, {0, 1}, {1, 1}, {0.5f, 1}, {0, y}, {-48, h});
    auto* t = go->AddComponent<host::ui::Text>();
    t->fontSize = size;
    t->alignment = host::ui::TextAnchor::UpperLeft;
    t->wrap = wrap;
    t->raycastTarget = false;
    t->color = palette::Text;
    return t;
}

// An entry tile: the picture, the entrant and the date, and the rank badge in the top-left corner.
Collections::CompetitionCreationItem* EntryTile(host::Scene& scene, host::GameObject* holder, const std::string& name,
                                                host::Color card) {
    // Height of the two bottom lines. The date takes 6 to 50 and the name 50 to 94, and the
    // picture starts at 2 * 44 + 12 = 100.
    constexpr float line = 44;
    auto* go = Widget(scene, holder, name, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {ps::TileSize, ps::TileSize});
    auto* face = go->AddComponent<host::ui::Image>();
    face->color = card;
    face->cornerRadius = 12;
    auto* tile = go->AddComponent<Collections::CompetitionCreationItem>();
    auto* picture = Widget(scene, go, "Picture", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectOf(*picture)->SetOffsetMin({12, 2 * line + 12});
    RectOf(*picture)->SetOffsetMax({-12, -12});
    auto* img = picture->AddComponent<host::ui::Image>();
    // The picture, the badge and the texts are left out of hit testing, so a press on the tile
    // lands on the card's face.
    img->raycastTarget = false;
    img->preserveAspect = true;
    tile->screenShot = img;
    // Makes both bottom lines, which differ in name, position and font size. It sets no colour;
    // the tile is given its two text colours further down.
    auto text = [&](const std::string& n, float y, float size) {
        auto* l = Widget(scene, go, n, {0, 0}, {1, 0}, {0.5f, 0}, {0, y}, {-24, line});
        auto* t = l->AddComponent<host::ui::Text>();
        t->fontSize = size;
        t->alignment = host::ui::TextAnchor::MiddleCenter;
        t->wrap = false;
        t->raycastTarget = false;
        return t;
    };
    tile->usernameText = text("Name", line + 6, ps::FontSize - 8);
    tile->timeText = text("Date", 6, ps::FontSize - 10);
    // A corner radius of 36 on a square of 72 makes the badge a circle. Its face gets no colour
    // here; the image is handed to the tile as rankPanel.
    auto* badge = Widget(scene, go, "Rank", {0, 1}, {0, 1}, {0, 1}, {8, -8}, {72, 72});
    auto* badgeFace = badge->AddComponent<host::ui::Image>();
    badgeFace->cornerRadius = 36;
    badgeFace->raycastTarget = false;
    tile->rankPanel = badgeFace;
    auto* number = Widget(scene, badge, "Number", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* numberText = Widget(scene, number, "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->AddComponent<host::ui::Text>();
    numberText->fontSize = ps::FontSize - 6;
    numberText->alignment = host::ui::TextAnchor::MiddleCenter;
    numberText->raycastTarget = false;
    numberText->color = host::Color(1, 1, 1, 1);
    tile->rankText = numberText;
    tile->ownInfoColor = palette::Accent;
    tile->otherInfoColor = palette::Text;
    return tile;
}

// Makes the object a scrolling grid of two columns that is its own viewport. The content hangs
// from the top and is as high as its rows, so five entries make three rows and lengthen it
// downwards.
host::ui::ScrollRect* TileGrid(host::Scene& scene, host::GameObject* go) {
    go->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    go->AddComponent<host::ui::RectMask2D>();
    auto* scroll = go->AddComponent<host::ui::ScrollRect>();
    scroll->horizontal = false;
    auto* content = Widget(scene, go, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* grid = content->AddComponent<host::ui::GridLayoutGroup>();
    grid->cellSize = {ps::TileSize, ps::TileSize};
    grid->spacing = {ps::TileSpacing, ps::TileSpacing};
    grid->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    grid->constraint = host::ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    content->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    scroll->viewport = RectOf(*go);
    return scroll;
}

} // namespace

// Builds the page with its switch panel, then the templates, and adds the tab and the hook at the
// end. The page goes under the gallery's page content, the templates under the holder, which the
// caller has already switched off.
void AddCompetitionPage(host::Scene& scene, host::GameObject* holder, Gallery::GalleryController& gallery,
                        Collections::CreationComponentController& library, Collections::CompetitionController& board) {
    auto* pages = gallery.creationPageSnap.Get();
    auto* pageScroll = pages ? pages->scrollRect() : nullptr;
    if (!pageScroll || !pageScroll->content || !library.mainToggleTemplate) {
        host::Debug::LogError("the competition page needs the creation list's pages and tab template");
        return;
    }
    // The page is divided from the top: info down to -330, operations down to -460, and the
    // entries in the rest. The entries' offset is fixed, so they do not move up while info and
    // operations are hidden.
    constexpr float infoHeight = 330, opsHeight = 130;
    auto* page = Widget(scene, &pageScroll->content->gameObject(), kCompetitionPage, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0},
                        {ps::PanelWidth, 0});
    page->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    // The page's own scroll view stands for the tab's page; the entries scroll inside it.
    auto* pageList = page->AddComponent<host::ui::ScrollRect>();
    // With both directions off and no content set, this view does not move; it is there to give
    // the tab a ScrollRect of its own.
    pageList->horizontal = false;
    pageList->vertical = false;
    auto* info = Widget(scene, page, "Info", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, infoHeight});
    // Inside the 330, the title takes -16 to -76, the subtitle -80 to -130 and the description
    // -136 to -316, its height being 330 - 150 = 180. The description is the one that wraps.
    board.titleShowArea = AreaText(scene, info, "Title", -16, 60, ps::FontSize + 4, false);
    board.subTitleShowArea = AreaText(scene, info, "SubTitle", -80, 50, ps::FontSize - 6, false);
    board.descShowArea = AreaText(scene, info, "Description", -136, infoHeight - 150, ps::FontSize - 10, true);
    // Info and operations both start hidden, and the board gets the two objects so that it can
    // switch them on.
    info->SetActive(false);
    board.infoShowArea = info;
    auto* ops = Widget(scene, page, "Operations", {0, 1}, {1, 1}, {0.5f, 1}, {0, -infoHeight}, {0, opsHeight});
    auto* switchButton = AddButton(scene, ops, kCompetitionSwitchButton, "切换比赛", {0, 0.5f}, {0, 0.5f}, {24, 0},
                                   {ps::ButtonWidth + 60, ps::ButtonHeight});
    auto* submitButton = AddButton(scene, ops, "CompetitionSubmitButton", "提交作品", {1, 0.5f}, {1, 0.5f}, {-24, 0},
                                   {ps::ButtonWidth + 60, ps::ButtonHeight});
    // The board keeps the submit button itself, while the switch button is joined by its click
    // listener alone.
    board.submit = submitButton;
    ops->SetActive(false);
    board.operationArea = ops;
    auto* entries = Widget(scene, page, "Entries", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectOf(*entries)->SetOffsetMin({0, 0});
    RectOf(*entries)->SetOffsetMax({0, -(infoHeight + opsHeight)});
    board.competitionCreationShowPanel = TileGrid(scene, entries);

    // The switch panel covers the page while it is open.
    auto* panel = Widget(scene, page, kCompetitionSwitchPanel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Created after the entries, the panel is the page's last child and is drawn over the areas
    // built before it.
    RectOf(*panel)->SetOffsetMin({0, 0});
    RectOf(*panel)->SetOffsetMax({0, 0});
    // The panel is the scroll view; its rows scroll in a viewport under the close button.
    panel->AddComponent<host::ui::Image>()->color = ps::TileBackground;
    auto* viewport = Widget(scene, panel, "Viewport", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectOf(*viewport)->SetOffsetMin({0, 0});
    // The close button starts 12 below the panel's top, so ButtonHeight + 24 leaves 12 free
    // between it and the rows.
    RectOf(*viewport)->SetOffsetMax({0, -ps::ButtonHeight - 24});
    viewport->AddComponent<host::ui::RectMask2D>();
    auto* switchList = panel->AddComponent<host::ui::ScrollRect>();
    switchList->horizontal = false;
    auto* rows = Widget(scene, viewport, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    // Same row layout as in RowList, which cannot be used here because it makes the object its own
    // viewport, and this viewport is a child.
    auto* column = rows->AddComponent<host::ui::VerticalLayoutGroup>();
    column->spacing = ps::TileSpacing;
    column->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    column->childControlWidth = true;
    column->childForceExpandWidth = true;
    column->childControlHeight = false;
    column->childForceExpandHeight = false;
    rows->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    switchList->content = RectOf(*rows);
    switchList->viewport = RectOf(*viewport);
    auto* closeButton = AddButton(scene, panel, kCompetitionSwitchClose, "关闭", {1, 1}, {1, 1}, {-24, -12},
                                  {ps::ButtonWidth, ps::ButtonHeight});
    // The scroll view sits on the panel's root, so the board reaches the object to show and the
    // list to fill through one field.
    board.competitionSwitchPanel = switchList;
    panel->SetActive(false);

    // The templates.
    auto* rowGo = Widget(scene, holder, "CompetitionRow", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 120});
    rowGo->AddComponent<host::ui::LayoutElement>()->preferredHeight = 120;
    auto* rowFace = rowGo->AddComponent<host::ui::Image>();
    rowFace->color = host::Color(1, 1, 1, 1);
    rowFace->cornerRadius = 12;
    auto* row = rowGo->AddComponent<Collections::CompetitionItem>();
    auto* outline = Widget(scene, rowGo, "Selected", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {16, 0});
    auto* outlineImg = outline->AddComponent<host::ui::Image>();
    outlineImg->color = palette::Accent;
    outlineImg->raycastTarget = false;
    // The image is disabled and not its object, so a row is marked as chosen by enabling
    // selectedIndicator.
    outlineImg->SetEnabled(false);
    row->selectedIndicator = outlineImg;
    auto* rowText = Widget(scene, rowGo, "Title", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Starting at 40, the title stays 24 clear of the bar, which is 16 wide.
    RectOf(*rowText)->SetOffsetMin({40, 0});
    RectOf(*rowText)->SetOffsetMax({-24, 0});
    auto* title = rowText->AddComponent<host::ui::Text>();
    title->fontSize = ps::FontSize;
    title->alignment = host::ui::TextAnchor::MiddleLeft;
    title->wrap = false;
    title->raycastTarget = false;
    title->color = palette::Text;
    row->competitionTitleShowArea = title;
    board.competitionItemTemplate = row;
    // Both entry templates have the same layout; the transparent one has a card with an alpha of
    // 0.55.
    board.opaqueItemTemplate = EntryTile(scene, holder, "CompetitionEntry", ps::TileBackground);
    board.transparentItemTemplate =
        EntryTile(scene, holder, "TransparentCompetitionEntry", host::Color(0.86f, 0.88f, 0.92f, 0.55f));

    // The buttons and the hook hold the board by handle, so a press after the controller is
    // destroyed does nothing.
    host::Handle<Collections::CompetitionController> b(&board);
    switchButton->onClick.AddListener([b] {
        if (b) b->ShowCompetitionSwitchPanel();
    });
    closeButton->onClick.AddListener([b] {
        if (b) b->CloseCompetitionSwitchPanel();
    });
    submitButton->onClick.AddListener([b] {
        if (b) b->Submit();
    });
    AddTab(scene, gallery, library, *page, pageList, Gallery::GalleryType::Competition, "CompetitionTab", "比赛");
    // Wraps the hook found at this moment. After AddOrderPage, a component tab passes through this
    // hook and the order hook to the one before them, while a Competition tab ends here.
    auto earlier = gallery.hooks.initServerPage;
    gallery.hooks.initServerPage = [b, earlier](Gallery::GalleryToggleItem& t, bool same) -> host::Task<void> {
        if (t.type == Gallery::GalleryType::Competition) {
            if (b) co_await b->Init();
            co_return;
        }
        if (earlier) co_await earlier(t, same);
    };
}

// Call after the component library is built. If the gallery, the library or the canvas is missing
// it logs and subscribes to nothing, so no boards appear later either.
void BuildServerBoards(Application& app) {
    host::Scene& scene = app.scene();
    auto* gallery = scene.FindObjectOfType<Gallery::GalleryController>(true);
    auto* library = scene.FindObjectOfType<Collections::CreationComponentController>(true);
    host::GameObject* canvas = scene.FindRoot("Canvas");
    if (!gallery || !library || !canvas) {
        host::Debug::LogError("the server boards need the creation list and the component library");
        return;
    }
    auto* orders = scene.CreateGameObject(kShopOrderController)->AddComponent<Collections::ShopOrderController>();
    auto* holder = Widget(scene, canvas, kShopOrderTemplates, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    BuildShopOrderTemplates(scene, holder, *orders);
    // Switched off with just the order row in it; the competition templates are added under the
    // same holder later and are hidden from the start.
    holder->SetActive(false);
    auto* board = scene.CreateGameObject(kCompetitionController)->AddComponent<Collections::CompetitionController>();
    // The boards join the list with the server's first classification tree, as
    // the classification pages do; offline the list keeps its local page alone.
    auto added = std::make_shared<bool>(false);
    host::Handle<Gallery::GalleryController> g(gallery);
    host::Handle<Collections::CreationComponentController> lib(library);
    host::Handle<Collections::ShopOrderController> o(orders);
    host::Handle<Collections::CompetitionController> b(board);
    host::Handle<host::GameObject> h(holder);
    // A plain pointer, used after the handles have been found live, since these read empty once
    // the scene is gone.
    host::Scene* scenePtr = &scene;
    // Subscribed for the run, as the controllers are; a destroyed scene's handles read empty.
    Network::NetEvent::onCompletedEvent.AddListener([=](Network::EventBusType kind, const Network::Json&) {
        // Later trees stop at the flag. Events of other kinds return without setting it, so the
        // wait goes on.
        if (*added || (kind != Network::EventBusType::QueryClassificationTreeAndUpdateLayout &&
                       kind != Network::EventBusType::QueryClassificationTreeAndSelect))
            return;
        // The flag is still false at this point, so an event that finds a handle empty does not
        // use up the one time the boards are added.
        if (!g || !lib || !o || !b || !h) return;
        *added = true;
        // Taken before the tabs go in, because they shift the places: with Local alone at 0,
        // adding Order and Competition moves it to 2. The loop below finds the same tab again by
        // its handle and scrolls to its new index, or to a Local tab if none was current.
        host::Handle<Gallery::GalleryToggleItem> shown = g->CurrentPageType;
        // The order page goes first. Each new tab lands right before the local one, so the strip
        // ends with Order, Competition, Local.
        AddOrderPage(*scenePtr, *g, *lib, *o);
        AddCompetitionPage(*scenePtr, h.Get(), *g, *lib, *b);
        // The list stays on the page it showed.
        for (auto* tab : g->Tabs())
            if (shown ? tab == shown.Get() : tab->type == Gallery::GalleryType::Local) g->ScrollTargetPage(tab->Index());
    });
}

} // namespace tuvo::app
