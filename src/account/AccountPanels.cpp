#include "account/AccountPanels.h"

#include "account/AccountController.h"
#include "account/AccountText.h"
#include "frame/LocalizedType.h"
#include "net/AuthManager.h"
#include "net/NetManager.h"
#include "tools/ExtensionHelper.h"

namespace Account {

using LT = Common::LocalizedType;
using Network::NetManager;

namespace {

AccountController* Controller() { return AccountController::Instance; }

void Tip(bool ok, LT type) {
    if (auto* c = Controller()) c->Tip(ok, type);
}

std::string TextOf(const host::Handle<host::ui::InputField>& field) { return field ? field->text() : std::string(); }

void Empty(const host::Handle<host::ui::InputField>& field) {
    if (auto* f = field.Get()) f->SetTextWithoutNotify("");
}

void SetText(const host::Handle<host::ui::Text>& text, const std::string& value) {
    if (auto* t = text.Get()) t->text = value;
}

void SetInteractable(const host::Handle<host::ui::Button>& button, bool on) {
    if (auto* b = button.Get()) b->interactable = on;
}

void SetShown(const host::Handle<host::ui::Button>& button, bool on) {
    if (auto* b = button.Get()) b->gameObject().SetActive(on);
}

std::optional<std::string> BoundMobile() {
    auto* m = NetManager::Instance;
    return m ? m->BoundMobile : std::nullopt;
}

bool HasLoginToken() {
    auto* m = NetManager::Instance;
    return m && m->LoginToken && !m->LoginToken->empty();
}

} // namespace

// ---- the countdown panels ----

void CountdownPanel::UpdateSendTip(int timeLeft) {
    if (timeLeft <= 0) {
        SetText(sendCheckCodeShowArea, "发送验证码");
        SetInteractable(sendCheckCodeButton, true);
    } else {
        SetText(sendCheckCodeShowArea, std::to_string(timeLeft) + " s");
        SetInteractable(sendCheckCodeButton, false);
    }
}

void CountdownPanel::Show() { gameObject().SetActive(true); }
void CountdownPanel::Hide() { gameObject().SetActive(false); }
bool CountdownPanel::IsShown() const { return gameObject().activeSelf(); }

// ---- login and binding ----

void MobileCodePanel::Show() {
    Empty(checkCodeInputArea);
    Empty(mobileInputArea);
    SetInteractable(sendCheckCodeButton, false);
    CountdownPanel::Show();
}

void MobileCodePanel::EndMobileInput(const std::string& mobile) {
    auto* c = Controller();
    SetInteractable(sendCheckCodeButton, c && c->IsMobile(mobile));
}

void MobileCodePanel::SendCheckCode() {
    SetInteractable(sendCheckCodeButton, false);
    const std::string mobile = Mobile();
    auto* c = Controller();
    if (!c) return;
    if (c->IsMobile(mobile)) c->SendCheckCode(mobile);
    else c->Tip(false, LT::InvalidMobile);
}

std::string MobileCodePanel::Mobile() const { return Trim(TextOf(mobileInputArea)); }
std::string MobileCodePanel::CheckCode() const { return Trim(TextOf(checkCodeInputArea)); }

void MobileCodePanel::SetInfo(const std::string& mobile, const std::string& code) {
    if (auto* f = mobileInputArea.Get()) f->SetTextWithoutNotify(mobile);
    if (auto* f = checkCodeInputArea.Get()) f->SetTextWithoutNotify(code);
}

bool MobileCodePanel::CheckForm(std::string& mobile, std::string& code) const {
    mobile = Mobile();
    code = CheckCode();
    auto* c = Controller();
    if (!c) return false;
    if (!c->IsMobile(mobile)) {
        c->Tip(false, LT::InvalidMobile);
        return false;
    }
    if (code.empty()) {
        c->Tip(false, LT::CheckCodeIsEmpty);
        return false;
    }
    return true;
}

void LoginPanel::Login() {
    std::string mobile, code;
    if (CheckForm(mobile, code)) Controller()->Login(mobile, code);
}

void LoginPanel::ShowLoginButton() { SetShown(loginButton, true); }

void BindMobilePanel::BindMobile() {
    std::string mobile, code;
    if (CheckForm(mobile, code)) Controller()->BindMobile(mobile, code);
}

void BindMobilePanel::ShowBindButton() { SetShown(bindButton, true); }

// ---- account information ----

void AccountInfoPanel::ShowAmountsAndName() {
    auto* m = NetManager::Instance;
    const bool valid = m && m->IsValid;
    SetInteractable(usernameButton, !valid);
    SetText(usernameShowArea, valid && m->Username ? *m->Username : std::string("匿名用户"));
    SetText(learnCoinsShowArea, FormatHundredths(m ? m->Balance : 0));
    SetText(incomeShowArea, "￥" + FormatHundredths(m ? m->CreationIncome : 0));
}

void AccountInfoPanel::Show() {
    ShowAmountsAndName();
    SetText(mobileShowArea, MaskMobile(BoundMobile()));
    const auto mobile = BoundMobile();
    SetShown(bindButton, !mobile || IsBlank(*mobile));
    gameObject().SetActive(true);
}

void AccountInfoPanel::RefreshLoginInfo() {
    if (!HasLoginToken()) {
        SetShown(logoutButton, false);
        SetShown(deleteAccountButton, false);
        SetShown(loginButton, true);
        SetShown(bindButton, true);
        SetText(mobileShowArea, "未绑定");
    } else {
        SetShown(logoutButton, true);
        SetShown(deleteAccountButton, true);
        SetShown(loginButton, false);
        SetShown(bindButton, false);
        if (const auto mobile = BoundMobile(); mobile && !mobile->empty()) SetText(mobileShowArea, MaskMobile(mobile));
    }
    ShowAmountsAndName();
}

void AccountInfoPanel::Hide() { gameObject().SetActive(false); }
bool AccountInfoPanel::IsShown() const { return gameObject().activeSelf(); }

void AccountInfoPanel::SetUsername() {
    if (auto* m = NetManager::Instance)
        if (auto* p = m->nicknameSettingPanel.Get()) p->gameObject().SetActive(true);
}

void AccountInfoPanel::Charge() {
    auto* c = Controller();
    if (!c) return;
    if (!HasLoginToken()) c->ShowLogin();
    else if (c->hooks.showCoinTopUp) c->hooks.showCoinTopUp();
}

void AccountInfoPanel::Withdraw() { Tip(false, LT::NotSupportWithdraw); }

void AccountInfoPanel::OpenUserTerm() {
    if (auto* c = Controller()) c->OpenWebPage("useTerm.html");
}

void AccountInfoPanel::OpenPrivacyPolicy() {
    if (auto* c = Controller()) c->OpenWebPage("privacyPolicy.html");
}

void AccountInfoPanel::Logout() {
    auto* c = Controller();
    if (!c) return;
    host::Handle<AccountController> controller(c);
    c->Confirm("退出当前账号？", [controller] {
        if (!controller) return;
        if (auto* m = NetManager::Instance) m->ClearLoginToken();
        auto refresh = [](host::Handle<AccountController> owner) -> host::Routine {
            if (auto* m = NetManager::Instance) {
                auto fetch = m->FetchDeviceInfo();
                co_await fetch;
            }
            if (!owner) co_return;
            if (auto* a = Network::AuthManager::Instance) {
                auto auth = a->RefreshAuth();
                co_await auth;
            }
        };
        controller->StartCoroutine(refresh(controller));
    });
}

// ---- withdrawal ----

int WithdrawToAlipayPanel::Upper() const {
    auto* m = NetManager::Instance;
    return m ? std::min(m->CreationIncome, m->WithdrawAmountUp) : 0;
}

void WithdrawToAlipayPanel::Show() {
    auto* m = NetManager::Instance;
    if (!m) return;
    if (m->CreationIncome < m->WithdrawAmountDown) {
        Tip(false, LT::NotSupportWithdraw);
        return;
    }
    if (!m->BoundMobile || IsBlank(*m->BoundMobile)) {
        Tip(false, LT::DeviceHasNotBoundMobile);
        return;
    }
    SetText(mobileShowArea, MaskMobile(m->BoundMobile));
    Empty(checkCodeInputArea);
    Empty(withdrawAmountInputField);
    Empty(alipayIdentityNameInputArea);
    Empty(alipayIdentityInputArea);
    SetText(withdrawAmountPlaceholder, "可提现金额范围￥【" + FormatHundredths(m->WithdrawAmountDown) + "~" +
                                           FormatHundredths(Upper()) + "】");
    SetInteractable(sendCheckCodeButton, true);
    auto* c = Controller();
    SetShown(withdrawButton, c && c->Sending());
    CountdownPanel::Show();
}

std::optional<int> WithdrawToAlipayPanel::CheckAmount(const std::string& text, bool empty) {
    auto* m = NetManager::Instance;
    const auto amount = ParseHundredths(text);
    LT refusal{};
    if (!amount) refusal = LT::InputError;
    else if (!m || *amount < m->WithdrawAmountDown) refusal = LT::NotSupportWithdraw;
    else if (*amount > Upper()) refusal = LT::WithdrawAmountIsInvalid;
    else return amount;
    if (empty) Empty(withdrawAmountInputField);
    Tip(false, refusal);
    return std::nullopt;
}

void WithdrawToAlipayPanel::EndWithdrawAmountInput(const std::string& text) { CheckAmount(text, true); }

void WithdrawToAlipayPanel::SendCheckCode() {
    SetInteractable(sendCheckCodeButton, false);
    if (auto* c = Controller()) c->SendCheckCode(BoundMobile().value_or(""));
}

void WithdrawToAlipayPanel::Withdraw() {
    const std::string code = Trim(TextOf(checkCodeInputArea));
    if (code.empty()) {
        Tip(false, LT::CheckCodeIsEmpty);
        return;
    }
    const std::string account = Trim(TextOf(alipayIdentityInputArea));
    const std::string name = Trim(TextOf(alipayIdentityNameInputArea));
    const std::string amountText = TextOf(withdrawAmountInputField);
    if (account.empty() || name.empty() || IsBlank(amountText)) {
        Tip(false, LT::IncompleteFormInput);
        return;
    }
    // Checked again: the button can be pressed while the amount is still being edited.
    const auto amount = CheckAmount(amountText, true);
    if (!amount) return;
    if (auto* c = Controller()) c->Withdraw(BoundMobile().value_or(""), code, account, name, *amount);
}

void WithdrawToAlipayPanel::ShowWithdrawButton() { SetShown(withdrawButton, true); }

// ---- feedback ----

void FeedbackPanel::Show() {
    Clear();
    gameObject().SetActive(true);
}

void FeedbackPanel::Hide() { gameObject().SetActive(false); }
bool FeedbackPanel::IsShown() const { return gameObject().activeSelf(); }

void FeedbackPanel::Clear() {
    Empty(subjectInputArea);
    Empty(descInputArea);
    SetInteractable(commitFeedbackButton, true);
}

void FeedbackPanel::CommitFeedback() {
    const std::string subject = TextOf(subjectInputArea);
    const std::string desc = TextOf(descInputArea);
    if (IsBlank(subject) || IsBlank(desc)) {
        Tip(false, LT::InputError);
        return;
    }
    auto* c = Controller();
    if (!c || !c->NetworkAvailable()) return;
    SetInteractable(commitFeedbackButton, false);
    c->CommitFeedback(subject, desc);
}

void FeedbackPanel::CopyQQToClipboard() {
    if (auto* c = Controller()) c->CopyToClipboard(c->customerServiceContact);
}

// ---- deletion ----

void AccountDeletePanel::Show() {
    if (auto* s = firstStep.Get()) s->SetActive(true);
    if (auto* s = nextStep.Get()) s->SetActive(false);
    if (auto* t = readTermToggle.Get()) Common::ExtensionHelper::Set(*t, false, false);
    SetInteractable(nextButton, false);
    CountdownPanel::Show();
}

void AccountDeletePanel::ChangeToggleState(bool on) { SetInteractable(nextButton, on); }

void AccountDeletePanel::OpenUserTermAboutAccountDelete() {
    if (auto* c = Controller()) c->OpenWebPage("accountDelete.html");
}

void AccountDeletePanel::Next() {
    if (auto* s = firstStep.Get()) s->SetActive(false);
    Empty(checkCodeInput);
    SetInteractable(sendCheckCodeButton, true);
    SetText(sendCheckCodeShowArea, "发送验证码");
    if (auto* s = nextStep.Get()) s->SetActive(true);
}

void AccountDeletePanel::SendCheckCode() {
    SetInteractable(sendCheckCodeButton, false);
    const auto mobile = BoundMobile();
    if (!mobile || IsBlank(*mobile)) {
        Tip(false, LT::InvalidRequest);
        return;
    }
    if (auto* c = Controller()) c->SendCheckCode(*mobile);
}

void AccountDeletePanel::ConfirmToDeleteAccount() {
    const std::string code = Trim(TextOf(checkCodeInput));
    if (code.empty()) {
        Tip(false, LT::IncompleteFormInput);
        return;
    }
    if (auto* c = Controller()) c->ConfirmToDeleteAccount(code);
}

} // namespace Account
