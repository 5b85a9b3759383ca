#pragma once
// The one request layer: every server request goes out through
// NetEvent::SendEvent, and every reply comes back through the static events
// below, raised on the main thread, at most one of each kind per frame.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/Event.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "net/EventBus.h"
#include "net/EventBusHandler.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "net/ServerSettings.h"

namespace Network {

// What the request layer needs of the device state, the settings and the
// panels. The program connects each to its owner; an unset hook has the
// behaviour its comment names.
struct NetEventHooks {
    // The platform's reachability report. Unset: reachable.
    std::function<bool()> internetReachable;
    // SettingController.serverType. Unset: ServerSettings::serverType.
    std::function<int()> serverType;
    // NetManager.LoginToken. Unset: no token.
    std::function<std::optional<std::string>()> loginToken;
    // NetManager.LoginTokenRead: ends once the stored token has been read, so
    // a request never goes out without a token that is still on its way from
    // the store. Unset: nothing to wait for.
    std::function<host::Task<void>()> loginTokenRead;
    // NetManager.DeviceId. Unset: "".
    std::function<std::string()> deviceId;
    // NetManager.Ip(), the public address or "unknown". Unset: "unknown".
    std::function<host::Task<std::string>()> ip;

    // The steps after the server said the login is used on another device.
    std::function<void()> clearLoginToken;                   // NetManager.ClearLoginToken
    std::function<void()> resetMainScene;                    // ToolsManager.ResetMainScene
    std::function<void(const std::string&)> showAlertWindow; // TipsController.ShowAlertWindow
    std::function<host::Task<void>()> fetchDeviceInfo;       // NetManager.FetchDeviceInfo
    std::function<host::Task<void>()> refreshAuth;           // AuthManager.RefreshAuth
};

class NetEvent : public host::Component {
public:
    static inline NetEvent* Instance = nullptr;

    // A successful reply; data is the reply body.
    static inline host::Event<EventBusType, const Json&> onCompletedEvent;
    // A system error; the text is empty when the server gave none.
    static inline host::Event<EventBusType, const std::optional<std::string>&> onSysErrorEvent;
    // A failed request with the server's message.
    static inline host::Event<EventBusType, const std::string&> onErrorEvent;
    // A request that was sent (or tried) and will get no reply: the client
    // could not be made, the connect or the write failed, or the connection
    // closed or timed out before a reply. Senders clear their in-flight state here.
    static inline host::Event<EventBusType, const std::string&> onRequestFailedEvent;

    static constexpr std::string_view kExpiredToken = "expired_tuvo_token";
    static constexpr std::string_view kTokenTakenOverText = "当前账号已在其它设备登录";

    ServerSettings settings;
    NetEventHooks hooks;

    // Sends one request. Ends when the frame has been written, or at once when
    // the internet is unreachable (nothing is sent). `body` must be a JSON
    // object without "ip"; "ip" and, unless given, "device_id" are added.
    // Faults with std::invalid_argument("not supported event") for a kind
    // outside the catalogue, and with the client's error when the client
    // cannot be made or the connect or write fails.
    host::Task<void> SendEvent(EventBusType kind, Json body);
    bool NetworkAvailable() const;

    // The client, once the first request made it.
    std::shared_ptr<EventBus> eventBus() const { return _eventBus; }
    // Entries waiting in the completed, system-error, error and failed queues.
    std::size_t QueuedCount() const;

    void RegisterInstance() override;
    // Joins the client's callbacks (EventBusHandler), the one way replies
    // come in: they run on the I/O thread and only append to the queues.
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // A queue handed between the I/O thread (append) and the main thread (take) under its own lock.
    class ReplyQueue {
    public:
        void Push(Json entry);
        std::optional<Json> TryTake();
        std::size_t Count() const;

    private:
        mutable std::mutex mutex_;
        std::deque<Json> entries_;
    };
    // Shared with the client's callbacks, so a reply that races the end of the scene finds live queues.
    struct Queues {
        ReplyQueue completed, sysError, error, failed;
    };

    static Json Entry(EventBusType kind, Json data);
    void Unsubscribe();
    host::Routine TokenExpired();

    std::shared_ptr<Queues> queues_ = std::make_shared<Queues>();
    std::shared_ptr<EventBus> _eventBus;
    CallbackList<EventBusType, const Json&>::Id subCompleted_ = 0;
    CallbackList<EventBusType, const std::optional<std::string>&>::Id subSysError_ = 0;
    CallbackList<EventBusType, const std::string&>::Id subError_ = 0;
    CallbackList<EventBusType, std::exception_ptr>::Id subNetError_ = 0;
    CallbackList<EventBusType, const std::string&>::Id subUnanswered_ = 0;
};

} // namespace Network
