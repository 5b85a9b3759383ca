#pragma once
// The screen the program draws on: size in pixels, the safe area and the
// orientation. The window (or the headless host) sets it.
#include "host/math/Math.h"

namespace host {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

struct Screen {
    static int width;
    static int height;
    static float dpi;
    static Rect safeArea;
    static ScreenOrientation orientation;
    // Sets the size; the safe area becomes the whole screen.
    static void SetSize(int w, int h);
};

} // namespace host
