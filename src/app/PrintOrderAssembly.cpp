/*
 * Builds the two-page 3D-print order form and the sliding part of the creation info panel, and
 * joins both to the rest of the scene. BuildPrintOrder makes the service and the hidden form, sets
 * the service's hooks, adds a print button to the creation menu and sends the menu's export button
 * through the service. On the form, the first page's confirm button leads to the second page,
 * whose pay button starts the order. Callbacks hold handles to the form, the service or the info
 * panel and do nothing once it is gone; the tools and net managers are looked up at each call.
 */
#include "app/PrintOrderAssembly.h"

#include "account/AccountController.h"
#include "app/Palette.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "net/NetManager.h"
#include "pay/PayController.h"
#include "shop/PrintOrderForm.h"
#include "store/CreationInfoShowArea.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::ui::RectOf;

constexpr float kWidth = 1000;
constexpr float kGap = 24;
constexpr float kRow = 112;

// Rows stacked down one page of the form.
struct Page {
    host::Scene& scene;
    host::GameObject* root;
    // Top of the next row, measured from the page's top edge with down as negative. Each row
    // lowers it by its height and a gap: after a first row of 112 it goes from -24 to -24 - 112 -
    // 24 = -160. The order of the calls is therefore the order on the page.
    float y = -kGap;

