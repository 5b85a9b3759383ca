// The payment actions of the device server peer: the pay item lists, orders
// (refused unless the item comes back exactly as it was sent), the exchange
// of income for learning coins and the store receipt check.
#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

namespace {

// Builds a business refusal. Respond sends it as an ordinary message reply with success false, not
// as an err frame.
Json Refused(const std::string& why) { return Json{{"success", false}, {"msg", why}}; }

// The two amounts are Json rather than double so that each keeps its number kind: 30 goes out as
// an integer and 29.9 as a float, which the order check later compares.
Json Item(int id, const std::string& subject, Json total, Json discount, int printable, int extra, int payType) {
    return Json{{"id", id},
                {"subject", subject},
                {"body", subject + " body"},
                {"total_amount", total},
                {"discount_amount", discount},
                {"printable_times", printable},
                {"extra_printable_times", extra},
                {"pay_type", payType},
                {"ios_product_id", "com.tuvo.item" + std::to_string(id)},
                {"sign", "sign-" + std::to_string(id) + "-7f3a"}};
}

} // namespace

// Type 1 gives the print items; any other value gives the learning coin items.
std::vector<Json> DeviceServerPeer::DefaultPayItems(int exchangeType) {
    if (exchangeType == 1)
        return {Item(11, "5次打印", 30, 30, 5, 0, 1), Item(12, "12次打印", 60, 50, 12, 0, 2)};
    return {Item(21, "10学习币", 30, 25, 1000, 200, 1), Item(22, "30学习币", 29.9, 29.9, 3000, 0, 2)};
}

// Setting items for a new exchange type also makes create_pay_order accept that type, since it
// looks for the type in this map.
void DeviceServerPeer::SetPayItems(int exchangeType, std::vector<Json> items) {
    std::lock_guard lock(mutex_);
    payItems_[exchangeType] = std::move(items);
}

std::vector<std::string> DeviceServerPeer::VerifiedReceipts() const {
    std::lock_guard lock(mutex_);
    return verifiedReceipts_;
}

std::optional<Json> DeviceServerPeer::RespondPay(const std::string& action, const Json& body) {
    if (action == "fetch_all_pay_items") {
        // A missing key reads as null, which fails the integer test below instead of throwing.
        const Json type = body.value("exchange_type", Json());
        Json rows = Json::array();
        // An unknown or non-integer type is answered with success and an empty list here, whereas
        // create_pay_order refuses it.
        if (type.is_number_integer())
            if (auto it = payItems_.find(type.get<int>()); it != payItems_.end())
                for (auto& row : it->second) rows.push_back(row);
        return Json{{"success", true}, {"data", std::move(rows)}};
    }
    if (action == "create_pay_order") {
        const Json type = body.value("exchange_type", Json());
        // The integer test must come first, as get<int>() throws on text or null. The count test
        // keeps the later payItems_[...] from adding an empty entry for an unknown type.
        if (!type.is_number_integer() || !payItems_.count(type.get<int>())) return Refused("no such exchange type");
        const Json payType = body.value("pay_type", Json());
        if (payType != 1 && payType != 2) return Refused("no such pay type");
        for (const Json& row : payItems_[type.get<int>()]) {
            if (row.value("id", Json()) != body.value("id", Json())) continue;
            // Every value, the prices above all, must come back as it was sent.
            for (const char* key : {"subject", "total_amount", "discount_amount", "printable_times", "extra_printable_times", "sign"}) {
                const Json sent = row.value(key, Json()), back = body.value(key, Json());
                // The && binds tighter than the ||: a differing value is refused, and so is a
                // differing type unless both sides are numbers. That exception is needed because
                // the library stores a parsed 30 as unsigned, while an item built from an int
                // holds a signed 30. A key absent on both sides compares null with null and
                // passes.
                if (sent != back || sent.type() != back.type() && !(sent.is_number() && back.is_number()))
                    return Refused(std::string("the order's ") + key + " does not match its item");
                // Tightens the exception above for floats: an item sent with 30.0 is refused if 30
                // comes back, although the two compare equal. An integer that returns as a float
                // still passes.
                if (sent.is_number_float() && (!back.is_number_float() || sent.get<double>() != back.get<double>()))
                    return Refused(std::string("the order's ") + key + " does not match its item");
            }
            // The counter rises only for accepted orders, so the first order for item 11 with pay
            // type 1 is "order-1-item-11-pay-1" even after refusals.
            return Json{{"success", true},
                        {"data", "order-" + std::to_string(++orders_) + "-item-" + row["id"].dump() + "-pay-" + payType.dump()}};
        }
        return Refused("no such item");
    }
    if (action == "exchange_income_to_learning_coins") {
        const Json amount = body.value("exchange_income", Json());
        // The range is checked as long long before the amount is narrowed to int, so an oversized
        // number is refused rather than cut down. From the starting record, exchanging 300 leaves
        // an income of 800 - 300 = 500 and a balance of 12345 + 300 = 12645; a later
        // fetch_device_info shows both.
        const int income = record_.value("creation_income", 0);
        if (!amount.is_number_integer() || amount.get<long long>() < 1 || amount.get<long long>() > income)
            return Refused("the amount is not available");
        record_["creation_income"] = income - amount.get<int>();
        record_["balance"] = record_.value("balance", 0) + amount.get<int>();
        return Json{{"success", true}};
    }
    if (action == "verify_ios_receipt") {
        const Json receipt = body.value("ios_receipt", Json());
        // Any non-empty string counts as a receipt; its content is not examined.
        if (!receipt.is_string() || receipt.get<std::string>().empty()) return Refused("no receipt");
        verifiedReceipts_.push_back(receipt.get<std::string>());
        return Json{{"success", true}, {"data", Json{{"valid", true}}}};
    }
    return std::nullopt;
}

} // namespace tuvo::test
