#pragma once
// The server's component library in the creation list: the classification
// controller with its page, tab and tile templates, joined to the gallery,
// the info panel and the tips. Built after the store (it fills the store's
// tab strip and page view).
#include "app/SceneAssembly.h"
#include "collections/CreationComponentController.h"
#include "collections/LibraryCreationItem.h"
#include "store/GalleryController.h"

namespace tuvo::app {

// Object names (tests find them by name).
inline constexpr const char* kCollectionsController = "CreationComponentController";
inline constexpr const char* kCollectionTemplates = "CollectionTemplates";

void BuildCollections(Application& app);

// A strip tile (thumbnail, subject, price) under `holder`.
Collections::LibraryCreationItem* MakeLibraryTile(host::Scene& scene, host::GameObject* holder, const std::string& name);

// The page, tab and tile templates under `holder` (kept inactive by the caller), set on the controller.
void BuildCollectionTemplates(host::Scene& scene, host::GameObject* holder, Collections::CreationComponentController& c);
// Joins the controller to the gallery's hooks and the info panel.
void ConnectCollections(Gallery::GalleryController& gallery, Collections::CreationComponentController& controller);

} // namespace tuvo::app
