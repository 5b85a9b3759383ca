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

// Touch editing: the rectangle selection, the selection frame and the group button.
inline constexpr host::Color SelectionCatcher{0, 0, 0, 0.06f};   // full-screen panel of a rectangle selection
inline constexpr host::Color SelectionRectangle{1.0f, 0.60f, 0.10f, 0.22f};
inline constexpr host::Color SelectionFrame{1.0f, 0.60f, 0.10f, 0.95f};
inline constexpr host::Color SizeLabel{0.13f, 0.14f, 0.17f, 1};
inline constexpr host::Color ButtonNormal{1, 1, 1, 1};
inline constexpr host::Color ButtonDisabled{1, 1, 1, 0.35f};
inline constexpr float StretchHandleSize = 96;  // reference pixels, a full touch target
inline constexpr float SizeLabelFontSize = 36;

} // namespace tuvo::app::palette
