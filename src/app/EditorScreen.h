#pragma once
// The editing screen over the 3D view: the top bar with undo and redo, the
// shape palette, the tip line, the confirm and alert windows, the spinners
// and the progress bar, with the controllers that drive them (tips,
// localisation, orientation, the pavilion layout).
#include <string>
#include <vector>

#include "host/ui/Widgets.h"

#include "app/SceneAssembly.h"
#include "scene/BasicShapeType.h"

namespace tuvo::app {

// The shape kinds the palette offers, in palette order.
const std::vector<Basic::BasicShapeType>& PaletteKinds();

// The screen's own widgets, for panels built beside it: a labelled button
// anchored at one point of its parent, a plain image, a centred label.
host::ui::Button* AddScreenButton(host::Scene& scene, host::GameObject* parent, const std::string& name,
                                  const std::string& label, host::Vector2 anchor, host::Vector2 pivot,
                                  host::Vector2 position, host::Vector2 size);
host::ui::Image* AddScreenImage(host::GameObject& go, host::Color color, bool takesPointers = true, float cornerRadius = 0);
host::ui::Text* AddScreenLabel(host::Scene& scene, host::GameObject& parent, const std::string& text, float size);
// The zh or en text, by the language shown.
const char* ScreenLabel(const char* zh, const char* en);

// Builds the screen into the scene's "Canvas" and adds its controllers.
// Runs before the scene is loaded, after the scene's other controllers exist.
void BuildEditorScreen(Application& app);

} // namespace tuvo::app
