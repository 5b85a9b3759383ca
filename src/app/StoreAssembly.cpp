/*
 * Builds the local creation store: its controllers, the side panel with its tabs and tile list,
 * and the hooks that join the gallery to the rest of the scene. A tap on the open or import button
 * reaches StorePanel::Open, which slides the panel in and starts a routine that shows the list
 * through the gallery and loads a first page if needed; scrolling to the end loads further pages.
 * Closing goes through the gallery, and StorePanel notices it by polling. BuildStore fills the
 * gallery's and the panel's fields before connecting the hooks, and without a canvas it stops
 * after making the controllers.
 */
#include "app/StoreAssembly.h"

#include "app/UiBuilders.h"

#include <memory>

#include "app/Palette.h"
#include "app/ToolBar.h"
#include "frame/OrientationController.h"
#include "frame/TipsController.h"
#include "input/BasicInputController.h"
#include "net/NetManager.h"
#include "host/tween/Tween.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "store/CacheController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"
#include "store/GalleryItem.h"
#include "store/ScreenShotCapture.h"

namespace tuvo::app {

namespace {

namespace ps = palette::store;
using host::ui::RectOf;

// The panel's behaviour: opening with its slide, paging on at the end of the
// list, and the delete button's look (bright only while the open creation is
// a stored one that can be deleted).
class StorePanel final : public host::Component {
public:
    // These are filled in by BuildStore as it creates the controls. The methods test them before
    // use, so a call made before they are set, or after their target is gone, has no effect.
    host::Handle<Gallery::GalleryController> gallery;
    host::Handle<host::ui::RectTransform> panel;
    host::Handle<host::ui::ScrollRect> list;
    host::Handle<host::ui::Image> deleteImage;
    // The ordinary close button, and the import mode's bar (its title and its
    // own close button) shown in its place while the list was opened to import.
    host::Handle<host::GameObject> closeButton, importBar;

    // import: a tapped tile's creation is added to the scene instead of replacing it.
    void Open(bool import = false) {
        auto* g = gallery.Get();
        auto* p = panel.Get();
        // Ignores a second tap while the list is shown, which would otherwise restart the slide
        // and could switch an ordinary list to import mode.
        if (!g || !p || g->CreationListShown()) return;
        importMode_ = import;
        if (auto* c = closeButton.Get()) c->SetActive(!import);
        if (auto* bar = importBar.Get()) bar->SetActive(import);
        // The panel's pivot and anchor are on the left edge, so x = -PanelWidth puts it just
        // outside the screen and x = 0 flush with the edge. The start position must be set before
        // the tween, which moves from wherever the panel is.
        p->anchoredPosition = {-ps::PanelWidth, p->anchoredPosition.y};
        // The routine runs on this component, which sits on the layer; the panel itself starts
        // inactive.
        StartCoroutine(OpenRoutine(import));
        host::tween::DOAnchorPos(*p, {0, p->anchoredPosition.y}, ps::SlideSeconds);
    }

    void OnListScrolled(host::Vector2 position) {
        auto* g = gallery.Get();
        // Nothing is loaded while a page is on its way or when no creations are pending. A drag
        // near the end reports many positions, and without the flag each of them could request a
        // page.
        if (!g || !list || loadingPage_ || g->PendingListCount() == 0) return;
        // The position falls to 0 at the end of the list, so loading begins within the last
        // fiftieth of the range: 0.01 loads a page, 0.5 does not.
        if (position.y <= 0.02f) StartCoroutine(LoadPage());
    }

