/*
 * Turns the id of a scanned device into a request to switch that device's mode. Show stores the id
 * and decides which buttons appear. Two of the button handlers then send the request at once,
 * while the third closes the panel and passes on to a hook. Each handler first goes through the
 * same network check, which closes the panel when it fails.
 */
#include "qrcode/ManagerQrcodeOption.h"

#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "qrcode/DeviceList.h"

namespace Qrcode {

using Network::EventBusType;
using Network::Json;

void ManagerQrcodeOption::Show(const std::string& deviceIdHash) {
    deviceIdHash_ = deviceIdHash;
    auto* auth = Network::AuthManager::Instance;
    auto* manager = Network::NetManager::Instance;
    // A missing NetManager counts as having no shop, but a missing AuthManager turns every mode
    // off.
    const bool noShop = !(manager && manager->HasShop);
    const bool p = noShop && auth && auth->AllowToUsePavilionMode();
    const bool b = noShop && auth && auth->AllowToUseBlessingMode();
    const bool m = noShop && auth && auth->AllowToMysteryBoxMode();
    if (auto* button = onPavilionModeButton.Get()) button->gameObject().SetActive(p);
    if (auto* button = onBlessingModeButton.Get()) button->gameObject().SetActive(b);
    if (auto* button = onMysteryBoxModeButton.Get()) button->gameObject().SetActive(m);
    // With no mode allowed, the panel's active state is left as it was.
    if (p || b || m) gameObject().SetActive(true);
}

void ManagerQrcodeOption::Hide() { gameObject().SetActive(false); }

bool ManagerQrcodeOption::IsShown() const { return gameObject().activeSelf(); }

bool ManagerQrcodeOption::Reachable() {
    auto* net = Network::NetEvent::Instance;
    if (net && net->NetworkAvailable()) return true;
    if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::NetConnectError, Common::Align::Top, 1);
    Hide();
    return false;
}

void ManagerQrcodeOption::SendSwitchOn(EventBusType kind) {
    if (!Reachable()) return;
    Json body = Json::object();
    // The sender's own id goes beside the target's; it is empty when there is no NetManager.
    body["device_id"] = Network::NetManager::Instance ? Network::NetManager::Instance->DeviceId() : std::string();
    body["target_device_id"] = deviceIdHash_;
    // Runs on the request layer, so hiding the panel does not cut the send short.
    // The hub hears the request layer's failure report.
    if (auto* net = Network::NetEvent::Instance) net->StartCoroutine(SendRequest(kind, std::move(body), "manager options"));
}

void ManagerQrcodeOption::OnPavilionModeByManager() { SendSwitchOn(EventBusType::OnPavilionModeByManager); }

void ManagerQrcodeOption::OnBlessingModeByManager() { SendSwitchOn(EventBusType::OnBlessingModeByManager); }

void ManagerQrcodeOption::OnMysteryBoxModeByManager() {
    if (!Reachable()) return;
    // Hiding leaves deviceIdHash_ set, so the id can still be read after the panel has closed.
    Hide();
    if (hooks.chooseMysteryBoxThemes) hooks.chooseMysteryBoxThemes();
}

} // namespace Qrcode
