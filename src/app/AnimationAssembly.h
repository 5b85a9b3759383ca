#pragma once
// The animation panel of the editing screen: the keyframe strip in its
// split-drag scroll view, the play button with its loading fill, the
// Animation button of the top bar that shows the panel in the palette's
// place, and the joins of the timeline and playback to the store, the
// autosave and touch editing.
#include "app/SceneAssembly.h"

namespace tuvo::app {

void BuildAnimation(Application& app);

// Shows the animation panel instead of the palette (or the palette again).
void ShowAnimationPanel(host::Scene& scene, bool show);

} // namespace tuvo::app
