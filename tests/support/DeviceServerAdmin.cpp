// The QR administration actions of the device server peer: the three
// display-mode device lists (paged by "pageSIze" and a cursor), the demand
// board as the theme picker reads it, the exclusive-page code and the
// manager's switch-on of a scanned device. Each request is checked against
// the peer's own records: the sender's rights, its shop, the target device,
// the demands it owns.
#include <algorithm>
#include <cctype>

#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

namespace {

// The null result doubles as the test for whether an action is one of the three list queries.
const char* ModeOfDeviceAction(const std::string& action) {
    if (action == "page_query_pavilion_mode_devices") return "pavilion";
    if (action == "page_query_blessing_mode_devices") return "blessing";
    if (action == "page_query_mystery_mode_devices") return "mystery";
    return nullptr;
}

// The outer success is true even for a refusal; the inner one carries the outcome, with a message
// only when it is false.
Json Inner(bool success, const std::string& msg = {}) {
    Json data = Json{{"success", success}};
    if (!success) data["msg"] = msg;
    return Json{{"success", true}, {"data", std::move(data)}};
}

// A right of the codes the peer hands out: category (code >> 16) and bit.
bool HasRight(const Json& codes, int category, int bit) {
    if (!codes.is_array()) return false;
    // A code holds its category above the low 16 bits and its rights as bits below. For example
    // 131073 is 2 * 65536 + 1, so it grants bit 1 of category 2. Entries that are not integers are
    // passed over.
    for (const Json& c : codes)
        if (c.is_number_integer() && (c.get<std::int64_t>() >> 16) == category && (c.get<std::int64_t>() & bit) != 0)
            return true;
    return false;
}

bool IsDigits(const std::string& s) {
    // The empty string is rejected explicitly because all_of is true for an empty range. The
    // unsigned char parameter matters, as isdigit is undefined for negative values.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

void DeviceServerPeer::SetModeDevices(const std::string& mode, std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    modeDevices_[mode] = std::move(rows);
}

// A queued page is sent once, exactly as given, ahead of the rows from SetModeDevices, which lets
// a test script odd or failing replies.
void DeviceServerPeer::QueueModeDevicesPage(const std::string& mode, Json data) {
    std::lock_guard lock(mutex_);
    modeDevicePages_[mode].push_back(std::move(data));
}

void DeviceServerPeer::AddDemand(const std::string& owner, Json row) {
    std::lock_guard lock(mutex_);
    // Rows are appended and never sorted, so a test has to add the newest demand first for paging
    // to work.
    demands_.emplace_back(owner, std::move(row));
}

void DeviceServerPeer::AddKnownDevice(const std::string& deviceIdHash) {
    std::lock_guard lock(mutex_);
    knownDevices_.insert(deviceIdHash);
}

// Reads and changes the shared records without locking, so the caller must already hold the lock,
// as for the account actions.
std::optional<Json> DeviceServerPeer::RespondAdmin(const std::string& action, const Json& body) {
    if (const char* mode = ModeOfDeviceAction(action)) {
        // This comes before the page size check, so a queued page answers even a request that
        // lacks the size.
        if (auto& queued = modeDevicePages_[mode]; !queued.empty()) {
            Json data = std::move(queued.front());
            queued.pop_front();
            return Json{{"success", true}, {"data", std::move(data)}};
        }
        // The server reads the page size only under its own spelling.
        auto size = body.find("pageSIze");
        if (size == body.end() || !size->is_number_integer() || size->get<int>() <= 0)
            return Json{{"success", true}, {"data", {{"success", false}, {"msg", "pageSIze missing"}}}};
        const auto& rows = modeDevices_[mode];
        std::size_t start = 0;
        if (auto c = body.find("cursor"); c != body.end() && c->is_number_integer() && c->get<std::int64_t>() > 0)
            start = static_cast<std::size_t>(c->get<std::int64_t>());
        // The cursor is a row index. With 5 rows and a size of 3, the first page covers rows 0 to
        // 2 and returns cursor 3; the next covers rows 3 and 4 and returns 0. A cursor past the
        // last row gives an empty page.
        const std::size_t end = std::min(rows.size(), start + static_cast<std::size_t>(size->get<int>()));
        Json page = Json::array();
        for (std::size_t i = start; i < end; ++i) page.push_back(rows[i]);
        // Zero marks the last page, and a request with cursor 0 starts from the beginning again.
        const std::int64_t cursor = end < rows.size() ? static_cast<std::int64_t>(end) : 0;
        return Json{{"success", true}, {"data", {{"success", true}, {"cursor", cursor}, {"data", std::move(page)}}}};
    }
    if (action == "page_query_demand_list") {
        auto owner = body.find("owner_device");
        auto size = body.find("pageSize");
        if (owner == body.end() || !owner->is_string() || size == body.end() || !size->is_number_integer())
            return Json{{"success", false}, {"msg", "owner_device and pageSize are needed"}};
        // An absent cursor stays distinct from an empty one: absent means the first page, while an
        // empty text lets no row through because no time sorts before it.
        std::optional<std::string> before;
        if (auto last = body.find("last_create_time"); last != body.end() && last->is_string()) before = last->get<std::string>();
        Json page = Json::array();
        for (auto& [board, row] : demands_) {
            if (board != owner->get<std::string>()) continue;
            // Rows are kept newest first; a next page starts after the cursor.
            if (before && !(row.value("create_time", "") < *before)) continue;
            if (static_cast<int>(page.size()) >= size->get<int>()) break;
            page.push_back(row);
        }
        return Json{{"success", true}, {"data", std::move(page)}};
    }
    if (action == "generate_component_qrcode") {
        // Either right is enough: bit 2 of category 1 or bit 1 of category 4.
        if (!HasRight(rights_, 1, 2) && !HasRight(rights_, 4, 1))
            return Json{{"success", false}, {"msg", "没有管理专属页面的权限"}};
        auto deadline = body.find("deadline"), time = body.find("time"), reset = body.find("reset");
        if (deadline == body.end() || !deadline->is_boolean() || time == body.end() || !time->is_string() ||
            reset == body.end() || !reset->is_boolean())
            return Json{{"success", false}, {"msg", "参数错误"}};
        const std::string t = time->get<std::string>();
        Json payload = Json{{"type", 2}, {"device", record_.value("device_id_hash", "")}};
        // The flag decides how "time" is read: as an end date when true, as a number for the
        // duration when false.
        if (deadline->get<bool>()) {
            // The text must be 19 characters long, ten for the date followed by "T23:59:59", so a
            // deadline falls at the end of a day.
            if (t.size() != 19 || t.substr(10) != "T23:59:59") return Json{{"success", false}, {"msg", "截止时间无效"}};
            payload["duration"] = 0;
            payload["expire_time"] = t;
        } else {
            // The order of the tests protects stoi: by then the text is one to five digits, at
            // most 99999, so it can neither throw nor overflow. "0" is refused.
            if (!IsDigits(t) || t.size() > 5 || std::stoi(t) <= 0) return Json{{"success", false}, {"msg", "有效时长无效"}};
            payload["duration"] = std::stoi(t);
        }
        return Json{{"success", true}, {"data", std::move(payload)}};
    }
    const bool pavilion = action == "on_pavilion_mode_by_manager", blessing = action == "on_blessing_mode_by_manager",
               mystery = action == "on_mystery_box_mode_by_manager";
    if (pavilion || blessing || mystery) {
        // Each mode has its own rights category, and bit 1 of it is what the next check asks for.
        const int category = pavilion ? 2 : blessing ? 5 : 7;
        if (record_.value("has_shop", false) || !HasRight(rights_, category, 1)) return Inner(false, "没有该模式的权限");
        auto target = body.find("target_device_id");
        // Only a device registered through AddKnownDevice can be switched on.
        if (target == body.end() || !target->is_string() || !knownDevices_.count(target->get<std::string>()))
            return Inner(false, "设备不存在");
        if (mystery) {
            auto ids = body.find("theme_ids");
            if (ids == body.end() || !ids->is_string() || ids->get<std::string>().empty()) return Inner(false, "请选择主题");
            // Every id must be a demand on this device's own board.
            const std::string self = record_.value("device_id", "");
            std::string text = ids->get<std::string>();
            std::size_t at = 0;
            // Splits at the commas. For "12,34" the ids are "12" at 0 and "34" at 3, then the
            // position becomes 6 and the loop ends. Using <= lets a trailing comma produce an
            // empty id, which IsDigits rejects.
            while (at <= text.size()) {
                const std::size_t comma = std::min(text.find(',', at), text.size());
                const std::string id = text.substr(at, comma - at);
                // The 18-digit limit keeps stoll within 64 bits, and && stops it from running on
                // other text. A demand without an id counts as -1, which no digit string can
                // equal.
                const bool owned = IsDigits(id) && id.size() <= 18 && std::any_of(demands_.begin(), demands_.end(), [&](const auto& d) {
                                       return d.first == self && d.second.value("id", std::int64_t{-1}) == std::stoll(id);
                                   });
                if (!owned) return Inner(false, "主题无效");
                at = comma + 1;
            }
        }
        return Inner(true);
    }
    return std::nullopt;
}

} // namespace tuvo::test
