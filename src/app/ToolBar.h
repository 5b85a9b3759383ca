#pragma once
// The editing screen's tool bar (Paint, Model, Animation, More) with the
// panels of its tools, one set per orientation, and the creation menu
// opened from the top bar.
#include <array>
#include <functional>
#include <string>

#include "app/SceneAssembly.h"
#include "host/ui/Widgets.h"
#include "tools/ToolOperationType.h"

namespace Manual {
class ToolToggleItem;
}

namespace tuvo::app {

inline constexpr const char* kCreationMenuButton = "CreationMenuButton";
inline constexpr const char* kCreationMenu = "CreationMenu";
inline constexpr const char* kLetDoItButton = "LetDoItButton";
inline constexpr const char* kToolsPanel = "ToolsPanel";

// The name of a tool toggle: "PaintTool", "ModelTool", ... in portrait, with
// "Landscape" in front in landscape.
std::string ToolToggleName(Manual::ToolOperationType type, bool portrait);

// The shape palette of one orientation under parent: above the tool bar in
// portrait, beside it in landscape. Its buttons are "Palette <kind>"
// ("Landscape Palette <kind>" in landscape).
host::GameObject* BuildPalette(host::Scene& scene, host::GameObject* parent, bool portrait);

// Builds the tool bars, their tools' panels and the tool controllers
// (ToolsManager, PaintController, AlignController) into the editing screen.
void BuildToolBar(Application& app, host::GameObject& screen);

// Adds a button to the More panel of both orientations; the landscape one is
// named "Landscape" + name. Returns {portrait, landscape}; nulls before the
// tool bar is built.
std::array<host::ui::Button*, 2> AddMoreToolButton(host::Scene& scene, const std::string& name, const std::string& label);

// Adds a tool toggle to both tool bars. makeArea builds the tool's panel for
// one orientation under the given parent (null: a tool without a panel).
// Returns {portrait, landscape}.
std::array<Manual::ToolToggleItem*, 2> AddToolToggle(
    host::Scene& scene, Manual::ToolOperationType type, const std::string& label,
    const std::function<host::GameObject*(host::GameObject& parent, bool portrait)>& makeArea);

// The creation menu: a drawer under the top bar's menu button with save,
// export and delete. Built after the store, whose save and delete buttons
// it takes in, so that it is drawn above the creation list.
void BuildCreationMenu(Application& app);

// Writes the model as "model.stl", hands it to the share sheet and tips the outcome.
void ExportModelAndTell();

// Joins the tool bar to the controllers that call it and that it calls.
void ConnectTools(host::Scene& scene);

} // namespace tuvo::app
