#pragma once
// One selectable row of the mystery-box theme picker: a demand of this
// device's own board, with the toggle the user picks it by.
#include <cstdint>
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "qrcode/DeviceList.h"

namespace Qrcode {

class DemandItemToSelect final : public host::Cloneable<DemandItemToSelect> {
public:
    host::Handle<host::ui::Text> summaryText;
    // Off when the row is made (the template's state).
    host::Handle<host::ui::Toggle> selectToggle;

    std::int64_t Id = 0;
    std::string Detail;        // kept, not shown
    LocalDateTime CreateTime;
    std::string DeviceId;      // the demand's author
    bool Own = false;          // this device made the demand
    int DemandScene = 0;       // the demand's scene mask; kept, not shown

    const std::string& Summary() const { return summary_; }
    // Also writes the summary line.
    void SetSummary(const std::string& summary);
    bool HasSelected() const;

    void OnCloned(const host::CloneMap& map) override {
        summaryText = map.Remap(summaryText);
        selectToggle = map.Remap(selectToggle);
    }

private:
    std::string summary_;
};

} // namespace Qrcode
