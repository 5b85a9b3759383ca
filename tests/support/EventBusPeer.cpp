/*
 * Runs a scriptable TCP or TLS server on a loopback port, with its own thread driving the
 * io_context. A session collects bytes until a frame is complete, a four-byte big-endian length
 * followed by JSON, and passes it to the responder. The steps the responder returns are queued and
 * played one after another. Test threads watch progress through counters and a request list
 * guarded by one mutex. Further helpers provide ports that refuse, hang or stay silent.
 */
#include "support/EventBusPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <asio.hpp>
#include <asio/ssl.hpp>

namespace tuvo::test {

using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

// The length is separate from the payload, so a test can announce a size that does not match. It
// is written high byte first: 258 becomes 00 00 01 02, and -1 becomes FF FF FF FF.
std::string RawFrame(std::int32_t length, std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(length);
    std::string out;
    out.push_back(static_cast<char>(n >> 24));
    out.push_back(static_cast<char>(n >> 16));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n));
    out.append(payload);
    return out;
}

// The size counts the bytes of the UTF-8 text, not its characters.
std::string Frame(const Json& object) {
    const std::string text = object.dump();
    return RawFrame(static_cast<std::int32_t>(text.size()), text);
}

PeerStep SendBytes(std::string bytes) { return PeerStep{PeerStep::Kind::Send, std::move(bytes), {}}; }
PeerStep Pause(std::chrono::milliseconds delay) { return PeerStep{PeerStep::Kind::Pause, {}, delay}; }
PeerStep CloseConnection() { return PeerStep{PeerStep::Kind::Close, {}, {}}; }

// Pauses fall only between bytes: three bytes give five steps, and an empty input gives an empty
// script.
PeerScript ByteByByte(std::string_view bytes, std::chrono::milliseconds gap) {
    PeerScript script;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) script.push_back(Pause(gap));
        script.push_back(SendBytes(std::string(1, bytes[i])));
    }
    return script;
}

Json MessageReply(Json body) {
    Json j = Json::object();
    j["type"] = "message";
    j["body"] = std::move(body);
    return j;
}

// With nullopt the message field is left out altogether, which is not the same as an empty text.
Json ErrReply(std::optional<std::string> text) {
    Json j = Json::object();
    j["type"] = "err";
    if (text) j["message"] = *text;
    return j;
}

// The mutex guards the responder, the request list and the two counters. The sockets and sessions
// have no lock and rely on running on the single io thread.
struct EventBusPeer::Impl {
    // The TLS context outlives the io_context, whose end destroys the sessions using it.
    std::unique_ptr<asio::ssl::context> tls;
    asio::io_context io;
    // Must be declared after io, which it is built from; members are destroyed in reverse order,
    // so it also goes first.
    tcp::acceptor acceptor{io};
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Responder responder;
    std::vector<ReceivedRequest> requests;
    int accepted = 0;
    int clientClosed = 0;

    // Stores the request, then calls a copy of the responder outside the lock, so a responder may
    // itself call Requests or SetResponder without deadlock. Waiters are woken before the reply
    // exists: a satisfied WaitForRequests does not mean that the answer was sent. The responder
    // runs on the io thread, so a slow one holds up all sessions.
    PeerScript Respond(const ReceivedRequest& r) {
        Responder copy;
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
            copy = responder;
        }
        changed.notify_all();
        return copy ? copy(r) : PeerScript{};
    }
    void NoteClientClosed() {
        {
            std::lock_guard lock(mutex);
            ++clientClosed;
        }
        changed.notify_all();
    }
};

namespace {

// One accepted connection. Pending handlers hold a shared_ptr to it, so it lives as long as an
// operation is outstanding and must be created through make_shared.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(EventBusPeer::Impl& peer, tcp::socket socket, int id) : peer_(peer), id_(id), timer_(peer.io) {
        if (peer.tls) tls_.emplace(std::move(socket), *peer.tls);
        else plain_.emplace(std::move(socket));
    }

    void Start() {
        auto self = shared_from_this();
        if (tls_) {
            tls_->async_handshake(asio::ssl::stream_base::server, [self](const asio::error_code& ec) {
                // A failed handshake is counted in the same way as a connection that ended later.
                if (ec) return self->ClientGone();
                self->Read();
            });
        } else {
            Read();
        }
    }

