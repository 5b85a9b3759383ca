#pragma once
// QR codes: the module matrix of a text, its picture, and reading a code back
// out of a picture (the scanner, the gallery pick, tests).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/render/Image.h"

namespace host::qr {

enum class EcLevel { L, M, Q, H };

// Square matrix of modules, row by row from the top; true is dark.
struct Modules {
    int size = 0;
    std::vector<std::uint8_t> dark;
    bool At(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x] != 0; }
};

// Encodes the bytes of `text` (UTF-8 as given, 8-bit mode, so any text round-trips).
// Empty when the text does not fit a QR code.
std::optional<Modules> Encode(std::string_view text, EcLevel level);

// A `pixels` x `pixels` black-on-white picture of the modules with a quiet zone of
// `margin` modules, scaled to fill the picture as far as whole pixels allow and centred;
// when the code does not fit at one pixel a module, the picture is the code at that size.
Image Render(const Modules& modules, int pixels, int margin);

// The text of the first QR code found in the picture (its bytes as UTF-8); empty if none.
std::optional<std::string> Decode(const Image& picture);

} // namespace host::qr
