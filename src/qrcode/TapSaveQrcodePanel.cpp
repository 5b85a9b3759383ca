/*
 * Shows a QR code full-size over its anchors and writes it to the photo gallery when the code area
 * is tapped. Show subscribes to the global tap event, On_SimpleTap filters the taps, and
 * SaveQrCodeToGallery passes the picture on to SaveQrcodePicture, which also serves callers
 * without a panel. A non-zero subTap_ means a subscription is held; Hide and OnDestroy both give
 * it back.
 */
#include "qrcode/TapSaveQrcodePanel.h"

#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/locale/Localization.h"
#include "host/services/PhotoGallery.h"
#include "tools/ToolsManager.h"

namespace Qrcode {

void TapSaveQrcodePanel::Awake() { _transform = host::ui::RectOf(gameObject()); }

void TapSaveQrcodePanel::OnDestroy() {
    // The listener captures this, so it must not outlive the panel, even one destroyed without
    // Hide.
    if (subTap_) host::Gestures::onSimpleTap.RemoveListener(subTap_);
    subTap_ = 0;
}

void TapSaveQrcodePanel::Encode(std::shared_ptr<host::Image> texture2D) {
    if (auto* image = qrCodeImage.Get()) image->texture = std::move(texture2D);
}

void TapSaveQrcodePanel::Show() {
    // One subscription however often the panel is shown: a tap saves once.
    if (!subTap_) subTap_ = host::Gestures::onSimpleTap.AddListener([this](const host::Gesture& g) { On_SimpleTap(g); });
    if (!_transform) _transform = host::ui::RectOf(gameObject());
    if (auto* rt = _transform.Get()) {
        // Zero offsets put the rectangle's corners exactly on its anchors.
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
    }
    gameObject().SetActive(true);
    if (auto* tools = Manual::ToolsManager::Instance) tools->SetToolsPanelActive(false);
}

void TapSaveQrcodePanel::Hide() {
    if (subTap_) host::Gestures::onSimpleTap.RemoveListener(subTap_);
    subTap_ = 0;
    gameObject().SetActive(false);
}

void TapSaveQrcodePanel::On_SimpleTap(const host::Gesture& gesture) {
    auto* area = gestureArea.Get();
    // Taps arrive from the whole screen; one that misses the code area, or comes with no area set,
    // saves nothing.
    if (!area || !gesture.isOverGui || !gesture.IsOverUIElement(area)) return;
    SaveQrCodeToGallery();
}

void TapSaveQrcodePanel::SaveQrCodeToGallery() {
    auto* image = qrCodeImage.Get();
    // With no code encoded yet there is nothing to write, and no tip appears.
    if (!image || !image->texture || image->texture->empty()) return;
    SaveQrcodePicture(*image->texture, SaveName());
}

bool SaveQrcodePicture(const host::Image& picture, const std::string& name) {
    // The tips controller may be absent; the save and its result do not depend on it.
    auto* tips = Common::TipsController::Instance;
    if (host::PhotoGallery::Current().SaveImage(picture, kQrcodeAlbum, name)) {
        if (tips) tips->TipOk(Common::LocalizedType::QrCodeHasSavedToGallery, Common::Align::Top, 2);
        return true;
    }
    host::Debug::LogError("the QR code was not saved to the gallery: " + name);
    if (tips)
        tips->TipErrorText(host::Localization::language() == "zh" ? "二维码未能保存到相册" : "The QR code could not be saved",
                           Common::Align::Top, 2);
    return false;
}

} // namespace Qrcode
