#pragma once
// An RGBA8 picture in memory, rows stored top row first (as PNG files hold them).
// Pixel coordinates given to Pixel/Crop follow the screen convention instead:
// origin at the bottom left, y up, so a screen rectangle can be used as is.
#include <cstdint>
#include <string>
#include <vector>

#include "host/math/Math.h"

namespace host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }

    // The pixel at (x, y) with y counted from the bottom row.
    const std::uint8_t* Pixel(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
    }
    std::uint8_t* Pixel(int x, int y) { return &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4]; }
    Color PixelColor(int x, int y) const {
        const auto* p = Pixel(x, y);
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }

    // The block whose bottom-left corner is (x, y); it must lie inside the picture.
    Image Crop(int x, int y, int w, int h) const;

    // PNG encoding; empty on failure.
    std::vector<std::uint8_t> EncodePng() const;
    // Writes the PNG whole or not at all; false (with why) on failure.
    bool SavePng(const std::string& path, std::string* why = nullptr) const;
    static bool LoadPng(const std::string& path, Image& out, std::string* why = nullptr);
    static bool DecodePng(const std::uint8_t* data, std::size_t size, Image& out, std::string* why = nullptr);
};

} // namespace host