    void Update() override {
        auto* g = gallery.Get();
        // However the list closed (a tile, the back key, a turn of the screen),
        // it opens next time with its ordinary close button.
        if (importMode_ && g && !g->CreationListShown()) {
            // Clearing the flag makes this branch run once per import. Polling covers the
            // different ways of closing without a callback from each.
            importMode_ = false;
            if (auto* c = closeButton.Get()) c->SetActive(true);
            if (auto* bar = importBar.Get()) bar->SetActive(false);
        }
        if (auto* img = deleteImage.Get(); img && g)
            img->color = g->CanDeleteCreation() ? ps::DeleteEnabled : ps::DeleteDisabled;
    }

private:
    // Open has already checked the gallery, so it is used directly up to the first wait. After
    // that wait the component, the gallery or the list may be gone, hence the handle to itself and
    // the second check before members are touched.
    host::Routine OpenRoutine(bool import) {
        host::Handle<StorePanel> self(this);
        auto* g = gallery.Get();
        co_await g->ShowCreationList(import);
        if (!self || !gallery || !list) co_return;
        gallery->ActiveToggle();
        gallery->UpdateLayout();
        // The first page is loaded when the list has not been initialized yet; a later opening
        // keeps the tiles it has. Toggle and layout are brought up to date before that, so loading
        // starts from the current layout.
        if (!gallery->HasInitialized(*list)) co_await LoadPage();
    }

    // Shared by opening and scrolling. The flag is tested again here because OpenRoutine comes
    // without testing it, so a scroll during the first load and the load itself cannot overlap.
    host::Routine LoadPage() {
        host::Handle<StorePanel> self(this);
        if (loadingPage_ || !gallery || !list) co_return;
        loadingPage_ = true;
        co_await gallery->LoadCreation(list.Get());
        // The flag belongs to the component, so it may be reset only if the component survived the
        // wait.
        if (self) loadingPage_ = false;
    }

