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

// The creation list side panel and its open button (canvas units).
namespace store {
inline constexpr host::Color Button{0.22f, 0.45f, 0.85f, 1};
inline constexpr host::Color ButtonText{1, 1, 1, 1};
inline constexpr host::Color TileBackground{0.86f, 0.88f, 0.92f, 1};
inline constexpr host::Color DeleteEnabled{0.85f, 0.25f, 0.22f, 1};
inline constexpr host::Color DeleteDisabled{0.85f, 0.25f, 0.22f, 0.35f};
inline constexpr float PanelWidth = 760;
inline constexpr float HeaderHeight = 140;
inline constexpr float ButtonWidth = 200;
inline constexpr float ButtonHeight = 110;
inline constexpr float TileSize = 330;
inline constexpr float TileSpacing = 24;
inline constexpr float TilePadding = 24;
// The open button sits in the top-left corner, below the editing screen's top bar.
inline constexpr float OpenButtonTop = 190;
inline constexpr float OpenButtonWidth = 160;
inline constexpr float OpenButtonHeight = 110;
inline constexpr float SlideSeconds = 0.25f;
inline constexpr float FontSize = 40;
} // namespace store

} // namespace tuvo::app::palette
