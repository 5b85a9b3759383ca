/*
 * Builds the account user interface in code and joins it to the controller, the tool bar and the
 * network managers. BuildAccount is the entry: it needs the canvas, lets BuildAccountPanels create
 * the controller and its hidden panels, adds the account button to the creation menu, then sets
 * the hooks between the managers. The panels are laid out with Form, whose cursor y moves down as
 * rows are added, so the order of calls is the order on screen and the height is set last. Clicks
 * go through Call for a panel's own method or CallController for the controller's, and both look
 * their target up at the time of the click.
 */
#include "app/AccountAssembly.h"

#include "account/AccountController.h"
#include "app/Palette.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "host/core/Application.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "net/AuthManager.h"
#include "net/NetManager.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::Vector2;
using namespace Account;
using host::ui::RectOf;

constexpr float kRow = 112;
constexpr float kGap = 24;
constexpr float kWidth = palette::DialogWidth;

// A centred dialog whose rows are stacked from its top.
struct Form {
    // The form only borrows the scene and the root and is used while building; listeners must not
    // capture it.
    host::Scene& scene;
    host::GameObject* root;
    // Top edge of the next row, measured from the root's top and negative downwards. A default row
    // sits at -24 and moves the cursor to -24 - (112 + 24) = -160.
    float y = -kGap;

    // Rows hang from the top centre of the root, so changing the root's height later in Close does
    // not move them.
    host::GameObject* Row(const std::string& name, float height = kRow, float width = kWidth - 2 * kGap) {
        auto* go = Widget(scene, root, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {width, height});
        y -= height + kGap;
        return go;
    }
    ui::Text* Line(const std::string& name, const std::string& text, float size = palette::FontMedium) {
        auto* t = AddLabel(scene, *Row(name, kRow * 0.7f), text, size, ui::TextAnchor::MiddleLeft);
        return t;
    }
    ui::InputField* Input(const std::string& name, const std::string& hint, float width = kWidth - 2 * kGap) {
        auto* go = Row(name, kRow, width);
        return MakeInput(go, hint);
    }
    // Kept apart from Input so that a field can be built inside part of a row, as CheckCodeRow
    // does, without moving the cursor.
    ui::InputField* MakeInput(host::GameObject* go, const std::string& hint) {
        AddImage(*go, palette::Background, true, 12);
        auto* text = AddLabel(scene, *go, "", palette::FontMedium, ui::TextAnchor::MiddleLeft);
        auto* placeholder = AddLabel(scene, *go, hint, palette::FontSmall, ui::TextAnchor::MiddleLeft);
        placeholder->color = palette::ButtonLabelDisabled;
        auto* field = go->AddComponent<ui::InputField>();
        field->textComponent = text;
        field->placeholder = placeholder;
        // A default that callers replace after the call where needed, such as 20 for the mobile
        // number and 500 for the feedback text.
        field->characterLimit = 64;
        return field;
    }
    ui::Button* Button(const std::string& name, const std::string& label) {
        auto* b = AddButton(scene, root, name, label, {0.5f, 1}, {0.5f, 1}, {0, y}, {kWidth - 2 * kGap, kRow});
        y -= kRow + kGap;
        return b;
    }
    // Two buttons side by side on one row.
    std::pair<ui::Button*, ui::Button*> Pair(const std::string& a, const std::string& la, const std::string& b,
                                            const std::string& lb) {
        // Three gaps are taken off: one at each side and one in the middle. With a width of 900
        // each button is (900 - 72) / 2 = 414 wide; it starts 12 from the centre and ends at 426
        // of 450, which leaves 24 at the edge.
        const float w = (kWidth - 3 * kGap) / 2;
        auto* left = AddButton(scene, root, a, la, {0.5f, 1}, {1, 1}, {-kGap / 2, y}, {w, kRow});
        auto* right = AddButton(scene, root, b, lb, {0.5f, 1}, {0, 1}, {kGap / 2, y}, {w, kRow});
        y -= kRow + kGap;
        return {left, right};
    }
    // The form's height follows its rows.
    void Close() { RectOf(*root)->sizeDelta = {kWidth, -y}; }
};

