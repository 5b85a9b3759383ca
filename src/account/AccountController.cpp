/*
 * Runs the account features behind the panels: check codes, signing in or binding a number,
 * withdrawal, feedback, account deletion and paging through income records. A call from a panel
 * builds a JSON body and starts Send as a coroutine; the answer arrives later through the NetEvent
 * listeners that Awake registers, and OnCompleted or OnError picks the handling by request kind.
 * Between request and reply the state sits in a few members: _sending with the countdown that
 * Update drives, and _isLoading, _hasNextPage and _lastTime for the record list. Awake has to run
 * before IsMobile and the replies can work, and OnDestroy takes the listeners off again.
 */
#include "account/AccountController.h"

#include <limits>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/services/Browser.h"
#include "host/services/Services.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"

namespace Account {

using Network::EventBusType;
using Network::NetEvent;
using Network::NetManager;
using LT = Common::LocalizedType;

namespace {

// An integer member that fits an int.
bool ReadInt(const Json& object, const char* key, int& out) {
    // On failure out keeps its old value, so callers must look at the result. A text, a boolean or
    // a fraction such as 1.0 is refused, not converted.
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return false;
    // Unsigned values are compared before any signed conversion: 18446744073709551615 read as
    // int64 would turn into -1 and pass the range check below. 3000000000 is refused here because
    // it exceeds 2147483647.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(u);
        return true;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}

// The reply's "data" object, or null when there is none; logs a "data" of the wrong type.
const Json* DataObject(EventBusType kind, const Json& body) {
    if (!body.is_object()) return nullptr;
    auto it = body.find("data");
    if (it == body.end() || it->is_null()) return nullptr;
    if (!it->is_object()) {
        host::Debug::LogError(std::string("AccountController: the reply to ") + std::string(Network::EventBusTypeName(kind)) +
                              " has a \"data\" that is not an object");
        return nullptr;
    }
    // The pointer leads into body, so it is valid only as long as the reply itself; anything
    // needed later has to be copied out.
    return &*it;
}

} // namespace

// ---- lifecycle ----

void AccountController::Awake() {
    // Compiled once here, so that IsMobile does not rebuild the pattern on each call.
    _mobileRegex = std::regex(MobileRegexp);
    // The listeners capture this, so their ids are kept for OnDestroy; a listener left behind
    // would call into a destroyed component.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& msg) { OnError(k, msg); });
    // The text is optional for this event; a missing one becomes an empty string, which changes
    // nothing because OnError goes by the kind alone.
    subSysError_ = NetEvent::onSysErrorEvent.AddListener(
        [this](EventBusType k, const std::optional<std::string>& text) { OnError(k, text.value_or("")); });
    // A request that will never be answered frees what its answer would have freed.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string& why) { OnError(k, why); });
}

void AccountController::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    // Cleared only if it still points here: a controller registered later has already replaced it
    // and must stay reachable.
    if (Instance == this) Instance = nullptr;
}

void AccountController::Update() {
    if (_sending) {
        _interval += scene().time().deltaTime;
        // Counts frame time up to more than a second, then takes one off the countdown. With
        // frames of 0.3 s the sum goes 0.3, 0.6, 0.9, 1.2, so that step comes after 1.2 s.
        if (_interval > 1.0f) {
            --_timeLeft;
            UpdateSendTipAll(_timeLeft);
            // At zero the lock opens and SendCheckCode accepts a new request.
            if (_timeLeft <= 0) _sending = false;
            // The rest over a second is dropped.
            _interval = 0;
        }
    }
    // Polled once per frame, whether or not a countdown runs; the guards inside make most frames
    // return early.
    DetectAccountIncomeRecordRequest();
}

// ---- shared helpers ----

void AccountController::Tip(bool ok, LT type) {
    // A set hook replaces the default entirely. With neither a hook nor a TipsController the call
    // does nothing, and the helpers below follow the same pattern.
    if (hooks.tip) return hooks.tip(ok, type);
    if (auto* tips = Common::TipsController::Instance) ok ? tips->TipOk(type) : tips->TipError(type);
}

void AccountController::Confirm(const std::string& text, std::function<void()> onSubmit) {
    if (hooks.confirm) return hooks.confirm(text, std::move(onSubmit));
    // Without a dialog to show, onSubmit is dropped and never runs, so the action is not taken as
    // confirmed.
    if (auto* tips = Common::TipsController::Instance) tips->Confirm(text, std::move(onSubmit));
}

