/*
 * Builds the top-up panel and joins it to the account panel, the settings and the tool bar.
 * BuildPay finds the canvas, has BuildPayPanels create the controllers and the hidden panel, and
 * then hands out callbacks that open or close it. The panel's widgets are stored in the fields of
 * its PayItemShowArea, which is in turn given to the pay controller. Callbacks look up
 * PayController::Instance when they run, or hold a handle to their item, and do nothing if it is
 * gone.
 */
#include "app/PayAssembly.h"

#include "account/AccountController.h"
#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "frame/SettingController.h"
#include "host/core/Application.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "net/JwtVerifier.h"
#include "pay/IapController.h"
#include "pay/PayController.h"
#include "pay/PayItemShowArea.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::ui::RectOf;
using namespace Network;

constexpr float kWidth = 1000;
constexpr float kGap = 24;
constexpr float kRow = 112;

// Walks the tree under each root in turn and returns the first object with this name, or nullptr.
// If two objects share a name, the order of the roots and their children decides. Passing true
// takes in inactive objects too, which matters for a button that is still switched off.
host::GameObject* FindIn(host::Scene& scene, const std::string& name) {
    for (auto& r : scene.roots())
        for (auto* t : r->GetComponentsInChildren<host::Transform>(true))
            if (t->gameObject().name() == name) return &t->gameObject();
    return nullptr;
}

