#include "app/ModesAssembly.h"

#include <memory>
#include <vector>

#include "host/core/Application.h"
#include "host/ui/Widgets.h"
#include "modes/BlessingManager.h"
#include "modes/MysteryManager.h"
#include "modes/PavilionManager.h"
#include "net/NetManager.h"

namespace tuvo::app {

void BuildModes(Application& app) {
    host::Scene& scene = app.scene();
    auto* pavilion = scene.FindObjectOfType<Modes::PavilionManager>(true);
    if (!pavilion) pavilion = scene.CreateGameObject("PavilionManager")->AddComponent<Modes::PavilionManager>();
    auto* mystery = scene.CreateGameObject("MysteryManager")->AddComponent<Modes::MysteryManager>();
    auto* blessing = scene.CreateGameObject("BlessingManager")->AddComponent<Modes::BlessingManager>();
    if (auto* canvas = scene.FindRoot("Canvas")) blessing->labelCanvas = canvas->GetComponent<host::ui::Canvas>();

    auto* manager = scene.FindObjectOfType<Network::NetManager>(true);
    if (!manager) return;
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
    // While a display mode is on the editing screen's panels give way to the
    // models; a tools hub built later may take this hook over.
    if (!manager->hooks.setToolsPanelActive) {
        host::Handle<host::GameObject> screen;
        if (auto* canvas = scene.FindRoot("Canvas"))
            for (int i = 0; i < canvas->transform().childCount(); ++i)
                if (auto* c = canvas->transform().GetChild(i); c->gameObject().name() == "EditorScreen") screen = &c->gameObject();
        // What the mode hid comes back as it was; a panel that was closed stays closed.
        auto hidden = std::make_shared<std::vector<host::Handle<host::GameObject>>>();
        manager->hooks.setToolsPanelActive = [screen, hidden](bool on) {
            auto* s = screen.Get();
            if (!s) return;
            if (on) {
                for (auto& h : *hidden)
                    if (auto* go = h.Get()) go->SetActive(true);
                hidden->clear();
                return;
            }
            for (int i = 0; i < s->transform().childCount(); ++i) {
                auto& child = s->transform().GetChild(i)->gameObject();
                const std::string& name = child.name();
                if (child.activeSelf() && (name == "TopBar" || name == "PalettePanel" || name == "AnimationPanel")) {
                    hidden->push_back(host::Handle<host::GameObject>(&child));
                    child.SetActive(false);
                }
            }
        };
    }
}

} // namespace tuvo::app
