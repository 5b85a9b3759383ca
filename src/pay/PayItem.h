#pragma once
// One pay item cell of the top-up panel: a print-credit row (PayItem) or a
// learning-coin card (CreationPayItem). The prices are kept as the JSON
// numbers the server sent, so they go back in the order exactly as they came
// (the server checks them against its "sign").
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/JsonMessage.h"

namespace Network {

class PayItem : public host::Cloneable<PayItem> {
public:
    std::string printSuffix = "<size=30>次打印</size>";
    host::Handle<host::ui::Text> subjectArea, bodyArea, totalAmountArea, discountAmountArea;
    host::Handle<host::ui::Button> PayItemButton;

    int id = 0;
    std::string productId; // the store's product id ("ios_product_id")
    std::string sign;      // echoed back to the server

    // Setters in their slot order; each cell kind shows its own subset.
    virtual void ShowColor(host::Color color);
    virtual const std::string& Subject() const { return subject; }
    virtual void Subject(const std::string& value);
    virtual const std::string& Body() const { return body; }
    virtual void Body(const std::string& value);
    virtual const Json& TotalAmount() const { return totalAmount; }
    virtual void TotalAmount(const Json& value);
    virtual const Json& DiscountAmount() const { return discountAmount; }
    virtual void DiscountAmount(const Json& value);
    virtual int PrintableTimes() const { return printableTimes; }
    virtual void PrintableTimes(int value);
    virtual int ExtraPrintableTimes() const { return extraPrintableTimes; }
    virtual void ExtraPrintableTimes(int value);

    // Bound to the cell's button: the button waits while the order is out.
    void ConfirmOrder();

    // A price as the cell shows it: "30", "29.9".
    static std::string PriceText(const Json& price);

    void Awake() override;
    void OnCloned(const host::CloneMap& map) override;

protected:
    std::string subject, body;
    Json totalAmount = 0, discountAmount = 0;
    int printableTimes = 0, extraPrintableTimes = 0;
};

class CreationPayItem final : public host::Cloneable<CreationPayItem, PayItem> {
public:
    std::string suffix = "<size=30>学习币</size>";
    host::Handle<host::ui::Text> descText, priceText;

    void ShowColor(host::Color color) override;
    void Subject(const std::string& value) override;
    void Body(const std::string& value) override;
    void TotalAmount(const Json& value) override;
    void DiscountAmount(const Json& value) override;
    void PrintableTimes(int value) override;
    void ExtraPrintableTimes(int value) override;
    using PayItem::Body;
    using PayItem::DiscountAmount;
    using PayItem::ExtraPrintableTimes;
    using PayItem::PrintableTimes;
    using PayItem::Subject;
    using PayItem::TotalAmount;

    void OnCloned(const host::CloneMap& map) override;
};

} // namespace Network
