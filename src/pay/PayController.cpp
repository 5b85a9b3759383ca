/*
 * Carries orders between the panel, the server and the host's payment services. Pay sends an order
 * and queues its payment type; OnCompleted takes the server's reply, removes that type from the
 * queue and opens the matching service. The service answers through AlipayResultCallback, which
 * posts to the mailbox, and Update runs the posted job on the main thread, leading to
 * PaySuccessCallback or PayFailedCallback. Server replies arrive as NetEvent events and not as
 * results of Send, so orderPayTypes_ has to gain one entry for an order sent and lose one when it
 * is answered or fails.
 */
#include "pay/PayController.h"

#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/services/Services.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "pay/PayItem.h"
#include "pay/PayItemShowArea.h"
#include "tools/MeshController.h"

namespace Network {

// Only posts; the action itself runs in the next Update. An empty action posts nothing, which is
// how the print orders use this class.
void AlipayResultCallback::onSuccess(const std::string&) {
    if (mailbox_ && success_) mailbox_->Post(success_);
}

void AlipayResultCallback::onFailed(const std::string& payResult) {
    // The host's own text; it names no credentials.
    host::Debug::Log("payment failed: " + payResult);
    if (mailbox_ && failure_) mailbox_->Post(failure_);
}

void PayController::Awake() {
    // These lambdas hold a bare this, so the ids are kept for OnDestroy to remove them.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([this](EventBusType k, const std::optional<std::string>&) { OnError(k); });
    // A request that will never be answered frees what its answer would have.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
}

void PayController::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    if (Instance == this) Instance = nullptr;
}

void PayController::Update() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(mailbox_->mutex);
        // The swap empties the mailbox under the lock and the jobs run after its release. A host
        // thread can then post while a job runs, and a job that posts does not lock the same mutex
        // twice; its new job waits for the next Update.
        jobs.swap(mailbox_->jobs);
    }
    for (auto& job : jobs) job();
}

void PayController::Tip(bool ok, Common::LocalizedType type) {
    // A hook that is set replaces the TipsController call altogether. Loading and StopLoading
    // follow the same rule.
    if (hooks.tip) return hooks.tip(ok, type);
    if (auto* tips = Common::TipsController::Instance) ok ? tips->TipOk(type) : tips->TipError(type);
}

void PayController::Loading(float maxSeconds) {
    if (hooks.loading) return hooks.loading(maxSeconds);
    // The coroutine is started on the TipsController, so it is not tied to this component.
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(maxSeconds));
}

