#pragma once
// The program's colours, in one place so every panel matches.
#include "host/math/Math.h"

namespace tuvo::app::palette {

inline constexpr host::Color Background{0.93f, 0.94f, 0.96f, 1};
inline constexpr host::Color ShapeDefault{0.30f, 0.62f, 0.95f, 1};
inline constexpr host::Color Accent{1.0f, 0.60f, 0.10f, 1};
inline constexpr host::Color Text{0.13f, 0.14f, 0.17f, 1};
inline constexpr host::Color PanelBackground{1, 1, 1, 0.96f};
inline constexpr host::Color Dim{0, 0, 0, 0.45f};

} // namespace tuvo::app::palette
