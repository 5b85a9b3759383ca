/*
 * Keeps the process-wide services in function statics and hands them out by reference. Except for
 * permissions, a slot starts empty: the getter fills it with a default, and a setter that stores
 * null makes the next getter build that default afresh. Only the credential slot has a mutex; the
 * others are read and written without one, so their getters and setters must not run at the same
 * time on different threads.
 */
#include "host/services/Services.h"

#include "host/bridge/HostActivity.h"
#include "host/services/Browser.h"
#include "host/services/Clipboard.h"
#include "host/net/Reachability.h"
#include "host/secrets/CredentialStore.h"
#include "host/web/WebRequests.h"

#include <mutex>

namespace host {
namespace {
// This slot is never empty: it starts filled and SetPermissions turns null into the desktop object
// at once, so permissions() dereferences it without a test.
std::shared_ptr<Permissions>& PermissionsSlot() {
    static std::shared_ptr<Permissions> slot = std::make_shared<DesktopPermissions>();
    return slot;
}

// Each slot makes its desktop implementation on first use; passing null to a
// setter brings the desktop implementation back.
template <class T>
struct Slot {
    std::shared_ptr<T> value;
    // A plain function pointer takes only lambdas without captures, and the lambda must return
    // shared_ptr<T> itself. That is why those making a derived class spell out their return type.
    T& Get(std::shared_ptr<T> (*make)()) {
        if (!value) value = make();
        return *value;
    }
};
Slot<CredentialStore>& CredentialSlot() {
    static Slot<CredentialStore> s;
    return s;
}
Slot<HostActivity>& ActivitySlot() {
    static Slot<HostActivity> s;
    return s;
}
Slot<ReachabilityMonitor>& ReachabilitySlot() {
    static Slot<ReachabilityMonitor> s;
    return s;
}
Slot<WebRequests>& WebSlot() {
    static Slot<WebRequests> s;
    return s;
}
Slot<Clipboard>& ClipboardSlot() {
    static Slot<Clipboard> s;
    return s;
}
Slot<Browser>& BrowserSlot() {
    static Slot<Browser> s;
    return s;
}
} // namespace

Permissions& Services::permissions() { return *PermissionsSlot(); }
void Services::SetPermissions(std::shared_ptr<Permissions> p) {
    PermissionsSlot() = p ? std::move(p) : std::make_shared<DesktopPermissions>();
}

std::mutex& CredentialMutex() {
    static std::mutex m;
    return m;
}

// The shared_ptr returned here dies with the statement, so the reference relies on the slot. Code
// that may overlap a SetCredentials should hold credentialStore() instead.
CredentialStore& Services::credentials() { return *credentialStore(); }
std::shared_ptr<CredentialStore> Services::credentialStore() {
    std::lock_guard lock(CredentialMutex());
    // Opening happens under the lock: threads that ask together get one store, and the later ones
    // wait until it is open.
    CredentialSlot().Get([] { return OpenCredentialStore(); });
    return CredentialSlot().value;
}
void Services::SetCredentials(std::shared_ptr<CredentialStore> store) {
    std::lock_guard lock(CredentialMutex());
    CredentialSlot().value = std::move(store);
}

HostActivity& Services::hostActivity() {
    return ActivitySlot().Get([]() -> std::shared_ptr<HostActivity> { return std::make_shared<DesktopHostActivity>(); });
}
void Services::SetHostActivity(std::shared_ptr<HostActivity> activity) { ActivitySlot().value = std::move(activity); }

ReachabilityMonitor& Services::reachability() {
    return ReachabilitySlot().Get(
        []() -> std::shared_ptr<ReachabilityMonitor> { return std::make_shared<DesktopReachability>(); });
}
void Services::SetReachability(std::shared_ptr<ReachabilityMonitor> monitor) {
    ReachabilitySlot().value = std::move(monitor);
}

WebRequests& Services::web() {
    return WebSlot().Get([] { return std::make_shared<WebRequests>(); });
}
void Services::SetWeb(std::shared_ptr<WebRequests> engine) { WebSlot().value = std::move(engine); }

Clipboard& Services::clipboard() {
    return ClipboardSlot().Get([]() -> std::shared_ptr<Clipboard> { return std::make_shared<DesktopClipboard>(); });
}
void Services::SetClipboard(std::shared_ptr<Clipboard> clipboard) { ClipboardSlot().value = std::move(clipboard); }

Browser& Services::browser() {
    return BrowserSlot().Get([]() -> std::shared_ptr<Browser> { return std::make_shared<DesktopBrowser>(); });
}
void Services::SetBrowser(std::shared_ptr<Browser> browser) { BrowserSlot().value = std::move(browser); }

} // namespace host
