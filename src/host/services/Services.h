#pragma once
// The device services the scene reaches. The program installs the desktop
// implementations, tests install fakes; each is replaced as a whole.
#include <memory>

#include "host/services/Permissions.h"

namespace host {

class Browser;
class Clipboard;
class CredentialStore;
class HostActivity;
class ReachabilityMonitor;
class WebRequests;

class Services {
public:
    static Permissions& permissions();
    static void SetPermissions(std::shared_ptr<Permissions> p);

    // The protected credential store; by default the Secret Service when one
    // answers on first use, otherwise memory for the run.
    // Opening it may wait on the bus: the frame loop reaches it only through
    // host::CredentialCalls. Both are safe from any thread.
    static CredentialStore& credentials();
    static std::shared_ptr<CredentialStore> credentialStore();
    static void SetCredentials(std::shared_ptr<CredentialStore> store);

    // The host application's activity (device id, payments, model-file search).
    static HostActivity& hostActivity();
    static void SetHostActivity(std::shared_ptr<HostActivity> activity);

    // Whether the internet is reachable.
    static ReachabilityMonitor& reachability();
    static void SetReachability(std::shared_ptr<ReachabilityMonitor> monitor);

    // The web request engine advanced by host::WebRequestPump.
    static WebRequests& web();
    static void SetWeb(std::shared_ptr<WebRequests> engine);

    // The system clipboard; by default the window system's while a window is
    // open, else memory for the run. Null brings the default back.
    static Clipboard& clipboard();
    static void SetClipboard(std::shared_ptr<Clipboard> clipboard);

    // The system browser; by default xdg-open. Null brings the default back.
    static Browser& browser();
    static void SetBrowser(std::shared_ptr<Browser> browser);
};

} // namespace host
