#pragma once
// One tab of the QR panel: a toggle of the panel's toggle group with its kind
// of code and its caption.
#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "qrcode/QrcodeType.h"

namespace Qrcode {

class QrcodeToggleItem final : public host::Component {
public:
    QrcodeType type = QrcodeType::PavilionMode;
    host::Handle<host::ui::Text> qrcodeText;
    host::Color onColor = host::Color::White();
    host::Color offColor{0, 0, 0, 1};

    QrcodeType Type() const { return type; }
    // The toggle on the same object (looked up again when none is cached).
    host::ui::Toggle* CurrentToggle();
    // Bound to the toggle's value change: the caption follows the state, and a
    // tab switched on becomes the hub's current tab and asks for its code.
    void SwitchToggle(bool on);

    void Awake() override;

private:
    host::Handle<host::ui::Toggle> _toggle;
};

} // namespace Qrcode
