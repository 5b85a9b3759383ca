#pragma once
// The account panels. Each is a component on its panel's root object, which
// it shows and hides; the requests and their replies belong to
// AccountController.
#include <optional>
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Account {

// A panel with the shared check-code countdown on its send button.
class CountdownPanel : public host::Component {
public:
    host::Handle<host::ui::Button> sendCheckCodeButton;
    host::Handle<host::ui::Text> sendCheckCodeShowArea;

    // timeLeft <= 0: "发送验证码" and the button usable; else "{0} s" and not usable.
    void UpdateSendTip(int timeLeft);
    void Show();
    void Hide();
    bool IsShown() const;
};

// The twin forms of a mobile number and its check code.
class MobileCodePanel : public CountdownPanel {
public:
    host::Handle<host::ui::InputField> mobileInputArea;
    host::Handle<host::ui::InputField> checkCodeInputArea;

    void Show();
    // End of editing of the mobile input: the untrimmed text decides.
    void EndMobileInput(const std::string& mobile);
    void SendCheckCode();
    std::string Mobile() const;
    std::string CheckCode() const;
    void SetInfo(const std::string& mobile, const std::string& code);

protected:
    virtual host::ui::Button* SubmitButton() const = 0;
    // Checks the form and hands it on; false when it was refused with a tip.
    bool CheckForm(std::string& mobile, std::string& code) const;
};

class LoginPanel final : public MobileCodePanel {
public:
    host::Handle<host::ui::Button> loginButton;
    void Login();
    std::string GetLoginMobile() const { return Mobile(); }
    std::string GetLoginCheckCode() const { return CheckCode(); }
    void SetLoginInfo(const std::string& mobile, const std::string& code) { SetInfo(mobile, code); }
    void ShowLoginButton();

protected:
    host::ui::Button* SubmitButton() const override { return loginButton.Get(); }
};

class BindMobilePanel final : public MobileCodePanel {
public:
    host::Handle<host::ui::Button> bindButton;
    void BindMobile();
    std::string GetBindMobile() const { return Mobile(); }
    std::string GetBindCheckCode() const { return CheckCode(); }
    void SetBindInfo(const std::string& mobile, const std::string& code) { SetInfo(mobile, code); }
    void ShowBindButton();

protected:
    host::ui::Button* SubmitButton() const override { return bindButton.Get(); }
};

class AccountInfoPanel final : public host::Component {
public:
    host::Handle<host::ui::Button> usernameButton;
    host::Handle<host::ui::Text> usernameShowArea;
    host::Handle<host::ui::Button> loginButton;
    host::Handle<host::ui::Text> learnCoinsShowArea;
    host::Handle<host::ui::Text> incomeShowArea;
    host::Handle<host::ui::Text> mobileShowArea;
    host::Handle<host::ui::Button> bindButton;
    host::Handle<host::ui::Button> logoutButton;
    host::Handle<host::ui::Button> deleteAccountButton;

    void Show();
    void RefreshLoginInfo();
    void Hide();
    bool IsShown() const;
    void SetUsername();
    void Charge();
    void Withdraw();
    void OpenUserTerm();
    void OpenPrivacyPolicy();
    void Logout();

private:
    void ShowAmountsAndName();
};

class WithdrawToAlipayPanel final : public CountdownPanel {
public:
    host::Handle<host::ui::InputField> alipayIdentityInputArea;
    host::Handle<host::ui::InputField> alipayIdentityNameInputArea;
    host::Handle<host::ui::Text> withdrawAmountPlaceholder;
    host::Handle<host::ui::InputField> withdrawAmountInputField;
    host::Handle<host::ui::Text> mobileShowArea;
    host::Handle<host::ui::InputField> checkCodeInputArea;
    host::Handle<host::ui::Button> withdrawButton;

    void Show();
    void EndWithdrawAmountInput(const std::string& text);
    void SendCheckCode();
    void Withdraw();
    void ShowWithdrawButton();

private:
    // The amount in hundredths when the text is a number inside the limits; else the tip to show.
    std::optional<int> CheckAmount(const std::string& text, bool empty);
    int Upper() const;
};

class FeedbackPanel final : public host::Component {
public:
    host::Handle<host::ui::InputField> subjectInputArea;
    host::Handle<host::ui::InputField> descInputArea;
    host::Handle<host::ui::Button> commitFeedbackButton;

    void Show();
    void Hide();
    bool IsShown() const;
    void Clear();
    void CommitFeedback();
    void CopyQQToClipboard();
};

class AccountDeletePanel final : public CountdownPanel {
public:
    host::Handle<host::GameObject> firstStep;
    host::Handle<host::GameObject> nextStep;
    host::Handle<host::ui::Toggle> readTermToggle;
    host::Handle<host::ui::Button> nextButton;
    host::Handle<host::ui::InputField> checkCodeInput;

    void Show();
    void ChangeToggleState(bool on);
    void OpenUserTermAboutAccountDelete();
    void Next();
    void SendCheckCode();
    void ConfirmToDeleteAccount();
};

} // namespace Account
