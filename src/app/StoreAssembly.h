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
// The import control (in both More panels; the landscape one's name starts with "Landscape").
inline constexpr const char* kStoreImportButton = "ImportCreationButton";
// Shown in the panel's header while the list was opened to import.
inline constexpr const char* kStoreImportBar = "ImportCreationBar";
inline constexpr const char* kStoreImportCloseButton = "CloseImportCreationButton";

void BuildStore(Application& app);

} // namespace tuvo::app
