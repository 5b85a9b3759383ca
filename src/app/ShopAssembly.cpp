/*
 * Builds the shop's controls on the canvas and wires them to the shop controller. BuildShop makes
 * the controller first; the upload form and the move panel then store their controls in it, the
 * menu buttons are added and the print order service is joined. Listeners find their target when
 * they fire, through Instance or a tested handle, and do nothing if it is gone. Longer work runs
 * as coroutines on the controller, because the form or menu that was tapped gets hidden. The
 * demand controller, creation menu and print order service must exist before BuildShop, or the
 * parts that need them are skipped.
 */
#include "app/ShopAssembly.h"

#include "app/DemandAssembly.h"
#include "app/Palette.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "host/core/Application.h"
#include "host/core/Log.h"
#include "collections/CreationUpload.h"
#include "shop/PrintOrderForm.h"
#include "shop/ShopController.h"
#include "shop/UploadCreationInfo.h"
#include "store/GalleryController.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::Vector2;
using Shop::ShopController;

constexpr float kWidth = 960;
constexpr float kGap = 24;
constexpr float kRow = 112;
constexpr float kLabelWidth = 200;

// A text inside its control, clear of the rounded edges.
ui::Text* Inset(ui::Text* text) {
    // On a rect stretched over its parent, a size delta of -48 makes the text 48 narrower than the
    // control, 24 on either side when it is centred. The height stays that of the control.
    if (auto* rt = ui::RectOf(text->gameObject())) rt->sizeDelta = {-2 * kGap, 0};
    return text;
}

// A card centred over a dimmed screen that takes every tap behind it; rows
// (a label on the left, a control on the right) are stacked from its top.
struct Card {
    // The card lives only while its panel is being built. It borrows the scene and the two
    // objects, so listeners must capture handles, not the card.
    host::Scene& scene;
    host::GameObject* screen;
    host::GameObject* card;
    // The top edge of the next row, measured downwards from the card's top and therefore negative.
    // Rows must be added in the order they should appear, since adding one moves this on.
    float y = -kGap;

    host::GameObject* Control(const std::string& name, const std::string& label) {
        // The control takes what the caption and three gaps leave: 960 - 72 - 200 = 688. Starting
        // at 248 it ends at 936, one gap short of the card's right edge.
        const float w = kWidth - 3 * kGap - kLabelWidth;
        auto* go = Widget(scene, card, name, {0, 1}, {0, 1}, {0, 1}, {2 * kGap + kLabelWidth, y}, {w, kRow});
        // The caption stands left of its control and hides with it.
        auto* caption = Widget(scene, go, name + "Label", {0, 0.5f}, {0, 0.5f}, {1, 0.5f}, {-kGap, 0}, {kLabelWidth, kRow});
        AddLabel(scene, *caption, label, palette::FontMedium, ui::TextAnchor::MiddleLeft);
        // Moves on by 136, a row of 112 and a gap of 24, so the next row clears this one.
        y -= kRow + kGap;
        return go;
    }
    ui::Dropdown* Dropdown(const std::string& name, const std::string& label) {
        auto* go = Control(name, label);
        AddImage(*go, palette::ButtonFace, true, 12);
        auto* dropdown = go->AddComponent<ui::Dropdown>();
        dropdown->captionText = Inset(AddLabel(scene, *go, "", palette::FontMedium, ui::TextAnchor::MiddleLeft));
        dropdown->itemHeight = kRow;
        return dropdown;
    }
    ui::InputField* Input(const std::string& name, const std::string& label, const std::string& hint, int limit) {
        auto* go = Control(name, label);
        AddImage(*go, palette::Background, true, 12);
        auto* field = go->AddComponent<ui::InputField>();
        field->textComponent = Inset(AddLabel(scene, *go, "", palette::FontMedium, ui::TextAnchor::MiddleLeft));
        field->placeholder = Inset(AddLabel(scene, *go, hint, palette::FontMedium, ui::TextAnchor::MiddleLeft));
        field->placeholder->color = palette::ButtonLabelDisabled;
        field->characterLimit = limit;
        return field;
    }
    ui::Button* Confirm(const std::string& name, const std::string& label) {
        auto* b = AddButton(scene, card, name, label, {0.5f, 1}, {0.5f, 1}, {0, y}, {kWidth - 2 * kGap, kRow});
        y -= kRow + kGap;
        return b;
    }
    // Call this after the last row. The trailing gap is already in y, so its negated value is the
    // full height: title and first gap take 137.6, and the upload form's five rows and confirm
    // button add 6 * 136, giving 953.6.
    void Finish() { ui::RectOf(*card)->sizeDelta = {kWidth, -y}; }
};

