#pragma once
// The event-bus client: one new TCP connection per request, one envelope
// written on it, and every reply frame that comes back on that connection
// handed to EventBusHandler's static callbacks with the connection's request
// kind, for as long as it stays open: until the server closes it, a pipeline
// error or the idle time-out. All connections run on one shared I/O thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "frame/StreamingAssets.h"
#include "host/core/Task.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Network {

struct EventBusOptions {
    double connectTimeout = 2.0; // seconds, name resolution, connect and TLS handshake together
    double writeTimeout = 3.0;   // seconds for the request frame
    // A connection that receives no byte for this long is closed, so a server
    // that never answers (or never hangs up) cannot keep sockets open for the
    // rest of the run. Before any reply this is a failure of the request; after
    // one it is the quiet end of the connection.
    double idleTimeout = 60.0;
    std::size_t maxFrameLength = ByteToJsonObjectDecoder::kDefaultMaxFrameLength;
    // TLS with the client's certificate as the only trust anchor and the host
    // name checked against it. Off: the plain TCP wire.
    bool useTls = false;
};

// The failure of a connect or write; what() tells which.
class EventBusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EventBus {
public:
    static constexpr const char* kCertificateFile = "tuvo.pem";

    // Reads the streaming asset "tuvo.pem", parses it and returns a client for
    // host and port holding it; opens no connection. Faults when the
    // certificate cannot be read or parsed. poolSize has no effect.
    static host::Task<std::shared_ptr<EventBus>> InitializeChannel(std::string host, int port, int poolSize,
                                                                    EventBusOptions options = {});

    EventBus(std::string host, int port, Common::Util::X509Certificate certificate, EventBusOptions options = {});
    ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Writes one envelope on a new connection whose replies are tagged with
    // kind. Ends once the frame is written; faults with EventBusError when the
    // connect (or its time-out) or the write fails. Main thread only.
    host::Task<void> Send(EventBusType kind, JsonMessage message);

    // The same with a callback instead of a task, for code off the frame loop.
    // `done` runs once: with no value once the frame is written, or with the
    // error text; on the calling thread when the frame went out at once (a
    // plain connection whose handshake was over before connect returned),
    // otherwise on the I/O thread. Throws std::invalid_argument when the
    // message cannot be encoded.
    using SendDone = std::function<void(std::optional<std::string> error)>;
    void SendAsync(EventBusType kind, const JsonMessage& message, SendDone done);

    const std::string& host() const { return _host; }
    int port() const { return _port; }
    const Common::Util::X509Certificate& certificate() const { return _certificate; }
    const EventBusOptions& options() const { return options_; }

    // Connections of every client that are still open, for leak checks.
    static std::size_t OpenConnections();

private:
    struct Shared;
    void StartConnection(EventBusType kind, std::string frame, SendDone done);

    std::string _host;
    int _port;
    Common::Util::X509Certificate _certificate;
    EventBusOptions options_;
    std::shared_ptr<Shared> shared_;
};

} // namespace Network
