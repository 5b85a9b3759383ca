#pragma once
// The demand boards in the creation list: the board controller with its row
// and strip-tile templates, the demand page's board list, and the joins to
// the classification controller, the gallery, the info panel and the shop.
#include "collections/CreationComponentController.h"
#include "collections/DemandController.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "shop/ShopController.h"
#include "store/GalleryController.h"

namespace tuvo::app {

inline constexpr const char* kDemandController = "DemandController";

// A vertical board of demand rows on `go` (the demand page's root).
host::ui::ScrollRect* DemandBoardList(host::Scene& scene, host::GameObject* go);
// The row and tile templates under `holder` (kept inactive by the caller), set on the controller.
void BuildDemandTemplates(host::Scene& scene, host::GameObject* holder, Collections::DemandController& d);
// Makes the controller with its templates under `holder` and joins it.
Collections::DemandController* BuildDemandBoard(host::Scene& scene, host::GameObject* holder, Gallery::GalleryController& gallery,
                                                Collections::CreationComponentController& components);
void ConnectDemand(Gallery::GalleryController& gallery, Collections::CreationComponentController& components,
                   Collections::DemandController& demand);
// The shop's library-tile reading and the strip refresh after an edit.
void ConnectDemandToShop(Shop::ShopController& shop, Collections::DemandController& demand);

} // namespace tuvo::app
