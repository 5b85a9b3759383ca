/*
 * Turns each event-bus request into a scripted reply: an answer forced by the test wins, then the
 * handlers of the action families are tried in turn, then the device-state actions are matched,
 * and an action nobody claims gets an err frame. The setters and Respond share the state under
 * mutex_, so a change made by a test shows in the next reply. The mutex is not recursive, so code
 * called from Respond must not use the locking methods. Actions, Bodies and Count read the request
 * log of peer_ instead.
 */
#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

DeviceServerPeer::DeviceServerPeer() {
    record_ = Json{{"device_name", "小明"},
                   {"printable_times", 3},
                   {"withdraw_amount_down", 1000},
                   {"withdraw_amount_up", 500000},
                   {"learning_coins", 25},
                   {"balance", 12345},
                   {"creation_income", 800},
                   {"creation_total_income", 2600},
                   {"bound_mobile", "138****0000"},
                   {"device_id_hash", "a1b2c3"},
                   {"device_id", "db-42"},
                   {"valid", true},
                   {"has_shop", false}};
    // The keys matter as much as the values: Respond recognises an allow request by finding its
    // action in this map.
    allow_ = {{"allow_to_show_publish_creation_button", true},
              {"allow_to_show_mirror_creation_qrcode", true},
              {"allow_to_show_device_identity_qrcode", false}};
    // Set last, so that no request is answered from a half-filled state. The lambda holds this, so
    // the object must stay where it is.
    peer_.SetResponder([this](const ReceivedRequest& r) { return Respond(r); });
}

