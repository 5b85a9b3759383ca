#pragma once
// Small builders the program's screens share for laying out widgets.
#include <string>

#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace tuvo::app {

// A widget object under parent with its rectangle set.
host::GameObject* Widget(host::Scene& scene, host::GameObject* parent, const std::string& name, host::Vector2 anchorMin,
                         host::Vector2 anchorMax, host::Vector2 pivot, host::Vector2 position, host::Vector2 size);
// A widget object filling its parent.
host::GameObject* Stretched(host::Scene& scene, host::GameObject* parent, const std::string& name);

} // namespace tuvo::app
