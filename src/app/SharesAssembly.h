#pragma once
// The Mine page of the creation list: its Share and Purchase tabs, the share
// controller behind both with its tile templates, and the tiles' taps joined
// to the tool bar's ViewCreation. Built after the component library (it uses
// the library's page and tab templates).
#include "collections/CreationComponentController.h"
#include "collections/ShareCreationController.h"
#include "store/GalleryController.h"

namespace tuvo::app {

// Object names (tests find them by name).
inline constexpr const char* kShareController = "ShareCreationController";
inline constexpr const char* kMineTab = "MineTab";
inline constexpr const char* kShareTab = "ShareTab";
inline constexpr const char* kPurchaseTab = "PurchaseTab";
inline constexpr const char* kShareTemplates = "ShareTemplates";

// The Mine tab last in the list's strip with its page; returns the controller.
Collections::ShareCreationController* BuildShares(host::Scene& scene, Gallery::GalleryController& gallery,
                                                  Collections::CreationComponentController& components);

} // namespace tuvo::app
