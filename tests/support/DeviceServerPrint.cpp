// The print-order, STL-export and purchase actions of the device server
// peer: the shop list, the print options, print orders (refused unless
// the signature covers the order's number and price), the free STL export
// count, and buying creations for learning coins (debited from the record's
// balance).
#include <cstdio>

#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

namespace {

// A refusal is an ordinary body with success false and a msg. Reply still wraps it as a message,
// so the client sees a normal answer and not an err envelope.
Json Refused(const std::string& why) { return Json{{"success", false}, {"msg", why}}; }

// Turns a body into the steps the peer plays: an optional pause, then one framed message. A delay
// of zero or less adds no pause step.
PeerScript Reply(Json body, std::chrono::milliseconds delay) {
    PeerScript script;
    if (delay.count() > 0) script.push_back(Pause(delay));
    script.push_back(SendBytes(Frame(MessageReply(std::move(body)))));
    return script;
}

} // namespace

Json DeviceServerPeer::DefaultShops() {
    return Json::array({Json{{"id", 9001}, {"shop_name", "墨垣打印店"}, {"shop_address", "北京市海淀区"}, {"device_id", "shop-device-1"}},
                        Json{{"id", 9002}, {"shop_name", "第二打印店"}, {"shop_address", "上海市"}, {"device_id", "shop-device-2"}}});
}

Json DeviceServerPeer::DefaultPrintSpec() {
    return Json::array({Json{{"desc", "大小"}, {"values", Json::array({6, 30, 2})}},
                        Json{{"desc", "精细度"}, {"values", Json::array({0.1, 0.5, 0.05})}},
                        Json{{"desc", "后处理"},
                             {"values", Json::array({Json{{"desc", "打磨"}, {"price", 2}}, Json{{"desc", "上色"}, {"price", 5}}})}}});
}

void DeviceServerPeer::SetShops(Json rows) {
    std::lock_guard lock(mutex_);
    shops_ = std::move(rows);
}

void DeviceServerPeer::SetPrintSpec(Json data) {
    std::lock_guard lock(mutex_);
    printSpec_ = std::move(data);
}

// The count is only reported. RespondPrint does not lower it when it answers, so a test that wants
// a smaller number has to set it.
void DeviceServerPeer::SetFreeStlExports(int count) {
    std::lock_guard lock(mutex_);
    freeStlExports_ = count;
}

// A price of 0 has the same effect as no entry: RespondPrint then treats the creation as owned.
void DeviceServerPeer::SetCreationPrice(std::int64_t id, int price) {
    std::lock_guard lock(mutex_);
    creationPrices_[id] = price;
}

// Returns a copy of the ids in the order they were bought, so the caller can read it without
// holding the lock.
std::vector<std::int64_t> DeviceServerPeer::Purchased() const {
    std::lock_guard lock(mutex_);
    return purchased_;
}

void DeviceServerPeer::SetPrintDelay(const std::string& action, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    printDelays_[action] = delay;
}

