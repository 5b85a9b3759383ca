/*
 * Crops pictures and converts them between memory, PNG bytes and PNG files. SavePng goes through
 * EncodePng and an atomic file write, and LoadPng reads the whole file and passes it to DecodePng.
 * The stb function bodies are compiled into this source through the two IMPLEMENTATION macros, so
 * defining them in another source as well would clash at link time.
 */
#include "host/render/Image.h"

#include <cstring>
#include <fstream>

#include "host/core/Files.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <stb_image_write.h>

namespace host {

Image Image::Crop(int x, int y, int w, int h) const {
    Image out;
    // A block that is empty or reaches outside the picture gives an empty Image.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) return out;
    out = Image(w, h);
    // Pixel() counts from the bottom in both pictures: with y = 2 and h = 3, rows 2, 3 and 4
    // become rows 0, 1 and 2.
    for (int row = 0; row < h; ++row) {
        // Row `row` of the crop counted from its bottom.
        std::memcpy(out.Pixel(0, row), Pixel(x, y + row), static_cast<std::size_t>(w) * 4);
    }
    return out;
}

namespace {
// stb may deliver the PNG in several pieces, so each is appended.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
} // namespace

std::vector<std::uint8_t> Image::EncodePng() const {
    std::vector<std::uint8_t> out;
    // The fields are public and can disagree; the size check keeps stb from reading past the
    // buffer.
    if (empty() || pixels.size() != static_cast<std::size_t>(width) * height * 4) return out;
    if (!stbi_write_png_to_func(AppendBytes, &out, width, height, 4, pixels.data(), width * 4)) out.clear();
    return out;
}

bool Image::SavePng(const std::string& path, std::string* why) const {
    const auto bytes = EncodePng();
    if (bytes.empty()) {
        if (why) *why = "cannot encode an empty picture";
        return false;
    }
    if (!WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        if (why) *why = "cannot write " + path;
        return false;
    }
    return true;
}

bool Image::DecodePng(const std::uint8_t* data, std::size_t size, Image& out, std::string* why) {
    int w = 0, h = 0, n = 0;
    // stb takes the length as an int.
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        if (why) *why = "picture too large";
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count.
    std::uint8_t* p = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!p) {
        if (why) *why = std::string("not a PNG picture: ") + stbi_failure_reason();
        return false;
    }
    // The output is replaced only after decoding has succeeded.
    out = Image(w, h);
    std::memcpy(out.pixels.data(), p, out.pixels.size());
    stbi_image_free(p);
    return true;
}

bool Image::LoadPng(const std::string& path, Image& out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot open " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodePng(bytes.data(), bytes.size(), out, why);
}

} // namespace host
