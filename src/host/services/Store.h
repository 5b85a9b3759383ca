#pragma once
// The platform's app store for consumable products (in-app purchases). A
// store build serves it; a desktop has none, so its set-up fails. The store
// calls its listener on the main thread (an implementation whose platform
// answers elsewhere posts there first).
#include <memory>
#include <string>
#include <vector>

namespace host {

struct StorePurchase {
    std::string productId;
    std::string transactionId;
    std::string receipt; // the store's receipt text, passed on unchanged
};

class StoreListener {
public:
    virtual ~StoreListener() = default;
    virtual void OnInitializeFailed(const std::string& reason) = 0;
    // True: the purchase is complete; false: it stays pending until ConfirmPendingPurchase.
    virtual bool ProcessPurchase(const StorePurchase& purchase) = 0;
    virtual void OnPurchaseFailed(const std::string& productId, const std::string& reason) = 0;
    virtual void OnInitialized() = 0;
};

class AppStore {
public:
    virtual ~AppStore() = default;
    // Registers the consumable products and answers with OnInitialized or OnInitializeFailed.
    virtual void Initialize(const std::vector<std::string>& consumableProductIds, std::weak_ptr<StoreListener> listener) = 0;
    virtual void InitiatePurchase(const std::string& productId) = 0;
    virtual void ConfirmPendingPurchase(const std::string& productId) = 0;

    // The installed store; by default NoAppStore. Null brings the default back.
    static AppStore& Current();
    static void SetCurrent(std::shared_ptr<AppStore> store);
};

// No app store: set-up fails, and so does every purchase.
class NoAppStore final : public AppStore {
public:
    static constexpr const char* kReason = "there is no app store on this platform";
    void Initialize(const std::vector<std::string>&, std::weak_ptr<StoreListener> listener) override;
    void InitiatePurchase(const std::string& productId) override;
    void ConfirmPendingPurchase(const std::string&) override {}

private:
    std::weak_ptr<StoreListener> listener_;
};

} // namespace host
