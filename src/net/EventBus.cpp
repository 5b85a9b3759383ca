#include "net/EventBus.h"

#include "host/core/ReservedHost.h"

#include <sys/socket.h>

#include <cerrno>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "host/core/Files.h"
#include "net/EventBusHandler.h"

namespace Network {
namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::atomic<std::size_t> g_openConnections{0};

// The one I/O thread every client and connection shares. It lives from the
// first use to the end of the program.
class IoLoop {
public:
    static IoLoop& Get() {
        static IoLoop loop;
        return loop;
    }
    asio::io_context& context() { return context_; }

    ~IoLoop() {
        work_.reset();
        context_.stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    IoLoop() : work_(asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

bool IsIpAddress(const std::string& host) {
    asio::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// One request: connect, write the frame, then read replies until the peer
// closes, an error or the idle time-out; a server may send any number.
// Every step runs on the I/O thread; the object keeps itself alive through
// the handlers it has pending.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::io_context& io, std::string host, int port, const EventBusOptions& options,
               std::shared_ptr<asio::ssl::context> tls, EventBusType kind, std::string frame, EventBus::SendDone done)
        : host_(std::move(host)),
          port_(port),
          options_(options),
          tlsContext_(std::move(tls)),
          resolver_(io),
          socket_(io),
          timer_(io),
          handler_(kind),
          decoder_(options.maxFrameLength),
          frame_(std::move(frame)),
          done_(std::move(done)) {
        if (tlsContext_) tls_.emplace(io, *tlsContext_);
        ++g_openConnections;
    }
    ~Connection() { --g_openConnections; }

    void Start() {
        auto self = shared_from_this();
        ArmTimer(options_.connectTimeout, [self] { self->FailConnect("connect timed out after " + SecondsText(self->options_.connectTimeout)); });
        // An address literal needs no lookup (the resolver would take a round through its own thread).
        asio::error_code notAddress;
        const auto address = asio::ip::make_address(host_, notAddress);
        if (!notAddress) {
            const std::array<tcp::endpoint, 1> endpoints{tcp::endpoint(address, static_cast<unsigned short>(port_))};
            return Connect(endpoints);
        }
        if (host::IsReservedInvalidHost(host_)) return FailConnect("no server configured (" + host_ + ")");
        resolver_.async_resolve(host_, std::to_string(port_), [self](const asio::error_code& ec, tcp::resolver::results_type results) {
            if (self->closed_) return;
            if (ec) return self->FailConnect("cannot resolve " + self->host_ + ": " + ec.message());
            self->Connect(results);
        });
    }

    // On the calling thread, before the connection is handed to the I/O
    // thread: for a plain connection to an address literal, connect without
    // blocking and try to write the frame at once (on a near server the
    // handshake is often done before connect returns). Returns the step the
    // I/O thread continues with, so that a request that went out here costs
    // the I/O thread only its reads.
    std::function<void()> TryWriteNow() {
        asio::error_code ec;
        const auto address = asio::ip::make_address(host_, ec);
        if (ec || tls_) return [self = shared_from_this()] { self->Start(); };
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(port_));
        socket_.open(endpoint.protocol(), ec);
        if (!ec) socket_.non_blocking(true, ec);
        if (ec) return [self = shared_from_this(), ec] { self->FailConnect(ConnectError(*self, ec)); };
        socket_.set_option(tcp::no_delay(true), ec);
        const int fd = socket_.native_handle();
        if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0 && errno != EINPROGRESS) {
            const asio::error_code failed(errno, asio::error::get_system_category());
            return [self = shared_from_this(), failed] { self->FailConnect(ConnectError(*self, failed)); };
        }
        const ssize_t n = ::send(fd, frame_.data(), frame_.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN && errno != EINPROGRESS) {
            // Not connected yet, the send reports the connect's own failure.
            const asio::error_code failed(errno, asio::error::get_system_category());
            return [self = shared_from_this(), failed] { self->FailConnect(ConnectError(*self, failed)); };
        }
        if (n < 0) {
            // The handshake is still under way: the I/O thread waits for it, then writes.
            return [self = shared_from_this()] { self->AwaitConnected(); };
        }
        frame_.erase(0, static_cast<std::size_t>(n));
        if (!frame_.empty()) return [self = shared_from_this()] { self->Write(); };
        frame_.shrink_to_fit();
        Complete(std::nullopt);
        return [self = shared_from_this()] {
            if (self->closed_) return;
            self->ArmIdle();
            self->Read();
        };
    }

private:
    static std::string ConnectError(const Connection& c, const asio::error_code& ec) {
        return "cannot connect to " + c.host_ + ":" + std::to_string(c.port_) + ": " + ec.message();
    }

