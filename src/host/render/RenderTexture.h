#pragma once
// A picture a camera draws into instead of the screen. The renderer keeps the
// GPU side; after each render of its camera the pixels are read back here.
#include <cstdint>

#include "host/render/Image.h"

namespace host {

class RenderTexture {
public:
    RenderTexture(int w, int h) : width(w), height(h) {}
    int width;
    int height;
    // What the last render left in the texture (bottom-left pixel is Pixel(0, 0)).
    Image image;
    // Bumped by every render into this texture.
    std::uint64_t renderCount = 0;
};

} // namespace host
