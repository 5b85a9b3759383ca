// The competitions and shop orders of the device server peer: competitions
// paged by id, their entries by answer time or by weight; orders kept with the
// device that placed them, paged newest first by submit time, a shop device
// seeing them all.
#include <algorithm>

#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

// The owner decides who sees the order: its own device, any shop device, or every device when the
// owner is "*".
void DeviceServerPeer::AddShopOrder(const std::string& ownerDeviceId, Json row) {
    std::lock_guard lock(mutex_);
    shopOrders_.emplace_back(ownerDeviceId, std::move(row));
}

// Marking a device as a shop lifts the owner filter for its order queries; there is no call here
// to undo it.
void DeviceServerPeer::SetShopDevice(const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    shopDevices_.insert(deviceId);
}

void DeviceServerPeer::SetShopOrderDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    shopOrderDelay_ = delay;
}

void DeviceServerPeer::AddCompetition(Json row) {
    std::lock_guard lock(mutex_);
    competitions_.push_back(std::move(row));
}

void DeviceServerPeer::SetCompetitionEntries(std::int64_t competitionId, std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    competitionEntries_[competitionId] = std::move(rows);
}

void DeviceServerPeer::SetCompetitionDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    competitionDelay_ = delay;
}

namespace {
// A missing key and a value that is not an integer both give the fallback, so malformed rows do
// not make a query throw.
std::int64_t IntOf(const Json& row, const char* key, std::int64_t otherwise = 0) {
    auto it = row.find(key);
    return it != row.end() && it->is_number_integer() ? it->get<std::int64_t>() : otherwise;
}
std::string TextOf(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
} // namespace

std::optional<PeerScript> DeviceServerPeer::RespondCompetition(const std::string& action, const Json& body) {
    // The size applies to all the queries below: missing gives 4, 0 becomes 1 and 500 becomes 100.
    const int size = std::clamp(static_cast<int>(IntOf(body, "pageSize", 4)), 1, 100);
    // Shared by the three kinds of list so that they have the same envelope; the pause is added
    // only for a positive delay and comes before the bytes.
    auto reply = [](Json page, std::chrono::milliseconds delay) {
        PeerScript script;
        if (delay.count() > 0) script.push_back(Pause(delay));
        script.push_back(SendBytes(Frame(MessageReply(Json{{"success", true}, {"data", std::move(page)}}))));
        return script;
    };
    if (action == "page_query_question_list") {
        std::vector<Json> rows = competitions_;
        std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return IntOf(a, "id") > IntOf(b, "id"); });
        // The cursor counts by its presence, not its value. With ids 9, 7, 5 and a size of 2, the
        // first page is 9, 7 and last_id 7 then gives 5.
        const bool after = body.contains("last_id");
        const std::int64_t last = IntOf(body, "last_id");
        Json page = Json::array();
        for (const Json& r : rows) {
            if (static_cast<int>(page.size()) >= size) break;
            if (after && !(IntOf(r, "id") < last)) continue;
            page.push_back(r);
        }
        return reply(std::move(page), competitionDelay_);
    }
    if (action == "page_query_competition_creation_list" || action == "page_query_competition_creation_order_list") {
        const bool ranked = action == "page_query_competition_creation_order_list";
        std::vector<Json> rows = competitionEntries_[IntOf(body, "competition_id")];
        // The ranked list goes from the smallest weight up, the other from the newest answer down,
        // so their cursors below compare in opposite directions.
        if (ranked)
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Json& a, const Json& b) { return IntOf(a, "weights") < IntOf(b, "weights"); });
        else
            std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
                return TextOf(a, "answer_time") > TextOf(b, "answer_time");
            });
        Json page = Json::array();
        // Each row is a copy because a key may be erased from it before it is moved into the page.
        for (Json r : rows) {
            if (static_cast<int>(page.size()) >= size) break;
            // With weights 1, 2, 3 and a last weight of 2, the page starts at 3.
            if (ranked && body.contains("last_weights") && !(IntOf(r, "weights") > IntOf(body, "last_weights"))) continue;
            // The row's time is cut to 19 characters, dropping fractions, so an answer within the
            // cursor's own second is not sent again.
            if (!ranked && body.contains("last_answer_time") &&
                !(TextOf(r, "answer_time").substr(0, 19) < TextOf(body, "last_answer_time")))
                continue;
            // Weights go out only in the ranked list; a client of the time-ordered list has to
            // page by answer time.
            if (!ranked) r.erase("weights");
            page.push_back(std::move(r));
        }
        return reply(std::move(page), competitionDelay_);
    }
    // From here on the action is the shop order query; anything else is left unanswered.
    if (action != "page_query_shop_creation") return std::nullopt;
    const std::string device = TextOf(body, "device_id");
    // An absent or non-text cursor becomes empty, which the loop below takes as the first page.
    const std::string after = TextOf(body, "last_submit_time");
    const bool shop = shopDevices_.count(device) > 0;
    std::vector<Json> rows;
    // The owner filter runs before sorting and paging, so orders hidden from a device do not use
    // up places in its page.
    for (auto& [owner, row] : shopOrders_)
        if (shop || owner == device || owner == "*") rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json& a, const Json& b) { return TextOf(a, "submit_time") > TextOf(b, "submit_time"); });
    Json page = Json::array();
    for (const Json& r : rows) {
        if (static_cast<int>(page.size()) >= size) break;
        // Both sides are compared whole, without cutting fractions, so the cursor should be a
        // submit time just as a row carried it.
        if (!after.empty() && !(TextOf(r, "submit_time") < after)) continue;
        page.push_back(r);
    }
    return reply(std::move(page), shopOrderDelay_);
}

} // namespace tuvo::test
