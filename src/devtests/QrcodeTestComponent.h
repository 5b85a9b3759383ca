#pragma once
// Developer test of the QR picture with an icon: a control shows, in the raw
// image, the code of `content` with `defaultIcon` over its centre.
#include <memory>
#include <string>

#include "host/core/Handle.h"
#include "host/render/Image.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Test {

class QrcodeHelperTest final : public host::Component {
public:
    std::string content = "https://www.tuvo.invalid/";
    int size = 800;
    int iconSize = 100;
    std::shared_ptr<host::Image> defaultIcon;

    // Bound to the test scene's control.
    void GenerateQrcode();
    host::ui::Image* RawImage() const { return _rawImage.Get(); }

    void Awake() override;

private:
    host::Handle<host::ui::Image> _rawImage;
};

} // namespace Test
