#pragma once
// The program's local creation store: the gallery and the preview capture,
// and the creation list side panel (slides in from the left) with its open
// button, save and delete buttons and the tiles of the stored creations.
#include "app/SceneAssembly.h"

namespace tuvo::app {

// Object names of the panel's controls (tests and the settings find them by name).
inline constexpr const char* kStoreOpenButton = "CreationListButton";
inline constexpr const char* kStorePanel = "CreationListPanel";
inline constexpr const char* kStoreSaveButton = "SaveCreationButton";
inline constexpr const char* kStoreDeleteButton = "DeleteCreationButton";
inline constexpr const char* kStoreCloseButton = "CloseCreationListButton";
inline constexpr const char* kStoreList = "LocalCreationList";

void BuildStore(Application& app);

} // namespace tuvo::app
