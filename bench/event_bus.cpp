// Cost of the event-bus client, each against a baseline measured in the same run:
// - a request's round trip through EventBus (new connection, envelope frame
//   written, reply frame decoded and dispatched) against a bare blocking
//   socket doing the same exchange of the same bytes with the same peer;
// - the frame codec (envelope to frame, frame to reply object) against JSON
//   writing and parsing alone.
// Each pair runs in alternation over repetitions; the median ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "frame/StreamingAssets.h"
#include "host/core/Files.h"
#include "net/EventBus.h"
#include "net/EventBusHandler.h"
#include "net/JsonMessage.h"

namespace {

using Network::Json;

Json RequestBody() {
    Json body = Json::object();
    body["mobile"] = "13800000000";
    body["check_code"] = "123456";
    body["ip"] = "198.51.100.4";
    body["device_id"] = "5f1c2a9e-7d1b-4c4e-9a53-0b2f6f1e3c7a";
    return body;
}

Network::JsonMessage Envelope() {
    Json headers = Json::object();
    headers["action"] = "mobile_login_unchecked";
    headers["token"] = "";
    return Network::JsonMessage::Builder()
        .Type("send")
        .Address("core-event-address")
        .ReplyAddress("core-event-address")
        .Body(RequestBody())
        .Headers(headers)
        .Build();
}

Json ReplyObject() {
    Json data = Json::object();
    data["token"] = std::string(64, 'a');
    data["nickname"] = "用户1234";
    data["coins"] = 12345;
    data["rights"] = Json::array({1, 2, 3, 5, 8, 13});
    Json body = Json::object();
    body["success"] = true;
    body["data"] = data;
    Json reply = Json::object();
    reply["type"] = "message";
    reply["address"] = "core-event-address";
    reply["body"] = body;
    return reply;
}

std::string FrameOf(const Json& j) {
    std::string out;
    Network::JsonObjectToByteEncoder::Encode(j, out);
    return out;
}

// A loopback server that answers each request frame with one fixed reply frame.
class Peer {
public:
    Peer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), reply_(FrameOf(ReplyObject())) {
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Peer() {
        io_.stop();
        thread_.join();
    }
    int port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        explicit Session(asio::ip::tcp::socket s, const std::string& r) : socket(std::move(s)), reply(r) {}
        void Read() {
            auto self = shared_from_this();
            socket.async_read_some(asio::buffer(buf), [self](const asio::error_code& ec, std::size_t n) {
                if (ec) return;
                self->pending.append(self->buf.data(), n);
                while (self->pending.size() >= 4) {
                    auto* b = reinterpret_cast<const unsigned char*>(self->pending.data());
                    std::size_t len = (std::size_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
                    if (self->pending.size() < 4 + len) break;
                    self->pending.erase(0, 4 + len);
                    asio::async_write(self->socket, asio::buffer(self->reply), [self](const asio::error_code&, std::size_t) {});
                }
                self->Read();
            });
        }
        asio::ip::tcp::socket socket;
        const std::string& reply;
        std::array<char, 4096> buf{};
        std::string pending;
    };
    void Accept() {
        acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
            if (ec) return;
            s.set_option(asio::ip::tcp::no_delay(true));
            std::make_shared<Session>(std::move(s), reply_)->Read();
            Accept();
        });
    }
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::string reply_;
    std::thread thread_;
};

Peer& SharedPeer() {
    static Peer peer;
    return peer;
}

// Both sides of a comparison run in alternation, a batch of each per
// repetition (the first side alternating too), so that drift in the machine's
// load falls on both; the ratio reported is the median of the repetitions'.
struct Alternation {
    int repetitions;
    int batch;
};

