#include "qrcode/ManagerQrcodeOption.h"

#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"

namespace Qrcode {

using Network::EventBusType;
using Network::Json;

void ManagerQrcodeOption::Show(const std::string& deviceIdHash) {
    deviceIdHash_ = deviceIdHash;
    auto* auth = Network::AuthManager::Instance;
    auto* manager = Network::NetManager::Instance;
    const bool noShop = !(manager && manager->HasShop);
    const bool p = noShop && auth && auth->AllowToUsePavilionMode();
    const bool b = noShop && auth && auth->AllowToUseBlessingMode();
    const bool m = noShop && auth && auth->AllowToMysteryBoxMode();
    if (auto* button = onPavilionModeButton.Get()) button->gameObject().SetActive(p);
    if (auto* button = onBlessingModeButton.Get()) button->gameObject().SetActive(b);
    if (auto* button = onMysteryBoxModeButton.Get()) button->gameObject().SetActive(m);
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
    body["device_id"] = Network::NetManager::Instance ? Network::NetManager::Instance->DeviceId() : std::string();
    body["target_device_id"] = deviceIdHash_;
    // Runs on the request layer, so hiding the panel does not cut the send short.
    if (auto* net = Network::NetEvent::Instance) net->StartCoroutine(Send(kind, std::move(body)));
}

host::Routine ManagerQrcodeOption::Send(EventBusType kind, Json body) {
    auto* net = Network::NetEvent::Instance;
    if (!net) co_return;
    try {
        auto send = net->SendEvent(kind, std::move(body));
        co_await send;
    } catch (const std::exception& e) {
        // The request layer reports the failure to the hub as well.
        host::Debug::LogError(std::string("manager options: ") + std::string(Network::EventBusTypeName(kind)) +
                              " could not be sent: " + e.what());
    }
}

void ManagerQrcodeOption::OnPavilionModeByManager() { SendSwitchOn(EventBusType::OnPavilionModeByManager); }

void ManagerQrcodeOption::OnBlessingModeByManager() { SendSwitchOn(EventBusType::OnBlessingModeByManager); }

void ManagerQrcodeOption::OnMysteryBoxModeByManager() {
    if (!Reachable()) return;
    Hide();
    if (hooks.chooseMysteryBoxThemes) hooks.chooseMysteryBoxThemes();
}

} // namespace Qrcode
