/*
 * Keeps a row's summary in step with its label and reads the pick from its toggle; a missing
 * toggle counts as not picked.
 */
#include "qrcode/DemandItemToSelect.h"

namespace Qrcode {

void DemandItemToSelect::SetSummary(const std::string& summary) {
    summary_ = summary;
    if (auto* t = summaryText.Get()) t->text = summary;
}

bool DemandItemToSelect::HasSelected() const {
    auto* t = selectToggle.Get();
    return t && t->isOn();
}

} // namespace Qrcode
