#pragma once
// The QR panel: one tab per kind of code the device may show, the shown code
// with its info line, saving a code to the photo gallery with a short press,
// a tab's form or theme picker on a long press, and the display-mode tabs'
// codes asked for again every `interval` seconds while the panel shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/core/Handle.h"
#include "host/input/Gestures.h"
#include "host/render/Image.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "qrcode/QrcodeToggleItem.h"
#include "qrcode/QrcodeType.h"

namespace Qrcode {

// The panels of the device lists and the exclusive-page form, built by the
// admin panels; the program joins them. Unset hooks do nothing.
struct QrcodeShowAreaHooks {
    std::function<void()> showPavilionDevices, showBlessingDevices, showMysteryBoxDevices;
    std::function<void()> refreshPavilionDevices, refreshBlessingDevices, refreshMysteryBoxDevices;
    std::function<void()> showComponentQrcodeGenerator, hideComponentQrcodeGenerator;
};

class QrcodeShowArea final : public host::Component {
public:
    host::Handle<host::ui::Text> qrcodeInfo;
    host::Handle<host::ui::Text> scanTips;
    host::Handle<host::ui::Image> qrcodeShowArea;
    host::Handle<host::GameObject> gestureArea;
    host::Handle<host::GameObject> qrcodeToggleGroup;
    host::Handle<QrcodeToggleItem> pavilionToggleItem, exclusiveComponentToggleItem, exclusiveWeblinkToggleItem,
        blessingToggleItem, mirrorToggleItem, printToggleItem, mysteryBoxToggleItem, deviceIdentityToggleItem;
    float longTapDuration = 1.2f; // seconds above which a press is long
    float interval = 5;           // seconds between the display-mode tabs' requests
    QrcodeShowAreaHooks hooks;

    // Owner device of the shown exclusive-page code; none until one was shown.
    std::optional<std::string> QrcodeOwnerDevice;

    void Show();
    void Hide();
    bool IsShown() const;
    // Shows the picture, which replaces (and releases) the one shown before.
    void Encode(std::shared_ptr<host::Image> texture);
    std::shared_ptr<host::Image> ShownTexture() const;
    // Writes the scan hint and the info line of the current tab from the code's payload.
    void ShowQrcodeInfo(const std::string& payload);

    void CheckPavilionToggleItem(bool on) { SetTabVisible(pavilionToggleItem, on); }
    void CheckBlessingToggleItem(bool on) { SetTabVisible(blessingToggleItem, on); }
    void CheckMysteryBoxToggleItem(bool on) { SetTabVisible(mysteryBoxToggleItem, on); }
    void CheckPrintToggleItem(bool on) { SetTabVisible(printToggleItem, on); }
    void CheckMirrorToggleItem(bool on) { SetTabVisible(mirrorToggleItem, on); }
    void CheckExclusiveToggleItem(bool on) {
        SetTabVisible(exclusiveComponentToggleItem, on);
        SetTabVisible(exclusiveWeblinkToggleItem, on);
    }
    void CheckDeviceIdentityToggleItem(bool on) { SetTabVisible(deviceIdentityToggleItem, on); }

    void RefreshPavilionDevices() { Call(hooks.refreshPavilionDevices); }
    void RefreshBlessingDevices() { Call(hooks.refreshBlessingDevices); }
    void RefreshMysteryBoxDevices() { Call(hooks.refreshMysteryBoxDevices); }
    void ShowComponentQrcodeGenerator() { Call(hooks.showComponentQrcodeGenerator); }
    void HideComponentQrcodeGenerator() { Call(hooks.hideComponentQrcodeGenerator); }

    // Bound to the info line.
    void OnHeaderClick();
    // The scan-record page of the shown exclusive-page code's owner.
    void ViewComponentRecords();
    // Saves the shown code into the album under the current tab's name; the
    // tip tells whether the file was written.
    void SaveQrCodeToGallery();

    // The tabs in the toggle group's order.
    std::vector<QrcodeToggleItem*> Tabs() const;
    float DownTimes() const { return _downTimes; }
    float ElapsedTime() const { return _elapsedTime; }

    void Update() override;
    void OnDestroy() override { Unsubscribe(); }

private:
    void SetTabVisible(const host::Handle<QrcodeToggleItem>& tab, bool on);
    void Call(const std::function<void()>& f) const {
        if (f) f();
    }
    std::optional<QrcodeType> CurrentType() const;
    void OnPointerDown(const host::Gesture& g);
    void OnPointerUp(const host::Gesture& g);
    bool OverCodeArea(const host::Gesture& g) const;
    void Unsubscribe();

    float _downTimes = 0;
    float _elapsedTime = 0;
    bool _longPressDone = false;
    std::uint64_t subDown_ = 0, subUp_ = 0;
};

} // namespace Qrcode
