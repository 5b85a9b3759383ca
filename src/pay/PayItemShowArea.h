#pragma once
// The top-up panel: pay item cells for print credits (exchange type 1) or
// learning coins (2), the payment service choice, and the exchange of
// creation income for learning coins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "pay/PayItem.h"

namespace Network {

// An amount typed as decimal text, in hundredths, truncated toward zero:
// "5.678" -> 567, "20" -> 2000, "-1.5" -> -150. Not a number: blank text,
// exponents, "nan", "inf", anything else, or a value outside int64.
std::optional<std::int64_t> ParseHundredths(std::string_view text);
// Hundredths as "{0:f2}": 1234 -> "12.34".
std::string FormatHundredths(std::int64_t hundredths);

class PayItemShowArea final : public host::Cloneable<PayItemShowArea> {
public:
    host::Handle<host::ui::RectTransform> viewableArea, payItemsContainer, topArea, bottomArea, platformPanel;
    host::Handle<PayItem> payItemTemplate;
    host::Handle<CreationPayItem> creationPayItemTemplate;
    host::Handle<host::ui::Text> balanceShowArea, incomeShowArea, placeHolderText;
    host::Handle<host::ui::InputField> incomeToBalanceInputField;
    host::Handle<host::ui::Toggle> alipayToggle, wechatPayToggle;
    host::Color highlightColor{0.95f, 0.45f, 0.10f, 1};
    host::Color commonColor{0.20f, 0.20f, 0.20f, 1};

    std::uint8_t ExchangeType = 2;

    void Show();
    void Hide();
    bool IsShown() const;
    void Clear();
    void EnableAllItems();
    void ParsePayItems(const Json& body);
    int GetPayType() const;
    void CheckInput();
    void Exchange();

    // The cells now shown, in order.
    std::vector<PayItem*> Items() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }

private:
    void OnCompleted(EventBusType kind, const Json& body);
    void OnError(EventBusType kind);
    host::Routine ExchangeDone();

    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Network
