// The Mine page's lists of the device server peer: the creations the device
// shared and the ones it bought, paged by submit time, newest first.
#include <algorithm>

#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

// Rows may come in any order, since RespondShares sorts a copy for each request.
void DeviceServerPeer::SetShares(std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    shares_ = std::move(rows);
}

void DeviceServerPeer::SetPurchases(std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    purchases_ = std::move(rows);
}

// The delay applies to later replies to that action; zero removes the pause again.
void DeviceServerPeer::SetShareDelay(const std::string& action, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    shareDelays_[action] = delay;
}

// The names derive from the id, so a test can predict them: id 5 gives s5.es.creation, s5.png and
// sub5.
Json DeviceServerPeer::ShareRow(std::int64_t id, const std::string& time, const std::string& path) {
    return Json{{"id", id},
                {"submit_time", time},
                {"creation_name", "s" + std::to_string(id) + ".es.creation"},
                {"screenshot", "s" + std::to_string(id) + ".png"},
                {"meshFiles", Json::array()},
                {"path", path},
                {"sub_path", "sub" + std::to_string(id)},
                {"device_name", "我的设备"}};
}

// The b prefix keeps these names apart from those of a share row with the same id.
Json DeviceServerPeer::PurchaseRow(std::int64_t id, const std::string& time, const std::string& path) {
    return Json{{"id", id},
                {"submit_time", time},
                {"creation_name", "b" + std::to_string(id) + ".es.creation"},
                {"screenshot", "b" + std::to_string(id) + ".png"},
                {"meshFiles", Json::array()},
                {"path", path},
                {"subject", "已购作品" + std::to_string(id)},
                {"info", "买来的作品"},
                {"price", 250}};
}

namespace {
// Rows without a string time yield "", which sorts after the others in the newest-first order and
// does not throw.
std::string TimeOf(const Json& row) {
    auto it = row.find("submit_time");
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
} // namespace

// Pages by cursor: with times t3, t2, t1 and a page size of 2, the first page holds t3 and t2, and
// a request with last_submit_time t2 then gets t1. Returns nullopt for other actions.
std::optional<PeerScript> DeviceServerPeer::RespondShares(const std::string& action, const Json& body) {
    const bool shares = action == "page_query_share_creation";
    if (!shares && action != "page_query_purchase_creation_list") return std::nullopt;
    // A page size of 0 or less becomes 1, so a page can still make progress.
    const int size = std::max(1, body.value("pageSize", 15));
    const std::string after = body.contains("last_submit_time") && body["last_submit_time"].is_string()
                                  ? body["last_submit_time"].get<std::string>()
                                  : std::string();
    // Sorting works on a copy; the stored rows keep the order the test gave them.
    std::vector<Json> rows = shares ? shares_ : purchases_;
    // Times are compared as text, which matches time order only if they share a fixed-width
    // format: "9" sorts above "10". Rows with equal times keep their given order.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return TimeOf(a) > TimeOf(b); });
    Json page = Json::array();
    for (const Json& r : rows) {
        if (static_cast<int>(page.size()) >= size) break;
        // The comparison is strict, so the row whose time the client sent as the cursor is not
        // delivered again.
        if (!after.empty() && !(TimeOf(r) < after)) continue;
        page.push_back(r);
    }
    PeerScript script;
    if (auto it = shareDelays_.find(action); it != shareDelays_.end() && it->second.count() > 0)
        script.push_back(Pause(it->second));
    script.push_back(SendBytes(Frame(MessageReply(Json{{"success", true}, {"data", std::move(page)}}))));
    return script;
}

} // namespace tuvo::test
