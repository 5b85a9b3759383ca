/*
 * Sets up the managers of the display modes and fills in the device manager's hooks, through which
 * the device state can clear a mode's models and show or hide its pay code. Control runs one way:
 * NetManager calls a hook, which forwards to a mode's manager or to the pay-code panels.
 * NetManager must already be in the scene, otherwise the managers exist but no hook is set and no
 * pay-code panel is built.
 */
#include "app/ModesAssembly.h"

#include "app/QrcodeAssembly.h"

#include "host/core/Application.h"
#include "host/ui/Widgets.h"
#include "modes/BlessingManager.h"
#include "modes/MysteryManager.h"
#include "modes/PavilionManager.h"
#include "net/NetManager.h"

namespace tuvo::app {

// Meant to run once: a pavilion manager already in the scene is reused, but a second call would
// add another mystery and blessing manager.
void BuildModes(Application& app) {
    host::Scene& scene = app.scene();
    auto* pavilion = scene.FindObjectOfType<Modes::PavilionManager>(true);
    if (!pavilion) pavilion = scene.CreateGameObject("PavilionManager")->AddComponent<Modes::PavilionManager>();
    auto* mystery = scene.CreateGameObject("MysteryManager")->AddComponent<Modes::MysteryManager>();
    auto* blessing = scene.CreateGameObject("BlessingManager")->AddComponent<Modes::BlessingManager>();
    if (auto* canvas = scene.FindRoot("Canvas")) blessing->labelCanvas = canvas->GetComponent<host::ui::Canvas>();

    auto* manager = scene.FindObjectOfType<Network::NetManager>(true);
    if (!manager) return;
    // The clearing hooks keep handles and look the manager up at each call, so a hook that fires
    // after its manager is gone does nothing.
    host::Handle<Modes::PavilionManager> p(pavilion);
    host::Handle<Modes::MysteryManager> m(mystery);
    host::Handle<Modes::BlessingManager> b(blessing);
    manager->hooks.clearPavilionModels = [p] {
        if (auto* x = p.Get()) x->ClearPavilionModels();
    };
    manager->hooks.clearMysteryBoxModels = [m] {
        if (auto* x = m.Get()) x->ClearMysteryBoxModels();
    };
    manager->hooks.clearBlessingModels = [b] {
        if (auto* x = b.Get()) x->ClearBlessingModels();
    };

    // Each mode's full-screen pay code, from its start to its end.
    auto codes = BuildModePayQrCodePanels(scene);
    manager->hooks.generatePavilionPayQrCode = [codes] { codes->GeneratePavilionPayQrCode(); };
    manager->hooks.generateBlessingPayQrCode = [codes] { codes->GenerateBlessingPayQrCode(); };
    manager->hooks.generateMysteryBoxPayQrCode = [codes] { codes->GenerateMysteryBoxPayQrCode(); };
    manager->hooks.hidePavilionPayQrcode = [codes] { codes->HidePavilionPayQrcode(); };
    manager->hooks.hideBlessingPayQrcode = [codes] { codes->HideBlessingPayQrcode(); };
    manager->hooks.hideMysteryBoxPayQrcode = [codes] { codes->HideMysteryBoxPayQrcode(); };
}

} // namespace tuvo::app
