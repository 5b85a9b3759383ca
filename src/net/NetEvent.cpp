/*
 * Carries messages between the event-bus client and the main thread. The callbacks added in Awake
 * wrap each reply or failure as a small JSON entry and push it on a locked queue; Update takes the
 * entries out again and raises the static events for listeners. In the other direction SendEvent
 * adds token, address and device id to a body, makes the client on first use and hands it the
 * finished envelope. The queues are held by shared pointer, so callbacks and suspended sends can
 * still write to them after the component is gone.
 */
#include "net/NetEvent.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "host/core/Log.h"

namespace Network {
namespace {

using Handler = EventBusHandler<EventBusType>;

// An empty string counts as blank too, since all_of is true over an empty range. The unsigned char
// parameter matters: isspace is undefined for negative values, which the bytes of UTF-8 text can
// be.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// An exception_ptr can only be read by rethrowing it. A null pointer, or something thrown that is
// not a std::exception, ends at "unknown error".
std::string ExceptionText(const std::exception_ptr& e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
    }
    return "unknown error";
}

} // namespace

// ---- queues ----

void NetEvent::ReplyQueue::Push(Json entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

// The empty test and the removal share one lock, and an empty queue answers nullopt at once, so
// the main thread never waits for a reply here.
std::optional<Json> NetEvent::ReplyQueue::TryTake() {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    Json e = std::move(entries_.front());
    entries_.pop_front();
    return e;
}

std::size_t NetEvent::ReplyQueue::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// The kind travels as an int because the entry is plain JSON; Update casts it back.
Json NetEvent::Entry(EventBusType kind, Json data) {
    Json e = Json::object();
    e["type"] = static_cast<int>(kind);
    e["data"] = std::move(data);
    return e;
}

// Each queue is locked on its own, one after the other, so the sum can be out of date while
// replies are still coming in.
std::size_t NetEvent::QueuedCount() const {
    return queues_->completed.Count() + queues_->sysError.Count() + queues_->error.Count() + queues_->failed.Count();
}

// ---- lifecycle ----

void NetEvent::RegisterInstance() { Instance = this; }

void NetEvent::Awake() {
    // The callbacks reach only the shared queues, never this component, so a
    // reply arriving while the scene ends touches nothing that is gone.
    auto q = queues_;
    subCompleted_ = Handler::OnCompleted.Add([q](EventBusType k, const Json& body) { q->completed.Push(Entry(k, body)); });
    subSysError_ = Handler::OnSysError.Add([q](EventBusType k, const std::optional<std::string>& text) {
        // JSON null stands for "no text"; Update turns it back into an empty optional.
        q->sysError.Push(Entry(k, text ? Json(*text) : Json(nullptr)));
    });
    subError_ = Handler::OnError.Add([q](EventBusType k, const std::string& msg) { q->error.Push(Entry(k, msg)); });
    // Only logged, with no queue and no event. Senders hear of a lost request through OnUnanswered
    // below.
    subNetError_ = Handler::OnNetError.Add([](EventBusType k, std::exception_ptr e) {
        host::Debug::LogError("NetEvent: " + std::string(EventBusTypeName(k)) + ": " + ExceptionText(e));
    });
    subUnanswered_ = Handler::OnUnanswered.Add([q](EventBusType k, const std::string& reason) { q->failed.Push(Entry(k, reason)); });
}

void NetEvent::OnDestroy() {
    Unsubscribe();
    if (Instance == this) Instance = nullptr;
}

// Id 0 means "not joined", so a second call, or one before Awake, removes nothing.
void NetEvent::Unsubscribe() {
    if (subCompleted_) Handler::OnCompleted.Remove(subCompleted_);
    if (subSysError_) Handler::OnSysError.Remove(subSysError_);
    if (subError_) Handler::OnError.Remove(subError_);
    if (subNetError_) Handler::OnNetError.Remove(subNetError_);
    if (subUnanswered_) Handler::OnUnanswered.Remove(subUnanswered_);
    subCompleted_ = subSysError_ = subError_ = subNetError_ = subUnanswered_ = 0;
}

// ---- draining, once per frame ----

void NetEvent::Update() {
    // An entry is taken even when nobody listens, so it is dropped rather than kept for a later
    // listener.
    if (auto e = queues_->completed.TryTake()) {
        if (onCompletedEvent.ListenerCount() > 0) onCompletedEvent.Invoke(static_cast<EventBusType>((*e)["type"].get<int>()), (*e)["data"]);
    }
    // When the login has moved, the error queue is left alone for this frame and its entry waits
    // for the next one; the failed queue is still served.
    bool tokenExpired = false;
    if (auto e = queues_->sysError.TryTake()) {
        const auto kind = static_cast<EventBusType>((*e)["type"].get<int>());
        const Json& data = (*e)["data"];
        std::optional<std::string> text;
        if (data.is_string()) text = data.get<std::string>();
        // This exact text starts TokenExpired instead of being raised as a system error.
        if (text && *text == kExpiredToken) {
            tokenExpired = true;
            StartCoroutine(TokenExpired());
        } else if (onSysErrorEvent.ListenerCount() > 0) {
            onSysErrorEvent.Invoke(kind, text);
        }
    }
    if (!tokenExpired) {
        if (auto e = queues_->error.TryTake()) {
            if (onErrorEvent.ListenerCount() > 0)
                onErrorEvent.Invoke(static_cast<EventBusType>((*e)["type"].get<int>()), (*e)["data"].get<std::string>());
        }
    }
    if (auto e = queues_->failed.TryTake()) {
        if (onRequestFailedEvent.ListenerCount() > 0)
            onRequestFailedEvent.Invoke(static_cast<EventBusType>((*e)["type"].get<int>()), (*e)["data"].get<std::string>());
    }
}

host::Routine NetEvent::TokenExpired() {
    // The login now belongs to another device: forget it, close the account
    // panels, tell the user, then fetch the state of a device without login.
    if (hooks.clearLoginToken) hooks.clearLoginToken();
    if (hooks.resetMainScene) hooks.resetMainScene();
    if (hooks.showAlertWindow) hooks.showAlertWindow(std::string(kTokenTakenOverText));
    // A fault in the first fetch also skips the rights refresh; both end in the one log line
    // below.
    try {
        if (hooks.fetchDeviceInfo) {
            auto fetch = hooks.fetchDeviceInfo();
            co_await fetch;
        }
        if (hooks.refreshAuth) {
            auto refresh = hooks.refreshAuth();
            co_await refresh;
        }
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("NetEvent: refreshing the device after the login moved failed: ") + e.what());
    }
}

