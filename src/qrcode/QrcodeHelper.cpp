/*
 * Turns text into QR pictures in steps: the text is encoded into modules, the modules are rendered
 * with a margin, and the result is brought to exactly the asked size. The icon variant then copies
 * a scaled icon over the centre of the finished picture. Both go through FitSquare, and so through
 * the bilinear ScaleImage when the rendered size differs. Nothing is kept between calls.
 */
#include "qrcode/QrcodeHelper.h"

#include <algorithm>
#include <cmath>

#include "host/core/Log.h"
#include "host/qr/Qr.h"

namespace Qrcode {

namespace {

// The level of every code the panel shows: the encoder's lowest, which keeps
// the modules of long payloads large enough to read from a screen.
constexpr host::qr::EcLevel kTextLevel = host::qr::EcLevel::L;
constexpr int kMargin = 2;

// The picture scaled (or cut) to exactly size x size, centred.
host::Image FitSquare(const host::Image& picture, int size) {
    // Resampling would blend the edges between black and white modules, so a picture that already
    // has the right size is returned untouched.
    if (picture.width == size && picture.height == size) return picture;
    return ScaleImage(picture, size, size);
}

} // namespace

// Maps each target pixel's centre back into the source and blends the four pixels around it by
// distance. Going from 2 to 4 columns, x = 1 gives 1.5 * 2 / 4 - 0.5 = 0.25: three quarters of
// column 0 and one quarter of column 1.
host::Image ScaleImage(const host::Image& source, int w, int h) {
    host::Image out(w, h);
    if (source.empty() || w <= 0 || h <= 0) return out;
    for (int y = 0; y < h; ++y) {
        // The clamp holds the half-pixel shift inside the source: from 2 rows to 4, row 0 maps to
        // -0.25 and is held at 0, row 3 maps to 1.25 and is held at 1.
        const float sy = std::clamp((y + 0.5f) * source.height / h - 0.5f, 0.0f, float(source.height - 1));
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, source.height - 1);
        const float fy = sy - y0;
        for (int x = 0; x < w; ++x) {
            const float sx = std::clamp((x + 0.5f) * source.width / w - 0.5f, 0.0f, float(source.width - 1));
            const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, source.width - 1);
            const float fx = sx - x0;
            auto at = [&](int px, int py, int c) {
                return float(source.pixels[(static_cast<std::size_t>(py) * source.width + px) * 4 + c]);
            };
            for (int c = 0; c < 4; ++c) {
                const float top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
                const float bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
                out.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

std::shared_ptr<host::Image> QrcodeHelper::GenerateTextQrcode(const std::string& content, int size) {
    if (size <= 0) return nullptr;
    auto modules = host::qr::Encode(content, kTextLevel);
    if (!modules) {
        host::Debug::LogWarning("the text does not fit a QR code (" + std::to_string(content.size()) + " bytes)");
        return nullptr;
    }
    return std::make_shared<host::Image>(FitSquare(host::qr::Render(*modules, size, kMargin), size));
}

std::shared_ptr<host::Image> QrcodeHelper::GenerateTextQrcodeWithIcon(const std::string& content, int size,
                                                                      const host::Image* icon, int iconSize) {
    if (size <= 0) return nullptr;
    auto modules = host::qr::Encode(content, host::qr::EcLevel::H);
    if (!modules) {
        host::Debug::LogWarning("the text does not fit a QR code (" + std::to_string(content.size()) + " bytes)");
        return nullptr;
    }
    auto picture = std::make_shared<host::Image>(FitSquare(host::qr::Render(*modules, size, kMargin), size));
    if (!icon || icon->empty() || iconSize <= 0) return picture;
    // An icon larger than the code is lowered to its size; left and top then cannot go negative
    // and the copy stays inside the picture.
    const int side = std::min(iconSize, size);
    const host::Image scaled = ScaleImage(*icon, side, side);
    // The icon's square, inside the picture on every side; rows top first in
    // both pictures, so the icon keeps its own orientation.
    const int left = size / 2 - side / 2, top = size / 2 - side / 2;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::uint8_t* from = &scaled.pixels[(static_cast<std::size_t>(y) * side + x) * 4];
            if (from[3] == 0) continue; // fully transparent: the module shows
            std::uint8_t* to = &picture->pixels[(static_cast<std::size_t>(top + y) * size + left + x) * 4];
            std::copy(from, from + 4, to);
        }
    }
    return picture;
}

} // namespace Qrcode
