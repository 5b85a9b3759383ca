#pragma once
// The creation list's server boards that read only: the competition board
// (its page with the info area, the entries and the switch panel) and the
// shop orders of the Order page. Built after the component library (it copies the library's
// main tab and fills the same strip and page view).
#include "app/SceneAssembly.h"
#include "collections/CompetitionController.h"
#include "collections/CreationComponentController.h"
#include "collections/ShopOrderController.h"
#include "store/GalleryController.h"

namespace tuvo::app {

// Object names (tests find them by name).
inline constexpr const char* kShopOrderController = "ShopOrderController";
inline constexpr const char* kShopOrderTemplates = "ShopOrderTemplates";
inline constexpr const char* kOrderPage = "OrderPage";
inline constexpr const char* kCompetitionController = "CompetitionController";
inline constexpr const char* kCompetitionPage = "CompetitionPage";
inline constexpr const char* kCompetitionSwitchButton = "CompetitionSwitchButton";
inline constexpr const char* kCompetitionSwitchPanel = "CompetitionSwitchPanel";
inline constexpr const char* kCompetitionSwitchClose = "CompetitionSwitchClose";

void BuildServerBoards(Application& app);

// The order row template under `holder` (kept inactive by the caller), set on the controller.
void BuildShopOrderTemplates(host::Scene& scene, host::GameObject* holder, Collections::ShopOrderController& c);
// The Order tab (a copy of the library's main tab) and its page, placed before
// the local tab; the controller lists into the page. Then the tab's switch-on
// reaches the controller, every other server page its earlier owner.
void AddOrderPage(host::Scene& scene, Gallery::GalleryController& gallery, Collections::CreationComponentController& library,
                  Collections::ShopOrderController& orders);

// The competition page (before the local tab) with its info area, buttons,
// entry list and switch panel, the row and entry templates under `holder`
// (kept inactive by the caller); the Competition tab's switch-on starts Init.
void AddCompetitionPage(host::Scene& scene, host::GameObject* holder, Gallery::GalleryController& gallery,
                        Collections::CreationComponentController& library, Collections::CompetitionController& board);

} // namespace tuvo::app
