#pragma once
// Outlines of characters of the shape font, read with FreeType.
#include <string>
#include <vector>

#include "scene/shapes/Primitives.h"

namespace Basic::Shapes {

// The font the letter, digit and sign templates are cut from: the environment
// variable TUVO_SHAPE_FONT when set, otherwise DejaVu Sans Bold from Debian's
// fonts-dejavu-core. Empty when none is installed.
std::string ShapeFontPath();

// The filled regions of one character in em units, y up, each an outline with its holes.
// Throws std::runtime_error naming the font path when the font is missing or has no
// such character. char32_t 0 asks for the font's missing-character box.
std::vector<Region> GlyphRegions(char32_t ch);

} // namespace Basic::Shapes