    // A connect started without blocking: writable means it ended, SO_ERROR says how.
    void AwaitConnected() {
        auto self = shared_from_this();
        ArmTimer(options_.connectTimeout, [self] { self->FailConnect("connect timed out after " + SecondsText(self->options_.connectTimeout)); });
        socket_.async_wait(tcp::socket::wait_write, [self](const asio::error_code& ec) {
            if (self->closed_) return;
            if (ec) return self->FailConnect(ConnectError(*self, ec));
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(self->socket_.native_handle(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error) return self->FailConnect(ConnectError(*self, asio::error_code(error, asio::error::get_system_category())));
            self->Write();
        });
    }

    template <class Endpoints>
    void Connect(const Endpoints& endpoints) {
        asio::async_connect(Socket(), endpoints, [self = shared_from_this()](const asio::error_code& ec, const tcp::endpoint&) {
            if (self->closed_) return;
            if (ec) return self->FailConnect(ConnectError(*self, ec));
            asio::error_code ignored;
            self->Socket().set_option(tcp::no_delay(true), ignored);
            if (self->tls_) self->Handshake();
            else self->Write();
        });
    }

    tcp::socket& Socket() { return tls_ ? tls_->next_layer() : socket_; }

    template <class F>
    void WithStream(F&& f) {
        if (tls_) f(*tls_);
        else f(socket_);
    }

    // One timer serves every stage; a new stage's timer makes the old one's expiry a no-op.
    template <class F>
    void ArmTimer(double seconds, F onExpiry) {
        const unsigned generation = ++timerGeneration_;
        timer_.expires_after(Seconds(seconds));
        timer_.async_wait([self = shared_from_this(), generation, onExpiry](const asio::error_code& ec) {
            if (ec || self->closed_ || generation != self->timerGeneration_) return;
            onExpiry();
        });
    }
    void StopTimer() {
        ++timerGeneration_;
        timer_.cancel();
    }

    void Handshake() {
        SSL* ssl = tls_->native_handle();
        if (!IsIpAddress(host_)) SSL_set_tlsext_host_name(ssl, host_.c_str());
        tls_->set_verify_callback(asio::ssl::host_name_verification(host_));
        tls_->async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](const asio::error_code& ec) {
            if (self->closed_) return;
            if (ec) return self->FailConnect("TLS handshake with " + self->host_ + " failed: " + ec.message());
            self->Write();
        });
    }

    void Write() {
        auto self = shared_from_this();
        ArmTimer(options_.writeTimeout, [self] {
            self->FailInPipeline("the request frame was not written within " + SecondsText(self->options_.writeTimeout));
        });
        WithStream([&](auto& stream) {
            asio::async_write(stream, asio::buffer(frame_), [self](const asio::error_code& ec, std::size_t) {
                if (self->closed_) return;
                if (ec) return self->FailInPipeline("write error: " + ec.message());
                self->frame_.clear();
                self->frame_.shrink_to_fit();
                self->Complete(std::nullopt);
                self->ArmIdle();
                self->Read();
            });
        });
    }

    void ArmIdle() {
        auto self = shared_from_this();
        ArmTimer(options_.idleTimeout, [self] {
            // After a reply, a server that keeps the connection open is doing nothing wrong.
            if (self->replied_) return self->Close();
            self->FailInPipeline("no reply within " + SecondsText(self->options_.idleTimeout) + "; connection closed");
        });
    }

    void Read() {
        auto self = shared_from_this();
        WithStream([&](auto& stream) {
            stream.async_read_some(asio::buffer(readBuffer_), [self](const asio::error_code& ec, std::size_t n) {
                if (self->closed_) return;
                if (ec) {
                    const bool peerClosed = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
                                            ec == asio::error::connection_reset;
                    if (peerClosed) {
                        self->Close();
                        if (!self->replied_) self->Unanswered("the server closed the connection without a reply");
                    } else {
                        self->FailInPipeline("read error: " + ec.message());
                    }
                    return;
                }
                self->OnBytes(n);
            });
        });
    }

    void OnBytes(std::size_t n) {
        ArmIdle();
        std::vector<Json> objects;
        std::exception_ptr error;
        try {
            decoder_.Decode(std::string_view(readBuffer_.data(), n), objects);
        } catch (...) {
            error = std::current_exception();
        }
        // Frames decoded before a bad one are still delivered, in order.
        for (auto& object : objects) {
            try {
                if (handler_.ChannelRead(object)) replied_ = true;
            } catch (...) {
                error = std::current_exception();
                break;
            }
        }
        if (error) {
            handler_.ExceptionCaught(error);
            Close();
            if (!replied_) Unanswered("the connection failed before a reply");
            return;
        }
        Read();
    }