// The height of 400 is provisional; the caller must call Close on the returned form after its last
// row. The close button is pinned to the top right corner and takes no row.
Form Dialog(host::Scene& scene, host::GameObject* canvas, const std::string& name, const std::string& title) {
    auto* root = Widget(scene, canvas, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kWidth, 400});
    AddImage(*root, palette::PanelBackground, true, 24);
    Form f{scene, root};
    auto* head = f.Row("Title", kRow * 0.8f);
    AddLabel(scene, *head, title, palette::FontMedium)->bold = true;
    auto* close = AddButton(scene, root, name + "Close", "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96});
    // A handle is captured instead of the pointer, so a click after the object has gone does
    // nothing. Closing only deactivates the dialog, and it can be shown again with its components
    // in place.
    host::Handle<host::GameObject> self(root);
    close->onClick.AddListener([self] {
        if (self) self->SetActive(false);
    });
    return f;
}

// The send button with its countdown label, and the check-code input beside it.
ui::InputField* CheckCodeRow(Form& f, CountdownPanel& panel, std::function<void()> send) {
    auto* row = f.Row("CheckCodeRow");
    const float sendWidth = 300;
    // The input stretches with the row, less the send button and a gap: 300 + 24 = 324. In a row
    // of 852 it is 528 wide.
    auto* input = Widget(f.scene, row, "CheckCodeInput", {0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {-sendWidth - kGap, 0});
    RectOf(*input)->anchoredPosition = {0, 0};
    RectOf(*input)->pivot = {0, 0.5f};
    auto* field = f.MakeInput(input, "验证码");
    field->contentType = ui::InputField::ContentType::IntegerNumber;
    auto* button = AddButton(f.scene, row, "SendCheckCodeButton", "发送验证码", {1, 0.5f}, {1, 0.5f}, {0, 0}, {sendWidth, kRow});
    button->onClick.AddListener(std::move(send));
    // The panel must derive from CountdownPanel, which receives both the button and the text
    // inside it, so the button's own label serves as the countdown display.
    panel.sendCheckCodeButton = button;
    panel.sendCheckCodeShowArea = button->gameObject().GetComponentInChildren<ui::Text>();
    return field;
}

// Binds a panel method to a click through a handle, so the listener does not keep a bare pointer
// to a panel that may be destroyed before it.
template <class P>
std::function<void()> Call(P* panel, void (P::*method)()) {
    host::Handle<P> h(panel);
    return [h, method] {
        if (auto* p = h.Get()) (p->*method)();
    };
}

// Instance is read at each click and not captured, so the buttons can be wired without passing the
// controller to the builders, and a click without a controller is ignored.
std::function<void()> CallController(void (AccountController::*method)()) {
    return [method] {
        if (auto* c = AccountController::Instance) (c->*method)();
    };
}

// The login and binding forms differ only in texts, panel type and submit action. The two member
// pointers tell the template which field of P receives the submit button and which method it runs.
template <class P>
P* MobileForm(host::Scene& scene, host::GameObject* canvas, const char* name, const char* title, const char* submit,
              host::Handle<ui::Button> P::*submitButton, void (P::*onSubmit)()) {
    Form f = Dialog(scene, canvas, name, title);
    auto* panel = f.root->AddComponent<P>();
    panel->mobileInputArea = f.Input("MobileInput", "手机号");
    panel->mobileInputArea->contentType = ui::InputField::ContentType::IntegerNumber;
    panel->mobileInputArea->characterLimit = 20;
    host::Handle<P> h(panel);
    panel->mobileInputArea->onEndEdit.AddListener([h](const std::string& text) {
        if (h) h->EndMobileInput(text);
    });
    // The same handler as for the end of editing, so the panel also follows the number while it is
    // being typed.
    panel->mobileInputArea->onValueChanged.AddListener([h](const std::string& text) {
        if (h) h->EndMobileInput(text);
    });
    // P is named explicitly because SendCheckCode is taken from the base class: deduction would
    // get the derived type from the panel and MobileCodePanel from the method, and fail.
    panel->checkCodeInputArea = CheckCodeRow(f, *panel, Call<MobileCodePanel>(panel, &MobileCodePanel::SendCheckCode));
    auto* button = f.Button(std::string(name) + "Submit", submit);
    button->onClick.AddListener(Call(panel, onSubmit));
    panel->*submitButton = button;
    // Shown once a check code has been sent.
    button->gameObject().SetActive(false);
    // The submit button is inactive but has already moved the cursor, so the height includes its
    // place and the dialog need not be resized when it appears.
    f.Close();
    f.root->SetActive(false);
    return panel;
}

AccountInfoPanel* BuildInfoPanel(host::Scene& scene, host::GameObject* canvas, bool topUp) {
    // Slides in from the left edge under the top bar, like the creation menu.
    auto* root = Widget(scene, canvas, "AccountInfoPanel", {0, 1}, {0, 1}, {0, 1}, {0, -palette::TopBarHeight}, {kWidth, 400});
    AddImage(*root, palette::PanelBackground, true, 24);
    // Form only needs a root of width kWidth; the rows are placed relative to that root, so it
    // works for this panel at the screen's left edge as well as for a centred dialog.
    Form f{scene, root};
    auto* panel = root->AddComponent<AccountInfoPanel>();
    auto* head = f.Row("Head");
    // The head row is kWidth - 2 * kGap wide and also holds the close button of 96. With a width
    // of 900 the row is 852 and the name takes 732, which leaves a gap of 24 before the close
    // button.
    auto* name = AddButton(scene, head, "UsernameButton", "匿名用户", {0, 0.5f}, {0, 0.5f}, {0, 0}, {kWidth - 3 * kGap - 96, kRow});
    panel->usernameButton = name;
    panel->usernameShowArea = name->gameObject().GetComponentInChildren<ui::Text>();
    name->onClick.AddListener(Call(panel, &AccountInfoPanel::SetUsername));
    auto* close = AddButton(scene, head, "CloseButton", "×", {1, 0.5f}, {1, 0.5f}, {0, 0}, {96, 96});
    close->onClick.AddListener(Call(panel, &AccountInfoPanel::Hide));

    // Puts a fixed caption at the left and a value label at the right of the same row, and returns
    // the value label for the panel to fill.
    auto labelled = [&](const char* rowName, const char* label) {
        auto* row = f.Row(rowName, kRow * 0.7f);
        AddLabel(scene, *row, label, palette::FontMedium, ui::TextAnchor::MiddleLeft);
        return AddLabel(scene, *row, "", palette::FontMedium, ui::TextAnchor::MiddleRight);
    };
    panel->learnCoinsShowArea = labelled("CoinsRow", "学习币");
    panel->incomeShowArea = labelled("IncomeRow", "作品收益");
    panel->mobileShowArea = labelled("MobileRow", "手机号");

    auto [login, bind] = f.Pair("LoginButton", "登录", "BindButton", "绑定手机");
    panel->loginButton = login;
    panel->bindButton = bind;
    login->onClick.AddListener(CallController(&AccountController::ShowLogin));
    bind->onClick.AddListener(CallController(&AccountController::ShowBindMobile));
    auto [withdraw, records] = f.Pair("WithdrawButton", "提现", "IncomeRecordButton", "收益记录");
    withdraw->onClick.AddListener(CallController(&AccountController::ShowWithdrawPanel));
    records->onClick.AddListener(CallController(&AccountController::ViewIncomeRecordList));
    // Both buttons are built and wired whatever topUp says. When it is false the charge button is
    // only deactivated, and the feedback button keeps its half of the row.
    auto [feedback, topUpButton] = f.Pair("FeedbackButton", "意见反馈", "ChargeButton", "充值");
    feedback->onClick.AddListener(CallController(&AccountController::OpenFeedback));
    topUpButton->onClick.AddListener(Call(panel, &AccountInfoPanel::Charge));
    // The top-up waits for the payments; until then it is not offered.
    topUpButton->gameObject().SetActive(topUp);
    auto [terms, privacy] = f.Pair("UserTermButton", "用户协议", "PrivacyPolicyButton", "隐私政策");
    terms->onClick.AddListener(Call(panel, &AccountInfoPanel::OpenUserTerm));
    privacy->onClick.AddListener(Call(panel, &AccountInfoPanel::OpenPrivacyPolicy));
    auto [logout, remove] = f.Pair("LogoutButton", "退出登录", "DeleteAccountButton", "注销账号");
    panel->logoutButton = logout;
    panel->deleteAccountButton = remove;
    logout->onClick.AddListener(Call(panel, &AccountInfoPanel::Logout));
    remove->onClick.AddListener(CallController(&AccountController::DeleteAccount));
    f.Close();
    root->SetActive(false);
    return panel;
}

WithdrawToAlipayPanel* BuildWithdrawPanel(host::Scene& scene, host::GameObject* canvas) {
    Form f = Dialog(scene, canvas, "WithdrawToAlipayPanel", "提现到支付宝");
    auto* panel = f.root->AddComponent<WithdrawToAlipayPanel>();
    panel->alipayIdentityInputArea = f.Input("AlipayIdentityInput", "支付宝账号");
    panel->alipayIdentityNameInputArea = f.Input("AlipayIdentityNameInput", "真实姓名");
    auto* amount = f.Input("WithdrawAmountInput", "");
    amount->contentType = ui::InputField::ContentType::DecimalNumber;
    panel->withdrawAmountInputField = amount;
    // The panel gets the placeholder label as well as the field, which gives it access to the hint
    // shown while no amount is entered.
    panel->withdrawAmountPlaceholder = amount->placeholder.Get();
    host::Handle<WithdrawToAlipayPanel> h(panel);
    // Unlike the mobile number, the amount is handed over only when editing ends, so a half-typed
    // number does not reach the panel.
    amount->onEndEdit.AddListener([h](const std::string& text) {
        if (h) h->EndWithdrawAmountInput(text);
    });
    panel->mobileShowArea = f.Line("MobileRow", "");
    panel->checkCodeInputArea = CheckCodeRow(f, *panel, Call(panel, &WithdrawToAlipayPanel::SendCheckCode));
    auto* button = f.Button("WithdrawSubmit", "提现");
    button->onClick.AddListener(Call(panel, &WithdrawToAlipayPanel::Withdraw));
    panel->withdrawButton = button;
    f.Close();
    f.root->SetActive(false);
    return panel;
}

FeedbackPanel* BuildFeedbackPanel(host::Scene& scene, host::GameObject* canvas) {
    Form f = Dialog(scene, canvas, "FeedbackPanel", "意见反馈");
    auto* panel = f.root->AddComponent<FeedbackPanel>();
    panel->subjectInputArea = f.Input("SubjectInput", "主题");
    auto* desc = f.Input("DescInput", "描述", kWidth - 2 * kGap);
    // The description accepts line breaks and longer text than the default limit, but its row
    // keeps the ordinary height of 112.
    desc->lineType = ui::InputField::LineType::MultiLineNewline;
    desc->characterLimit = 500;
    panel->descInputArea = desc;
    auto [copy, commit] = f.Pair("CopyQQButton", "复制客服联系方式", "CommitFeedbackButton", "提交");
    copy->onClick.AddListener(Call(panel, &FeedbackPanel::CopyQQToClipboard));
    commit->onClick.AddListener(Call(panel, &FeedbackPanel::CommitFeedback));
    panel->commitFeedbackButton = commit;
    f.Close();
    f.root->SetActive(false);
    return panel;
}

AccountDeletePanel* BuildDeletePanel(host::Scene& scene, host::GameObject* canvas) {
    Form f = Dialog(scene, canvas, "AccountDeletePanel", "注销账号");
    auto* panel = f.root->AddComponent<AccountDeletePanel>();
    // Both steps start at this height and cover the same area, so swapping which one is active
    // changes the page without moving anything else.
    const float top = f.y;
    // First step: the terms and the toggle that says they were read.
    auto* first = Widget(scene, f.root, "FirstStep", {0, 1}, {1, 1}, {0.5f, 1}, {0, top}, {0, 3 * (kRow + kGap)});
    // A nested form with its cursor at 0, since the title and the outer gap are already above it.
    // Its three rows of 112 + 24 use exactly the 408 given to the step.
    Form one{scene, first, 0};
    auto* terms = one.Button("AccountDeleteTermButton", "查看注销须知");
    terms->onClick.AddListener(Call(panel, &AccountDeletePanel::OpenUserTermAboutAccountDelete));
    // The toggle component goes on the row itself, with the box, its mark and the label as
    // children. The label starts at 100, which is 20 past the box of 80, and gives up the same 100
    // in width.
    auto* toggleRow = one.Row("ReadTermToggle");
    auto* box = Widget(scene, toggleRow, "Box", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {80, 80});
    AddImage(*box, palette::ButtonFace, true, 8);
    auto* mark = Widget(scene, box, "Checkmark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {48, 48});
    AddImage(*mark, palette::Accent, false, 6);
    auto* label = Widget(scene, toggleRow, "Label", {0, 0}, {1, 1}, {0, 0.5f}, {100, 0}, {-100, 0});
    AddLabel(scene, *label, "我已阅读并同意注销须知", palette::FontMedium, ui::TextAnchor::MiddleLeft);
    auto* toggle = toggleRow->AddComponent<ui::Toggle>();
    toggle->graphic = mark;
    host::Handle<AccountDeletePanel> h(panel);
    toggle->onValueChanged.AddListener([h](bool on) {
        if (h) h->ChangeToggleState(on);
    });
    panel->readTermToggle = toggle;
    auto* next = one.Button("NextButton", "下一步");
    next->onClick.AddListener(Call(panel, &AccountDeletePanel::Next));
    panel->nextButton = next;
    panel->firstStep = first;
    // Next step: the check code and the confirmation.
    auto* second = Widget(scene, f.root, "NextStep", {0, 1}, {1, 1}, {0.5f, 1}, {0, top}, {0, 3 * (kRow + kGap)});
    // These rows are a little shorter, because the hint line is 78.4 high: 102.4 + 136 + 136 =
    // 374.4, which fits in the 408 of the step.
    Form two{scene, second, 0};
    two.Line("MobileHint", "验证码将发送到绑定的手机号");
    panel->checkCodeInput = CheckCodeRow(two, *panel, Call(panel, &AccountDeletePanel::SendCheckCode));
    auto* confirm = two.Button("ConfirmDeleteButton", "确认注销");
    confirm->onClick.AddListener(Call(panel, &AccountDeletePanel::ConfirmToDeleteAccount));
    panel->nextStep = second;
    // The dialog starts on the first step; the panel holds both step objects so that it can switch
    // between them.
    second->SetActive(false);
    // The nested forms moved their own cursors and not this one, so the shared area is added by
    // hand, once for both steps. From -137.6 the cursor goes to -545.6, and Close makes the dialog
    // 545.6 high.
    f.y = top - 3 * (kRow + kGap);
    f.Close();
    f.root->SetActive(false);
    return panel;
}

// This panel has a fixed height of 1200 and never calls Close, because the list takes up whatever
// the title leaves.
void BuildIncomeList(host::Scene& scene, host::GameObject* canvas, AccountController& account) {
    auto* root = Widget(scene, canvas, "AccountIncomeRecordListPanel", {0, 1}, {0, 1}, {0, 1}, {0, -palette::TopBarHeight},
                        {kWidth, 1200});
    AddImage(*root, palette::PanelBackground, true, 24);
    Form f{scene, root};
    auto* head = f.Row("Title", kRow * 0.8f);
    AddLabel(scene, *head, "收益记录", palette::FontMedium)->bold = true;
    host::Handle<host::GameObject> self(root);
    AddButton(scene, root, "CloseButton", "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96})->onClick.AddListener([self] {
        if (self) self->SetActive(false);
    });
    // The view stretches with the panel, and its size is given as a difference. After the title
    // f.y is -137.6, so the height is 1200 - 137.6 - 24 = 1038.4, which ends 24 above the panel's
    // bottom.
    auto* view = Widget(scene, root, "RecordList", {0, 0}, {1, 1}, {0.5f, 1}, {0, f.y}, {-2 * kGap, f.y - kGap});
    view->AddComponent<ui::RectMask2D>();
    AddImage(*view, palette::Background, true, 12);
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->horizontal = false;
    auto* content = Widget(scene, view, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    // The column stacks the records and the fitter gives the content their preferred height, so
    // the scroll range follows the number of records without being computed here.
    auto* column = content->AddComponent<ui::VerticalLayoutGroup>();
    column->spacing = 8;
    column->padding = {16, 16, 16, 16};
    content->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    // The row template stays hidden beside the list.
    auto* row = Widget(scene, root, "AccountIncomeRecord", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {kWidth - 4 * kGap, 80});
    auto* text = AddLabel(scene, *row, "", palette::FontSmall + 4, ui::TextAnchor::MiddleLeft);
    auto* record = row->AddComponent<AccountIncomeRecord>();
    record->recordInfoText = text;
    // The template is a child of the panel and not of the content, so it takes no place in the
    // column.
    row->SetActive(false);
    account.accountIncomeRecordListPanel = RectOf(*root);
    account.accountIncomeRecordListShowArea = scroll;
    account.accountIncomeRecordTemplate = record;
    root->SetActive(false);
}

// The account button opens the account panel; it heads the creation menu.
void BuildAccountButton(host::Scene& scene) {
    // The menu is found by name among all rect transforms, inactive ones included, since it may be
    // hidden while the scene is assembled. The search runs to the end, so the last match would
    // win.
    host::GameObject* menu = nullptr;
    for (auto& r : scene.roots())
        for (auto* t : r->GetComponentsInChildren<ui::RectTransform>(true))
            if (t->gameObject().name() == kCreationMenu) menu = &t->gameObject();
    // Falls back to a scene search, inactive objects included, for the case that Instance is not
    // set yet.
    auto* tools = Manual::ToolsManager::Instance ? Manual::ToolsManager::Instance
                                                 : scene.FindObjectOfType<Manual::ToolsManager>(true);
    // Giving up here costs only the button: BuildAccount goes on and the panels and hooks are
    // still set up.
    if (!menu || !tools) {
        host::Debug::LogError("the account button needs the creation menu");
        return;
    }
    auto* button = AddButton(scene, menu, kAccountButton, "我的", {0, 1}, {0, 1}, {0, 0},
                             {palette::CreationMenuWidth - 48, palette::TopBarButtonHeight});
    button->gameObject().transform().SetAsFirstSibling();
    // front() needs at least one text, which the label made by AddButton provides; an empty list
    // here would be undefined behaviour.
    tools->accountBtnText = button->gameObject().GetComponentsInChildren<ui::Text>(true).front();
    // The menu list is closed before the account panel is shown. Each manager is looked up and
    // tested separately, so one missing does not stop the other.
    button->onClick.AddListener([] {
        if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
        if (auto* c = AccountController::Instance) c->ShowAccountInfo();
    });
}

} // namespace

Account::AccountController* BuildAccountPanels(host::Scene& scene, host::GameObject* canvas) {
    // The controller comes first because its fields receive each panel as it is built, and
    // BuildIncomeList writes into it directly.
    auto* account = scene.CreateGameObject("AccountController")->AddComponent<AccountController>();
    // Built first, so the forms it opens (login, binding, ...) draw over it.
    account->accountInfoPanel = BuildInfoPanel(scene, canvas, false);
    account->loginPanel = MobileForm<LoginPanel>(scene, canvas, "LoginPanel", "手机号登录", "登录", &LoginPanel::loginButton,
                                                 &LoginPanel::Login);
    account->bindMobilePanel = MobileForm<BindMobilePanel>(scene, canvas, "BindMobilePanel", "绑定手机号", "绑定",
                                                           &BindMobilePanel::bindButton, &BindMobilePanel::BindMobile);
    account->withdrawToAlipayPanel = BuildWithdrawPanel(scene, canvas);
    account->feedbackPanel = BuildFeedbackPanel(scene, canvas);
    account->accountDeletePanel = BuildDeletePanel(scene, canvas);
    BuildIncomeList(scene, canvas, *account);
    return account;
}

// Must run after the canvas, the creation menu and the managers exist, because it looks them up
// once and does not try again.
void BuildAccount(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = scene.FindRoot("Canvas");
    if (!canvas) {
        host::Debug::LogError("the account area needs the canvas");
        return;
    }
    auto* account = BuildAccountPanels(scene, canvas);
    BuildAccountButton(scene);

    // The device record and the rights refresh the account panel and the button.
    auto update = [] {
        if (auto* c = AccountController::Instance) c->UpdateUsername();
    };
    // A manager that is absent is skipped. Assigning replaces whatever the hook held before, and
    // the lambda captures nothing, so the same one can serve both managers.
    if (auto* net = scene.FindObjectOfType<Network::NetManager>(true)) net->hooks.updateUsername = update;
    if (auto* auth = scene.FindObjectOfType<Network::AuthManager>(true)) auth->hooks.updateUsername = update;
    // The way back from the controller to the tool bar. The tools manager is looked up at each
    // call, so the hook stays valid if that object is replaced or gone.
    account->hooks.updateToolsUsername = [] {
        if (auto* t = Manual::ToolsManager::Instance) t->UpdateUsername();
    };
    // Lets the tool bar close the account panels through a plain callback set here, again with the
    // controller looked up when it is called.
    if (auto* tools = scene.FindObjectOfType<Manual::ToolsManager>(true))
        tools->hooks.closeAllPanel = [] {
            if (auto* c = AccountController::Instance) c->CloseAllPanel();
        };
}

} // namespace tuvo::app
