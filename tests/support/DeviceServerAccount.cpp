// The account actions of the device server peer: check codes, login and
// binding, withdrawal, feedback, deletion and the income record pages.
#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

namespace {

// The outer success says the request was answered; the refusal and its code sit in the inner
// object, so a client must look at both levels.
Json Failed(int code) { return Json{{"success", true}, {"data", Json{{"success", false}, {"code", code}}}}; }

} // namespace

void DeviceServerPeer::RegisterMobile(const std::string& mobile) {
    std::lock_guard lock(mutex_);
    registered_.insert(mobile);
}

void DeviceServerPeer::BindElsewhere(const std::string& mobile) {
    std::lock_guard lock(mutex_);
    boundElsewhere_.insert(mobile);
}

// A forced code stays in force for every later request of that action until it is cleared with an
// empty optional. Login, binding and withdrawal are the actions that look it up.
void DeviceServerPeer::ForceCode(const std::string& action, std::optional<int> code) {
    std::lock_guard lock(mutex_);
    if (code) forcedCodes_[action] = *code;
    else forcedCodes_.erase(action);
}

void DeviceServerPeer::SetIncomeRecords(std::vector<Json> rows) {
    std::lock_guard lock(mutex_);
    incomeRecords_ = std::move(rows);
}

// An empty string means that the mobile has no token, either because none was issued or because
// the account was deleted.
std::string DeviceServerPeer::TokenOf(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(mobile);
    return it == tokens_.end() ? std::string() : it->second;
}

// Takes no lock itself, since it runs inside RespondAccount where the lock is already held. The
// counter makes each token new, for example "token-1-M" and then "token-2-M" for mobile M, and
// storing it replaces the earlier one, which then no longer names the account.
std::string DeviceServerPeer::IssueToken(const std::string& mobile) {
    std::string token = "token-" + std::to_string(++issued_) + "-" + mobile;
    tokens_[mobile] = token;
    return token;
}

// Called with the lock held.
std::optional<Json> DeviceServerPeer::RespondAccount(const std::string& action, const Json& body, const std::string&) {
    auto forced = [&]() -> std::optional<int> {
        auto it = forcedCodes_.find(action);
        return it == forcedCodes_.end() ? std::nullopt : std::optional<int>(it->second);
    };
    // The code must be text: a number with the same digits fails. The is_object test comes first
    // because value() throws on other JSON types.
    const bool codeOk = body.is_object() && body.value("code", Json()).is_string() && body["code"] == kCheckCode;
    if (action == "fetch_check_code_unchecked") {
        return Json{{"success", true}};
    }
    if (action == "mobile_login_unchecked" || action == "device_bind_mobile_unchecked") {
        const std::string mobile = body.value("mobile", "");
        // A forced code wins over the checks below, so a test gets it even with a wrong check code
        // or an unknown mobile.
        if (auto code = forced()) return Failed(*code);
        if (!codeOk) return Failed(2);
        const bool login = action == "mobile_login_unchecked";
        // Code 1 depends on the action: login refuses a mobile that is not registered, binding
        // refuses one bound elsewhere.
        if (login && !registered_.count(mobile)) return Failed(1);
        if (!login && boundElsewhere_.count(mobile)) return Failed(1);
        // Binding registers the mobile too, so a later login with it succeeds.
        registered_.insert(mobile);
        return Json{{"success", true}, {"data", Json{{"success", true}, {"token", IssueToken(mobile)}}}};
    }
    if (action == "withdraw_cash_to_alipay") {
        if (auto code = forced()) return Failed(*code);
        if (!codeOk) return Failed(2);
        const Json amount = body.value("withdraw_amount", Json());
        if (!amount.is_number_integer()) return Failed(3);
        const int income = record_.value("creation_income", 0);
        // With an income of 100, amounts 1 to 100 pass, while 0 and 101 get code 3, the same code
        // as a missing or non-integer amount.
        if (amount.get<int>() <= 0 || amount.get<int>() > income) return Failed(3);
        // The new balance is kept in the record, so withdrawing 30 from 100 leaves 70 as the limit
        // for the next request.
        record_["creation_income"] = income - amount.get<int>();
        return Json{{"success", true}, {"data", Json{{"success", true}}}};
    }
    if (action == "commit_device_feedback") {
        return Json{{"success", true}};
    }
    if (action == "delete_account") {
        // The account is named by its login token under "device_id".
        const Json id = body.value("device_id", Json());
        for (auto it = tokens_.begin(); it != tokens_.end(); ++it) {
            if (id.is_string() && id == it->second && codeOk) {
                // The mobile is read from the iterator before the token entry is erased, and the
                // return follows at once because erasing invalidates the iterator.
                registered_.erase(it->first);
                tokens_.erase(it);
                return Json{{"success", true}};
            }
        }
        return Json{{"success", false}, {"msg", "no such account"}};
    }
    if (action == "page_query_income_record_list") {
        const Json size = body.value("pageSize", Json());
        // A missing or non-integer size gives 10 rows, and a negative one becomes 0, which yields
        // an empty page.
        const int pageSize = size.is_number_integer() ? std::max(0, size.get<int>()) : 10;
        const Json last = body.value("last_time", Json());
        Json rows = Json::array();
        // The cursor is compared with the first 19 characters of a row's time, which drops
        // fractions of a second. A row ending in "10:00:00.5" is therefore skipped when the cursor
        // ends in "10:00:00".
        for (const Json& row : incomeRecords_) {
            if (static_cast<int>(rows.size()) >= pageSize) break;
            // Rows are newest first; a next page starts after the cursor.
            if (last.is_string() && row.is_object() && row.value("record_time", Json()).is_string() &&
                row["record_time"].get<std::string>().substr(0, 19) >= last.get<std::string>())
                continue;
            rows.push_back(row);
        }
        return Json{{"success", true}, {"data", std::move(rows)}};
    }
    // No value means that the action is not one of these, which differs from a refusal.
    return std::nullopt;
}

} // namespace tuvo::test
