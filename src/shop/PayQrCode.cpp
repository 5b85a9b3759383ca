/*
 * Builds the web link for one display mode and device, turns it into a QR code and shows it in the
 * mode's panel.
 */
#include "shop/PayQrCode.h"

#include "frame/SettingController.h"
#include "host/core/Log.h"
#include "host/web/WebRequests.h"
#include "net/NetManager.h"
#include "qrcode/QrcodeHelper.h"
#include "qrcode/QrcodeManager.h"

namespace Shop {

// Encoding keeps a reserved character in the hash from being read as part of the query's syntax.
std::string PayQrCodeLink(const Qrcode::WebHosts& hosts, bool testServer, const std::string& page,
                          const std::string& deviceIdHash) {
    return Qrcode::WebPage(hosts.For(testServer), page) + "?q=" + host::PercentEncode(deviceIdHash);
}

void GeneratePayQrCode(Qrcode::TapSaveQrcodePanel* panel, const std::string& page) {
    if (!panel) return;
    auto* hub = Qrcode::QrcodeManager::Instance;
    auto* settings = Config::SettingController::Instance;
    auto* net = Network::NetManager::Instance;
    // Missing settings count as the non-test server. A missing hash is only warned about, and the
    // code is then made with nothing after "?q=".
    const bool test = settings && settings->serverType == Config::ServerType::Test;
    const std::string hash = net && net->DeviceIdHash ? *net->DeviceIdHash : std::string();
    if (hash.empty()) host::Debug::LogWarning("the pay code of " + page + " is made without the device's id hash");
    const std::string link = PayQrCodeLink(hub ? hub->webHosts : Qrcode::WebHosts{}, test, page, hash);
    // Without the hub the link is still encoded, through the static helper, so the panel gets a
    // code either way.
    panel->Encode(hub ? hub->GenerateQrcode(link, Qrcode::QrcodeType::Print3D)
                      : Qrcode::QrcodeHelper::GenerateTextQrcode(link, 600));
    panel->Show();
}

} // namespace Shop