Json DeviceServerPeer::Record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void DeviceServerPeer::SetRecord(Json record) {
    std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

void DeviceServerPeer::SetUseSceneType(std::optional<int> type) {
    std::lock_guard lock(mutex_);
    // The JSON type keeps keys in insertion order, and assigning a new key would append it. The
    // record is therefore rebuilt: device_name, valid, has_shop becomes device_name,
    // use_scene_type, valid, has_shop.
    if (type) {
        // Before "valid", where the server puts it.
        Json next = Json::object();
        for (auto& [k, v] : record_.items()) {
            // The old entry is dropped so that the key moves to its place before "valid" instead
            // of staying where it was.
            if (k == "use_scene_type") continue;
            if (k == "valid") next["use_scene_type"] = *type;
            next[k] = v;
        }
        // A record without "valid" offers no place to insert, so the key goes to the end.
        if (!next.contains("use_scene_type")) next["use_scene_type"] = *type;
        record_ = std::move(next);
    } else {
        record_.erase("use_scene_type");
    }
}

void DeviceServerPeer::SetValid(bool valid) {
    std::lock_guard lock(mutex_);
    record_["valid"] = valid;
}

void DeviceServerPeer::SetRecordWithoutData(bool on) {
    std::lock_guard lock(mutex_);
    withoutData_ = on;
}

void DeviceServerPeer::SetRights(Json codes) {
    std::lock_guard lock(mutex_);
    rights_ = std::move(codes);
}

// A name not yet in the map becomes a new action that Respond answers with "allow", provided no
// earlier handler claims it.
void DeviceServerPeer::SetAllow(const std::string& action, bool allow) {
    std::lock_guard lock(mutex_);
    allow_[action] = allow;
}

void DeviceServerPeer::TakeNickname(const std::string& name) {
    std::lock_guard lock(mutex_);
    taken_.insert(name);
}

// Stays in force for every later request of the action until it is set back to Normal, and applies
// to the actions of all handlers.
void DeviceServerPeer::SetAnswer(const std::string& action, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[action] = answer;
}

std::vector<std::string> DeviceServerPeer::Actions() const {
    std::vector<std::string> out;
    for (auto& r : peer_.Requests()) {
        // The placeholder keeps one entry per request, so positions in the list still match the
        // order of arrival. An object without "headers" gets it too.
        if (r.envelope.is_object() && r.envelope.contains("headers")) out.push_back(r.envelope["headers"].value("action", ""));
        else out.push_back("<not json>");
    }
    return out;
}

std::vector<Json> DeviceServerPeer::Bodies(const std::string& action) const {
    std::vector<Json> out;
    // Selects by action alone, so requests that were refused or left without a reply are included,
    // and Count includes them as well.
    for (auto& r : peer_.Requests())
        if (r.envelope.is_object() && r.envelope["headers"].value("action", "") == action) out.push_back(r.envelope["body"]);
    return out;
}

std::size_t DeviceServerPeer::Count(const std::string& action) const { return Bodies(action).size(); }

void DeviceServerPeer::SetRandomCreation(std::optional<Json> data) {
    std::lock_guard lock(mutex_);
    randomCreation_ = std::move(data);
}

PeerScript DeviceServerPeer::Respond(const ReceivedRequest& request) {
    if (!request.envelope.is_object()) return {CloseConnection()};
    const std::string action = request.envelope["headers"].value("action", "");
    const Json body = request.envelope.value("body", Json::object());
    // Held until the reply is built, so a setter called from the test's thread takes effect wholly
    // before or wholly after this request.
    std::lock_guard lock(mutex_);
    Answer answer = Answer::Normal;
    // Looked up before any handler runs, so a forced failure changes no state: a forced Error on a
    // rename leaves the name free, and queued replies stay queued.
    if (auto it = answers_.find(action); it != answers_.end()) answer = it->second;
    switch (answer) {
    case Answer::Error: return {SendBytes(Frame(MessageReply(Json{{"success", false}, {"msg", "refused"}})))};
    case Answer::SysError: return {SendBytes(Frame(ErrReply("internal error")))};
    case Answer::Close: return {CloseConnection()};
    case Answer::Normal: break;
    }
    // These handlers return whole scripts, which lets them put pauses before the bytes. The first
    // one to claim the action ends the search. Those further down return only a JSON body, which
    // is framed here.
    if (auto script = RespondDisplayMode(action)) return *script;
    if (auto script = RespondPrint(action, body)) return *script;
    if (auto script = RespondShop(action, body)) return *script;
    if (auto script = RespondCollections(action, body)) return *script;
    if (auto script = RespondDemand(action, body)) return *script;
    if (auto script = RespondCompetition(action, body)) return *script;
    if (auto script = RespondShares(action, body)) return *script;

    Json reply = Json{{"success", true}};
    if (action == "device_add") {
        reply["data"] = body.value("id", Json());
    } else if (action == "fetch_device_info") {
        if (!withoutData_) {
            reply["data"] = record_;
            // The record follows the login: a token of this peer names its mobile.
            const std::string token = request.envelope["headers"].value("token", "");
            // Changes only the copy in the reply; record_ keeps its own "bound_mobile". An empty
            // token matches no mobile, and the object test covers records a test has replaced with
            // something else.
            for (auto& [mobile, issued] : tokens_)
                if (!token.empty() && issued == token && reply["data"].is_object()) reply["data"]["bound_mobile"] = mobile;
        }
    } else if (action == "update_device_username") {
        const std::string name = body.value("device_name", "");
        if (taken_.count(name)) return {SendBytes(Frame(MessageReply(Json{{"success", false}, {"msg", kRefusedNicknameMessage}})))};
        // Names are not released on a later rename: going from "a" to "b" and back to "a" is
        // refused, and so is sending the current name twice.
        taken_.insert(name);
        record_["device_name"] = name;
        // A successful rename also makes the device valid, which the next fetch_device_info
        // reports.
        record_["valid"] = true;
        reply["data"] = name;
    } else if (action == "find_own_auth") {
        reply["data"] = rights_;
    } else if (allow_.count(action)) {
        reply["data"] = Json{{"allow", allow_[action]}};
    } else if (action == "fetch_one_random_creation") {
        if (randomCreation_) reply["data"] = *randomCreation_;
    } else if (auto qr = RespondQrcode(action, body)) {
        reply = std::move(*qr);
    } else if (auto pay = RespondPay(action, body)) {
        if (pay->is_object() && pay->value("success", true) == false) return {SendBytes(Frame(MessageReply(std::move(*pay))))};
        reply = std::move(*pay);
    } else if (auto account = RespondAccount(action, body, request.envelope["headers"].value("token", ""))) {
        if (account->is_object() && account->value("success", true) == false && account->contains("msg"))
            return {SendBytes(Frame(MessageReply(std::move(*account))))};
        reply = std::move(*account);
    } else if (auto admin = RespondAdmin(action, body)) {
        reply = std::move(*admin);
    } else {
        // An err frame, the same kind as a forced SysError, rather than a message with success
        // false.
        return {SendBytes(Frame(ErrReply("unknown action " + action)))};
    }
    return {SendBytes(Frame(MessageReply(std::move(reply))))};
}

} // namespace tuvo::test