// Makes the screen, the card, its title and its close button, and returns the card ready for its
// first row. The close button is not part of the result; builders look it up by closeName with
// FindButton.
Card MakeCard(host::Scene& scene, host::GameObject* canvas, const std::string& name, const std::string& title,
              const std::string& closeName) {
    auto* screen = Stretched(scene, canvas, name);
    AddImage(*screen, palette::Dim, true);
    // The height of 600 is provisional; Finish replaces it once the rows are known. The centred
    // pivot lets the card grow evenly up and down.
    auto* card = Widget(scene, screen, name + "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kWidth, 600});
    AddImage(*card, palette::PanelBackground, true, 24);
    Card c{scene, screen, card};
    auto* head = Widget(scene, card, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, c.y}, {-2 * kGap, kRow * 0.8f});
    AddLabel(scene, *head, title, palette::FontMedium)->bold = true;
    c.y -= kRow * 0.8f + kGap;
    // Pinned to the top right corner beside the title, so it takes no row and leaves y alone.
    AddButton(scene, card, closeName, "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96});
    return c;
}

// Searches inactive objects too and returns the first button with that name, so control names must
// be unique in the scene. The result is null when nothing matches; the builders here use it
// unchecked because MakeCard has just made the button they ask for.
host::GameObject* FindButton(host::Scene& scene, const std::string& name) {
    for (auto& r : scene.roots())
        for (auto* b : r->GetComponentsInChildren<ui::Button>(true))
            if (b->gameObject().name() == name) return &b->gameObject();
    return nullptr;
}

// The creation menu's shop buttons follow the creation in the scene: the
// publish button edits a network creation the device manages, and the move
// button shows only for one.
class ShopMenuButtonsView final : public host::Cloneable<ShopMenuButtonsView> {
public:
    host::Handle<ui::Text> publishLabel;
    host::Handle<host::GameObject> publishButton, moveButton;
    void LateUpdate() override {
        auto* shop = ShopController::Instance;
        // Either a component creation or a library creation being open counts as managed. Without
        // a shop the buttons fall back to plain publishing.
        const bool managed = shop && (shop->OpenComponentCreation() || shop->OpenLibraryCreation());
        if (auto* label = publishLabel.Get()) label->text = managed ? Label("修改作品", "Edit creation") : Label("发布作品", "Publish");
        auto* publish = publishButton.Get();
        // Move is shown when the creation is managed and publish is itself active, so hiding
        // publish hides move with it. Comparing with the current state first avoids calling
        // SetActive on frames where nothing changed.
        if (auto* move = moveButton.Get(); move && move->activeSelf() != (managed && publish && publish->activeSelf()))
            move->SetActive(managed && publish && publish->activeSelf());
    }
};

void BuildUploadForm(host::Scene& scene, host::GameObject* canvas, ShopController& shop) {
    Card c = MakeCard(scene, canvas, kUploadForm, Label("发布作品", "Publish creation"), kUploadCloseButton);
    // The form component sits on the screen object, so deactivating the screen hides the card and
    // the dimming together.
    auto* form = c.screen->AddComponent<Shop::UploadCreationInfo>();
    form->mainClassificationDropdown = c.Dropdown(kUploadMainDropdown, Label("分类", "Category"));
    form->childClassificationDropdown = c.Dropdown(kUploadChildDropdown, Label("子分类", "Subcategory"));
    form->creationSubjectInput = c.Input(kUploadSubjectInput, Label("标题", "Title"), Label("作品的名字", "The creation's name"), 32);
    form->creationInfoInput = c.Input(kUploadInfoInput, Label("简介", "About"), Label("介绍一下你的作品", "Say what it is"), 200);
    form->priceSelectArea = c.Dropdown(kUploadPriceDropdown, Label("价格", "Price"));
    auto* ok = c.Confirm(kUploadOkButton, Label("确定", "OK"));
    c.Finish();

    form->mainClassificationDropdown->onValueChanged.AddListener([](int i) {
        if (auto* s = ShopController::Instance) s->ChangeMainClassification(i);
    });
    form->childClassificationDropdown->onValueChanged.AddListener([](int i) {
        if (auto* s = ShopController::Instance) s->ChangeChildClassification(i);
    });
    host::Handle<Shop::UploadCreationInfo> h(form);
    ok->onClick.AddListener([h] {
        // On the shop, which stays active: the form hides while a publication starts.
        if (auto* s = ShopController::Instance; s && h) s->StartCoroutine(h->Ok());
    });
    // Closing goes through the form's own Hide rather than deactivating the screen here, so the
    // form stays in charge of how it is dismissed.
    FindButton(scene, kUploadCloseButton)->GetComponent<ui::Button>()->onClick.AddListener([h] {
        if (h) h->Hide();
    });
    c.screen->SetActive(false);
    shop.uploadCreationForm = form;
}

void BuildMovePanel(host::Scene& scene, host::GameObject* canvas, ShopController& shop) {
    Card c = MakeCard(scene, canvas, kMovePanel, Label("移动作品", "Move creation"), kMoveCloseButton);
    shop.moveMainClassificationDropdown = c.Dropdown(kMoveMainDropdown, Label("移到", "Move to"));
    shop.moveChildClassificationDropdown = c.Dropdown(kMoveChildDropdown, Label("子分类", "Subcategory"));
    auto* ok = c.Confirm(kMoveOkButton, Label("移动", "Move"));
    c.Finish();
    // The panel handed over is the whole dimmed screen, not just the card. Given the card alone,
    // hiding the panel would leave the dimming up and still taking taps.
    shop.moveCreationPanel = ui::RectOf(*c.screen);
    shop.moveMainClassificationDropdown->onValueChanged.AddListener([](int i) {
        if (auto* s = ShopController::Instance) s->ChangeMoveMainClassification(i);
    });
    shop.moveChildClassificationDropdown->onValueChanged.AddListener([](int i) {
        if (auto* s = ShopController::Instance) s->ChangeMoveChildClassification(i);
    });
    ok->onClick.AddListener([] {
        if (auto* s = ShopController::Instance) s->StartCoroutine(s->MoveCreationToTarget());
    });
    FindButton(scene, kMoveCloseButton)->GetComponent<ui::Button>()->onClick.AddListener([] {
        if (auto* s = ShopController::Instance) s->HideMoveCreationPanel();
    });
    c.screen->SetActive(false);
}

void BuildMenuButtons(host::Scene& scene) {
    auto* tools = scene.FindObjectOfType<Manual::ToolsManager>(true);
    auto* panel = tools ? tools->creationMenuPanel.Get() : nullptr;
    if (!panel) {
        host::Debug::LogError("the shop's buttons need the creation menu");
        return;
    }
    host::GameObject* menu = &panel->gameObject();
    const Vector2 size{palette::CreationMenuWidth - 48, palette::TopBarButtonHeight};
    auto* publish = AddButton(scene, menu, kPublishButton, Label("发布作品", "Publish"), {0, 1}, {0, 1}, {0, 0}, size);
    auto* move = AddButton(scene, menu, kMoveButton, Label("移动作品", "Move creation"), {0, 1}, {0, 1}, {0, 0}, size);
    // Under the account button, before save, export and delete.
    publish->transform().SetSiblingIndex(1);
    // Set after publish has taken index 1, which puts move directly behind it among the menu's
    // children.
    move->transform().SetSiblingIndex(2);
    publish->onClick.AddListener([] {
        if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
        if (auto* s = ShopController::Instance) s->StartCoroutine(s->Upload());
    });
    move->onClick.AddListener([] {
        if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
        if (auto* s = ShopController::Instance) s->StartCoroutine(s->ShowMoveCreationPanel());
    });
    // The menu panel gets the publish button so that it can control its visibility; nothing in
    // this builder activates it again. Both buttons start hidden, and the view below lets move
    // follow publish.
    panel->publishCreationButton = &publish->gameObject();
    publish->gameObject().SetActive(false);
    move->gameObject().SetActive(false);
    // The view is on the menu and not on a button, because both buttons are switched off at times
    // and the view has to keep running to bring move back.
    auto* view = menu->AddComponent<ShopMenuButtonsView>();
    view->publishButton = &publish->gameObject();
    view->moveButton = &move->gameObject();
    // The publish button is already inactive here, so the search has to include inactive objects
    // to find its text.
    view->publishLabel = publish->gameObject().GetComponentInChildren<ui::Text>(true);
    tools->hooks.hideMoveCreationPanel = [] {
        if (auto* s = ShopController::Instance) s->HideMoveCreationPanel();
    };
}

} // namespace

