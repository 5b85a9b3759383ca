#pragma once
// The reply handler of one event-bus connection, and the static callbacks it
// reports to. The callbacks run on the client's I/O thread: subscribers only
// hand what they receive over to the main thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "net/JsonMessage.h"

namespace Network {

// A multicast list that may be invoked on one thread while another subscribes.
// Listeners are called outside the lock, in the order they were added.
template <class... Args>
class CallbackList {
public:
    using Listener = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id Add(Listener l) {
        std::lock_guard lock(mutex_);
        listeners_.emplace_back(next_, std::move(l));
        return next_++;
    }
    void Remove(Id id) {
        std::lock_guard lock(mutex_);
        std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
    }
    bool Empty() const {
        std::lock_guard lock(mutex_);
        return listeners_.empty();
    }
    void Invoke(Args... args) const {
        std::vector<std::pair<Id, Listener>> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = listeners_;
        }
        for (auto& [id, l] : snapshot) l(args...);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Id, Listener>> listeners_;
    Id next_ = 1;
};

// A reply that breaks the reply format (a "message" without an object "body",
// a failed body without "msg").
class MalformedReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
class EventBusHandler {
public:
    // A reply whose body does not report failure.
    static inline CallbackList<T, const Json&> OnCompleted;
    // A reply of type "err"; the text is empty when the reply had no "message".
    static inline CallbackList<T, const std::optional<std::string>&> OnSysError;
    // An error inside the connection (write, read, frame, malformed reply, time-out).
    static inline CallbackList<T, std::exception_ptr> OnNetError;
    // A reply whose body has "success": false, with its "msg".
    static inline CallbackList<T, const std::string&> OnError;
    // The request ended without any reply: the connect or the write failed, or
    // the connection closed or timed out first. Raised at most once per
    // request, so a sender can drop its in-flight state.
    static inline CallbackList<T, const std::string&> OnUnanswered;

    explicit EventBusHandler(T kind) : _eventBusType(kind) {}
    T kind() const { return _eventBusType; }

    // Read callback, for each decoded object. Returns true when the object was
    // a reply (of type "err" or "message"); other objects are ignored. Throws
    // MalformedReplyError for a reply that breaks the format.
    bool ChannelRead(const Json& msg) const {
        auto type = msg.find("type");
        if (type == msg.end() || !type->is_string()) return false;
        const std::string& t = type->template get_ref<const std::string&>();
        if (t == "err") {
            if (!OnSysError.Empty()) {
                std::optional<std::string> text;
                if (auto m = msg.find("message"); m != msg.end() && !m->is_null()) text = Text(*m);
                OnSysError.Invoke(_eventBusType, text);
            }
            return true;
        }
        if (t != "message") return false;
        auto body = msg.find("body");
        if (body == msg.end() || !body->is_object()) throw MalformedReplyError("a \"message\" reply without an object \"body\"");
        auto success = body->find("success");
        if (success != body->end() && success->is_boolean() && !success->template get<bool>()) {
            auto m = body->find("msg");
            if (m == body->end() || m->is_null()) throw MalformedReplyError("a failed reply without \"msg\"");
            if (!OnError.Empty()) OnError.Invoke(_eventBusType, Text(*m));
        } else if (!OnCompleted.Empty()) {
            OnCompleted.Invoke(_eventBusType, *body);
        }
        return true;
    }

    // Exception callback; the connection closes after it.
    void ExceptionCaught(std::exception_ptr e) const {
        if (!OnNetError.Empty()) OnNetError.Invoke(_eventBusType, e);
    }

    void Unanswered(const std::string& reason) const {
        if (!OnUnanswered.Empty()) OnUnanswered.Invoke(_eventBusType, reason);
    }

private:
    static std::string Text(const Json& v) { return v.is_string() ? v.template get<std::string>() : v.dump(); }

    T _eventBusType;
};

} // namespace Network
