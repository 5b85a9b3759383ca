// The component library of the device server peer: the classification tree,
// cursor paging of each classification's rows and their deletion.
#include <algorithm>

#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

// Classification 8 shows the nested form, with 81 and 82 under "child", while 7 has no child key
// at all, so a reader must cope with both.
Json DeviceServerPeer::SampleClassificationTree() {
    return Json::array({
        Json{{"id", 7}, {"name", "家具"}, {"owner_device", "system"}, {"own", false}},
        Json{{"id", 8},
             {"name", "交通"},
             {"owner_device", "system"},
             {"own", false},
             {"child", Json::array({Json{{"id", 81}, {"name", "汽车"}}, Json{{"id", 82}, {"name", "飞机"}}})}},
    });
}

void DeviceServerPeer::SetComponents(int classificationId, std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    components_[classificationId] = std::move(rows);
}

void DeviceServerPeer::SetComponentDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    componentDelay_ = delay;
}

namespace {
// The row's submit time as sent; "" when it is not text (a test's broken row).
std::string TimeOf(const Json& row) {
    // The type is tested before reading because value() with a text default would throw on a
    // submit time of another type.
    auto it = row.find("submit_time");
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
} // namespace

std::vector<std::int64_t> DeviceServerPeer::DeletedComponents() const {
    std::lock_guard lock(mutex_);
    return deletedComponents_;
}

std::optional<PeerScript> DeviceServerPeer::RespondCollections(const std::string& action, const Json& body) {
    if (action == "page_query_components") {
        const int id = body.value("classification_id", 0);
        // A missing size means 4, and zero or less is raised to 1, so a page can always make
        // progress.
        const int size = std::max(1, body.value("pageSize", 4));
        const std::string after = body.contains("last_submit_time") && body["last_submit_time"].is_string()
                                      ? body["last_submit_time"].get<std::string>()
                                      : std::string();
        // Sorting works on a copy and leaves the stored order alone. An unknown classification
        // gets an empty list here and so an empty page.
        std::vector<Json> rows = components_[id];
        // Newest first; the stable sort keeps rows of equal time in their stored order, and rows
        // without a time go last.
        std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
            return TimeOf(a) > TimeOf(b);
        });
        Json page = Json::array();
        for (const Json& r : rows) {
            if (static_cast<int>(page.size()) >= size) break;
            // Strictly older rows only: with times C, B, A and cursor B, the page starts at A. A
            // row without a time compares as empty and so passes any cursor.
            if (!after.empty() && !(TimeOf(r) < after)) continue;
            page.push_back(r);
        }
        PeerScript script;
        // The delay is a step of the reply script, so this method returns at once and does not
        // sleep.
        if (componentDelay_.count() > 0) script.push_back(Pause(componentDelay_));
        script.push_back(SendBytes(Frame(MessageReply(Json{{"success", true}, {"data", std::move(page)}}))));
        return script;
    }
    if (action == "delete_uploaded_component") {
        const std::int64_t id = body.contains("id") && body["id"].is_number_integer() ? body["id"].get<std::int64_t>() : 0;
        // The id is looked for in every classification, since the request does not say which one
        // holds the row.
        for (auto& [classification, rows] : components_)
            std::erase_if(rows, [id](const Json& r) {
                auto it = r.find("id");
                return it != r.end() && it->is_number_integer() && it->get<std::int64_t>() == id;
            });
        // The id is recorded even if no row matched, and the reply is a success either way; a
        // missing id is recorded as 0.
        deletedComponents_.push_back(id);
        return PeerScript{SendBytes(Frame(MessageReply(Json{{"success", true}})))};
    }
    return std::nullopt;
}

} // namespace tuvo::test
