#pragma once
// The grid the mystery-box and pavilion modes share: which columns and rows
// fit the screen best, and placing the shown models in it over the visible
// world area, row by row from the top left.
#include <vector>

#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace Modes {

// Columns along the screen's longer side, rows along the shorter, and the cell size in world units.
struct GridLayout {
    int columns = 0;
    int rows = 0;
    float cell = 0;
};

// The grid for num models on a screen of longer x shorter pixels; the cell
// is the visible width times the square side over the screen width.
GridLayout CalcLayout(int num, int longer, int shorter);
// Tries the grids of m cells; one with a strictly larger square side replaces the choice.
void CheckLayout(int m, int longer, int shorter, GridLayout& layout, int& squareWidth);

// One model to place: its node and the size it was last scaled to.
struct GridItem {
    host::Transform* node = nullptr;
    float* size = nullptr;
};
// Lays the items out in their order in the grid for `count` ids (ids without
// a model count for the grid's choice but take no cell); nothing for none.
void PlaceGrid(const std::vector<GridItem>& items, int count);

} // namespace Modes
