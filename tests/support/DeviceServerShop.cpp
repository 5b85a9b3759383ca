// The shop's actions of the device server peer: the classification tree of
// the publish and move targets, the price options, moves, edits and the
// deletion of shared creations.
#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

// The first node has children and the others lack the child field, so a client meets both forms.
// The last node belongs to another device.
Json DeviceServerPeer::DefaultClassificationTree() {
    return Json::array({
        Json{{"id", 7},
             {"name", "交通工具"},
             {"owner_device", "system"},
             {"own", false},
             {"child", Json::array({Json{{"id", 8}, {"name", "汽车"}}, Json{{"id", 9}, {"name", "飞机"}}})}},
        Json{{"id", 10}, {"name", "动物"}, {"owner_device", "system"}, {"own", false}},
        Json{{"id", 11}, {"name", "小红的专属页"}, {"owner_device", "device-of-xiaohong"}, {"own", false}},
    });
}

// With nullopt the query still reports success but the reply has no data field, which differs from
// sending an empty tree.
void DeviceServerPeer::SetClassificationTree(std::optional<Json> data) {
    std::lock_guard lock(mutex_);
    classificationTree_ = std::move(data);
}

// Feeds only the list of price options. What a purchase costs comes from creationPrices_, which
// SetCreationPrice fills.
void DeviceServerPeer::SetCreationPrices(std::optional<Json> data) {
    std::lock_guard lock(mutex_);
    priceItems_ = std::move(data);
}

void DeviceServerPeer::SetShopDelay(const std::string& action, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    shopDelays_[action] = delay;
}

// Checks the fields of a request and reports success or refusal. Moves, edits and deletions change
// no stored state, so a later tree query returns the same data as before. Returns nullopt for
// actions it does not know.
std::optional<PeerScript> DeviceServerPeer::RespondShop(const std::string& action, const Json& body) {
    Json reply = Json{{"success", true}};
    auto refused = [](const std::string& why) { return Json{{"success", false}, {"msg", why}}; };
    // The contains check must come first: body is const, and operator[] on a missing key of a
    // const Json is undefined. An id sent as the string "7" does not pass.
    auto hasId = [&body](const char* key) { return body.contains(key) && body[key].is_number_integer(); };
    if (action == "query_classification_tree_new") {
        if (classificationTree_) reply["data"] = *classificationTree_;
    } else if (action == "fetch_creation_price_items") {
        if (priceItems_) reply["data"] = *priceItems_;
    } else if (action == "move_creation_to_target") {
        // Both codes must be 2 or 3. A missing code reads as 0 and is refused, so 2 to 3 passes
        // and 1 to 3 does not.
        const bool codes = body.value("creation_from", 0) >= 2 && body.value("creation_from", 0) <= 3 &&
                           body.value("creation_to", 0) >= 2 && body.value("creation_to", 0) <= 3;
        if (!hasId("id") || !hasId("classification_id_to") || !codes) reply = refused("bad move");
    } else if (action == "modify_uploaded_component" || action == "modify_uploaded_demand_creation") {
        // subject and info need only be present, with no check of their type, while id and price
        // must be integers.
        if (!hasId("id") || !body.contains("subject") || !body.contains("info") || !hasId("price"))
            reply = refused("bad modification");
    } else if (action == "delete_shared_creation") {
        if (!hasId("id")) reply = refused("bad deletion");
    } else {
        // Leaves before a script is built, so an unknown action causes no delay here.
        return std::nullopt;
    }
    PeerScript script;
    if (auto it = shopDelays_.find(action); it != shopDelays_.end() && it->second.count() > 0)
        script.push_back(Pause(it->second));
    script.push_back(SendBytes(Frame(MessageReply(std::move(reply)))));
    return script;
}

} // namespace tuvo::test