    host::GameObject* Row(const std::string& name, float height = kRow) {
        auto* go = Widget(scene, root, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {kWidth - 2 * kGap, height});
        y -= height + kGap;
        return go;
    }
    ui::Text* Line(const std::string& name, float height = kRow * 0.7f) {
        return AddLabel(scene, *Row(name, height), "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    }
    ui::Slider* Slider(const std::string& name) {
        auto* go = Row(name, kRow);
        AddImage(*go, palette::ProgressTrack, true, kRow / 2);
        // Fill and handle are both anchored to the track's left edge and stretched to its height.
        // The slider gets their rectangles below, so that it can place them by its value.
        auto* fill = Widget(scene, go, "Fill", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
        AddImage(*fill, palette::Accent, false, kRow / 2);
        auto* handle = Widget(scene, go, "Handle", {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {kRow, 0});
        AddImage(*handle, palette::ShapeDefault, false, kRow / 2);
        auto* slider = go->AddComponent<ui::Slider>();
        // The value moves in whole steps. The range is not set here.
        slider->wholeNumbers = true;
        slider->fillRect = RectOf(*fill);
        slider->handleRect = RectOf(*handle);
        return slider;
    }
    ui::InputField* Input(const std::string& name, const std::string& hint) {
        auto* go = Row(name);
        AddImage(*go, palette::Background, true, 12);
        // The typed text and the hint share the row's area and its left alignment, so the text
        // appears where the hint stood.
        auto* text = AddLabel(scene, *go, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
        auto* placeholder = AddLabel(scene, *go, hint, palette::FontSmall, ui::TextAnchor::MiddleLeft);
        placeholder->color = palette::ButtonLabelDisabled;
        auto* field = go->AddComponent<ui::InputField>();
        field->textComponent = text;
        field->placeholder = placeholder;
        field->characterLimit = 100;
        return field;
    }
    ui::Button* Button(const std::string& name) {
        // AddButton creates the object itself, so this can't go through Row and has to lower y by
        // the same step on its own. The caption starts empty and is set later through the button's
        // text.
        auto* b = AddButton(scene, root, name, "", {0.5f, 1}, {0.5f, 1}, {0, y}, {kWidth - 2 * kGap, kRow});
        y -= kRow + kGap;
        return b;
    }
};

// A choice in a group: a box with its mark and a label.
ui::Toggle* Choice(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& label,
                   host::Vector2 position, float width, ui::ToggleGroup* group) {
    auto* row = Widget(scene, parent, name, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, position, {width, kRow});
    AddImage(*row, palette::ButtonFace, true, 12);
    auto* box = Widget(scene, row, "Box", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {16, 0}, {72, 72});
    AddImage(*box, palette::Background, true, 8);
    auto* mark = Widget(scene, box, "Checkmark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {44, 44});
    AddImage(*mark, palette::Accent, false, 6);
    // The text starts at 104, which is the box's end at 16 + 72 = 88 and a gap of 16, and is 104
    // narrower than the row. A row 464 wide leaves 360 for it.
    auto* text = Widget(scene, row, "Label", {0, 0}, {1, 1}, {0, 0.5f}, {104, 0}, {-104, 0});
    AddLabel(scene, *text, label, palette::FontSmall + 6, ui::TextAnchor::MiddleLeft);
    // Off until switched on: the mark shows only the choice that is on.
    mark->SetActive(false);
    auto* toggle = row->AddComponent<ui::Toggle>();
    toggle->graphic = mark;
    // The group is optional because the option template is built without one and so never counts
    // as a choice itself.
    if (group) toggle->SetGroup(group);
    return toggle;
}

// Finds the caption below the button, so that the form can keep it and change the wording later.
ui::Text* ButtonText(ui::Button& b) { return b.gameObject().GetComponentInChildren<ui::Text>(); }

} // namespace

// Returns the service with its form built, filled in and switched off. The service's hooks are
// still unset; BuildPrintOrder sets those it needs afterwards.
Shop::PrintOrderService* BuildPrintOrderPanels(host::Scene& scene, host::GameObject* canvas) {
    auto* service = scene.CreateGameObject("PrintOrderService")->AddComponent<Shop::PrintOrderService>();

    // Centred over the screen like the other dialogs.
    auto* root = Widget(scene, canvas, kPrintOrderForm, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kWidth, 1300});
    AddImage(*root, palette::PanelBackground, true, 24);
    auto* form = root->AddComponent<Shop::PrintOrderForm>();
    service->printOrderForm = form;
    auto* title = Widget(scene, root, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -kGap}, {-2 * kGap, kRow * 0.8f});
    AddLabel(scene, *title, Label("3D打印", "3D print"), palette::FontMedium)->bold = true;
    host::Handle<Shop::PrintOrderForm> f(form);
    AddButton(scene, root, kPrintCloseButton, "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96})->onClick.AddListener([f] {
        if (f) f->Hide();
    });
    // Both pages start this far, 24 + 112 = 136, below the form's top and are shortened by the
    // same amount. Of the form's 1300 each page gets 1164, and the title and the close button stay
    // free.
    const float top = kGap + kRow;

    // First page: size, accuracy, post-processing, estimate.
    auto* first = Widget(scene, root, "PrintSpecSelectionPanel", {0, 0}, {1, 1}, {0.5f, 1}, {0, -top}, {0, -top});
    Page p1{scene, first};
    form->printSizeDescShowText = p1.Line("PrintSizeDesc");
    form->printSizeSlider = p1.Slider(kPrintSizeSlider);
    form->printAccuracyDescShowText = p1.Line("PrintAccuracyDesc");
    form->printAccuracySlider = p1.Slider(kPrintAccuracySlider);
    p1.Line("PostProcessingTitle")->text = Label("后处理", "Post-processing");
    // High enough for two rows of cells and the gap between them, 2 * 112 + 24 = 248. With the two
    // columns set below, that gives room for four options.
    auto* options = p1.Row("SpecSelectionPanel", 2 * kRow + kGap);
    auto* grid = options->AddComponent<ui::GridLayoutGroup>();
    // Half of the row's width after the gap between the columns: (1000 - 48 - 24) / 2 = 464, and
    // 464 + 24 + 464 fills the 952 wide row.
    grid->cellSize = {(kWidth - 2 * kGap - kGap) / 2, kRow};
    grid->spacing = {kGap, kGap};
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    // The group sits on the options' own container and starts empty.
    form->specSelectionPanel = options->AddComponent<ui::ToggleGroup>();
    auto* confirm = p1.Button(kPrintConfirmButton);
    form->confirmButtonText = ButtonText(*confirm);
    confirm->onClick.AddListener([f] {
        if (f) f->GoToPaymentPanel();
    });
    form->printSpecSelectionPanel = first;

    // The option template, hidden beside the options.
    auto* templ = Choice(scene, root, "PrintSpecItem", "", {0, 0}, grid->cellSize.x, nullptr);
    // The template hangs under the form's root instead of the options' grid, so it takes no cell
    // there. Its toggle and its caption are stored in the item, so the form can reach both through
    // the one component.
    auto* item = templ->gameObject().AddComponent<Shop::PrintSpecItem>();
    item->selectToggle = templ;
    item->specNameShowText = templ->gameObject().GetComponentInChildren<ui::Text>();
    templ->gameObject().SetActive(false);
    form->printSpecItemTemplate = item;

    // Second page: the summary, delivery, pay type and pay button.
    auto* second = Widget(scene, root, "PayForPrintConfirmPanel", {0, 0}, {1, 1}, {0.5f, 1}, {0, -top}, {0, -top});
    Page p2{scene, second};
    auto* summary = p2.Line("PrintSelectedSpecDesc", 2 * kRow);
    // The summary can run over several lines, which is why its row is two rows high.
    summary->wrap = true;
    form->printSelectedSpecDescText = summary;
    // The shop choice stays off: the order goes to the first shop of the list.
    auto* shopRow = p2.Row("ShopSelectionArea");
    AddImage(*shopRow, palette::ButtonFace, true, 12);
    auto* dropdown = shopRow->AddComponent<ui::Dropdown>();
    dropdown->captionText = AddLabel(scene, *shopRow, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    form->shopSelectionArea = dropdown;
    // Takes back the step that Row made for the shop choice, so the address input lies in the same
    // place. Here y goes from -408 back to -272. This must equal the row's height and gap, or the
    // rows below shift.
    p2.y += kRow + kGap;
    form->expressAddressInputArea = p2.Input(kExpressAddressInput, Label("收货地址", "Delivery address"));
    form->expressPhoneInputArea = p2.Input(kExpressPhoneInput, Label("手机号", "Mobile number"));
    form->expressPhoneInputArea->contentType = ui::InputField::ContentType::IntegerNumber;
    form->expressRecipientInputArea = p2.Input(kExpressRecipientInput, Label("收货人", "Recipient"));
    auto* services = p2.Row("PayTypePanel");
    auto* group = services->AddComponent<ui::ToggleGroup>();
    // Two choices and the gap between them fill the row: (1000 - 72) / 2 = 464, so the second
    // starts at 488 and ends at 952, the row's width.
    const float half = (kWidth - 3 * kGap) / 2;
    form->alipayToggle = Choice(scene, services, "PrintAlipayToggle", "支付宝", {0, 0}, half, group);
    form->wechatPayToggle = Choice(scene, services, kPrintWechatToggle, "微信支付", {half + kGap, 0}, half, group);
    // A service is chosen from the start, without raising the change event while the form is still
    // being built.
    form->alipayToggle->SetIsOnWithoutNotify(true);
    auto* pay = p2.Button(kPrintPayButton);
    form->payButtonText = ButtonText(*pay);
    host::Handle<Shop::PrintOrderService> s(service);
    // The order runs as a coroutine of the service, which has its own object in the scene. Hiding
    // the form therefore doesn't switch off the object that the order runs on.
    pay->onClick.AddListener([s] {
        if (s) s->StartCoroutine(s->SubmitToPrint());
    });
    auto* back = p2.Button(kPrintBackButton);
    ButtonText(*back)->text = Label("返回", "Back");
    back->onClick.AddListener([f] {
        if (f) f->BackPrintSpecSelection();
    });
    form->payForPrintConfirmPanel = second;
    // Only the first page is left on, so the two don't lie over each other. The confirm and back
    // buttons ask the form to change between them.
    second->SetActive(false);

    // The captions and the estimate follow the sliders.
    form->printSizeSlider->onValueChanged.AddListener([f](float) {
        if (f) f->OnPrintSizeChanged();
    });
    // The form's handler takes no value, so the one passed in is dropped. The listeners are added
    // after both pages are filled in, so a change can't reach a form with missing fields.
    form->printAccuracySlider->onValueChanged.AddListener([f](float) {
        if (f) f->OnPrintAccuracyChanged();
    });
    root->SetActive(false);
    return service;
}

// Adds the widgets to an info panel that is already in the scene and stores them in its fields.
// Meant to run once for each panel, since a second call would add a second set of widgets.
void BuildCreationInfoPanel(host::Scene& scene, Gallery::CreationInfoShowArea& info) {
    host::GameObject* panel = &info.gameObject();
    // On the panel's bottom edge: at -h/2 just below it, at +h/2 standing on it.
    auto* area = Widget(scene, panel, kCreationInfoArea, {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, -200}, {0, 400});
    // Greyer than the white list it covers, lighter than its buttons.
    AddImage(*area, palette::Background, true, 24);
    // The column and the fitter make the area as high as its contents, so the 400 given above is
    // only a starting height. Code that slides the area by half its height must read the current
    // height and not assume 400.
    auto* column = area->AddComponent<ui::VerticalLayoutGroup>();
    column->spacing = 12;
    column->padding = {kGap, kGap, kGap, kGap};
    column->childAlignment = ui::TextAnchor::UpperCenter;
    area->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    info.viewableArea = RectOf(*area);
    // The panel's width less the column's padding on both sides, 760 - 48 = 712.
    const float w = palette::store::PanelWidth - 2 * kGap;
    auto line = [&](host::GameObject* parent, const char* name, float size) {
        auto* go = Widget(scene, parent, name, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {w, 64});
        return AddLabel(scene, *go, "", size, ui::TextAnchor::MiddleLeft);
    };
    host::Handle<Gallery::CreationInfoShowArea> h(&info);
    auto* head = Widget(scene, area, "Head", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {w, 96});
    auto* size = AddButton(scene, head, kCreationInfoCollapseButton, Label("收起/展开", "Less/more"), {1, 0.5f}, {1, 0.5f},
                           {0, 0}, {260, 96});
    size->onClick.AddListener([h] {
        if (h) h->Collapse();
    });
    // Stretched over the head but 280 narrower: the name gets 712 - 280 = 432, and the 260 wide
    // button at the right keeps 20 clear.
    auto* user = Widget(scene, head, "Username", {0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {-280, 0});
    info.usernameText = AddLabel(scene, *user, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    // The details have a column and a fitter of their own, so subject, info and date can be shown
    // or hidden as one object, while the head, the price and the buy button stay outside it.
    auto* details = Widget(scene, area, "CreationInfoArea", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {w, 0});
    auto* detailColumn = details->AddComponent<ui::VerticalLayoutGroup>();
    detailColumn->spacing = 8;
    details->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    info.subjectText = line(details, "Subject", palette::FontMedium);
    info.infoText = line(details, "Info", palette::FontSmall + 6);
    info.dateText = line(details, "Date", palette::FontSmall + 6);
    info.creationInfoArea = details;
    info.priceText = line(area, "Price", palette::FontMedium);
    info.priceText->color = palette::Accent;
    auto* buy = AddButton(scene, area, kCreationPurchaseButton, Label("购买", "Buy"), {0, 1}, {0, 1}, {0, 0}, {w, kRow});
    buy->onClick.AddListener([h] {
        if (h) h->Purchase();
    });
    // The button's object is kept in the panel's field because the button starts switched off and
    // the panel needs a way to bring it back.
    info.purchaseButton = &buy->gameObject();
    buy->gameObject().SetActive(false);
}

// Without a canvas nothing is built. Without the creation menu the form and the service still
// exist, but an error is logged and no button opens them. A missing info panel is passed over
// silently.
void BuildPrintOrder(Application& app) {
    host::Scene& scene = app.scene();
    host::GameObject* canvas = scene.FindRoot("Canvas");
    if (!canvas) return;
    auto* service = BuildPrintOrderPanels(scene, canvas);
    auto& hooks = service->hooks;
    hooks.export3DPrintFile = [] { ExportModelAndTell(); };
    // Shows the nickname panel only if both the net manager and its panel exist; otherwise the
    // request is dropped.
    hooks.showNicknamePanel = [] {
        auto* m = Network::NetManager::Instance;
        if (m && m->nicknameSettingPanel) m->nicknameSettingPanel->gameObject().SetActive(true);
    };
    // The printable-creation upload (ShopController.MultipleFilesUpload) is
    // joined here once the shop's upload routine is in the scene; until then
    // the order and the export stop with their failure tips.
    host::Handle<Shop::PrintOrderService> s(service);

    // The creation menu: the 3D-print order under the export button, and the
    // export itself through the counted checks.
    if (auto* tools = scene.FindObjectOfType<Manual::ToolsManager>(true); tools && tools->creationMenuPanel) {
        Manual::CreationMenuPanel& menu = *tools->creationMenuPanel;
        // The menu's width less 48, so 420 - 48 = 372.
        const host::Vector2 size{palette::CreationMenuWidth - 48, palette::TopBarButtonHeight};
        auto* print = AddButton(scene, &menu.gameObject(), kPrintOrderButton, Label("3D打印", "3D print"), {0, 1}, {0, 1},
                                {0, 0}, size);
        // The index is read after the new button has joined the menu, and one more than the export
        // button's puts it directly beneath. Without an export button it stays where it was added.
        if (auto* exportGo = menu.exportStlButton.Get())
            print->transform().SetSiblingIndex(exportGo->transform().GetSiblingIndex() + 1);
        print->onClick.AddListener([s] {
            // The menu is closed before the form opens, so it doesn't stay over it.
            if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
            if (s) s->StartCoroutine(s->ShowPrintOrderForm());
        });
        menu.submitToPrint = &print->gameObject();
        if (auto* exportGo = menu.exportStlButton.Get()) {
            auto* button = exportGo->GetComponent<ui::Button>();
            // The button's earlier listeners must go first. Otherwise one press would run the old
            // export as well as the service's, and so get round its checks.
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([s] {
                if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
                if (s) s->StartCoroutine(s->ExportStl());
            });
        }
    } else {
        host::Debug::LogError("the 3D-print order needs the creation menu");
    }

    // The info panel's sliding part.
    if (auto* info = scene.FindObjectOfType<Gallery::CreationInfoShowArea>(true)) {
        BuildCreationInfoPanel(scene, *info);
        // Read at each call, so a later login is picked up. Without a manager or a name the result
        // is an empty string.
        info->username = [] {
            auto* m = Network::NetManager::Instance;
            return m && m->Username ? *m->Username : std::string();
        };
        // Without a tools manager the creation counts as view-only.
        info->onlyViewCreation = [] { return !Manual::ToolsManager::Instance || Manual::ToolsManager::Instance->OnlyViewCreation; };
    }
}

} // namespace tuvo::app