    bool loadingPage_ = false;
    bool importMode_ = false;
};

void Label(host::Scene& scene, host::GameObject* parent, const std::string& text) {
    auto* go = Widget(scene, parent, "Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* t = go->AddComponent<host::ui::Text>();
    t->text = text;
    t->fontSize = ps::FontSize;
    t->color = ps::ButtonText;
    t->alignment = host::ui::TextAnchor::MiddleCenter;
    t->wrap = false;
}

// The one anchor serves as both minimum and maximum, which keeps the button at a fixed size
// instead of stretching with its parent. Its image is on the button's own object; BuildStore
// relies on that when it fetches the delete button's image to recolour it.
host::ui::Button* MakeButton(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& text,
                             host::Vector2 anchor, host::Vector2 pivot, host::Vector2 position, host::Vector2 size) {
    auto* go = Widget(scene, parent, name, anchor, anchor, pivot, position, size);
    auto* img = go->AddComponent<host::ui::Image>();
    img->color = ps::Button;
    img->cornerRadius = 16;
    auto* button = go->AddComponent<host::ui::Button>();
    button->targetGraphic = img;
    Label(scene, go, text);
    return button;
}

// The tile copied for every stored creation: a card with the preview picture on it.
host::Prefab MakeTileTemplate() {
    // The template is a prefab and not a scene object, so it does not appear as a tile itself.
    host::Prefab tile = host::Scene::CreatePrefab("GalleryItem");
    tile->AddComponent<host::ui::RectTransform>()->sizeDelta = {ps::TileSize, ps::TileSize};
    auto* card = tile->AddComponent<host::ui::Image>();
    card->color = ps::TileBackground;
    card->cornerRadius = 12;
    auto* item = tile->AddComponent<Gallery::GalleryItem>();
    host::GameObject* picture = host::Scene::CreatePrefabChild(*tile, "Picture");
    auto* prt = picture->AddComponent<host::ui::RectTransform>();
    prt->Stretch();
    // Applied after stretching, -24 makes the picture 24 smaller than the card in both directions,
    // leaving a 12 wide border of card around it.
    prt->sizeDelta = {-24, -24};
    auto* img = picture->AddComponent<host::ui::Image>();
    // Taps pass through the picture to the card, which carries the GalleryItem.
    img->raycastTarget = false;
    img->preserveAspect = true;
    // Until a picture is set the card shows through.
    img->color = host::Color(1, 1, 1, 1);
    item->rawImage = img;
    return tile;
}

// Joins the gallery to the controllers of the scene that it calls and that call it.
void ConnectStore(host::Scene& scene, Gallery::GalleryController& gallery) {
    using Common::TipsController;
    // The gallery hands over plain numbers, which are cast back to LocalizedType here. The tips
    // controller is looked up at each call, so a tip raised while there is none is dropped.
    gallery.hooks.tipOk = [](int type) {
        if (auto* tips = TipsController::Instance) tips->TipOk(static_cast<Common::LocalizedType>(type));
    };
    gallery.hooks.tipError = [](int type) {
        if (auto* tips = TipsController::Instance) tips->TipError(static_cast<Common::LocalizedType>(type));
    };
    gallery.hooks.loading = [](float seconds) {
        if (auto* tips = TipsController::Instance) tips->StartCoroutine(tips->Loading(seconds));
    };
    gallery.hooks.stopLoading = [] {
        if (auto* tips = TipsController::Instance) tips->StopLoading();
    };
    gallery.hooks.confirm = [](const std::string& text, std::function<void()> yes, std::function<void()> no) {
        // With no controller to ask, the question is answered with no, so the caller gets its
        // reply and nothing goes ahead unconfirmed.
        if (auto* tips = TipsController::Instance) tips->Confirm(text, std::move(yes), std::move(no));
        else if (no) no();
    };
    gallery.hooks.stopProgressBar = [] {
        if (auto* tips = TipsController::Instance) tips->StopProgressBar();
    };
    gallery.hooks.screenPortrait = [] {
        auto* o = Common::OrientationController::Instance;
        // Without an orientation controller the screen's shape decides, and a square one such as
        // 1080 by 1080 counts as portrait.
        return o ? o->ScreenPortrait() : host::Screen::height >= host::Screen::width;
    };

    host::Handle<Gallery::GalleryController> g(&gallery);
    // Inactive objects are searched as well. This hook and those below are filled only while
    // empty, so one that was set earlier by other code is kept.
    if (auto* orientation = scene.FindObjectOfType<Common::OrientationController>(true)) {
        if (!orientation->hideCreationList)
            orientation->hideCreationList = [g] {
                if (g) g->HideCreationList();
            };
    }
    // After an orientation change the open list re-lays its pages and page size.
    if (auto* container = scene.FindObjectOfType<Common::UIContainer>(true); container && !container->updateGalleryLayout)
        container->updateGalleryLayout = [g] {
            if (g) g->UpdateLayout();
        };
    // Every edit of the scene makes it differ from the stored creation.
    if (auto* input = scene.FindObjectOfType<Basic::BasicInputController>(true); input && !input->hooks.markCreationCannotBeDeleted)
        input->hooks.markCreationCannotBeDeleted = [g] {
            if (g) g->MarkCreationCannotBeDeleted();
        };
    if (auto* net = scene.FindObjectOfType<Network::NetManager>(true)) {
        if (!net->hooks.newCreation)
            net->hooks.newCreation = [g] {
                if (g) g->StartCoroutine(g->NewCreation());
            };
        // The last start-up request: one random creation, through the download cache.
        if (!net->hooks.fetchOneCreation)
            net->hooks.fetchOneCreation = [g] {
                if (g) g->FetchOneCreation();
            };
        if (!net->hooks.forceRefreshGalleryLists)
            net->hooks.forceRefreshGalleryLists = [g] {
                if (!g) return;
                // Marks the three lists, and then the components, for refresh, so that none of
                // them goes on relying on what it fetched before.
                g->ForceRefreshLibrary = g->ForceRefreshPurchase = g->ForceRefreshShare = true;
                g->SetAllComponentForceToRefresh();
            };
    }
}

} // namespace

void BuildStore(Application& app) {
    host::Scene& scene = app.scene();
    scene.CreateGameObject("ScreenShotCapture")->AddComponent<Common::Util::ScreenShotCapture>();
    auto* gallery = scene.CreateGameObject("GalleryController")->AddComponent<Gallery::GalleryController>();
    auto* cache = scene.CreateGameObject("CacheController")->AddComponent<Cache::CacheController>();
    cache->hooks.updateProgressBar = [](float progress) {
        if (auto* tips = Common::TipsController::Instance) tips->UpdateProgressBar(progress);
    };

    host::GameObject* canvas = scene.FindRoot("Canvas");
    // The controllers made above remain usable by other code, but there is no panel and
    // ConnectStore is not reached, so the gallery's hooks stay unset.
    if (!canvas) return;
    auto* layer = Widget(scene, canvas, "StoreLayer", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* behaviour = layer->AddComponent<StorePanel>();
    behaviour->gallery = gallery;

    // The open button, in the layer's top-left corner; the open panel covers it.
    host::Handle<StorePanel> b(behaviour);
    auto* open = MakeButton(scene, layer, kStoreOpenButton, "作品", {0, 1}, {0, 1}, {24, -ps::OpenButtonTop},
                            {ps::OpenButtonWidth, ps::OpenButtonHeight});
    open->onClick.AddListener([b] {
        if (b) b->Open();
    });

    // The panel, closed at first.
    auto* panel = Widget(scene, layer, kStorePanel, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::PanelWidth, 0});
    panel->AddComponent<host::ui::Image>()->color = palette::PanelBackground;
    auto* info = panel->AddComponent<Gallery::CreationInfoShowArea>();
    // One flag shared by two lambdas that outlive this function: the info area reads it and the
    // gallery's setOnlyViewCreation hook writes it. Shared ownership keeps it alive for whichever
    // remains. It starts as view only.
    auto onlyView = std::make_shared<bool>(true);
    info->onlyViewCreation = [onlyView] { return *onlyView; };

    // The buttons have their pivot at half height, so this centres them in the header.
    const float y = -ps::HeaderHeight / 2;
    // One button and a gap of 24, which places delete exactly 24 to the right of save.
    const float step = ps::ButtonWidth + 24;
    auto* save = MakeButton(scene, panel, kStoreSaveButton, "保存", {0, 1}, {0, 0.5f}, {24, y},
                            {ps::ButtonWidth, ps::ButtonHeight});
    auto* del = MakeButton(scene, panel, kStoreDeleteButton, "删除", {0, 1}, {0, 0.5f}, {24 + step, y},
                           {ps::ButtonWidth, ps::ButtonHeight});
    auto* close = MakeButton(scene, panel, kStoreCloseButton, "关闭", {1, 1}, {1, 0.5f}, {-24, y},
                             {ps::ButtonWidth, ps::ButtonHeight});
    // Opened to import: a title over the header and the import's own close button.
    auto* importBar = Widget(scene, panel, kStoreImportBar, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, ps::HeaderHeight});
    importBar->AddComponent<host::ui::Image>()->color = palette::PanelBackground;
    auto* importTitle = Widget(scene, importBar, "Title", {0, 0}, {1, 1}, {0, 0.5f}, {24, 0}, {-ps::ButtonWidth - 72, 0});
    RectOf(*importTitle)->SetOffsetMin({24, 0});
    RectOf(*importTitle)->SetOffsetMax({-ps::ButtonWidth - 48, 0});
    auto* importText = importTitle->AddComponent<host::ui::Text>();
    importText->text = "选择要导入的作品";
    importText->fontSize = ps::FontSize;
    importText->color = palette::Text;
    importText->alignment = host::ui::TextAnchor::MiddleLeft;
    importText->wrap = false;
    auto* importClose = MakeButton(scene, importBar, kStoreImportCloseButton, "取消导入", {1, 0.5f}, {1, 0.5f}, {-24, 0},
                                   {ps::ButtonWidth + 40, ps::ButtonHeight});
    importBar->SetActive(false);

