/*
 * Keeps the values of one purchasable cell and writes them into its text widgets, each setter
 * storing its value and then showing whatever that kind of cell displays. The base cell shows the
 * subject, both prices and the print count, while the derived card shows only the discounted price
 * and a coin line. Setter order matters: the discount setter compares with the total already
 * stored, and the card's extra count is shown next to the base count already stored. A tap passes
 * through ConfirmOrder to the pay controller.
 */
#include "pay/PayItem.h"

#include <cmath>
#include <limits>

#include "account/AccountText.h"
#include "pay/PayController.h"

namespace Network {

namespace {

void SetText(host::Handle<host::ui::Text>& t, const std::string& text) {
    if (auto* p = t.Get()) p->text = text;
}

// A non-number counts as 0, because get<double> would throw on a string or an object.
double Number(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

// Hundredths as "10", "10.5", "10.25": the coin count as a number shows it.
std::string CoinText(int hundredths) {
    const bool negative = hundredths < 0;
    // Widened before the sign is turned, since the negation of the smallest int does not fit an
    // int.
    long long v = negative ? -static_cast<long long>(hundredths) : hundredths;
    std::string out = std::to_string(v / 100);
    // 1050 leaves 50 and gives "10.5", 1005 leaves 5 and gives "10.05", and 1000 leaves 0 and
    // gives plain "10".
    int frac = static_cast<int>(v % 100);
    if (frac) {
        out += '.';
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10) out += static_cast<char>('0' + frac % 10);
    }
    return negative ? "-" + out : out;
}

} // namespace

std::string PayItem::PriceText(const Json& price) {
    // Integers are dumped directly, so a large one loses no digits on a detour through double.
    if (price.is_number_integer()) return price.dump();
    if (!price.is_number()) return "";
    const double v = price.get<double>();
    // A whole number shows without a fraction, whatever form it came in.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return price.dump();
}

void PayItem::Awake() {
    if (!PayItemButton) PayItemButton = gameObject().GetComponent<host::ui::Button>();
}

void PayItem::OnCloned(const host::CloneMap& map) {
    subjectArea = map.Remap(subjectArea);
    bodyArea = map.Remap(bodyArea);
    totalAmountArea = map.Remap(totalAmountArea);
    discountAmountArea = map.Remap(discountAmountArea);
    PayItemButton = map.Remap(PayItemButton);
}

void PayItem::ShowColor(host::Color color) {
    for (auto* h : {&subjectArea, &bodyArea, &totalAmountArea, &discountAmountArea})
        if (auto* t = h->Get()) t->color = color;
}

void PayItem::Subject(const std::string& value) {
    subject = value;
    SetText(subjectArea, value);
}

void PayItem::Body(const std::string& value) { body = value; }

void PayItem::TotalAmount(const Json& value) {
    totalAmount = value;
    SetText(totalAmountArea, "￥" + PriceText(value));
}

void PayItem::DiscountAmount(const Json& value) {
    discountAmount = value;
    SetText(discountAmountArea, "￥" + PriceText(value));
    // In effect an equality test: 30 against 30.0 hides the total, 30 against 29.9 leaves both
    // prices visible. TotalAmount must have been set before this call.
    if (std::fabs(Number(totalAmount) - Number(discountAmount)) < std::numeric_limits<float>::denorm_min())
        if (auto* t = totalAmountArea.Get()) t->gameObject().SetActive(false);
}

void PayItem::PrintableTimes(int value) {
    printableTimes = value;
    // The body text area carries the print count; Body(value) only stores its string.
    SetText(bodyArea, std::to_string(value) + " " + printSuffix);
}

void PayItem::ExtraPrintableTimes(int value) { extraPrintableTimes = value; }

void PayItem::ConfirmOrder() {
    // Locked before the order starts, so a second tap cannot order again;
    // PayItemShowArea::EnableAllItems unlocks it.
    if (auto* b = PayItemButton.Get()) b->interactable = false;
    if (auto* pay = PayController::Instance) pay->Confirm(*this);
}

void CreationPayItem::OnCloned(const host::CloneMap& map) {
    PayItem::OnCloned(map);
    descText = map.Remap(descText);
    priceText = map.Remap(priceText);
}

void CreationPayItem::ShowColor(host::Color) {}
void CreationPayItem::Subject(const std::string& value) { subject = value; }
void CreationPayItem::Body(const std::string& value) { body = value; }
void CreationPayItem::TotalAmount(const Json& value) { totalAmount = value; }

void CreationPayItem::DiscountAmount(const Json& value) {
    discountAmount = value;
    if (auto* t = priceText.Get()) t->text = "￥" + PriceText(value);
}

void CreationPayItem::PrintableTimes(int value) { printableTimes = value; }

// Reads printableTimes, so PrintableTimes has to be set first: 1000 and then 250 show as "10" and
// a red "+2.5".
void CreationPayItem::ExtraPrintableTimes(int value) {
    extraPrintableTimes = value;
    if (auto* t = descText.Get())
        t->text = CoinText(printableTimes) + "<size=40><color=#ff0000>+" + CoinText(extraPrintableTimes) + "</color></size> " +
                  suffix;
}

} // namespace Network