// ---- sending ----

bool NetEvent::NetworkAvailable() const { return hooks.internetReachable ? hooks.internetReachable() : true; }

host::Task<void> NetEvent::SendEvent(EventBusType kind, Json body) {
    // Ends without a fault or a queue entry, so a caller that must know whether anything went out
    // has to ask NetworkAvailable first.
    if (!NetworkAvailable()) co_return;

    auto info = LookUpEventBusType(kind);
    if (!info) throw std::invalid_argument("not supported event");
    if (body.is_null()) body = Json::object();
    if (!body.is_object()) throw std::invalid_argument("the request body must be a JSON object");

    // The awaits below resume on the main thread; the component may be gone by then.
    host::Handle<NetEvent> self(this);
    if (hooks.loginTokenRead) {
        auto read = hooks.loginTokenRead();
        co_await read;
        if (!self) co_return;
    }
    std::string token;
    if (hooks.loginToken) {
        // A blank token counts as none; the "token" header is still sent, as "".
        if (auto t = hooks.loginToken(); t && !IsBlank(*t)) token = *t;
    }
    Json headers = Json::object();
    headers["action"] = std::string(info->action);
    headers["token"] = token;

    std::string ip = "unknown";
    if (hooks.ip) {
        auto lookup = hooks.ip();
        ip = co_await lookup;
    }
    if (!self) co_return;
    // Refused rather than overwritten, so a caller's own "ip" is never replaced unnoticed.
    if (body.contains("ip")) throw std::invalid_argument("the request body already holds \"ip\"");
    body["ip"] = ip;
    if (!body.contains("device_id")) body["device_id"] = hooks.deviceId ? hooks.deviceId() : std::string();

    JsonMessage envelope = JsonMessage::Builder()
                               .Type("send")
                               .Address(std::string(info->address))
                               .ReplyAddress(std::string(info->address))
                               .Body(std::move(body))
                               .Headers(std::move(headers))
                               .Build();

    // The local copy keeps the client alive until the send has ended, even if this component goes
    // first.
    std::shared_ptr<EventBus> bus = _eventBus;
    if (!bus) {
        const int type = hooks.serverType ? hooks.serverType() : settings.serverType;
        const ServerEndpoint* endpoint = settings.EndpointFor(type);
        if (!endpoint) co_return;
        // Copied before the await, because the catch block may run when the component no longer
        // exists.
        const auto queues = queues_;
        try {
            // Requests that start while this one waits for the certificate make clients of their
            // own; each is sent, and the client stored last serves the rest of the run.
            auto init = EventBus::InitializeChannel(endpoint->host, endpoint->port, settings.poolSize,
                                                    settings.ClientOptions(*endpoint));
            bus = co_await init;
        } catch (const std::exception& e) {
            // The queued entry reaches every listener of onRequestFailedEvent, while the rethrow
            // tells the one caller awaiting this task.
            queues->failed.Push(Entry(kind, std::string("the event-bus client cannot be made: ") + e.what()));
            throw;
        }
        if (!self) co_return;
        _eventBus = bus;
    }
    auto send = bus->Send(kind, std::move(envelope));
    co_await send;
}

} // namespace Network
