#pragma once
// The program's colours, in one place so every panel matches.
#include "host/math/Math.h"

namespace tuvo::app::palette {

inline constexpr host::Color Background{0.93f, 0.94f, 0.96f, 1};
inline constexpr host::Color ShapeDefault{0.30f, 0.62f, 0.95f, 1};
inline constexpr host::Color Accent{1.0f, 0.60f, 0.10f, 1};
inline constexpr host::Color Text{0.13f, 0.14f, 0.17f, 1};
inline constexpr host::Color PanelBackground{1, 1, 1, 1}; // opaque: the model must not show through a panel
inline constexpr host::Color Dim{0, 0, 0, 0.45f};

// The editing screen: buttons, tips, spinners and the progress bar.
inline constexpr host::Color ButtonFace{0.88f, 0.91f, 0.95f, 1};
inline constexpr host::Color ButtonFaceDisabled{0.88f, 0.91f, 0.95f, 0.40f};
inline constexpr host::Color ButtonLabelDisabled{0.13f, 0.14f, 0.17f, 0.35f};
inline constexpr host::Color PaletteButton{0.94f, 0.96f, 1.0f, 1};
// Transparent at rest, so that a tip fades in from nothing.
inline constexpr host::Color TipOk{0.09f, 0.50f, 0.27f, 0};
inline constexpr host::Color TipError{0.82f, 0.20f, 0.16f, 0};
inline constexpr host::Color ProgressTrack{0.84f, 0.86f, 0.90f, 1};
inline constexpr host::Color Clear{0, 0, 0, 0};
inline constexpr host::Color ToolOn{1.0f, 0.60f, 0.10f, 1}; // the mark under the open tool
// The paint tool's swatches; the last one makes shapes hollow.
inline constexpr host::Color Swatches[] = {
    {0.92f, 0.36f, 0.30f, 1}, {1.0f, 0.60f, 0.10f, 1}, {0.98f, 0.84f, 0.25f, 1}, {0.35f, 0.78f, 0.50f, 1},
    {0.30f, 0.62f, 0.95f, 1}, {0.55f, 0.40f, 0.85f, 1}, {0.95f, 0.95f, 0.95f, 1}, {0.20f, 0.20f, 0.22f, 1},
};
inline constexpr host::Color HollowSwatch{0.80f, 0.86f, 0.95f, 0.45f};
inline constexpr host::Color HollowShape{0.55f, 0.75f, 1.0f, 0.30f};

// Sizes in reference pixels of the 1080 x 1920 canvas; touch targets stay at 96 or more.
inline constexpr float TopBarHeight = 144;
inline constexpr float TopBarButtonWidth = 120;
inline constexpr float TopBarButtonHeight = 112;
inline constexpr float PalettePanelHeight = 600;
// The tool bar: along the bottom in portrait, down the right edge in landscape.
inline constexpr float ToolBarHeight = 160;
inline constexpr float ToolBarWidth = 200;
inline constexpr float ToolToggleWidth = 200;
inline constexpr float ToolToggleHeight = 128;
inline constexpr float ToolPanelHeight = 200; // the paint swatches and the More buttons
inline constexpr float SwatchSize = 120;
inline constexpr float MoreButtonWidth = 180;
inline constexpr float CreationMenuWidth = 420;
inline constexpr float LetDoItWidth = 480;
// In landscape the palette stands along the right edge, three cells wide.
inline constexpr float PalettePanelWidth = 632;
inline constexpr float PaletteCell = 184;
inline constexpr float PaletteSpacing = 16;
inline constexpr float PalettePicturePadding = 10;
inline constexpr float TipLineHeight = 96;
inline constexpr float SpinnerSize = 160;
inline constexpr float DialogWidth = 840;
inline constexpr float DialogHeight = 520;
inline constexpr float FontSmall = 26;
inline constexpr float FontMedium = 40;
inline constexpr float FontLarge = 52;

// Touch editing: the rectangle selection, the selection frame and the group button.
inline constexpr host::Color SelectionCatcher{0, 0, 0, 0.06f};   // full-screen panel of a rectangle selection
inline constexpr host::Color SelectionRectangle{1.0f, 0.60f, 0.10f, 0.22f};
inline constexpr host::Color SelectionFrame{1.0f, 0.60f, 0.10f, 0.95f};
inline constexpr host::Color SizeLabel{0.13f, 0.14f, 0.17f, 1};
inline constexpr host::Color ButtonNormal{1, 1, 1, 1};
inline constexpr host::Color ButtonDisabled{1, 1, 1, 0.35f};
inline constexpr float StretchHandleSize = 96;  // reference pixels, a full touch target
inline constexpr float SizeLabelFontSize = 36;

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
inline constexpr float OpenButtonTop = TopBarHeight + 24;
inline constexpr float OpenButtonWidth = 160;
inline constexpr float OpenButtonHeight = 110;
inline constexpr float SlideSeconds = 0.25f;
inline constexpr float FontSize = 40;
} // namespace store

} // namespace tuvo::app::palette
