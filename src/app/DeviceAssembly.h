#pragma once
// The device state and the rights in the program scene: NetManager and
// AuthManager, joined to the request layer, with the two nickname panels.
#include "app/SceneAssembly.h"

namespace tuvo::app {

// Call after the request layer (NetEvent) has been made.
void BuildDevice(Application& app);

} // namespace tuvo::app
