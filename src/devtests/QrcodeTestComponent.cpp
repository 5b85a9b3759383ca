#include "devtests/QrcodeTestComponent.h"

#include "host/core/Log.h"
#include "qrcode/QrcodeHelper.h"

namespace Test {

void QrcodeHelperTest::Awake() {
    _rawImage = gameObject().GetComponent<host::ui::Image>();
    // The icon's pixels are read when the code is made.
    if (!defaultIcon || defaultIcon->empty()) host::Debug::LogWarning("默认图标属性需要设置可读取");
}

void QrcodeHelperTest::GenerateQrcode() {
    auto picture = Qrcode::QrcodeHelper::GenerateTextQrcodeWithIcon(content, size, defaultIcon.get(), iconSize);
    if (auto* image = _rawImage.Get()) image->texture = std::move(picture);
}

} // namespace Test
