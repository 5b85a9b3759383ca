#pragma once
// The program starts on an empty model root: program tests that need a
// model place their own palette shapes first.
#include <vector>

#include "host/scene/Scene.h"

namespace tuvo::test {

// A cube, a sphere and a cylinder from the palette, side by side under the
// model root, each with a fresh name; gives their transforms.
std::vector<host::Transform*> AddPaletteShapes(host::Scene& scene);

} // namespace tuvo::test