private:
    tcp::socket& Socket() { return tls_ ? tls_->next_layer() : *plain_; }
    // The two stream types share no base class, so callers pass a generic lambda that is compiled
    // for both.
    template <class F>
    void WithStream(F&& f) {
        if (tls_) f(*tls_);
        else f(*plain_);
    }

    // Starts the next read only after the last bytes were copied to pending_, so buf_ has one user
    // at a time. Reading goes on while a script plays, which lets requests queue up and a
    // disconnect be noticed.
    void Read() {
        auto self = shared_from_this();
        WithStream([&](auto& s) {
            s.async_read_some(asio::buffer(buf_), [self](const asio::error_code& ec, std::size_t n) {
                if (ec) return self->ClientGone();
                self->pending_.append(self->buf_.data(), n);
                self->ParseFrames();
                self->Read();
            });
        });
    }

    void ParseFrames() {
        // One read may bring several frames or part of one, hence the loop. If a header announces
        // 10 bytes and 12 have arrived in total, the loop leaves them in pending_ until there are
        // 14.
        while (pending_.size() >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(pending_.data());
            const std::uint32_t n = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                    (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
            if (pending_.size() < 4 + std::size_t(n)) return;
            ReceivedRequest r;
            r.connection = id_;
            r.payload = pending_.substr(4, n);
            pending_.erase(0, 4 + std::size_t(n));
            try {
                r.envelope = Json::parse(r.payload);
            } catch (const Json::exception&) {
                // A payload that is not JSON is still recorded and given to the responder, with a
                // null envelope and the raw bytes in payload.
                r.envelope = nullptr;
            }
            for (auto& step : peer_.Respond(r)) steps_.push_back(std::move(step));
            // If a step is in progress, its completion handler picks up the new steps; a second
            // start here would overlap two writes and overwrite out_.
            if (!running_) RunNext();
        }
    }

    // Plays one step and returns; the completion handler calls it again. This keeps replies to
    // successive requests in order and not interleaved.
    void RunNext() {
        if (steps_.empty() || closed_) {
            running_ = false;
            return;
        }
        running_ = true;
        PeerStep step = std::move(steps_.front());
        steps_.pop_front();
        auto self = shared_from_this();
        switch (step.kind) {
        case PeerStep::Kind::Send:
            // The bytes move to a member because async_write does not copy them and they must stay
            // valid until its handler runs.
            out_ = std::move(step.bytes);
            WithStream([&](auto& s) {
                asio::async_write(s, asio::buffer(out_), [self](const asio::error_code& ec, std::size_t) {
                    if (ec) {
                        self->running_ = false;
                        return;
                    }
                    self->RunNext();
                });
            });
            break;
        case PeerStep::Kind::Pause:
            timer_.expires_after(step.delay);
            timer_.async_wait([self](const asio::error_code&) { self->RunNext(); });
            break;
        case PeerStep::Kind::Close: {
            // Steps queued behind a Close do not run, since closed_ stops RunNext from then on.
            closed_ = true;
            running_ = false;
            asio::error_code ignored;
            Socket().shutdown(tcp::socket::shutdown_both, ignored);
            Socket().close(ignored);
            break;
        }
        }
    }

    void ClientGone() {
        // The guard ensures that a session raises the counter at most once.
        if (gone_) return;
        gone_ = true;
        peer_.NoteClientClosed();
        asio::error_code ignored;
        timer_.cancel();
        Socket().close(ignored);
    }

    EventBusPeer::Impl& peer_;
    int id_;
    // Exactly one of plain_ and tls_ holds a value, chosen in the constructor; Socket and
    // WithStream rely on that.
    std::optional<tcp::socket> plain_;
    std::optional<asio::ssl::stream<tcp::socket>> tls_;
    asio::steady_timer timer_;
    std::array<char, 4096> buf_{};
    std::string pending_;
    std::string out_;
    std::deque<PeerStep> steps_;
    bool running_ = false;
    bool closed_ = false;
    bool gone_ = false;
};

