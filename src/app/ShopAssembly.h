#pragma once
// The program's shop: the shop controller, the publish form (the upload form
// with its targets, subject, info and price) and the move panel, both centred
// over a dimmed screen, and the creation menu's publish and move buttons.
#include "app/SceneAssembly.h"

namespace tuvo::app {

// Object names of the shop's controls (tests find them by name).
inline constexpr const char* kPublishButton = "PublishCreationButton";
inline constexpr const char* kMoveButton = "MoveCreationButton";
inline constexpr const char* kUploadForm = "UploadCreationInfo";
inline constexpr const char* kUploadMainDropdown = "MainClassificationDropdown";
inline constexpr const char* kUploadChildDropdown = "ChildClassificationDropdown";
inline constexpr const char* kUploadSubjectInput = "CreationSubjectInput";
inline constexpr const char* kUploadInfoInput = "CreationInfoInput";
inline constexpr const char* kUploadPriceDropdown = "PriceSelectArea";
inline constexpr const char* kUploadOkButton = "UploadCreationOk";
inline constexpr const char* kUploadCloseButton = "UploadCreationClose";
inline constexpr const char* kMovePanel = "MoveCreationPanel";
inline constexpr const char* kMoveMainDropdown = "MoveMainClassificationDropdown";
inline constexpr const char* kMoveChildDropdown = "MoveChildClassificationDropdown";
inline constexpr const char* kMoveOkButton = "MoveCreationOk";
inline constexpr const char* kMoveCloseButton = "MoveCreationClose";

// Needs the canvas and the creation menu.
void BuildShop(Application& app);

} // namespace tuvo::app
