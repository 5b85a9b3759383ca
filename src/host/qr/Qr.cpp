/*
 * Turns bytes into a QR module matrix, draws such a matrix as an RGBA picture and reads a QR code
 * back out of a picture. The matrix from Encode is what Render draws, and an Image from Render can
 * go straight into Decode, which hands back bytes. libqrencode does the encoding and ZXing the
 * reading, and no state is kept between calls.
 */
#include "host/qr/Qr.h"

#include <qrencode.h>

// Must come before the ZXing header, which tests it when declaring its UTF-8 text interface.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <memory>

namespace host::qr {

namespace {

// The return after the switch catches a value outside the four enumerators.
QRecLevel ToQrencode(EcLevel level) {
    switch (level) {
    case EcLevel::L: return QR_ECLEVEL_L;
    case EcLevel::M: return QR_ECLEVEL_M;
    case EcLevel::Q: return QR_ECLEVEL_Q;
    case EcLevel::H: return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

} // namespace

std::optional<Modules> Encode(std::string_view text, EcLevel level) {
    // The deleter frees the library's code on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          ToQrencode(level)),
        &QRcode_free);
    if (!code) return std::nullopt;
    Modules out;
    out.size = code->width;
    out.dark.resize(static_cast<std::size_t>(out.size) * out.size);
    // libqrencode keeps bookkeeping flags in the upper bits of each module byte; bit 0 alone says
    // dark.
    for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) ? 1 : 0;
    return out;
}

Image Render(const Modules& modules, int pixels, int margin) {
    const int span = modules.size + 2 * std::max(margin, 0);
    // With 25 modules, a margin of 4 and 256 pixels, span is 33, scale 7 and offset (256 - 175) /
    // 2 = 40. With 20 pixels, scale is held at 1 and side grows to 33.
    const int scale = std::max(1, span > 0 ? pixels / span : 1);
    const int side = std::max(pixels, span * scale);
    const int offset = (side - modules.size * scale) / 2;
    Image image(side, side);
    // Alpha becomes 255 here too, so a dark module only has to clear three colour bytes.
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{255});
    for (int my = 0; my < modules.size; ++my) {
        for (int mx = 0; mx < modules.size; ++mx) {
            if (!modules.At(mx, my)) continue;
            for (int py = 0; py < scale; ++py) {
                // Rows are stored top first, as the modules are.
                std::uint8_t* row = &image.pixels[(static_cast<std::size_t>(offset + my * scale + py) * side) * 4];
                for (int px = 0; px < scale; ++px) {
                    std::uint8_t* p = row + static_cast<std::size_t>(offset + mx * scale + px) * 4;
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
    }
    return image;
}

std::optional<std::string> Decode(const Image& picture) {
    if (picture.empty()) return std::nullopt;
    // The view points into the picture without copying it; RGBX skips the alpha byte.
    ZXing::ImageView view(picture.pixels.data(), picture.width, picture.height, ZXing::ImageFormat::RGBX);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const ZXing::ByteArray& bytes = result.bytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace host::qr