void AccountController::Loading(float maxSeconds) {
    if (hooks.loading) return hooks.loading(maxSeconds);
    // The spinner routine is started on the tips controller, not on this component.
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(maxSeconds));
}

void AccountController::StopLoading() {
    if (hooks.stopLoading) return hooks.stopLoading();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

void AccountController::CopyToClipboard(const std::string& text) {
    if (hooks.copyToClipboard) return hooks.copyToClipboard(text);
    if (auto* tips = Common::TipsController::Instance) tips->CopyTextToClipboard(text);
}

bool AccountController::NetworkAvailable() const {
    auto* net = NetEvent::Instance;
    // No request layer counts as no network, so callers need no check of their own for it.
    return net && net->NetworkAvailable();
}

void AccountController::UpdateSendTipAll(int timeLeft) {
    // The panels share one countdown: a code requested in one shows the remaining time in the
    // others too. An empty handle is passed over.
    if (auto* p = loginPanel.Get()) p->UpdateSendTip(timeLeft);
    if (auto* p = bindMobilePanel.Get()) p->UpdateSendTip(timeLeft);
    if (auto* p = withdrawToAlipayPanel.Get()) p->UpdateSendTip(timeLeft);
    if (auto* p = accountDeletePanel.Get()) p->UpdateSendTip(timeLeft);
}

// The body is taken by value because the coroutine can outlive the caller's variables.
host::Routine AccountController::Send(EventBusType kind, Json body) {
    NetEvent* net = NetEvent::Instance;
    if (!net) {
        host::Debug::LogError("AccountController: there is no request layer");
        co_return;
    }
    bool failed = false;
    // Covers both building the request and waiting for it, so an exception from either ends up in
    // the same error path.
    try {
        auto send = net->SendEvent(kind, std::move(body));
        co_await send;
    } catch (const std::exception& e) {
        // The body is never logged: some carry the login token.
        host::Debug::LogError(std::string("AccountController: ") + std::string(Network::EventBusTypeName(kind)) +
                              " could not be sent: " + e.what());
        failed = true;
    }
    // Treated like an error reply, so that flags set before sending, such as _sending or
    // _isLoading, are released and the user can try again.
    if (failed) OnError(kind, "not sent");
}

// ---- check code, login and binding ----

bool AccountController::IsMobile(const std::string& input) const {
    if (IsBlank(input)) return false;
    // The match covers the whole input: a 1 and ten more digits pass, while twelve digits or a
    // trailing space do not.
    return std::regex_match(input, _mobileRegex);
}

void AccountController::SendCheckCode(const std::string& mobile) {
    // While a countdown runs, further calls are ignored. The flag is set before the request goes
    // out, so a quick second tap sends nothing.
    if (_sending) return;
    _sending = true;
    _timeLeft = 60;
    _interval = 0;
    // Shows 60 at once; Update would first touch the panels more than a second later.
    UpdateSendTipAll(60);
    Json body = Json::object();
    body["mobile"] = mobile;
    StartCoroutine(Send(EventBusType::FetchCheckCode, std::move(body)));
}

// Ends the countdown early and reports 0 to the panels. It does not cancel a check code request
// already on its way.
void AccountController::ResetSendCodeButton() {
    _interval = 0;
    _sending = false;
    UpdateSendTipAll(0);
}

void AccountController::Login(const std::string& mobile, const std::string& checkCode) {
    Loading(0.8f);
    Json body = Json::object();
    body["mobile"] = mobile;
    body["code"] = checkCode;
    StartCoroutine(Send(EventBusType::MobileLogin, std::move(body)));
}

void AccountController::BindMobile(const std::string& mobile, const std::string& checkCode) {
    Loading(0.8f);
    Json body = Json::object();
    // With no NetManager the field is sent as an empty string instead of being left out.
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    body["mobile"] = mobile;
    body["code"] = checkCode;
    StartCoroutine(Send(EventBusType::DeviceBindMobile, std::move(body)));
}

void AccountController::ShowLogin() {
    if (auto* p = loginPanel.Get()) p->Show();
}

void AccountController::ShowBindMobile() {
    if (auto* p = bindMobilePanel.Get()) p->Show();
}

void AccountController::UpdateUsername() {
    if (auto* p = accountInfoPanel.Get()) p->RefreshLoginInfo();
    if (hooks.updateToolsUsername) hooks.updateToolsUsername();
}

void AccountController::CloseAllPanel() {
    if (auto* p = accountInfoPanel.Get()) p->Hide();
}

// The token comes in by value: the reply it was read from may be gone by the time the coroutine
// resumes.
host::Routine AccountController::LoggedIn(std::string token) {
    if (auto* m = NetManager::Instance) {
        // Stored before the two requests below, so that they run with the new login in place. The
        // device info is awaited first, and only then is the authorization refreshed.
        m->SaveLoginToken(token);
        auto fetch = m->FetchDeviceInfo();
        co_await fetch;
    }
    if (auto* a = Network::AuthManager::Instance) {
        auto refresh = a->RefreshAuth();
        co_await refresh;
    }
}

// Reloads the device info, and with auth set the authorization as well. A withdrawal passes false;
// deleting an account passes true because the login has changed.
host::Routine AccountController::Refresh(bool auth) {
    if (auto* m = NetManager::Instance) {
        auto fetch = m->FetchDeviceInfo();
        co_await fetch;
    }
    if (auth)
        if (auto* a = Network::AuthManager::Instance) {
            auto refresh = a->RefreshAuth();
            co_await refresh;
        }
}

void AccountController::HandleSignIn(EventBusType kind, const Json& body) {
    // Comes before any check, so the spinner ends on each of the early returns below.
    StopLoading();
    const Json* data = DataObject(kind, body);
    if (!data) return;
    // Login and binding replies have the same shape and share this code; the flag only decides
    // which panel is closed and which alternative is offered.
    const bool login = kind == EventBusType::MobileLogin;
    auto success = data->find("success");
    if (success == data->end() || !success->is_boolean()) {
        host::Debug::LogError(std::string("AccountController: the reply to ") + std::string(Network::EventBusTypeName(kind)) +
                              " has no boolean \"success\"");
        Tip(false, LT::NetConnectError);
        return;
    }
    if (success->get<bool>()) {
        auto token = data->find("token");
        if (token == data->end() || !token->is_string() || token->get<std::string>().empty()) {
            // Nobody can be logged in without a token: the form stays for another try.
            host::Debug::LogError("AccountController: a successful sign-in reply carries no token");
            Tip(false, LT::NetConnectError);
            return;
        }
        // The code has been used up by a successful sign-in, so the countdown ends and the panels
        // may request another.
        ResetSendCodeButton();
        if (login) {
            if (auto* p = loginPanel.Get()) p->Hide();
        } else if (auto* p = bindMobilePanel.Get()) {
            p->Hide();
        }
        StartCoroutine(LoggedIn(token->get<std::string>()));
        return;
    }
    int code = 0;
    if (!ReadInt(*data, "code", code)) return;
    // Code 2 leaves the panel open so that the check code can be corrected. Code 1 leads to the
    // question below, which offers the other operation.
    if (code == 2) {
        Tip(false, LT::InvalidCheckCode);
        return;
    }
    if (code != 1) return;
    // The user may answer long after this call, when the controller could be gone. The handle lets
    // the callback notice that, where a raw this would dangle.
    host::Handle<AccountController> self(this);
    if (login) {
        Confirm("该手机号还未注册，是否绑定当前设备？", [self] {
            if (!self) return;
            auto* from = self->loginPanel.Get();
            auto* to = self->bindMobilePanel.Get();
            if (!from || !to) return;
            // Number and check code are carried over from the login form, so the user need not
            // type them again or wait for another message. The values are read when the user
            // agrees, not when the question is shown.
            to->SetBindInfo(from->GetLoginMobile(), from->GetLoginCheckCode());
            to->BindMobile();
        });
        if (auto* p = loginPanel.Get()) p->Hide();
    } else {
        // The mirror case: binding found the number on another device, so the typed values move to
        // the login form and are submitted there.
        Confirm("该手机号已绑定其它设备，是否登录？", [self] {
            if (!self) return;
            auto* from = self->bindMobilePanel.Get();
            auto* to = self->loginPanel.Get();
            if (!from || !to) return;
            to->SetLoginInfo(from->GetBindMobile(), from->GetBindCheckCode());
            to->Login();
        });
        if (auto* p = bindMobilePanel.Get()) p->Hide();
    }
}

// ---- account panels ----

void AccountController::ShowAccountInfo() {
    if (auto* p = accountInfoPanel.Get()) p->Show();
}

void AccountController::ShowWithdrawPanel() {
    if (auto* p = withdrawToAlipayPanel.Get()) p->Show();
}

void AccountController::OpenFeedback() {
    if (auto* p = feedbackPanel.Get()) p->Show();
}

void AccountController::DeleteAccount() {
    if (auto* p = accountDeletePanel.Get()) p->Show();
}

void AccountController::Withdraw(const std::string& mobile, const std::string& checkCode, const std::string& alipayIdentity,
                                 const std::string& alipayIdentityName, int withdrawAmount) {
    // Allows the spinner up to 5 s, against 0.8 s for login; the reply ends it sooner.
    Loading(5);
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    body["mobile"] = mobile;
    body["code"] = checkCode;
    // The amount goes out exactly as passed in; no range or balance is checked here.
    body["withdraw_amount"] = withdrawAmount;
    body["alipay_identity"] = alipayIdentity;
    body["alipay_identity_name"] = alipayIdentityName;
    StartCoroutine(Send(EventBusType::WithDrawCashToAlipay, std::move(body)));
}

void AccountController::CommitFeedback(const std::string& subject, const std::string& desc) {
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    body["subject"] = subject;
    body["desc"] = desc;
    // No spinner is started, so neither the reply nor the error branch has one to stop.
    StartCoroutine(Send(EventBusType::CommitDeviceFeedback, std::move(body)));
}

void AccountController::ConfirmToDeleteAccount(const std::string& checkCode) {
    // Offline the call ends without a tip or a request.
    if (!NetworkAvailable()) return;
    auto* m = NetManager::Instance;
    // Tests the pointer, then the optional, then the text, in that order, since each test relies
    // on the one before it.
    if (!m || !m->LoginToken || m->LoginToken->empty()) {
        // Without a login there is no account to delete; a null "device_id" would be refused anyway.
        Tip(false, LT::InvalidRequest);
        return;
    }
    Loading(0.8f);
    Json body = Json::object();
    // The server finds the account by its login token, sent under "device_id".
    body["device_id"] = *m->LoginToken;
    body["code"] = checkCode;
    StartCoroutine(Send(EventBusType::DeleteAccount, std::move(body)));
}

void AccountController::HandleWithdrawReply(const Json& body) {
    StopLoading();
    const Json* data = DataObject(EventBusType::WithDrawCashToAlipay, body);
    if (!data) return;
    auto success = data->find("success");
    if (success == data->end() || !success->is_boolean()) {
        host::Debug::LogError("AccountController: the withdrawal reply has no boolean \"success\"");
        Tip(false, LT::NetConnectError);
        return;
    }
    int code = 0;
    const bool hasCode = ReadInt(*data, "code", code);
    // Only a wrong check code (2) or an unknown payee (5) keeps the panel open, because the user
    // can correct those. Other failures fall through and close it.
    if (!success->get<bool>() && (hasCode && (code == 2 || code == 5))) {
        Tip(false, code == 2 ? LT::InvalidCheckCode : LT::AlipayPayeeNotExist);
        return;
    }
    ResetSendCodeButton();
    if (auto* p = withdrawToAlipayPanel.Get()) p->Hide();
    // Runs after failures too, so the device info is fetched again whatever the outcome below.
    StartCoroutine(Refresh(false));
    if (success->get<bool>()) Tip(true, LT::AlipayWithdrawSuccessfully);
    else if (hasCode && code == 6) Tip(false, LT::AlipayWithdrawNotInstant);
    else Tip(false, LT::InvalidRequest);
}

std::optional<std::string> AccountController::WebPageAddress(const std::string& page) const {
    std::string host = webHost;
    if (host.empty()) return std::nullopt;
    // Adds the slash only if it is lacking, so a host setting with or without it gives the same
    // address.
    if (host.back() != '/') host += '/';
    const std::string address = host + page;
    // The joined address is tested, not just the host. The local variable does not hide the
    // namespace, because a name before :: is looked up only among namespaces, types and templates.
    if (!host::IsOpenableAddress(address)) return std::nullopt;
    return address;
}

bool AccountController::OpenWebPage(const std::string& page) {
    auto address = WebPageAddress(page);
    if (!address) {
        host::Debug::LogError("AccountController: the web host setting is not an https address");
        return false;
    }
    // The result is the browser's own answer, so false can also mean that a valid address did not
    // open.
    return host::Services::browser().Open(*address);
}

// ---- income records ----

void AccountController::ViewIncomeRecordList() {
    if (auto* p = accountInfoPanel.Get()) p->Hide();
    // The list has to be active before scrolling can load more, since the detection skips a hidden
    // panel.
    if (auto* p = accountIncomeRecordListPanel.Get()) p->gameObject().SetActive(true);
    FirstPageAccountIncomeRecordList();
}

void AccountController::FirstPageAccountIncomeRecordList() {
    // One flag guards both page requests, so a first page and a next page are never under way
    // together. The reply or the error clears it.
    if (!NetworkAvailable() || _isLoading) return;
    _isLoading = true;
    Loading(0.8f);
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    body["pageSize"] = accountIncomeRecordPageSize;
    StartCoroutine(Send(EventBusType::FirstPageQueryIncomeRecordList, std::move(body)));
}

void AccountController::NextPageAccountIncomeRecordList() {
    if (!NetworkAvailable() || _isLoading || !_hasNextPage) return;
    _isLoading = true;
    Loading(0.8f);
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    // The cursor is the time of the last good row received; the server is asked to continue from
    // there.
    body["last_time"] = _lastTime;
    body["pageSize"] = accountIncomeRecordPageSize;
    StartCoroutine(Send(EventBusType::NextPageQueryIncomeRecordList, std::move(body)));
}

void AccountController::DetectAccountIncomeRecordRequest() {
    auto* panel = accountIncomeRecordListPanel.Get();
    auto* scroll = accountIncomeRecordListShowArea.Get();
    if (!panel || !scroll || !panel->gameObject().activeInHierarchy()) return;
    // Waits until the mouse button or finger is released, so a page is not requested in the middle
    // of a drag.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0 || _isLoading) return;
    // Nothing more to ask for, or a request's pause is still running.
    if (!_hasNextPage || detectWaiting_) return;
    auto* content = scroll->content.Get();
    if (!content) return;
    const auto view = scroll->ViewBounds();
    const float threshold = Config::SettingController::Instance
                                ? Config::SettingController::Instance->nextPageOnAnchoredPosition
                                : std::numeric_limits<float>::denorm_min();
    bool atEnd = false;
    // Content shorter than the view is judged by its offset against the threshold; longer content
    // by its scroll position, where zero or below counts as the end.
    if (view.height > content->rect().height) atEnd = content->anchoredPosition.y < threshold;
    else atEnd = scroll->verticalNormalizedPosition() < std::numeric_limits<float>::denorm_min();
    if (atEnd) StartCoroutine(RequestNextPageWithoutInertia());
}

host::Routine AccountController::RequestNextPageWithoutInertia() {
    // Blocks the per-frame detection until the pause is over, even if the request below is
    // declined or answered quickly.
    detectWaiting_ = true;
    host::Handle<host::ui::ScrollRect> scroll(accountIncomeRecordListShowArea.Get());
    // Switched off so that the list does not glide on while the page is being requested.
    if (scroll) scroll->inertia = false;
    NextPageAccountIncomeRecordList();
    const float pause = Config::SettingController::Instance ? Config::SettingController::Instance->fixedRefreshInterval : 2.0f;
    co_await host::WaitSeconds(pause);
    // The scroll view may have been destroyed during the pause, so the handle is tested again.
    if (scroll) scroll->inertia = true;
    detectWaiting_ = false;
}

void AccountController::ParseAccountIncomeRecordList(const Json& body) {
    if (!body.is_object()) return;
    auto it = body.find("data");
    if (it == body.end() || it->is_null()) return;
    if (!it->is_array()) {
        host::Debug::LogError("AccountController: the income records' \"data\" is not a list");
        return;
    }
    const Json& rows = *it;
    // A full page suggests more. With 20 records and a page size of 10, the second page still says
    // yes, and the third comes back empty and ends the paging. Skipped rows count too, as the
    // server did send them.
    _hasNextPage = static_cast<int>(rows.size()) >= accountIncomeRecordPageSize;
    auto* scroll = accountIncomeRecordListShowArea.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    auto* templ = accountIncomeRecordTemplate.Get();
    for (const Json& row : rows) {
        int value = 0, origin = 0;
        std::optional<RecordTime> time;
        // The checks run in order and stop at the first failure, so time stays empty unless value,
        // income and time are all readable.
        if (row.is_object() && ReadInt(row, "record_value", value) && ReadInt(row, "origin_income", origin)) {
            auto t = row.find("record_time");
            if (t != row.end() && t->is_string()) time = ParseRecordTime(t->get<std::string>());
        }
        if (!time) {
            // One bad row does not end the list; the cursor stays at the last good one.
            host::Debug::LogError("AccountController: an income record without its value, income or time is skipped");
            continue;
        }
        if (templ && content) {
            // The copy becomes a child of the content, which is where HandleIncomePage later finds
            // and removes it. It is activated explicitly because the template may be inactive.
            host::GameObject* copy = scene().Instantiate(templ->gameObject(), &content->gameObject().transform());
            copy->SetActive(true);
            if (auto* record = copy->GetComponent<AccountIncomeRecord>()) record->InitRecordInfo(origin, value, *time);
        }
        // Moves on with each good row, even when there is no template to show it, so paging does
        // not depend on the display.
        _lastTime = FormatCursor(*time);
    }
}

void AccountController::HandleIncomePage(EventBusType kind, const Json& body) {
    // Old rows go only when a new first page has arrived; a failed request leaves the list as it
    // was.
    if (kind == EventBusType::FirstPageQueryIncomeRecordList) {
        auto* scroll = accountIncomeRecordListShowArea.Get();
        if (auto* content = scroll ? scroll->content.Get() : nullptr) {
            auto& t = content->gameObject().transform();
            // Counts down from the last child, so removing one does not shift those still to be
            // visited.
            for (int i = t.childCount() - 1; i >= 0; --i) scene().Destroy(&t.GetChild(i)->gameObject());
        }
    }
    ParseAccountIncomeRecordList(body);
    // Released after parsing, also when the reply had no usable list; otherwise no page could be
    // requested again.
    _isLoading = false;
    StopLoading();
}

// ---- replies ----

void AccountController::OnCompleted(EventBusType kind, const Json& body) {
    switch (kind) {
    case EventBusType::FetchCheckCode:
        // The code is on its way, so the buttons that submit it appear. The countdown goes on,
        // which holds back another request until it ends.
        if (auto* p = loginPanel.Get()) p->ShowLoginButton();
        if (auto* p = bindMobilePanel.Get()) p->ShowBindButton();
        if (auto* p = withdrawToAlipayPanel.Get()) p->ShowWithdrawButton();
        Tip(true, LT::SendCheckCodeSuccessfully);
        break;
    case EventBusType::MobileLogin:
    case EventBusType::DeviceBindMobile: HandleSignIn(kind, body); break;
    case EventBusType::WithDrawCashToAlipay: HandleWithdrawReply(body); break;
    case EventBusType::CommitDeviceFeedback:
        if (auto* p = feedbackPanel.Get()) p->Hide();
        Tip(true, LT::ThankYouForYourKindFeedback);
        break;
    case EventBusType::DeleteAccount:
        StopLoading();
        Tip(true, LT::DeleteAccountSuccessfully);
        if (auto* p = accountDeletePanel.Get()) p->Hide();
        // The token is cleared before the refresh starts, so the device info and authorization are
        // fetched without the deleted login.
        if (auto* m = NetManager::Instance) m->ClearLoginToken();
        StartCoroutine(Refresh(true));
        break;
    case EventBusType::FirstPageQueryIncomeRecordList:
    case EventBusType::NextPageQueryIncomeRecordList: HandleIncomePage(kind, body); break;
    // The event bus also carries replies to other requests, which are not handled here.
    default: break;
    }
}

void AccountController::OnError(EventBusType kind, const std::string&) {
    switch (kind) {
    case EventBusType::FetchCheckCode:
        // Ends the countdown at once, since no code was sent and the user should not have to wait
        // to try again.
        _sending = false;
        _interval = 0;
        UpdateSendTipAll(0);
        Tip(false, LT::SendCheckCodeFailed);
        break;
    case EventBusType::MobileLogin:
    case EventBusType::DeviceBindMobile: Tip(false, LT::NetConnectError); break;
    case EventBusType::WithDrawCashToAlipay:
    case EventBusType::DeleteAccount:
        StopLoading();
        Tip(false, LT::NetConnectError);
        break;
    case EventBusType::CommitDeviceFeedback:
        // The text and the button stay for another try.
        if (auto* p = feedbackPanel.Get())
            if (auto* b = p->commitFeedbackButton.Get()) b->interactable = true;
        Tip(false, LT::NetConnectError);
        break;
    case EventBusType::FirstPageQueryIncomeRecordList:
    case EventBusType::NextPageQueryIncomeRecordList:
        // The cursor and _hasNextPage stay as they were, so the next attempt asks for the same
        // page. No tip is shown.
        _isLoading = false;
        StopLoading();
        break;
    default: break;
    }
}

} // namespace Account
