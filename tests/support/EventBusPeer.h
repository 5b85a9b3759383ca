#pragma once
// An in-process event-bus server for the client's tests: it listens on
// 127.0.0.1, records every request frame it receives, and answers each with a
// scripted list of steps (frames, raw bytes, pauses, a close), which covers
// the faults a real server or network can produce.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestCertificate.h"

namespace tuvo::test {

struct PeerStep {
    enum class Kind { Send, Pause, Close };
    Kind kind = Kind::Send;
    std::string bytes;
    std::chrono::milliseconds delay{0};
};
using PeerScript = std::vector<PeerStep>;

// Frame bytes: the 4-byte big-endian length, then the payload.
std::string Frame(const nlohmann::ordered_json& object);
std::string RawFrame(std::int32_t length, std::string_view payload);

PeerStep SendBytes(std::string bytes);
PeerStep Pause(std::chrono::milliseconds delay);
PeerStep CloseConnection();
// Sends `bytes` one byte per step, `gap` apart.
PeerScript ByteByByte(std::string_view bytes, std::chrono::milliseconds gap);

// {"type": "message", "body": body}
nlohmann::ordered_json MessageReply(nlohmann::ordered_json body);
// {"type": "err", "message": text}, without "message" when text is empty
nlohmann::ordered_json ErrReply(std::optional<std::string> text);

struct ReceivedRequest {
    int connection = 0;   // 1 for the first accepted connection
    std::string payload;  // the frame's bytes as received
    nlohmann::ordered_json envelope; // null when the payload was not JSON
};

class EventBusPeer {
public:
    using Responder = std::function<PeerScript(const ReceivedRequest&)>;

    // Plain TCP; with an identity the peer speaks TLS with it.
    explicit EventBusPeer(std::optional<TestIdentity> tls = std::nullopt);
    ~EventBusPeer();
    EventBusPeer(const EventBusPeer&) = delete;
    EventBusPeer& operator=(const EventBusPeer&) = delete;

    int port() const;

    // The default answers every request with MessageReply({"success": true, "data": <request body>}).
    void SetResponder(Responder responder);

    std::vector<ReceivedRequest> Requests() const;
    int AcceptedConnections() const;
    // Connections whose client side has been closed (end of stream or reset).
    int ClientClosedConnections() const;

    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitForClientCloses(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    struct Impl; // shared with the connection sessions

private:
    std::shared_ptr<Impl> impl_;
};

// A loopback port on which nothing listens: a connect is refused at once.
int RefusedPort();

// A loopback listener whose accept queue is full and never drained: a new
// connect is neither accepted nor refused, it just hangs.
class BlackHoleListener {
public:
    BlackHoleListener();
    ~BlackHoleListener();
    BlackHoleListener(const BlackHoleListener&) = delete;
    BlackHoleListener& operator=(const BlackHoleListener&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

// A loopback listener that never accepts: the kernel completes the
// handshake and buffers what the client writes, but nobody ever reads it.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
};

// Waits (polling) until pred holds or the time is up.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

} // namespace tuvo::test
