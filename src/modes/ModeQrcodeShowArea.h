#pragma once
// The display modes' pay-code panels: the code of the mode's web
// page, shown from the mode's start to its end; a tap on the code saves it.
// The three differ only in the name a saved code gets.
#include <string>

#include "qrcode/TapSaveQrcodePanel.h"

namespace Modes {

class BlessingQrCodeShowArea final : public Qrcode::TapSaveQrcodePanel {
public:
    std::string SaveName() const override { return "祈福链接.png"; }
};

class MysteryBoxQrcodeShowArea final : public Qrcode::TapSaveQrcodePanel {
public:
    std::string SaveName() const override { return "盲盒打印.png"; }
};

class PavilionQrcodeShowArea final : public Qrcode::TapSaveQrcodePanel {
public:
    std::string SaveName() const override { return "展馆打印.png"; }
};

} // namespace Modes