// The print order and the counted STL export upload through the shop's
// printable-creation routine, which reads the order form at its first step.
static void ConnectPrintOrders(host::Scene& scene, ShopController& shop) {
    auto* service = scene.FindObjectOfType<Shop::PrintOrderService>(true);
    // Without the service neither hook is set, and the rest of the shop works without print
    // orders.
    if (!service) return;
    host::Handle<ShopController> s(&shop);
    service->hooks.multipleFilesUpload = [s](Shop::PrintableUpload u) {
        // With the shop gone nothing can be uploaded, but the callback still runs so that the
        // requester is not left waiting for it.
        if (!s) {
            if (u.callback) u.callback();
            return;
        }
        s->StartCoroutine(Gallery::Components::CreationUpload::Run(
            s->MultipleFilesUpload(std::move(u.zipFile), std::move(u.screenshot), u.exportStl,
                                   std::move(u.targetDeviceId), std::move(u.callback), std::move(u.completable))));
    };
    host::Handle<Shop::PrintOrderService> p(service);
    shop.hooks.readPrintOrderForm = [p] {
        Gallery::Components::PrintOrderValues v;
        // The form is looked up at the time of the call and its values are copied out. A missing
        // service or form gives default values, an unselected spec item gives index 0 and a
        // missing device id gives an empty string.
        Shop::PrintOrderForm* form = p ? p->printOrderForm.Get() : nullptr;
        if (!form) return v;
        v.expressAddress = form->ExpressAddress();
        v.expressRecipient = form->ExpressRecipient();
        v.expressPhone = form->ExpressPhone();
        v.printSize = form->PrintSize();
        v.printAccuracy = form->PrintAccuracy();
        v.postProcessingIndex = form->SelectedSpecItem ? form->SelectedSpecItem->Index : 0;
        v.printTargetDeviceId = form->GetPrintTargetDeviceId().value_or("");
        return v;
    };
}