void PayController::StopLoading() {
    if (hooks.stopLoading) return hooks.stopLoading();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

// Gives the caller no result: the reply comes to OnCompleted or OnError with the same kind.
// Exceptions derived from std::exception are logged and go no further, so a caller's code after
// the wait still runs.
host::Routine PayController::Send(EventBusType kind, Json body) {
    NetEvent* net = NetEvent::Instance;
    if (!net) {
        host::Debug::LogError("PayController: there is no request layer");
        co_return;
    }
    try {
        auto send = net->SendEvent(kind, std::move(body));
        co_await send;
    } catch (const std::exception& e) {
        // The request layer also reports it as failed; that settles the sender.
        host::Debug::LogError(std::string("PayController: ") + std::string(EventBusTypeName(kind)) +
                              " could not be sent: " + e.what());
    }
}

host::Task<void> PayController::ShowPrintService(std::uint8_t exchangeType) {
    if (auto* grid = layoutGroup.Get()) {
        grid->cellSize = {creationOrPrintPayItemSize.x, creationOrPrintPayItemSize.y};
        grid->constraint = host::ui::GridLayoutGroup::Constraint::FixedColumnCount;
        // The column count is kept as a float in z, so the default 3 is cast to 3 columns of cells
        // 310 by 190.
        grid->constraintCount = static_cast<int>(creationOrPrintPayItemSize.z);
    }
    // Set before the fetch, because FetchAllPayItems reads the exchange type back from the area.
    if (auto* area = payItemShowArea.Get()) area->ExchangeType = exchangeType;
    auto fetch = FetchAllPayItems();
    // The end of this wait does not mean that the panel is visible; OnCompleted fills and shows it
    // when the list arrives.
    co_await fetch;
}

void PayController::HidePrintService() {
    if (auto* area = payItemShowArea.Get()) area->Hide();
}

bool PayController::PrintServiceShown() const {
    auto* area = payItemShowArea.Get();
    return area && area->IsShown();
}

host::Task<void> PayController::FetchAllPayItems() {
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    auto* area = payItemShowArea.Get();
    // Without an area the type falls back to 2, the same default that Pay uses.
    body["exchange_type"] = area ? static_cast<int>(area->ExchangeType) : 2;
    auto send = Send(EventBusType::FetchAllPayItems, std::move(body));
    co_await send;
}

host::Task<void> PayController::Confirm(PayItem& item) {
    auto pay = Pay(item);
    co_await pay;
}

// All that is needed from item is copied into the body before the request is awaited, and item is
// not used after that.
host::Task<void> PayController::Pay(PayItem& item) {
    auto* area = payItemShowArea.Get();
    if (!NetEvent::Instance || !NetEvent::Instance->NetworkAvailable()) {
        // Nothing goes out offline, so no reply would free the cell.
        if (auto* b = item.PayItemButton.Get()) b->interactable = true;
        co_return;
    }
    // The default 2 leads to WeChat: OnCompleted opens Alipay for 1 and WeChat for any other
    // value.
    const int payType = area ? area->GetPayType() : 2;
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    body["exchange_type"] = area ? static_cast<int>(area->ExchangeType) : 2;
    body["id"] = item.id;
    body["subject"] = item.Subject();
    // The prices go back as the very numbers that came.
    body["total_amount"] = item.TotalAmount();
    body["discount_amount"] = item.DiscountAmount();
    body["printable_times"] = item.PrintableTimes();
    body["extra_printable_times"] = item.ExtraPrintableTimes();
    body["sign"] = item.sign;
    body["pay_type"] = payType;
    // Queued before the send, so a reply or a failure that comes while Send is still running finds
    // its entry.
    orderPayTypes_.push_back(payType);
    auto send = Send(EventBusType::CreatePayOrder, std::move(body));
    co_await send;
}

// The callback shares the mailbox, so a late answer from the host still has somewhere to go. Its
// actions hold a handle and do nothing if the controller is gone when they run.
std::shared_ptr<host::PayResultCallback> PayController::ResultCallback() {
    host::Handle<PayController> self(this);
    return std::make_shared<AlipayResultCallback>(
        mailbox_,
        [self] {
            if (auto* p = self.Get()) p->StartCoroutine(p->PaySuccessCallback());
        },
        [self] {
            if (auto* p = self.Get()) p->PayFailedCallback();
        });
}

void PayController::AwakeAlipay(const std::string& orderInfo) {
    host::Services::hostActivity().payRequest(orderInfo, ResultCallback());
}

void PayController::AwakeWechat(const std::string& orderInfo) {
    host::Services::hostActivity().wechatPayRequest(orderInfo, ResultCallback());
}

void PayController::PrintAwakeAlipay(const std::string& orderInfo) {
    // With both actions empty a success does nothing and a failure is only logged, so the top-up
    // panel is not touched.
    host::Services::hostActivity().payRequest(orderInfo, std::make_shared<AlipayResultCallback>(mailbox_, nullptr, nullptr));
}

void PayController::PrintAwakeWechat(const std::string& orderInfo) {
    host::Services::hostActivity().wechatPayRequest(orderInfo,
                                                    std::make_shared<AlipayResultCallback>(mailbox_, nullptr, nullptr));
}

void PayController::SearchModelFiles() {
    host::Services::hostActivity().findAllModelFiles(std::make_shared<Manual::SearchModelFilesResult>());
}

// Refreshes the device info, then the sign-in state, and enables the items last, so they are not
// released before both refreshes have ended. Store receipts end here too, through IapController.
host::Task<void> PayController::PaySuccessCallback() {
    host::Handle<PayController> self(this);
    if (auto* m = NetManager::Instance) {
        auto fetch = m->FetchDeviceInfo();
        co_await fetch;
    }
    if (auto* a = AuthManager::Instance) {
        auto refresh = a->RefreshAuth();
        co_await refresh;
    }
    // Asked again after the waits, during which the controller may have been destroyed.
    if (auto* p = self.Get())
        if (auto* area = p->payItemShowArea.Get()) area->EnableAllItems();
}

// Only releases the items; nothing is fetched again, since a failed payment leaves the list as it
// was.
void PayController::PayFailedCallback() {
    if (auto* area = payItemShowArea.Get()) area->EnableAllItems();
}

void PayController::OnCompleted(EventBusType kind, const Json& body) {
    if (kind == EventBusType::FetchAllPayItems) {
        auto* area = payItemShowArea.Get();
        if (!area) return;
        // The old items go first so that the new list does not add to them, and Show comes last so
        // that the panel opens already filled.
        area->Clear();
        area->ParsePayItems(body);
        area->Show();
    } else if (kind == EventBusType::CreatePayOrder) {
        // Replies are matched to orders by age. If orders of type 1 and then 2 are out, the first
        // reply takes 1 and opens Alipay, and the second takes 2 and opens WeChat.
        const int payType = orderPayTypes_.empty() ? 2 : orderPayTypes_.front();
        // Removed before the reply is checked, so one without an order still uses up its entry and
        // the later ones stay in step.
        if (!orderPayTypes_.empty()) orderPayTypes_.pop_front();
        // Points into body, so it is valid only during this call.
        const Json* data = body.is_object() && body.contains("data") ? &body["data"] : nullptr;
        if (!data || !data->is_string()) {
            host::Debug::LogError("PayController: the order reply has no order");
            // Fetching the list again rebuilds the items through Clear and ParsePayItems, in place
            // of the one that was waiting for this order.
            StartCoroutine(Refetch());
            return;
        }
        if (payType == 1) AwakeAlipay(data->get<std::string>());
        else AwakeWechat(data->get<std::string>());
    }
}

// Lets the event handlers, which are plain functions, start a fetch without waiting for it.
host::Routine PayController::Refetch() {
    auto fetch = FetchAllPayItems();
    co_await fetch;
}

void PayController::OnError(EventBusType kind) {
    // Only a failed order has an entry to remove; a failed list fetch leaves the panel as it is.
    if (kind != EventBusType::CreatePayOrder) return;
    // If the entry stayed, the next reply would be read with this order's type: after a failed 1
    // followed by a 2, the WeChat order would open Alipay.
    if (!orderPayTypes_.empty()) orderPayTypes_.pop_front();
    StartCoroutine(Refetch());
}

} // namespace Network
