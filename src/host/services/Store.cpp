/*
 * Keeps the installed app store behind a mutex, makes a NoAppStore when none is set, and has that
 * one answer set-up and purchases with a failure before the call returns.
 */
#include "host/services/Store.h"

#include <mutex>

namespace host {

namespace {
std::mutex g_mutex;
std::shared_ptr<AppStore> g_store;
} // namespace

AppStore& AppStore::Current() {
    std::lock_guard lock(g_mutex);
    if (!g_store) g_store = std::make_shared<NoAppStore>();
    return *g_store;
}

void AppStore::SetCurrent(std::shared_ptr<AppStore> store) {
    std::lock_guard lock(g_mutex);
    g_store = std::move(store);
}

void NoAppStore::Initialize(const std::vector<std::string>&, std::weak_ptr<StoreListener> listener) {
    // Held weakly: a listener that has gone gets no answer.
    listener_ = listener;
    if (auto l = listener.lock()) l->OnInitializeFailed(kReason);
}

void NoAppStore::InitiatePurchase(const std::string& productId) {
    if (auto l = listener_.lock()) l->OnPurchaseFailed(productId, kReason);
}

} // namespace host
