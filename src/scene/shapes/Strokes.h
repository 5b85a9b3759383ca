#pragma once
// Outlines of the calligraphy strokes: a path with a width along it, closed by
// round ends.
#include <string_view>
#include <vector>

#include "scene/shapes/Primitives.h"

namespace Basic::Shapes {

enum class StrokeStyle {
    Brush,    // pressed start, swelling corners, tapered hooks and tails
    Uniform,  // one width all along with round ends
};

// The outline of the named stroke (the part of the member name after "Bihua_" or
// "Stroke_32_", case-insensitive) in a unit square, y up. Throws std::invalid_argument
// for an unknown name.
std::vector<Region> StrokeRegions(std::string_view stroke, StrokeStyle style);

} // namespace Basic::Shapes
