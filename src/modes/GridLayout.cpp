/*
 * Picks the column and row counts that give the largest square cell, then spreads models over the
 * visible world area. PlaceGrid asks CalcLayout for a grid, which starts from a single row and
 * lets CheckLayout replace it with better multi-row ones. Sides are compared in whole pixels and
 * converted to world units once, at the end.
 */
#include "modes/GridLayout.h"

#include <algorithm>
#include <cmath>

#include "frame/OrientationController.h"
#include "host/core/Screen.h"
#include "input/BasicInputController.h"

namespace Modes {

// Divisors up to the square root suffice: columns is then at least i, so the larger count lies
// along the longer side. For m = 8 on 1920 x 1080, i = 2 gives 4 columns and a side of min(480,
// 540) = 480.
void CheckLayout(int m, int longer, int shorter, GridLayout& layout, int& squareWidth) {
    const int top = static_cast<int>(std::sqrt(static_cast<double>(m)));
    for (int i = 2; i <= top; ++i) {
        if (m % i != 0) continue;
        const int columns = m / i;
        const int side = std::min(longer / columns, shorter / i);
        if (side > squareWidth) {
            layout.columns = columns;
            layout.rows = i;
            squareWidth = side;
        }
    }
}

GridLayout CalcLayout(int num, int longer, int shorter) {
    GridLayout layout;
    if (num <= 0) return layout;
    layout.columns = num;
    layout.rows = 1;
    int squareWidth = std::min(longer / num, shorter);
    // Up to two spare cells are accepted for a bigger side: 7 models on 1920 x 1080 start at 7 x 1
    // with side 274, then m = 8 wins with 4 x 2 and 480. On a tie the smaller m stays.
    for (int m = num; m <= num + 2; ++m) CheckLayout(m, longer, shorter, layout, squareWidth);
    float xMin = 0, xMax = 0;
    if (auto* input = Basic::BasicInputController::Instance) {
        xMin = input->ScreenBound.XMin;
        xMax = input->ScreenBound.XMax;
    }
    // A float ratio: in whole numbers the side over the screen width is 0.
    const float screenWidth = static_cast<float>(host::Screen::width);
    layout.cell = screenWidth > 0 ? (xMax - xMin) * (static_cast<float>(squareWidth) / screenWidth) : 0;
    return layout;
}

void PlaceGrid(const std::vector<GridItem>& items, int n) {
    if (n == 0) return;
    const int longer = std::max(host::Screen::width, host::Screen::height);
    const int shorter = std::min(host::Screen::width, host::Screen::height);
    const GridLayout layout = CalcLayout(n, longer, shorter);
    Basic::ScreenBounds b;
    if (auto* input = Basic::BasicInputController::Instance) b = input->ScreenBound;
    const bool portrait = Common::OrientationController::Instance ? Common::OrientationController::Instance->ScreenPortrait()
                                                                   : host::Screen::height >= host::Screen::width;
    // In portrait the longer side runs down the screen, so the two counts swap.
    const int across = portrait ? layout.rows : layout.columns;
    const int down = portrait ? layout.columns : layout.rows;
    int k = 0;
    for (const GridItem& item : items) {
        const int column = k % across, row = k / across;
        const float x = b.XMin + (b.XMax - b.XMin) / (2.0f * across) * (2.0f * column + 1);
        const float y = b.YMax - (b.YMax - b.YMin) / (2.0f * down) * (2.0f * row + 1);
        if (item.node) item.node->SetPosition({x, y, 0});
        // A zero cell (no visible area known yet) would flatten the model for good.
        if (layout.cell > 0 && item.size && *item.size > 0) {
            // The factor is relative to the recorded size, so scale and size must change together:
            // from size 1, a cell of 4 multiplies by 4, and a later cell of 2 by 0.5.
            if (item.node) item.node->SetLocalScale(item.node->localScale() * (layout.cell / *item.size));
            *item.size = layout.cell;
        }
        ++k;
    }
}

} // namespace Modes
