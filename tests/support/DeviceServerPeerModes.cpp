/*
 * Serves the display-mode queries from one queue per action. A test queues bodies, each with a
 * delay, and each request uses up the oldest entry of its action; when none is left, the reply is
 * a success with an empty list.
 */
#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

bool DeviceServerPeer::IsDisplayModeAction(const std::string& action) {
    return action == "delta_query_blessing_creation_list" || action == "delta_query_blessing_order_list" ||
           action == "delta_query_pavilion_creation_list" || action == "select_invalid_id_list_from_id_list" ||
           action == "delta_query_mystery_creation_list";
}

// Takes no lock itself, because QueueModeReplyBody locks the non-recursive mutex_.
void DeviceServerPeer::QueueModeReply(const std::string& action, Json data, std::chrono::milliseconds delay) {
    QueueModeReplyBody(action, Json{{"success", true}, {"data", std::move(data)}}, delay);
}

void DeviceServerPeer::QueueModeReplyBody(const std::string& action, Json body, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    modeReplies_[action].emplace_back(std::move(body), delay);
}

std::size_t DeviceServerPeer::QueuedModeReplies(const std::string& action) const {
    std::lock_guard lock(mutex_);
    auto it = modeReplies_.find(action);
    return it == modeReplies_.end() ? 0 : it->second.size();
}

std::optional<PeerScript> DeviceServerPeer::RespondDisplayMode(const std::string& action) {
    if (!IsDisplayModeAction(action)) return std::nullopt;
    auto& queue = modeReplies_[action];
    if (queue.empty()) return PeerScript{SendBytes(Frame(MessageReply(Json{{"success", true}, {"data", Json::array()}})))};
    // The pair is moved into local storage first, since pop_front destroys the queued element.
    auto [body, delay] = std::move(queue.front());
    queue.pop_front();
    PeerScript script;
    // The delay is a step of the script, not a sleep here, so mutex_ is not held while it runs and
    // the test can go on changing state.
    if (delay.count() > 0) script.push_back(Pause(delay));
    script.push_back(SendBytes(Frame(MessageReply(std::move(body)))));
    return script;
}

} // namespace tuvo::test