void BuildShop(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = scene.FindRoot("Canvas");
    if (!canvas) {
        host::Debug::LogError("the shop needs the canvas");
        return;
    }
    auto* shop = scene.CreateGameObject("ShopController")->AddComponent<ShopController>();
    // This has to come before the test of publishToDemandBoard below, as that hook decides whether
    // the demand board is offered. The demand controller must therefore be built before the shop.
    if (auto* demand = Collections::DemandController::Instance) ConnectDemandToShop(*shop, *demand);
    // The library's demand board is a fixed target once the board can take a
    // publication; until then it is not offered.
    if (shop->hooks.publishToDemandBoard)
        shop->fixedUploadTargetItems.push_back({Gallery::GalleryType::Library, Label("需求板", "Demand board"), 0, 0, {}});
    // The lambda captures nothing, so its coroutine can outlive the lambda object without reaching
    // into it. The gallery is looked up when the hook runs; if there is none the task simply
    // completes.
    shop->hooks.publishToOwnedClassification = [](int componentId) -> host::Task<void> {
        if (auto* g = Gallery::GalleryController::Instance) {
            auto open = g->ShowAndScrollToDemandComponent(componentId);
            co_await open;
        }
    };
    BuildUploadForm(scene, canvas, *shop);
    BuildMovePanel(scene, canvas, *shop);
    BuildMenuButtons(scene);
    ConnectPrintOrders(scene, *shop);
}

} // namespace tuvo::app