// A payment-service choice: a box with its mark and a label.
ui::Toggle* ServiceToggle(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& label,
                          float x, ui::ToggleGroup* group) {
    auto* row = Widget(scene, parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {400, kRow});
    AddImage(*row, palette::ButtonFace, true, 12);
    auto* box = Widget(scene, row, "Box", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {16, 0}, {80, 80});
    AddImage(*box, palette::Background, true, 8);
    auto* mark = Widget(scene, box, "Checkmark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {48, 48});
    AddImage(*mark, palette::Accent, false, 6);
    // Stretched over the row, then moved 112 to the right and made 112 narrower. In the 400 wide
    // row the text runs from 112 to 400, clear of the box, which ends at 16 + 80 = 96.
    auto* text = Widget(scene, row, "Label", {0, 0}, {1, 1}, {0, 0.5f}, {112, 0}, {-112, 0});
    AddLabel(scene, *text, label, palette::FontMedium, ui::TextAnchor::MiddleLeft);
    auto* toggle = row->AddComponent<ui::Toggle>();
    toggle->graphic = mark;
    toggle->SetGroup(group);
    return toggle;
}

// The cell templates, hidden beside the grid.
void BuildTemplates(host::Scene& scene, host::GameObject* root, PayItemShowArea& area) {
    auto* row = Widget(scene, root, "PayItem", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {310, 190});
    AddImage(*row, palette::ButtonFace, true, 16);
    auto* button = row->AddComponent<ui::Button>();
    auto* item = row->AddComponent<PayItem>();
    item->PayItemButton = button;
    // Adds one line across the card, 16 narrower than it, with y as the distance of its top from
    // the card's top. The lines are 44 high, so the last one, at -140, ends at 184 and stays
    // inside the 190 high card.
    auto line = [&](const char* name, float y, float size) {
        auto* go = Widget(scene, row, name, {0, 1}, {1, 1}, {0.5f, 1}, {0, y}, {-16, 44});
        return AddLabel(scene, *go, "", size);
    };
    item->subjectArea = line("Subject", -8, palette::FontMedium);
    item->bodyArea = line("Body", -56, palette::FontSmall + 6);
    item->totalAmountArea = line("Total", -100, palette::FontSmall);
    item->discountAmountArea = line("Discount", -140, palette::FontMedium);
    host::Handle<PayItem> h(item);
    button->onClick.AddListener([h] {
        if (auto* p = h.Get()) p->ConfirmOrder();
    });
    // The template's object hangs under the panel's root and not in the grid, so it never takes up
    // a cell. It is switched off only after its parts are in place.
    row->SetActive(false);
    area.payItemTemplate = item;

    auto* card = Widget(scene, root, "CreationPayItem", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {310, 190});
    AddImage(*card, palette::ButtonFace, true, 16);
    auto* cardButton = card->AddComponent<ui::Button>();
    auto* coin = card->AddComponent<CreationPayItem>();
    coin->PayItemButton = cardButton;
    // The description hangs from the top edge and the price stands on the bottom one. In the 190
    // high card they cover 20 to 100 and 110 to 170, measured from the top, which leaves 10
    // between them.
    auto* desc = Widget(scene, card, "Desc", {0, 1}, {1, 1}, {0.5f, 1}, {0, -20}, {-16, 80});
    coin->descText = AddLabel(scene, *desc, "", palette::FontMedium);
    auto* price = Widget(scene, card, "Price", {0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {-16, 60});
    coin->priceText = AddLabel(scene, *price, "", palette::FontMedium);
    coin->priceText->color = palette::Accent;
    host::Handle<CreationPayItem> hc(coin);
    cardButton->onClick.AddListener([hc] {
        if (auto* p = hc.Get()) p->ConfirmOrder();
    });
    card->SetActive(false);
    area.creationPayItemTemplate = coin;
}

} // namespace

// Returns the pay controller with its panel filled in but switched off. The store controller and
// the token verifier get objects of their own, and no pointer to them is kept here.
PayController* BuildPayPanels(host::Scene& scene, host::GameObject* canvas) {
    auto* pay = scene.CreateGameObject("PayController")->AddComponent<PayController>();
    scene.CreateGameObject("IapController")->AddComponent<IapController>();
    scene.CreateGameObject("JwtVerifier")->AddComponent<JwtVerifier>();

    // Centred over the screen like the other dialogs.
    auto* root = Widget(scene, canvas, kPayItemShowArea, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kWidth, 1400});
    AddImage(*root, palette::PanelBackground, true, 24);
    auto* area = root->AddComponent<PayItemShowArea>();
    area->highlightColor = palette::Accent;
    area->commonColor = palette::Text;
    auto* title = Widget(scene, root, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -kGap}, {-2 * kGap, kRow * 0.8f});
    AddLabel(scene, *title, "充值", palette::FontMedium)->bold = true;
    // Closing goes through the controller, as it does for the settings' back step and the tool bar
    // in BuildPay, so there is one way out of the panel and its state stays with the controller.
    AddButton(scene, root, "PayItemShowAreaClose", "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96})->onClick.AddListener([] {
        if (auto* p = PayController::Instance) p->HidePrintService();
    });

    // Balance and income (learning coins only).
    auto* top = Widget(scene, root, "TopArea", {0, 1}, {1, 1}, {0.5f, 1}, {0, -kGap - kRow}, {-2 * kGap, kRow * 1.4f});
    // Balance takes the upper half of the top area and income the lower half, by anchors alone, so
    // both follow if the area's height changes.
    auto* balance = Widget(scene, top, "Balance", {0, 0.5f}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    area->balanceShowArea = AddLabel(scene, *balance, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    auto* income = Widget(scene, top, "Income", {0, 0}, {1, 0.5f}, {0.5f, 0}, {0, 0}, {0, 0});
    area->incomeShowArea = AddLabel(scene, *income, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    area->topArea = RectOf(*top);

    // The cells.
    // Showing the panel sets the viewable area's position to half its height
    // above its anchor: it stands on the bottom of the cell area.
    auto* cells = Widget(scene, root, "CellArea", {0, 1}, {1, 1}, {0.5f, 1}, {0, -kGap - 2.6f * kRow},
                         {-2 * kGap, 640});
    // The position is that of the middle: 320 with a height of 640 covers the cell area exactly
    // from 0 to 640. Changing the area's height means changing both numbers here.
    auto* view = Widget(scene, cells, "ViewableArea", {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 320}, {0, 640});
    auto* grid = Widget(scene, view, "PayItemsContainer", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 640});
    auto* layout = grid->AddComponent<ui::GridLayoutGroup>();
    // Only the spacing is set here. The layout itself is handed to the pay controller below, while
    // the panel gets the rectangles.
    layout->spacing = {16, 16};
    area->viewableArea = RectOf(*view);
    area->payItemsContainer = RectOf(*grid);
    pay->layoutGroup = layout;

    // The payment service.
    auto* platform = Widget(scene, root, "PlatformPanel", {0, 0}, {1, 0}, {0.5f, 0}, {0, 3 * kRow + 3 * kGap},
                            {-2 * kGap, kRow});
    // The group must exist before the toggles, since each joins it while being built, and it lets
    // one service at a time be on. At 220 to either side of the middle, the 400 wide rows leave a
    // gap of 40.
    auto* group = platform->AddComponent<ui::ToggleGroup>();
    area->alipayToggle = ServiceToggle(scene, platform, "AlipayToggle", "支付宝", -220, group);
    area->wechatPayToggle = ServiceToggle(scene, platform, "WechatPayToggle", "微信支付", 220, group);
    // One service is chosen from the start, so the panel doesn't open without a choice. The change
    // event is not raised, so no listener runs while the panel is still being built.
    area->alipayToggle->SetIsOnWithoutNotify(true);
    area->platformPanel = RectOf(*platform);

    // Income to learning coins (learning coins only).
    auto* bottom = Widget(scene, root, "BottomArea", {0, 0}, {1, 0}, {0.5f, 0}, {0, kGap}, {-2 * kGap, 2 * kRow + kGap});
    // The bottom area is two rows and a gap high, 2 * 112 + 24 = 248. The input hangs from its top
    // and the button stands on its bottom, which leaves the 24 between them.
    auto* input = Widget(scene, bottom, "IncomeToBalanceInput", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kRow});
    AddImage(*input, palette::Background, true, 12);
    auto* text = AddLabel(scene, *input, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    auto* hint = AddLabel(scene, *input, "", palette::FontSmall, ui::TextAnchor::MiddleLeft);
    hint->color = palette::ButtonLabelDisabled;
    auto* field = input->AddComponent<ui::InputField>();
    field->textComponent = text;
    field->placeholder = hint;
    field->contentType = ui::InputField::ContentType::DecimalNumber;
    field->characterLimit = 16;
    // The amount is checked when editing ends, not at each key press, so a half-typed number is
    // left alone.
    field->onEndEdit.AddListener([](const std::string&) {
        if (auto* p = PayController::Instance)
            if (auto* a = p->payItemShowArea.Get()) a->CheckInput();
    });
    area->incomeToBalanceInputField = field;
    area->placeHolderText = hint;
    AddButton(scene, bottom, "ExchangeButton", "兑换学习币", {0.5f, 0}, {0.5f, 0}, {0, 0}, {kWidth - 2 * kGap, kRow})
        ->onClick.AddListener([] {
            if (auto* p = PayController::Instance)
                if (auto* a = p->payItemShowArea.Get()) a->Exchange();
        });
    area->bottomArea = RectOf(*bottom);

    BuildTemplates(scene, root, *area);
    // Assigned after the templates are built, so the controller receives a panel whose fields are
    // filled in.
    pay->payItemShowArea = area;
    root->SetActive(false);
    return pay;
}

void BuildPay(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = scene.FindRoot("Canvas");
    if (!canvas) {
        host::Debug::LogError("the payments need the canvas");
        return;
    }
    BuildPayPanels(scene, canvas);
    // The coroutine is started on the controller itself, so opening the panel doesn't depend on
    // the object whose button asked for it.
    auto top = [] {
        if (auto* p = PayController::Instance) p->StartCoroutine(p->ShowPrintService(2));
    };
    auto hide = [] {
        if (auto* p = PayController::Instance) p->HidePrintService();
    };
    // The account panel's top-up opens the learning-coin items.
    if (auto* account = scene.FindObjectOfType<Account::AccountController>(true)) {
        account->hooks.showCoinTopUp = top;
        // The top-up button is switched on only after its hook is set, so a press has something to
        // open. Without an account controller, both steps are skipped.
        if (auto* charge = FindIn(scene, "ChargeButton")) charge->SetActive(true);
    }
    // The settings get a pair: a test that tells whether the panel is showing, which is false when
    // there is no controller, and the action that closes it.
    if (auto* settings = scene.FindObjectOfType<Config::SettingController>(true))
        settings->printServiceBack = {[] { return PayController::Instance && PayController::Instance->PrintServiceShown(); },
                                      hide};
    if (auto* tools = scene.FindObjectOfType<Manual::ToolsManager>(true)) tools->hooks.hidePrintService = hide;
}

} // namespace tuvo::app
