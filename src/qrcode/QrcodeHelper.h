#pragma once
// QR pictures of a text. Each call makes a new picture; whoever shows it owns it.
#include <memory>
#include <string>

#include "host/render/Image.h"

namespace Qrcode {

struct QrcodeHelper {
    // The code of `content` (its UTF-8 bytes) as a size x size black-on-white
    // picture with a quiet zone of 2 modules. Null when the text does not fit
    // a QR code or size is not positive.
    static std::shared_ptr<host::Image> GenerateTextQrcode(const std::string& content, int size);

    // The same at error-correction level H (so the code still reads with its
    // centre covered), with `icon` scaled to iconSize x iconSize over the
    // centre wherever the icon is not fully transparent. The icon is not
    // changed; a null or empty icon gives the plain code.
    static std::shared_ptr<host::Image> GenerateTextQrcodeWithIcon(const std::string& content, int size,
                                                                   const host::Image* icon, int iconSize);
};

// A copy of the picture scaled to w x h (bilinear, alpha kept).
host::Image ScaleImage(const host::Image& source, int w, int h);

} // namespace Qrcode