    // Under the buttons, the tab strip; under it the snapping pages, one per
    // tab. The local creations are the first page.
    constexpr float tabHeight = 72;
    // The pages begin below both header and tab strip. With a header of 100, for example, the
    // strip would run from 100 to 172 and the pages from 172 down to the panel's bottom.
    const float top = ps::HeaderHeight + tabHeight;
    auto* stripGo = Widget(scene, panel, "CreationTabs", {0, 1}, {1, 1}, {0.5f, 1}, {0, -ps::HeaderHeight}, {0, tabHeight});
    auto* strip = stripGo->AddComponent<host::ui::ScrollRect>();
    strip->vertical = false;
    stripGo->AddComponent<host::ui::RectMask2D>();
    // Room for one tab with a margin of 24 on both sides; another tab would need a wider content.
    auto* stripContent = Widget(scene, stripGo, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::ButtonWidth + 48, 0});
    strip->content = RectOf(*stripContent);
    auto* tabGroup = stripGo->AddComponent<host::ui::ToggleGroup>();
    auto* tabGo = Widget(scene, stripContent, "LocalTab", {0, 0}, {0, 1}, {0, 0.5f}, {24, 0}, {ps::ButtonWidth, 0});
    auto* tabLabel = Widget(scene, tabGo, "Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->AddComponent<host::ui::Text>();
    tabLabel->text = "本地";
    tabLabel->fontSize = ps::FontSize;
    tabLabel->alignment = host::ui::TextAnchor::MiddleCenter;
    tabLabel->wrap = false;
    auto* tabToggle = tabGo->AddComponent<host::ui::Toggle>();
    tabToggle->SetGroup(tabGroup);
    auto* localTab = tabGo->AddComponent<Gallery::GalleryToggleItem>();
    localTab->toggle = tabToggle;
    localTab->label = tabLabel;
    localTab->defaultColor = palette::Text;
    localTab->activeColor = palette::Accent;
    tabLabel->color = localTab->defaultColor;

    auto* pagesGo = Widget(scene, panel, "CreationPages", {0, 0}, {1, 1}, {0.5f, 1}, {0, -top}, {0, -top});
    // The offsets fix the final bounds, flush with the panel at the left, right and bottom and
    // held back by top at the upper edge.
    RectOf(*pagesGo)->SetOffsetMin({0, 0});
    RectOf(*pagesGo)->SetOffsetMax({0, -top});
    pagesGo->AddComponent<host::ui::RectMask2D>();
    auto* pagesScroll = pagesGo->AddComponent<host::ui::ScrollRect>();
    // Pages move sideways only, while the list inside them moves up and down only, so the two
    // scroll areas use different drag directions.
    pagesScroll->vertical = false;
    auto* pagesContent = Widget(scene, pagesGo, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    pagesScroll->content = RectOf(*pagesContent);
    pagesScroll->viewport = RectOf(*pagesGo);
    auto* pageView = pagesGo->AddComponent<host::ui::PageView>();

    // The local page: the list of tiles.
    auto* listGo = Widget(scene, pagesContent, kStoreList, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {ps::PanelWidth, 0});
    // Fully transparent, so nothing is drawn, but it gives the list a surface that can receive
    // drags in the gaps between tiles.
    listGo->AddComponent<host::ui::Image>()->color = host::Color(1, 1, 1, 0);
    listGo->AddComponent<host::ui::RectMask2D>();
    auto* scroll = listGo->AddComponent<host::ui::ScrollRect>();
    scroll->horizontal = false;
    // Anchored and pivoted at the top, so the content grows downwards and the first tiles keep
    // their place when a page is added.
    auto* content = Widget(scene, listGo, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* grid = content->AddComponent<host::ui::GridLayoutGroup>();
    grid->cellSize = {ps::TileSize, ps::TileSize};
    grid->spacing = {ps::TileSpacing, ps::TileSpacing};
    grid->padding = {ps::TilePadding, ps::TilePadding, ps::TilePadding, ps::TilePadding};
    grid->constraint = host::ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    // The content starts with no height of its own and takes the grid's preferred one. Five tiles
    // in two columns make three rows, and the scroll range grows with them; without the fitter it
    // would stay at zero.
    content->AddComponent<host::ui::ContentSizeFitter>()->verticalFit = host::ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    scroll->viewport = RectOf(*listGo);

    // The application keeps the prefab, and the gallery's template refers to the component inside
    // it. The prefab must be stored first and stay there for as long as tiles are copied from it.
    app.prefabs().push_back(MakeTileTemplate());
    gallery->galleryItemTemplate = app.prefabs().back()->GetComponent<Gallery::GalleryItem>();
    // Gallery and local tab get the same scroll area that StorePanel pages through below, so the
    // three work on one list.
    gallery->localCreationScrollRect = scroll;
    localTab->creationScrollRect = scroll;
    gallery->creationPageSnap = pageView;
    gallery->pageScrollRect = strip;
    host::Handle<Gallery::GalleryToggleItem> tabHandle(localTab);
    tabToggle->onValueChanged.AddListener([tabHandle](bool on) {
        if (tabHandle) tabHandle->SwitchToggle(on);
    });
    host::Handle<Gallery::GalleryController> pagesOwner(gallery);
    // The page number is ignored; ActiveToggle is left to bring the tabs in line with the page
    // that was reached.
    pageView->onSelectionChangeEndEvent.AddListener([pagesOwner](int) {
        if (pagesOwner) pagesOwner->ActiveToggle();
    });
    gallery->creationListContainer = RectOf(*panel);
    gallery->creationPanelCloseButton = &close->gameObject();
    gallery->hooks.setOnlyViewCreation = [onlyView](bool on) { *onlyView = on; };
    host::Handle<Gallery::CreationInfoShowArea> infoHandle(info);
    gallery->hooks.viewCreation = [infoHandle](Gallery::GalleryItem& tile) {
        if (!infoHandle) return;
        infoHandle->Init(tile);
        infoHandle->Show(true);
    };

    behaviour->panel = RectOf(*panel);
    behaviour->list = scroll;
    behaviour->deleteImage = del->gameObject().GetComponent<host::ui::Image>();
    host::Handle<Gallery::GalleryController> g(gallery);
    scroll->onValueChanged.AddListener([b](host::Vector2 p) {
        if (b) b->OnListScrolled(p);
    });
    save->onClick.AddListener([g] {
        if (g) g->StartCoroutine(g->SaveCreation());
    });
    del->onClick.AddListener([g] {
        // The colour is only a hint and the button still takes taps, so the condition is tested
        // again at the moment of the tap.
        if (g && g->CanDeleteCreation()) g->StartCoroutine(g->DeleteSaveCreation());
    });
    close->onClick.AddListener([g] {
        if (g) g->HideCreationList();
    });
    importClose->onClick.AddListener([g] {
        // Hiding the list is enough here: StorePanel::Update sees that it closed and puts the
        // ordinary header back.
        if (g) g->HideCreationList();
    });
    behaviour->closeButton = &close->gameObject();
    behaviour->importBar = importBar;
    // The import control of the editing screen: the More panels' "导入作品"
    // opens the list to add a stored creation to the open one.
    for (auto* button : AddMoreToolButton(scene, kStoreImportButton, "导入作品"))
        if (button) button->onClick.AddListener([b] {
            // Both More panels get their own button, and an entry may be null, so each is tested
            // before it is wired. The argument true selects import mode.
            if (b) b->Open(true);
        });
    // The panel is switched off once its controls are built and wired; the layer stays active, so
    // the open button and StorePanel keep working.
    panel->SetActive(false);

    ConnectStore(scene, *gallery);
}

} // namespace tuvo::app
