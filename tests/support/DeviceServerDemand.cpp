// The demand strips of the device server peer: cursor paging of the creations
// submitted to each demand, behind the header row naming the demand, and the
// deletion of a submitted creation. The demand rows themselves are answered
// with the QR administration's board list (DeviceServerAdmin.cpp).
#include <algorithm>

#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

namespace {
// A row whose submit time is missing or not a string reads as "", which compares below any real
// time, so in the falling order of a page such rows land at the end.
std::string SubmitTimeOf(const Json& row) {
    auto it = row.find("submit_time");
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::int64_t IdOf(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}
} // namespace

void DeviceServerPeer::SetDemandCreations(std::int64_t demandId, std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    demandCreations_[demandId] = std::move(rows);
}

std::vector<std::int64_t> DeviceServerPeer::DeletedDemandCreations() const {
    std::lock_guard lock(mutex_);
    return deletedDemandCreations_;
}

// Does not lock: Respond already holds mutex_, which is not recursive. Returning nullopt lets
// Respond offer the action to the next handler.
std::optional<PeerScript> DeviceServerPeer::RespondDemand(const std::string& action, const Json& body) {
    if (action == "page_query_demand_creation_list") {
        auto size = body.find("pageSize");
        // The order of the tests matters: size is compared with end() before it is dereferenced,
        // and its type is checked before get<int>() converts it.
        if (!body.contains("demand_id") || !body["demand_id"].is_number_integer() || size == body.end() ||
            !size->is_number_integer() || size->get<int>() <= 0)
            return PeerScript{SendBytes(Frame(MessageReply(Json{{"success", false}, {"msg", "demand_id and pageSize are needed"}})))};
        const std::int64_t demand = IdOf(body, "demand_id");
        const std::string after = body.contains("last_submit_time") && body["last_submit_time"].is_string()
                                      ? body["last_submit_time"].get<std::string>()
                                      : std::string();
        // Works on a copy, so sorting for a page leaves the stored rows in the order the test
        // gave. A demand with no rows set yields an empty list, and the reply then holds only the
        // header row.
        std::vector<Json> rows = demandCreations_[demand];
        // Times are compared as text, so newest first holds only for formats that sort that way,
        // such as zero-padded ones from year to second. Rows with equal times keep their stored
        // order.
        std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
            return SubmitTimeOf(a) > SubmitTimeOf(b);
        });
        // The header row takes a place in the array but does not count towards pageSize, hence the
        // minus one below. With times "3", "2", "1" and pageSize 2, the first page is header, "3",
        // "2"; asking again after "2" gives header, "1".
        Json page = Json::array({Json{{"demand_id", demand}}});
        for (const Json& r : rows) {
            if (static_cast<int>(page.size()) - 1 >= size->get<int>()) break;
            // The cursor is exclusive: a row with exactly the cursor's time is left out, as are
            // all newer ones.
            if (!after.empty() && !(SubmitTimeOf(r) < after)) continue;
            page.push_back(r);
        }
        return PeerScript{SendBytes(Frame(MessageReply(Json{{"success", true}, {"data", std::move(page)}})))};
    }
    if (action == "delete_uploaded_demand_creation") {
        const std::int64_t id = IdOf(body, "id");
        // The request is matched by creation id alone, so every demand's rows are searched.
        for (auto& [demand, rows] : demandCreations_)
            std::erase_if(rows, [id](const Json& r) {
                auto it = r.find("id");
                return it != r.end() && it->is_number_integer() && it->get<std::int64_t>() == id;
            });
        // The id is recorded, and success sent, whether or not a row matched.
        deletedDemandCreations_.push_back(id);
        return PeerScript{SendBytes(Frame(MessageReply(Json{{"success", true}})))};
    }
    return std::nullopt;
}

} // namespace tuvo::test