// Takes one connection and then arms itself again, so there is one pending accept at a time; an
// error ends the chain. Ids start at 1 and follow the order of acceptance.
void Accept(EventBusPeer::Impl& peer) {
    peer.acceptor.async_accept([&peer](const asio::error_code& ec, tcp::socket socket) {
        if (ec) return;
        int id;
        {
            std::lock_guard lock(peer.mutex);
            id = ++peer.accepted;
        }
        peer.changed.notify_all();
        std::make_shared<Session>(peer, std::move(socket), id)->Start();
        Accept(peer);
    });
}

} // namespace

EventBusPeer::EventBusPeer(std::optional<TestIdentity> tls) : impl_(std::make_shared<Impl>()) {
    if (tls) {
        impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        impl_->tls->use_certificate_chain(asio::buffer(tls->certificatePem));
        impl_->tls->use_private_key(asio::buffer(tls->privateKeyPem), asio::ssl::context::pem);
    }
    // Port 0 lets the system pick a free port, so several peers can run side by side; port() reads
    // back the choice.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(ep.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
    // The default answer echoes the request's body as data. An envelope that is no object, or has
    // no body, yields an empty object.
    impl_->responder = [](const ReceivedRequest& r) {
        Json body = r.envelope.is_object() && r.envelope.contains("body") ? r.envelope["body"] : Json::object();
        Json reply = Json::object();
        reply["success"] = true;
        reply["data"] = body;
        return PeerScript{SendBytes(Frame(MessageReply(reply)))};
    };
    // The first accept is queued before the thread starts, because io.run() returns at once when
    // it has no work.
    Accept(*impl_);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// Stops the loop without waiting for scripts to finish, then joins, so no handler is running when
// the state is destroyed.
EventBusPeer::~EventBusPeer() {
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int EventBusPeer::port() const { return impl_->acceptor.local_endpoint().port(); }

// Takes effect from the next request on; one already being answered keeps the copy it took.
void EventBusPeer::SetResponder(Responder responder) {
    std::lock_guard lock(impl_->mutex);
    impl_->responder = std::move(responder);
}

std::vector<ReceivedRequest> EventBusPeer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

int EventBusPeer::AcceptedConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

int EventBusPeer::ClientClosedConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->clientClosed;
}

// Counts requests since the peer was created, not since this call, so it returns at once if n have
// already come in. Returns false on timeout.
bool EventBusPeer::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

bool EventBusPeer::WaitForClientCloses(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->clientClosed >= n; });
}

int RefusedPort() {
    // Bind an ephemeral port and give it back: nothing listens there afterwards.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("RefusedPort: bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // Binding to port 0 made the system choose, and getsockname wrote the chosen port into addr in
    // network byte order.
    return ntohs(addr.sin_port);
}

// Makes a port where a connect neither succeeds nor fails. Nothing accepts here, so connections
// stay in the kernel's queue until it is full and the next attempt hangs.
BlackHoleListener::BlackHoleListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 0) != 0)
        throw std::runtime_error("BlackHoleListener: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Fill the accept queue: connect until one connect no longer completes.
    for (int i = 0; i < 16; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // The sockets stay open until destruction, so they keep their places in the queue.
        fillers_.push_back(fd);
        int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc == 0) continue;
        // A non-blocking connect still in progress is polled for writability. Readiness within 200
        // ms means the attempt has ended and another is needed.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0) return; // this one hangs: the queue is full
    }
    throw std::runtime_error("BlackHoleListener: the accept queue never filled");
}

BlackHoleListener::~BlackHoleListener() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

// Accepts and reads nothing, but the backlog lets the kernel complete connections. A client
// connects normally, gets no answer, and its writes stall once the buffers are full.
SilentListener::SilentListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive buffer makes a large write stall sooner.
    int small = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("SilentListener: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (listener_ >= 0) ::close(listener_);
}

// Tests the predicate before the deadline, so even a zero timeout checks it once. It polls about
// every millisecond on the calling thread, and the steady clock is unaffected by changes to the
// system time.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tuvo::test
