#pragma once

namespace Basic {

// The visible world area on the canvas plane.
struct ScreenBounds {
    float XMin = 0, XMax = 0, YMin = 0, YMax = 0;
};

} // namespace Basic