template <class A, class B>
std::vector<double> AlternatingRatios(Alternation alt, A&& a, B&& b) {
    using Clock = std::chrono::steady_clock;
    auto timed = [&](auto& side) {
        const auto t0 = Clock::now();
        for (int i = 0; i < alt.batch; ++i) side();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    std::vector<double> ratios;
    for (int r = 0; r < alt.repetitions; ++r) {
        double ta, tb;
        if (r % 2) {
            tb = timed(b);
            ta = timed(a);
        } else {
            ta = timed(a);
            tb = timed(b);
        }
        ratios.push_back(ta / tb);
    }
    return ratios;
}

void ReportRatios(benchmark::State& state, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}

// The client's request (SendAsync, the reply decoded and dispatched to a
// subscriber on another thread) against a bare blocking socket exchanging the
// same bytes with the same peer.
void BM_RoundTripAgainstBareSocket(benchmark::State& state) {
    auto pem = host::ReadFile(host::Paths::StreamingAssetsPath() / "tuvo.pem");
    if (!pem) {
        state.SkipWithError("tuvo.pem not found");
        return;
    }
    Network::EventBus bus("127.0.0.1", SharedPeer().port(), Common::Util::PemToX509::ParsePem(*pem));
    const auto envelope = Envelope();
    std::mutex m;
    std::condition_variable cv;
    long replies = 0, expected = 0;
    auto id = Network::EventBusHandler<Network::EventBusType>::OnCompleted.Add([&](Network::EventBusType, const Json&) {
        {
            std::lock_guard lock(m);
            ++replies;
        }
        cv.notify_one();
    });
    auto client = [&] {
        bus.SendAsync(Network::EventBusType::MobileLogin, envelope, nullptr);
        ++expected;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return replies >= expected; });
    };

    const std::string request = FrameOf(Envelope().ToJson());
    const std::size_t replySize = FrameOf(ReplyObject()).size();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(SharedPeer().port()));
    std::string reply(replySize, '\0');
    bool failed = false;
    auto bare = [&] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) failed = true;
        (void)!::write(fd, request.data(), request.size());
        std::size_t got = 0;
        while (got < replySize) {
            ssize_t n = ::read(fd, reply.data() + got, replySize - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(reply.data());
    };
    for (auto _ : state) ReportRatios(state, AlternatingRatios({21, 400}, client, bare));
    Network::EventBusHandler<Network::EventBusType>::OnCompleted.Remove(id);
    if (failed) state.SkipWithError("the bare socket could not connect");
}

// Envelope to frame and frame to reply object, against writing and parsing the same JSON alone.
void BM_CodecAgainstJson(benchmark::State& state) {
    const auto envelope = Envelope();
    const std::string replyFrame = FrameOf(ReplyObject());
    const std::string replyText = ReplyObject().dump(2);
    auto codec = [&] {
        std::string out;
        Network::JsonObjectToByteEncoder::Encode(envelope.ToJson(), out);
        Network::ByteToJsonObjectDecoder decoder;
        std::vector<Json> objects;
        decoder.Decode(replyFrame, objects);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(objects.data());
    };
    auto json = [&] {
        std::string out = envelope.ToJson().dump(2);
        Json parsed = Json::parse(replyText);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(&parsed);
    };
    for (auto _ : state) ReportRatios(state, AlternatingRatios({41, 4000}, codec, json));
}

BENCHMARK(BM_RoundTripAgainstBareSocket)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecAgainstJson)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's counters so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) counters[r.benchmark_name()] = r.counters;
    }
    std::map<std::string, benchmark::UserCounters> counters;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* name, const char* what) {
        auto it = reporter.counters.find(name);
        if (it == reporter.counters.end()) return;
        auto& c = it->second;
        std::printf("ratio %-44s %.2f  (median of repetitions; %.2f to %.2f)\n", what, double(c["ratio_median"]),
                    double(c["ratio_min"]), double(c["ratio_max"]));
    };
    ratio("BM_RoundTripAgainstBareSocket/iterations:1", "client round trip / bare socket round trip");
    ratio("BM_CodecAgainstJson/iterations:1", "frame codec / JSON write and parse alone");
    benchmark::Shutdown();
    return 0;
}
