/*
 * Holds the process-wide screen values, which start as a 1080 by 1920 portrait screen until
 * SetSize replaces the size.
 */
#include "host/core/Screen.h"

namespace host {

int Screen::width = 1080;
int Screen::height = 1920;
float Screen::dpi = 160;
Rect Screen::safeArea{0, 0, 1080, 1920};
ScreenOrientation Screen::orientation = ScreenOrientation::Portrait;

void Screen::SetSize(int w, int h) {
    width = w;
    height = h;
    safeArea = Rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
}

} // namespace host
