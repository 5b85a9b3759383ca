/*
 * Keeps a tab's caption colour in step with its toggle and hands a tab that is switched on to the
 * hub.
 */
#include "qrcode/QrcodeToggleItem.h"

#include "qrcode/QrcodeManager.h"

namespace Qrcode {

void QrcodeToggleItem::Awake() { _toggle = gameObject().GetComponent<host::ui::Toggle>(); }

host::ui::Toggle* QrcodeToggleItem::CurrentToggle() {
    if (!_toggle) _toggle = gameObject().GetComponent<host::ui::Toggle>();
    return _toggle.Get();
}

void QrcodeToggleItem::SwitchToggle(bool on) {
    if (auto* t = qrcodeText.Get()) t->color = on ? onColor : offColor;
    if (!on) return;
    // Made current before UpdateLayout, so the update already runs with this tab; without a hub
    // only the caption changes.
    if (auto* hub = QrcodeManager::Instance) {
        hub->CurrentQrcodeToggleItem = this;
        hub->UpdateLayout();
    }
}

} // namespace Qrcode
