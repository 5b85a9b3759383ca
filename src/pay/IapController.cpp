/*
 * Takes store purchases through verification by the server. A receipt enters _toVerifyReceiptDict
 * from disk in Start or from the store in ProcessPurchase, and Update sends the first one in name
 * order while none is in flight. The answer comes back as a NetEvent event: OnCompleted drops the
 * receipt, deletes its file and confirms the product with the store, while OnError leaves it
 * queued and lengthens the wait. _verifyingReceipt and _currentReceiptFilename tie an answer to
 * the receipt that was sent, so both are set before the request starts.
 */
#include "pay/IapController.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "host/core/Files.h"
#include "host/core/Handle.h"
#include "host/core/Log.h"
#include "host/net/Reachability.h"
#include "host/services/Services.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "pay/PayController.h"
#include "pay/PayItem.h"

namespace Network {

namespace fs = std::filesystem;

// The store is given this shared object instead of the component itself. Each call looks the owner
// up through the handle, so a call that finds no owner is dropped.
class IapController::Listener final : public host::StoreListener {
public:
    explicit Listener(IapController* owner) : owner_(owner) {}
    void OnInitializeFailed(const std::string& reason) override {
        if (auto* o = owner_.Get()) o->OnInitializeFailed(reason);
    }
    bool ProcessPurchase(const host::StorePurchase& purchase) override {
        auto* o = owner_.Get();
        // Without an owner the answer is false, the same as ProcessPurchase gives, so an
        // unverified purchase is not reported as finished.
        return o ? o->ProcessPurchase(purchase) : false;
    }
    void OnPurchaseFailed(const std::string& productId, const std::string& reason) override {
        if (auto* o = owner_.Get()) o->OnPurchaseFailed(productId, reason);
    }
    void OnInitialized() override {
        if (auto* o = owner_.Get()) o->OnInitialized();
    }

private:
    host::Handle<IapController> owner_;
};

namespace {

bool Reachable() {
    return host::Services::reachability().InternetReachability() != host::Reachability::NotReachable;
}

} // namespace

fs::path IapController::ReceiptDirectory() { return host::Paths::PersistentDataPath() / ReceiptChildPath; }

void IapController::Awake() {
    listener_ = std::make_shared<Listener>(this);
    // The four lambdas hold a bare this, so OnDestroy has to remove them. The three failure events
    // all lead to OnError because each one ends the request in flight.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([this](EventBusType k, const std::optional<std::string>&) { OnError(k); });
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
}

void IapController::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    // Cleared only while it still points here, so destroying an older component does not
    // unregister a newer one.
    if (Instance == this) Instance = nullptr;
}

void IapController::Start() {
    const fs::path dir = ReceiptDirectory();
    std::error_code ec;
    // An existing folder is not an error here, so a first run and later runs take the same path.
    fs::create_directories(dir, ec);
    if (ec) {
        host::Debug::LogError("IapController: cannot make the receipt folder: " + ec.message());
        return;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        // Only the extension that NewReceiptName gives is loaded; folders and other files are
        // passed over.
        if (!entry.is_regular_file() || entry.path().extension() != ".receipt") continue;
        const std::string name = entry.path().filename().string();
        auto text = host::ReadDataFile(entry.path(), 1u << 20);
        if (!text) {
            // Kept on disk for a later run; it is not sent now.
            host::Debug::LogError("IapController: the receipt " + name + " cannot be read and is skipped");
            continue;
        }
        // The key is the bare file name, from which OnCompleted rebuilds the path. The product id
        // is not in the file, so it stays empty and Confirm later skips the store for this
        // receipt.
        _toVerifyReceiptDict[name] = PendingReceipt{*text, {}};
    }
}

void IapController::Update() {
    if (_verifyingReceipt || _toVerifyReceiptDict.empty() || !Reachable()) return;
    // nextTry_ is 0 at the start and after a success, so only a failure causes a wait.
    if (scene().time().realtimeSinceStartup < nextTry_) return;
    // The map is sorted by name and names begin with the time, so begin() is the oldest stamp. A
    // receipt that failed keeps its place and is tried again before later ones.
    auto& [name, pending] = *_toVerifyReceiptDict.begin();
    // Set before sending, because OnCompleted and OnError ignore an answer that arrives while no
    // verification is marked as running.
    _verifyingReceipt = true;
    _currentReceiptFilename = name;
    VerifyIosReceipt(pending.receipt);
}

// Empties the product list only; receipts waiting for verification stay queued.
void IapController::Reset() { _configurationBuilder.clear(); }

void IapController::AddProduct(const PayItem& item) {
    // Empty and repeated ids are skipped, so the store gets each id once, in the order of first
    // adding.
    if (!item.productId.empty() &&
        std::find(_configurationBuilder.begin(), _configurationBuilder.end(), item.productId) == _configurationBuilder.end())
        _configurationBuilder.push_back(item.productId);
}

// Call it after Awake, which makes listener_, and after the AddProduct calls, since the list goes
// out as it stands now.
void IapController::InitPurchase() { host::AppStore::Current().Initialize(_configurationBuilder, listener_); }

void IapController::Purchase(const PayItem& item) {
    // The loading display gets a limit of 8 seconds; a failed purchase or the end of a
    // verification stops it sooner.
    if (auto* pay = PayController::Instance) pay->Loading(8);
    host::AppStore::Current().InitiatePurchase(item.productId);
}

