#pragma once
// The account area in the program scene: AccountController with its panels,
// the income record list and the account button of the creation menu.
#include "app/SceneAssembly.h"

namespace Account {
class AccountController;
}

namespace tuvo::app {

inline constexpr const char* kAccountButton = "AccountButton";

// The controller and its panels under the canvas, not yet joined to anything.
Account::AccountController* BuildAccountPanels(host::Scene& scene, host::GameObject* canvas);

// Call after the device state and the creation menu have been built.
void BuildAccount(Application& app);

} // namespace tuvo::app
