#pragma once
// The shop's paid services in the program scene: the print order form (a
// dialog centred over the screen) opened from the creation menu's 3D-print
// button, the STL export of the creation menu going through the counted
// checks, and the sliding part of the creation info panel with its purchase
// and size buttons.
#include "app/SceneAssembly.h"

namespace Gallery {
class CreationInfoShowArea;
}
namespace Shop {
class PrintOrderService;
}

namespace tuvo::app {

// Object names of the controls (tests find them by name).
inline constexpr const char* kPrintOrderForm = "PrintOrderForm";
inline constexpr const char* kPrintOrderButton = "PrintOrderButton";
inline constexpr const char* kPrintSizeSlider = "PrintSizeSlider";
inline constexpr const char* kPrintAccuracySlider = "PrintAccuracySlider";
inline constexpr const char* kPrintConfirmButton = "PrintConfirmButton";
inline constexpr const char* kPrintPayButton = "PrintPayButton";
inline constexpr const char* kPrintBackButton = "PrintBackButton";
inline constexpr const char* kPrintCloseButton = "PrintCloseButton";
inline constexpr const char* kExpressAddressInput = "ExpressAddressInput";
inline constexpr const char* kExpressPhoneInput = "ExpressPhoneInput";
inline constexpr const char* kExpressRecipientInput = "ExpressRecipientInput";
inline constexpr const char* kPrintWechatToggle = "PrintWechatPayToggle";
inline constexpr const char* kCreationInfoArea = "CreationInfoViewableArea";
inline constexpr const char* kCreationPurchaseButton = "CreationPurchaseButton";
inline constexpr const char* kCreationInfoCollapseButton = "CreationInfoCollapseButton";

// The print order service and its form under the canvas, not yet joined to
// anything (the form starts hidden).
Shop::PrintOrderService* BuildPrintOrderPanels(host::Scene& scene, host::GameObject* canvas);

// The sliding part of the info panel under the panel's own object: maker,
// subject, info, date and price, the purchase button and the size button.
void BuildCreationInfoPanel(host::Scene& scene, Gallery::CreationInfoShowArea& info);

// Call after the creation menu, the account and the payments have been built.
void BuildPrintOrder(Application& app);

} // namespace tuvo::app
