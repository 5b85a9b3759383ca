#pragma once
// The display modes' pay codes: when a mode turns on, its panel shows the code
// of the mode's web page for this device ("blessing.html", "pavilion.html",
// "mystery.html" with "?q=" and the device's id hash); when it turns off the
// panel hides. The shop controller calls these from the mode switches.
#include <string>

#include "modes/ModeQrcodeShowArea.h"
#include "qrcode/QrcodeText.h"

namespace Shop {

// The link of a mode's page: the test web host only for the test server type;
// the hash percent-encoded.
std::string PayQrCodeLink(const Qrcode::WebHosts& hosts, bool testServer, const std::string& page,
                          const std::string& deviceIdHash);

// Makes the code of the page's link (hosts and server type from the QR hub and
// the settings, the hash from the device record) and shows it in the panel.
void GeneratePayQrCode(Qrcode::TapSaveQrcodePanel* panel, const std::string& page);

struct ModePayQrCodes {
    host::Handle<Modes::BlessingQrCodeShowArea> blessingQrCodeShowArea;
    host::Handle<Modes::PavilionQrcodeShowArea> pavilionQrCodeShowArea;
    host::Handle<Modes::MysteryBoxQrcodeShowArea> mysteryBoxQrCodeShowArea;

    void GenerateBlessingPayQrCode() { GeneratePayQrCode(blessingQrCodeShowArea.Get(), "blessing.html"); }
    void GeneratePavilionPayQrCode() { GeneratePayQrCode(pavilionQrCodeShowArea.Get(), "pavilion.html"); }
    void GenerateMysteryBoxPayQrCode() { GeneratePayQrCode(mysteryBoxQrCodeShowArea.Get(), "mystery.html"); }
    void HideBlessingPayQrcode() { Hide(blessingQrCodeShowArea.Get()); }
    void HidePavilionPayQrcode() { Hide(pavilionQrCodeShowArea.Get()); }
    void HideMysteryBoxPayQrcode() { Hide(mysteryBoxQrCodeShowArea.Get()); }

private:
    static void Hide(Qrcode::TapSaveQrcodePanel* panel) {
        if (panel) panel->Hide();
    }
};

} // namespace Shop
