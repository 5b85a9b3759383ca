/*
 * Requests this device's rights and decodes the reply's integer codes into flags. RefreshAuth only
 * sends; the answer arrives later through the NetEvent listeners set up in Awake, where
 * OnCompleted rebuilds the flags and then calls the hooks. Until a reply comes, and after an
 * error, the previous flags stay in force.
 */
#include "net/AuthManager.h"

#include <limits>

#include "host/core/Log.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"

namespace Network {

void AuthManager::Awake() {
    // The listeners capture this, so the returned ids are kept for OnDestroy to remove them before
    // the component goes away.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& msg) { OnError(k, msg); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener(
        [this](EventBusType k, const std::optional<std::string>& text) { OnError(k, text.value_or("")); });
}

void AuthManager::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    if (Instance == this) Instance = nullptr;
}

host::Task<void> AuthManager::RefreshAuth() {
    auto find = FindOwnAuth();
    co_await find;
}

host::Task<void> AuthManager::FindOwnAuth() {
    NetEvent* net = NetEvent::Instance;
    // Offline, the task ends without a request and the flags keep their values.
    if (!net || !net->NetworkAvailable()) co_return;
    Json body = Json::object();
    if (NetManager::Instance) body["device_id"] = NetManager::Instance->DeviceId();
    auto send = net->SendEvent(EventBusType::FindOwnAuth, std::move(body));
    co_await send;
}

void AuthManager::ClearAll() {
    allowToExportStl_ = allowToManageExclusiveComponent_ = allowToDeleteNetCreation_ = allowToImportObjModelFile_ = false;
    allowToUsePavilionMode_ = allowToManageCompetition_ = allowToUseBlessingMode_ = false;
    belongToPrintAgent_ = allowToMysteryBoxMode_ = false;
}

void AuthManager::OnCompleted(EventBusType kind, const Json& body) {
    if (kind != EventBusType::FindOwnAuth) return;
    // Each reply replaces every right at once.
    ClearAll();
    // Missing or null data is a valid answer meaning no rights: the flags stay cleared and the
    // hooks still run. The errors below return before the hooks, and codes already decoded keep
    // their effect.
    if (body.is_object() && body.contains("data") && !body["data"].is_null()) {
        const Json& data = body["data"];
        if (!data.is_array()) {
            host::Debug::LogError("AuthManager: the rights reply's \"data\" is not an array");
            return;
        }
        for (const Json& element : data) {
            if (!element.is_number_integer()) {
                host::Debug::LogError("AuthManager: a rights code is not an integer: " + element.dump());
                return;
            }
            // Codes are 32-bit integers; anything wider is as malformed as a non-integer.
            std::int64_t value = 0;
            // Large values are compared while still unsigned. Read as a signed 64-bit number,
            // 18446744073709551615 would become -1 and pass the 32-bit check.
            if (element.is_number_unsigned()) {
                const auto u = element.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                    host::Debug::LogError("AuthManager: a rights code is out of range: " + element.dump());
                    return;
                }
                value = static_cast<std::int64_t>(u);
            } else {
                value = element.get<std::int64_t>();
                if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
                    host::Debug::LogError("AuthManager: a rights code is out of range: " + element.dump());
                    return;
                }
            }
            // A well-formed code outside the range is skipped, and the codes after it are still
            // read.
            if (value < kMinCode || value > kMaxCode) continue;
            // For example 65547 is 0x1000B: category 1 with low bits 1011, which grants STL
            // export, exclusive components and model import but not deletion.
            const auto category = value >> 16;
            const bool bit0 = (value & 1) != 0;
            switch (category) {
            // Flags are assigned, not merged, so the last code of a category decides: 65537
            // followed by 65538 leaves STL export off and exclusive components on.
            case 1:
                allowToExportStl_ = bit0;
                allowToManageExclusiveComponent_ = (value & 2) != 0;
                allowToDeleteNetCreation_ = (value & 4) != 0;
                allowToImportObjModelFile_ = (value & 8) != 0;
                break;
            case 2: allowToUsePavilionMode_ = bit0; break;
            case 4: allowToManageCompetition_ = bit0; break;
            case 5: allowToUseBlessingMode_ = bit0; break;
            case 6: belongToPrintAgent_ = bit0; break;
            case 7: allowToMysteryBoxMode_ = bit0; break;
            // Category 3 lies within the accepted range but has no flag, so it ends here.
            default: break;
            }
        }
    }
    // The account button and the QR tabs follow the new rights.
    if (hooks.updateUsername) hooks.updateUsername();
    // The hooks come last so that whatever they refresh reads the finished set of flags.
    if (hooks.checkEnterQrcodeShow) hooks.checkEnterQrcodeShow();
}

void AuthManager::OnError(EventBusType, const std::string&) {
    // A failed rights request leaves the previous rights in place.
}

} // namespace Network
