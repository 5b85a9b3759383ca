#pragma once
// The manager options for a scanned device-identity code: one button per
// display mode this device may use (none while it belongs to a print shop).
// The pavilion and blessing buttons ask the server to switch the scanned
// device into that mode; the mystery-box button hands over to the theme
// picker, whose confirm sends the request with the themes. The replies are
// the QR hub's.
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Qrcode {

// Calls into the QR hub; the program connects them.
struct ManagerQrcodeOptionHooks {
    // QrcodeManager.ShowMysteryBoxThemeSelectable(false): the theme picker for
    // the manager request. Unset: nothing opens.
    std::function<void()> chooseMysteryBoxThemes;
};

class ManagerQrcodeOption final : public host::Component {
public:
    host::Handle<host::ui::Button> onPavilionModeButton;
    host::Handle<host::ui::Button> onBlessingModeButton;
    host::Handle<host::ui::Button> onMysteryBoxModeButton;
    ManagerQrcodeOptionHooks hooks;

    // The scanned device; kept until the next Show, so the theme picker's
    // later confirm still targets it.
    const std::string& DeviceIdHash() const { return deviceIdHash_; }

    // Shows the buttons this device may use, and the panel when there is one.
    void Show(const std::string& deviceIdHash);
    void Hide();
    bool IsShown() const;
    void OnPavilionModeByManager();
    void OnBlessingModeByManager();
    void OnMysteryBoxModeByManager();

private:
    // Offline: the network tip and the panel closes; false then.
    bool Reachable();
    void SendSwitchOn(Network::EventBusType kind);

    std::string deviceIdHash_;
};

} // namespace Qrcode
