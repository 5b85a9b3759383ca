#pragma once
// The hand-off to the host application's services: the top-up panel's item
// list and orders, the payment services that take an order through paying
// it, the shop's print-order payments and the search for model files.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "frame/LocalizedType.h"
#include "host/bridge/HostActivity.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Layout.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Network {

class PayItem;
class PayItemShowArea;

// Work handed from the host's threads to the main thread, run in order by PayController.
struct PayResultMailbox {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    void Post(std::function<void()> job) {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
};

// "com.tuvo.tuvo.alipay.PayResultCallback" for both payment services: the
// host calls it on a thread of its own, so its two actions are posted to the
// main thread.
class AlipayResultCallback final : public host::PayResultCallback {
public:
    AlipayResultCallback(std::shared_ptr<PayResultMailbox> mailbox, std::function<void()> success,
                         std::function<void()> failure)
        : mailbox_(std::move(mailbox)), success_(std::move(success)), failure_(std::move(failure)) {}
    void onSuccess(const std::string& payResult) override;
    void onFailed(const std::string& payResult) override;

private:
    std::shared_ptr<PayResultMailbox> mailbox_;
    std::function<void()> success_, failure_;
};

// Calls the program connects; unset ones use TipsController.
struct PayControllerHooks {
    std::function<void(bool ok, Common::LocalizedType)> tip;
    std::function<void(float maxSeconds)> loading;
    std::function<void()> stopLoading;
};

class PayController final : public host::Component {
public:
    static inline PayController* Instance = nullptr;

    host::Handle<PayItemShowArea> payItemShowArea;
    host::Handle<host::ui::GridLayoutGroup> layoutGroup;
    // x, y: the cell size; z: the column count.
    host::Vector3 creationOrPrintPayItemSize{310, 190, 3};
    PayControllerHooks hooks;

    // Fetches the items of one exchange type (1: print credits, 2: learning
    // coins); the panel is shown when they arrive.
    host::Task<void> ShowPrintService(std::uint8_t exchangeType);
    void HidePrintService();
    bool PrintServiceShown() const;
    host::Task<void> FetchAllPayItems();
    host::Task<void> Confirm(PayItem& item);
    host::Task<void> Pay(PayItem& item);

    void AwakeAlipay(const std::string& orderInfo);
    void AwakeWechat(const std::string& orderInfo);
    // The shop's print orders: their result is not observed here.
    void PrintAwakeAlipay(const std::string& orderInfo);
    void PrintAwakeWechat(const std::string& orderInfo);

    // Asks the host's activity for the model files on the device; the result
    // comes back on the host's thread to the model-file import.
    void SearchModelFiles();

    host::Task<void> PaySuccessCallback();
    void PayFailedCallback();

    // Shared with the panel and the store receipts.
    void Tip(bool ok, Common::LocalizedType type);
    void Loading(float maxSeconds);
    void StopLoading();
    host::Routine Send(EventBusType kind, Json body);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnCompleted(EventBusType kind, const Json& body);
    void OnError(EventBusType kind);
    std::shared_ptr<host::PayResultCallback> ResultCallback();
    host::Routine Refetch();
    host::Routine AfterSuccess();

    std::shared_ptr<PayResultMailbox> mailbox_ = std::make_shared<PayResultMailbox>();
    // The payment service chosen for each order still out, oldest first.
    std::deque<int> orderPayTypes_;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Network