// Returns 16 lowercase hex digits. RespondPrint recomputes the sign from the order it receives, so
// a test client must sign with exactly the same number and price.
std::string DeviceServerPeer::PrintOrderSign(const std::string& outTradeNo, int price) {
    // FNV-1a over the fields the server vouches for; any change to either breaks it.
    std::uint64_t h = 1469598103934665603ull;
    // The bar before the price keeps the two fields apart: number "A1" with price 2 hashes "A1|2",
    // while "A" with price 12 hashes "A|12".
    for (char c : "tuvo-print|" + outTradeNo + "|" + std::to_string(price)) {
        // Without the cast, a negative char would be sign-extended and flip the upper bits of h as
        // well.
        h ^= static_cast<unsigned char>(c);
        // The product is meant to wrap modulo 2^64, which is well defined for an unsigned type.
        h *= 1099511628211ull;
    }
    char buf[24];
    // Zero padding keeps the length at 16 even when the top digits are zero; with the terminator
    // this fits the 24 bytes.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Returns nullopt for an action that is not in kActions. It takes no lock itself although it reads
// and changes fields that the setters guard, so the caller has to hold mutex_.
std::optional<PeerScript> DeviceServerPeer::RespondPrint(const std::string& action, const Json& body) {
    static const char* const kActions[] = {"page_query_shop_list",           "query_print_spec_list",
                                           "create_print_alipay_order",      "fetch_times_of_export_stl_free",
                                           "purchase_creation",              "check_creation_has_purchased"};
    bool ours = false;
    for (const char* a : kActions) ours = ours || action == a;
    // An action listed in kActions but given no branch below would fall through to the purchase
    // code at the end, so add both together.
    if (!ours) return std::nullopt;
    const auto delayIt = printDelays_.find(action);
    const std::chrono::milliseconds delay = delayIt == printDelays_.end() ? std::chrono::milliseconds(0) : delayIt->second;

    if (action == "page_query_shop_list") return Reply(Json{{"success", true}, {"data", shops_}}, delay);
    if (action == "query_print_spec_list") return Reply(Json{{"success", true}, {"data", printSpec_}}, delay);
    if (action == "fetch_times_of_export_stl_free")
        return Reply(Json{{"success", true}, {"data", Json{{"export_stl_times", freeStlExports_}}}}, delay);
    if (action == "create_print_alipay_order") {
        // Missing fields become null here, and the type checks then refuse them; a price sent as
        // the string "20" is refused too.
        const Json trade = body.value("out_trade_no", Json()), price = body.value("price", Json());
        const Json sign = body.value("sign", Json()), payType = body.value("pay_type", Json());
        if (!trade.is_string() || !price.is_number_integer() || !sign.is_string())
            return Reply(Refused("the order needs out_trade_no, price and sign"), delay);
        // The sign is recomputed from the order's own fields. If a client signs price 20 and then
        // sends 10, the two hashes differ and the order is refused.
        if (sign.get<std::string>() != PrintOrderSign(trade.get<std::string>(), price.get<int>()))
            return Reply(Refused("the signature does not cover this price"), delay);
        if (payType != 1 && payType != 2) return Reply(Refused("no such pay type"), delay);
        // The counter rises only for accepted orders and keeps two orders with the same number
        // distinct. With the counter at 1, number T5, price 20 and pay type 1, data is
        // "print-order-1-T5-price-20-pay-1".
        return Reply(Json{{"success", true},
                          {"data", "print-order-" + std::to_string(++printOrders_) + "-" + trade.get<std::string>() +
                                       "-price-" + price.dump() + "-pay-" + payType.dump()}},
                     delay);
    }
    // Only the two creation actions get this far, and both need an integer id.
    const Json id = body.value("id", Json());
    if (!id.is_number_integer()) return Reply(Refused("no creation id"), delay);
    const auto priceIt = creationPrices_.find(id.get<std::int64_t>());
    const int price = priceIt == creationPrices_.end() ? 0 : priceIt->second;
    // A creation without a price counts as owned, so buying it succeeds without a debit and
    // without an entry in purchased_.
    const bool owned = price == 0 || std::find(purchased_.begin(), purchased_.end(), id.get<std::int64_t>()) != purchased_.end();
    if (action == "check_creation_has_purchased")
        return Reply(Json{{"success", true}, {"data", Json{{"has_purchased", owned}}}}, delay);
    // purchase_creation: the server decides the price and debits the balance.
    if (!owned) {
        const int balance = record_.value("balance", 0);
        // A balance equal to the price is enough. With 300 and a price of 250 the record keeps 50;
        // a second purchase of the same id is already owned, succeeds and debits nothing.
        if (balance < price) return Reply(Refused("余额不足"), delay);
        record_["balance"] = balance - price;
        purchased_.push_back(id.get<std::int64_t>());
    }
    return Reply(Json{{"success", true}}, delay);
}

} // namespace tuvo::test
