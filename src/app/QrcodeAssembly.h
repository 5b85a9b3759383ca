#pragma once
// The QR area in the program: the QR hub, the QR panel with its tabs (opened
// by the creation menu's QR button), the scanning view (the menu's scan
// button), and the display modes' pay-code panels.
#include <memory>

#include "app/QrcodeAdminAssembly.h"
#include "app/SceneAssembly.h"
#include "qrcode/QrcodeManager.h"
#include "shop/PayQrCode.h"

namespace tuvo::app {

inline constexpr const char* kQrcodeEnterButton = "QrcodeEnterButton";
inline constexpr const char* kQrcodeScanButton = "QrcodeScanButton";
inline constexpr const char* kQrcodePanel = "QrcodePanel";
inline constexpr const char* kQrcodeCodeArea = "QrcodeCodeArea";
inline constexpr const char* kQrcodeScanView = "QrcodeScanView";

void BuildQrcode(Application& app);

// The hub, the QR panel and the scanning view on the canvas, and the menu's
// QR and scan buttons when the creation menu is there.
Qrcode::QrcodeManager* BuildQrcodeArea(host::Scene& scene, host::GameObject* canvas);

// Joins the administration panels (device lists, theme picker, manager
// options, exclusive-page form) to the hub and the QR panel both ways: the
// panel and the hub open them, they send their requests through the hub.
void JoinQrcodeAdminPanels(Qrcode::QrcodeManager& hub, const QrcodeAdminPanels& admin);

// The three display modes' pay-code panels, built hidden on the canvas.
std::shared_ptr<Shop::ModePayQrCodes> BuildModePayQrCodePanels(host::Scene& scene);

} // namespace tuvo::app
