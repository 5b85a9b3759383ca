#pragma once
// The page of a device-owned main classification: its demand board. The tree
// builder fills the four fields; the board's rows and its add button belong
// to the demand board (until it is there the page shows an empty board).
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"

namespace Collections {

class DemandComponent final : public host::Cloneable<DemandComponent> {
public:
    DemandComponent() = default;
    DemandComponent(const DemandComponent& o) : Cloneable(o), demandPanel(o.demandPanel), addDemandButton(o.addDemandButton) {}

    host::Handle<host::ui::ScrollRect> demandPanel;
    host::Handle<host::ui::Button> addDemandButton;
    int Id = 0;
    std::string Name;
    std::string OwnerDeviceId;
    bool Own = false;

    // DemandController.CurrentDemandComponent = none, whichever page was
    // current. Unset: nothing (there is no board controller yet).
    static inline std::function<void()> onAnyDestroyed;

    void OnDestroy() override {
        if (onAnyDestroyed) onAnyDestroyed();
    }
    void OnCloned(const host::CloneMap& map) override {
        demandPanel = map.Remap(demandPanel);
        addDemandButton = map.Remap(addDemandButton);
    }
};

} // namespace Collections
