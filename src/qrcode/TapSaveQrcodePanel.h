#pragma once
// A QR panel filling the area its anchors give, whose code a tap on the code
// area saves into the photo gallery: the display modes' pay codes and a
// creation's pay code.
#include <cstdint>
#include <memory>
#include <string>

#include "host/core/Handle.h"
#include "host/input/Gestures.h"
#include "host/render/Image.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Qrcode {

// The album every saved QR code goes into.
inline constexpr const char* kQrcodeAlbum = "墨垣3D";

// Saves the code into the album under `name`; the ok tip only once the file is
// written, otherwise a log line and an error tip.
bool SaveQrcodePicture(const host::Image& picture, const std::string& name);

class TapSaveQrcodePanel : public host::Component {
public:
    host::Handle<host::ui::Image> qrCodeImage;
    host::Handle<host::GameObject> gestureArea;

    void Encode(std::shared_ptr<host::Image> texture2D);
    // Fills the area its anchors give, takes taps, and hides the tool bars.
    void Show();
    // Takes no more taps; the tool bars stay as they are.
    void Hide();
    bool IsShown() const { return gameObject().activeInHierarchy(); }
    void On_SimpleTap(const host::Gesture& gesture);
    // Writes the shown code into the album under SaveName(); the tip follows the result.
    void SaveQrCodeToGallery();
    virtual std::string SaveName() const = 0;

    void Awake() override;
    void OnDestroy() override;

private:
    host::Handle<host::ui::RectTransform> _transform;
    std::uint64_t subTap_ = 0;
};

} // namespace Qrcode
