#pragma once
// App-store purchases of pay items: each receipt is kept in a file under
// "ios_receipt" until the server has answered for it. Receipts go to the
// server one at a time from one queue (new purchases and those left from an
// earlier run alike), so each reply settles exactly the receipt it answers.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/scene/Scene.h"
#include "host/services/Store.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Network {

class PayItem;

class IapController final : public host::Component {
public:
    static inline IapController* Instance = nullptr;
    static constexpr const char* ReceiptChildPath = "ios_receipt";

    // The wait after a failed verification doubles from the first to the cap.
    float retryInterval = 1;
    float maxRetryInterval = 60;

    struct PendingReceipt {
        std::string receipt;
        std::string productId; // empty for a receipt left from an earlier run
    };

    void Reset();
    void AddProduct(const PayItem& item);
    void InitPurchase();
    void Purchase(const PayItem& item);
    void Confirm(const std::string& productId);
    void VerifyIosReceipt(const std::string& receipt);

    // The store's listener interface.
    void OnInitializeFailed(const std::string& reason);
    bool ProcessPurchase(const host::StorePurchase& purchase);
    void OnPurchaseFailed(const std::string& productId, const std::string& reason);
    void OnInitialized();

    bool Initialized() const { return _initialized; }
    bool Verifying() const { return _verifyingReceipt; }
    const std::string& CurrentReceiptFilename() const { return _currentReceiptFilename; }
    const std::map<std::string, PendingReceipt>& Pending() const { return _toVerifyReceiptDict; }
    static std::filesystem::path ReceiptDirectory();

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    class Listener;
    void OnCompleted(EventBusType kind, const Json& body);
    void OnError(EventBusType kind);
    std::string NewReceiptName() const;

    std::shared_ptr<Listener> listener_;
    std::vector<std::string> _configurationBuilder;
    bool _initialized = false;
    std::string _currentReceiptFilename;
    std::map<std::string, PendingReceipt> _toVerifyReceiptDict;
    bool _verifyingReceipt = false;
    double nextTry_ = 0;
    float backoff_ = 0;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Network