    // Connect-stage failure: only the sender learns of it.
    void FailConnect(const std::string& why) {
        Close();
        Complete(why);
        Unanswered(why);
    }

    // A failure inside the pipeline: reported to OnNetError, and to a sender still waiting for its write.
    void FailInPipeline(const std::string& why) {
        handler_.ExceptionCaught(std::make_exception_ptr(EventBusError(why)));
        Close();
        Complete(why);
        if (!replied_) Unanswered(why);
    }

    void Unanswered(const std::string& why) {
        if (unansweredSent_) return;
        unansweredSent_ = true;
        handler_.Unanswered(why);
    }

    void Complete(std::optional<std::string> error) {
        if (!done_) return;
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(error));
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        StopTimer();
        resolver_.cancel();
        asio::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
    }

    std::string host_;
    int port_;
    EventBusOptions options_;
    std::shared_ptr<asio::ssl::context> tlsContext_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    std::optional<asio::ssl::stream<tcp::socket>> tls_; // wraps its own socket when TLS is on
    asio::steady_timer timer_;
    unsigned timerGeneration_ = 0;
    EventBusHandler<EventBusType> handler_;
    ByteToJsonObjectDecoder decoder_;
    std::string frame_;
    EventBus::SendDone done_;
    std::array<char, 16 * 1024> readBuffer_{};
    bool closed_ = false;
    bool replied_ = false;
    bool unansweredSent_ = false;
};

} // namespace

struct EventBus::Shared {
    std::shared_ptr<asio::ssl::context> tls;
};

host::Task<std::shared_ptr<EventBus>> EventBus::InitializeChannel(std::string host, int port, int /*poolSize*/,
                                                                   EventBusOptions options) {
    const auto path = host::Paths::StreamingAssetsPath() / kCertificateFile;
    auto load = Common::Util::StreamingAssetsUtil::Load(path.string());
    std::optional<std::string> text = co_await load;
    if (!text) throw std::runtime_error(std::string("cannot read the certificate ") + kCertificateFile);
    auto certificate = Common::Util::PemToX509::ParsePem(*text);
    co_return std::make_shared<EventBus>(std::move(host), port, std::move(certificate), options);
}

EventBus::EventBus(std::string host, int port, Common::Util::X509Certificate certificate, EventBusOptions options)
    : _host(std::move(host)), _port(port), _certificate(std::move(certificate)), options_(options),
      shared_(std::make_shared<Shared>()) {
    if (options_.useTls) {
        auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        ctx->set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
        ctx->set_verify_mode(asio::ssl::verify_peer);
        // The shipped certificate is the only trust anchor: no system store is loaded.
        X509_STORE* store = SSL_CTX_get_cert_store(ctx->native_handle());
        if (X509_STORE_add_cert(store, _certificate.native()) != 1)
            throw std::runtime_error("the certificate cannot be used as a trust anchor");
        shared_->tls = std::move(ctx);
    }
    IoLoop::Get(); // the I/O thread starts with the first client
}

EventBus::~EventBus() = default;

void EventBus::StartConnection(EventBusType kind, std::string frame, SendDone done) {
    auto& io = IoLoop::Get().context();
    auto connection = std::make_shared<Connection>(io, _host, _port, options_, shared_->tls, kind, std::move(frame),
                                                   std::move(done));
    asio::post(io, connection->TryWriteNow());
}

void EventBus::SendAsync(EventBusType kind, const JsonMessage& message, SendDone done) {
    std::string frame;
    JsonObjectToByteEncoder::Encode(message.ToJson(), frame);
    StartConnection(kind, std::move(frame), std::move(done));
}

host::Task<void> EventBus::Send(EventBusType kind, JsonMessage message) {
    struct State {
        std::mutex mutex;
        std::atomic<bool> done{false};
        std::optional<std::string> error;
    };
    auto state = std::make_shared<State>();
    SendAsync(kind, message, [state](std::optional<std::string> error) {
        {
            std::lock_guard lock(state->mutex);
            state->error = std::move(error);
        }
        state->done = true;
    });
    // The I/O thread only flips the flag; the frame loop resumes this task.
    // Named, not a temporary: g++ 12 destroys a capturing temporary of a co_await expression twice.
    std::function<bool()> written = [state] { return state->done.load(); };
    auto wait = host::WaitUntil(written);
    co_await wait;
    std::optional<std::string> error;
    {
        std::lock_guard lock(state->mutex);
        error = state->error;
    }
    if (error) throw EventBusError(*error);
}

std::size_t EventBus::OpenConnections() { return g_openConnections.load(); }

} // namespace Network
