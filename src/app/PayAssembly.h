#pragma once
// The payments in the program scene: the top-up panel with its cell
// templates, the pay and store controllers and the login-token verifier.
#include "app/SceneAssembly.h"

namespace Network {
class PayController;
}

namespace tuvo::app {

inline constexpr const char* kPayItemShowArea = "PayItemShowArea";

// The controllers and the panel under the canvas, not yet joined to anything.
Network::PayController* BuildPayPanels(host::Scene& scene, host::GameObject* canvas);

// Call after the account area and the tool bar have been built.
void BuildPay(Application& app);

} // namespace tuvo::app