void IapController::Confirm(const std::string& productId) {
    if (!productId.empty()) host::AppStore::Current().ConfirmPendingPurchase(productId);
}

// Starts the request and returns at once. The outcome is seen only through the events of kind
// VerifyIOSReceipt.
void IapController::VerifyIosReceipt(const std::string& receipt) {
    if (!Reachable() || !PayController::Instance) return;
    Json body = Json::object();
    body["device_id"] = NetManager::Instance ? NetManager::Instance->DeviceId() : std::string();
    body["ios_receipt"] = receipt;
    auto* pay = PayController::Instance;
    // The coroutine is started on the PayController, whose Send also logs a request that could not
    // go out.
    pay->StartCoroutine(pay->Send(EventBusType::VerifyIOSReceipt, std::move(body)));
}

void IapController::OnInitialized() {
    _initialized = true;
    host::Debug::Log("初始化内购成功");
}

void IapController::OnInitializeFailed(const std::string& reason) { host::Debug::Log("初始化内购失败: " + reason); }

// The receipt queue is not touched here: a failed purchase brings no receipt, so only the panel's
// items and the loading display are released.
void IapController::OnPurchaseFailed(const std::string& productId, const std::string& reason) {
    host::Debug::Log("购买失败: " + productId + " " + reason);
    if (auto* pay = PayController::Instance) {
        pay->PayFailedCallback();
        pay->StopLoading();
    }
}

// The name is the local time as 14 digits plus ".receipt". A name is taken if it is in the queue
// or on disk, so a receipt that could not be written still reserves its own.
std::string IapController::NewReceiptName() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    // Receipts of the same second get their own names.
    std::string name = std::string(stamp) + ".receipt";
    // "_NN" sorts after the plain name, so the queue keeps the purchase order.
    for (int n = 1; _toVerifyReceiptDict.count(name) || fs::exists(ReceiptDirectory() / name); ++n) {
        char suffix[16];
        // Three digits keep the text order equal to the number order: "_002" sorts before "_010",
        // while "_10" would sort before "_2". The third receipt of one second finds the plain name
        // and "_001" taken and gets "_002".
        std::snprintf(suffix, sizeof suffix, "_%03d", n);
        name = std::string(stamp) + suffix + ".receipt";
    }
    return name;
}

// The receipt is written to disk before it is queued, so one not yet verified can be picked up
// again by Start in a later run.
bool IapController::ProcessPurchase(const host::StorePurchase& purchase) {
    const std::string name = NewReceiptName();
    std::error_code ec;
    // The error code is not looked at, because a missing folder shows up as a failed write just
    // below.
    fs::create_directories(ReceiptDirectory(), ec);
    if (!host::WriteFileAtomic(ReceiptDirectory() / name, purchase.receipt))
        host::Debug::LogError("IapController: the receipt " + name + " could not be written; it is verified from memory");
    // Through the queue like every other receipt, so no two verifications overlap.
    _toVerifyReceiptDict[name] = PendingReceipt{purchase.receipt, purchase.productId};
    return false; // pending until the server has answered
}

void IapController::OnCompleted(EventBusType kind, const Json&) {
    if (kind != EventBusType::VerifyIOSReceipt || !_verifyingReceipt || _currentReceiptFilename.empty()) return;
    // Takes the name and clears the member in one step, so a second completion event finds it
    // empty and returns above.
    const std::string name = std::exchange(_currentReceiptFilename, std::string());
    std::string productId;
    if (auto it = _toVerifyReceiptDict.find(name); it != _toVerifyReceiptDict.end()) {
        // Copied out before the erase, which destroys the entry that holds it.
        productId = it->second.productId;
        _toVerifyReceiptDict.erase(it);
    }
    _verifyingReceipt = false;
    backoff_ = 0;
    nextTry_ = 0;
    std::error_code ec;
    const fs::path file = ReceiptDirectory() / name;
    // The error code forms do not throw. A file that could not be removed is queued again by Start
    // in the next run.
    if (fs::exists(file, ec)) fs::remove(file, ec);
    // The store hears of the purchase only now, after the server's answer, since ProcessPurchase
    // had left it pending.
    Confirm(productId);
    if (auto* pay = PayController::Instance) {
        pay->StartCoroutine(pay->PaySuccessCallback());
        pay->StopLoading();
    }
}

// The entry stays in the queue and its file on disk; only the in-flight marks are cleared, so
// Update sends the same receipt again.
void IapController::OnError(EventBusType kind) {
    if (kind != EventBusType::VerifyIOSReceipt || !_verifyingReceipt) return;
    if (auto* pay = PayController::Instance) {
        pay->PayFailedCallback();
        pay->StopLoading();
    }
    _verifyingReceipt = false;
    _currentReceiptFilename.clear();
    // With the default 1 and 60 the waits run 1, 2, 4, 8, 16, 32 and then 60, as 64 is cut to the
    // cap. A success sets backoff_ to 0, which starts the row again.
    backoff_ = backoff_ <= 0 ? retryInterval : std::min(backoff_ * 2, maxRetryInterval);
    nextTry_ = scene().time().realtimeSinceStartup + backoff_;
}

} // namespace Network
