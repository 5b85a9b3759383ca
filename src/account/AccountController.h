#pragma once
// The hub of the account panels: the SMS check code with its one countdown
// shared by four panels, login and binding by mobile number, the account
// requests of the other panels, their replies, and the paged income records.
#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "account/AccountIncomeRecord.h"
#include "account/AccountPanels.h"
#include "frame/LocalizedType.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Account {

using Json = Network::Json;

// Calls into controllers built elsewhere; the program connects them. An unset
// hook has the behaviour its comment names.
struct AccountControllerHooks {
    // A tip at the top for one second. Unset: TipsController.TipOk / TipError.
    std::function<void(bool ok, Common::LocalizedType)> tip;
    // Unset: TipsController.Confirm.
    std::function<void(const std::string& text, std::function<void()> onSubmit)> confirm;
    // The spinner for at most the given seconds, and its early end. Unset: TipsController.
    std::function<void(float maxSeconds)> loading;
    std::function<void()> stopLoading;
    // Unset: TipsController.CopyTextToClipboard.
    std::function<void(const std::string&)> copyToClipboard;
    std::function<void()> updateToolsUsername; // ToolsManager.UpdateUsername
    // PayController.ShowPrintService(2), the learning-coin top-up. Unset: the top-up is not offered.
    std::function<void()> showCoinTopUp;
};

class AccountController final : public host::Component {
public:
    static inline AccountController* Instance = nullptr;
    static constexpr const char* MobileRegexp = "^1[0-9]{10}$";

    host::Handle<LoginPanel> loginPanel;
    host::Handle<BindMobilePanel> bindMobilePanel;
    host::Handle<AccountInfoPanel> accountInfoPanel;
    host::Handle<AccountDeletePanel> accountDeletePanel;
    host::Handle<FeedbackPanel> feedbackPanel;
    host::Handle<WithdrawToAlipayPanel> withdrawToAlipayPanel;
    host::Handle<host::ui::RectTransform> accountIncomeRecordListPanel;
    host::Handle<host::ui::ScrollRect> accountIncomeRecordListShowArea;
    host::Handle<AccountIncomeRecord> accountIncomeRecordTemplate;
    int accountIncomeRecordPageSize = 10;

    // The web host of the terms, privacy and deletion pages: an https address
    // ending in "/". A deployment setting; the reserved name opens nothing real.
    std::string webHost = "https://www.tuvo.invalid/";
    // The customer-service contact the feedback panel copies. A deployment setting.
    std::string customerServiceContact = "QQ: 000000000";

    AccountControllerHooks hooks;

    bool Sending() const { return _sending; }
    int TimeLeft() const { return _timeLeft; }
    bool IncomeListLoading() const { return _isLoading; }
    bool HasNextPage() const { return _hasNextPage; }
    const std::string& LastTime() const { return _lastTime; }

    bool IsMobile(const std::string& input) const;
    void SendCheckCode(const std::string& mobile);
    void ResetSendCodeButton();
    void Login(const std::string& mobile, const std::string& checkCode);
    void BindMobile(const std::string& mobile, const std::string& checkCode);
    void ShowLogin();
    void ShowBindMobile();
    void UpdateUsername();
    void CloseAllPanel();

    void ShowAccountInfo();
    void ShowWithdrawPanel();
    void OpenFeedback();
    void DeleteAccount();
    void Withdraw(const std::string& mobile, const std::string& checkCode, const std::string& alipayIdentity,
                  const std::string& alipayIdentityName, int withdrawAmount);
    void CommitFeedback(const std::string& subject, const std::string& desc);
    void ConfirmToDeleteAccount(const std::string& checkCode);

    void ViewIncomeRecordList();
    void FirstPageAccountIncomeRecordList();
    void NextPageAccountIncomeRecordList();
    void DetectAccountIncomeRecordRequest();
    void ParseAccountIncomeRecordList(const Json& body);

    // A page of the web host in the system browser; refused unless it is https.
    bool OpenWebPage(const std::string& page);
    // The address of a page of the web host, or none when the host setting is not an https address.
    std::optional<std::string> WebPageAddress(const std::string& page) const;

    void OnCompleted(Network::EventBusType kind, const Json& body);
    void OnError(Network::EventBusType kind, const std::string& message);

    // Used by the panels.
    void Tip(bool ok, Common::LocalizedType type);
    void Confirm(const std::string& text, std::function<void()> onSubmit);
    void Loading(float maxSeconds);
    void StopLoading();
    void CopyToClipboard(const std::string& text);
    bool NetworkAvailable() const;
    void UpdateSendTipAll(int timeLeft);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Sends one request; a send that fails at once is handled as an error reply.
    host::Routine Send(Network::EventBusType kind, Json body);
    host::Routine LoggedIn(std::string token);
    host::Routine Refresh(bool auth);
    host::Routine RequestNextPageWithoutInertia();
    void HandleSignIn(Network::EventBusType kind, const Json& body);
    void HandleWithdrawReply(const Json& body);
    void HandleIncomePage(Network::EventBusType kind, const Json& body);

    std::regex _mobileRegex;
    bool _sending = false;
    int _timeLeft = 60;
    float _interval = 0;
    bool _isLoading = false;
    bool _hasNextPage = false;
    std::string _lastTime;
    bool detectWaiting_ = false;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Account
