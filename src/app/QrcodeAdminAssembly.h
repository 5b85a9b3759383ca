#pragma once
// The administration panels of the QR hub: the three display-mode device
// lists, the mystery-box theme picker, the manager options of a scanned
// device and the exclusive-page code form. Each is a dialog over the QR
// panel, hidden until the hub or the panel opens it.
#include "host/scene/Scene.h"

namespace Qrcode {
class BlessingModeDevices;
class MysteryBoxModeDevices;
class PavilionModeDevices;
class MysteryBoxThemesSelectable;
class ManagerQrcodeOption;
class ComponentQrcodeGenerator;
} // namespace Qrcode

namespace tuvo::app {

struct QrcodeAdminPanels {
    Qrcode::PavilionModeDevices* pavilionModeDevices = nullptr;
    Qrcode::BlessingModeDevices* blessingModeDevices = nullptr;
    Qrcode::MysteryBoxModeDevices* mysteryBoxModeDevices = nullptr;
    Qrcode::MysteryBoxThemesSelectable* mysteryBoxThemesSelectable = nullptr;
    Qrcode::ManagerQrcodeOption* managerQrcodeOption = nullptr;
    Qrcode::ComponentQrcodeGenerator* componentQrcodeGenerator = nullptr;
};

// Builds the six panels under the canvas, hidden and not yet joined to the
// hub. The QR assembly calls it after building the QR panel and sets each
// panel's `hooks`: the lists' switchOff (QrcodeManager.Off*Mode), the
// picker's selectThemeAndConfirm, the manager options' chooseMysteryBoxThemes
// (ShowMysteryBoxThemeSelectable(false)) and the form's generateComponentQrcode.
// The panels' own Show, Hide and Refresh are what the hub and the panel call.
QrcodeAdminPanels BuildQrcodeAdminPanels(host::Scene& scene, host::GameObject* canvas);
// The panels the program built, found in its scene (nullptr where one is missing).
QrcodeAdminPanels FindQrcodeAdminPanels(host::Scene& scene);

} // namespace tuvo::app
