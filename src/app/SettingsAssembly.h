#pragma once
// The terms-of-use panel shown until the user agrees, the settings panel
// (the four editing switches, the tutorial and the exit control) opened from
// the More panel, and the tutorial's pages.
#include "app/SceneAssembly.h"

namespace tuvo::app {

inline constexpr const char* kUseTermPanel = "UseTermPanel";
inline constexpr const char* kAgreeTermsButton = "AgreeTermsButton";
inline constexpr const char* kExitTermsButton = "ExitTermsButton";
inline constexpr const char* kSettingsButton = "SettingsButton";
inline constexpr const char* kSettingsPanel = "SettingsPanel";
inline constexpr const char* kExitAppButton = "ExitAppButton";
inline constexpr const char* kTutorialButton = "TutorialButton";
inline constexpr const char* kTutorialPanel = "TutorialPanel";
inline constexpr const char* kTutorialCloseButton = "TutorialCloseButton";
inline constexpr const char* kTutorialNextButton = "TutorialNextButton";
// The toggles of the settings panel, in the order copy, drag to move, move quickly, auto correct.
inline constexpr const char* kSettingToggles[4] = {"CopyQuicklyToggle", "DragToMoveToggle", "MoveQuicklyToggle",
                                                   "AutoCorrectToggle"};

// Builds the panels and the tutorial controller and joins them to the settings.
// Built after the tool bar (its More panel holds the settings button).
void BuildSettingsPanels(Application& app);

} // namespace tuvo::app
