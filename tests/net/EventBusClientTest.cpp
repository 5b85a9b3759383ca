// The event-bus client against the in-process peer: the wire, the routing of
// replies by connection, the faults of the network and of the server, and
// that no connection outlives its request.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/StreamingAssets.h"
#include "host/core/Files.h"
#include "net/EventBus.h"
#include "net/EventBusHandler.h"
#include "support/EventBusPeer.h"
#include "support/TestCertificate.h"

namespace Network {
namespace {

using namespace std::chrono_literals;
using namespace tuvo::test;
using H = EventBusHandler<EventBusType>;

// Throws when the file can't be read, so a missing asset surfaces as a named exception in the test
// that asked for it. The text is parsed anew on each call and nothing is cached.
Common::Util::X509Certificate ShippedCertificate() {
    auto text = host::ReadFile(host::Paths::StreamingAssetsPath() / "tuvo.pem");
    if (!text) throw std::runtime_error("the shipped certificate is missing");
    return Common::Util::PemToX509::ParsePem(*text);
}

// Everything the static callbacks and the send completions report, in order, from the I/O thread.
class Recorder {
public:
    // The callback lists are static, so each live Recorder hears the events of every connection,
    // whichever client opened it. The lambdas hold `this`, so the object must stay at its address
    // while registered; the mutex member already rules out copying and moving.
    Recorder() {
        a_ = H::OnCompleted.Add([this](EventBusType k, const Json& b) { Add("completed " + Name(k) + " " + b.dump()); });
        // An absent text is written as "<null>", which keeps it apart from an empty string in the
        // recorded line.
        b_ = H::OnSysError.Add([this](EventBusType k, const std::optional<std::string>& t) { Add("syserror " + Name(k) + " " + (t ? *t : "<null>")); });
        c_ = H::OnError.Add([this](EventBusType k, const std::string& m) { Add("error " + Name(k) + " " + m); });
        d_ = H::OnNetError.Add([this](EventBusType k, std::exception_ptr e) {
            std::string what;
            // An exception_ptr has no accessor for its message, so it is rethrown here and the
            // text is taken from the caught std::exception.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what = ex.what();
            }
            Add("neterror " + Name(k) + " " + what);
        });
        e_ = H::OnUnanswered.Add([this](EventBusType k, const std::string& why) { Add("unanswered " + Name(k) + " " + why); });
    }
    // The static lists outlive this object, so all five lambdas are removed here, before the
    // members they write to are destroyed. Each id goes back to the list that issued it.
    ~Recorder() {
        H::OnCompleted.Remove(a_);
        H::OnSysError.Remove(b_);
        H::OnError.Remove(c_);
        H::OnNetError.Remove(d_);
        H::OnUnanswered.Remove(e_);
    }

    // Builds the completion callback for one send. Done("login") records "done login ok" when no
    // error arrives and "done login failed: x" for the error "x". The label is copied, but the
    // Recorder is held by pointer and must outlive the send.
    EventBus::SendDone Done(std::string label) {
        return [this, label](std::optional<std::string> error) { Add("done " + label + (error ? " failed: " + *error : " ok")); };
    }

    void Add(std::string e) {
        {
            // The order of events_ is the order in which callers took this lock; the tests that
            // compare whole lists depend on it.
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(e));
        }
        cv_.notify_all();
    }
    std::vector<std::string> Events() const {
        // Returns a copy made under the lock, so a caller can walk it while the I/O thread goes on
        // adding. Two calls in a row may give different lists.
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits until at least n events were recorded.
    bool WaitCount(std::size_t n, std::chrono::milliseconds timeout = 5s) const {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait, so events recorded earlier count and a
        // spurious wake-up does no harm. The result is false on time-out. More than n events may
        // be present on success, which is why callers compare the list or its size afterwards.
        return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
    }
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        // Works on one snapshot from Events(). The rfind with position 0 can match at the start of
        // the string only, which makes it a prefix test.
        for (auto& e : Events())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

private:
    static std::string Name(EventBusType k) { return std::string(EventBusTypeName(k)); }
    // Mutable, because the const readers Events and WaitCount must lock and wait too.
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> events_;
    CallbackList<EventBusType, const Json&>::Id a_;
    CallbackList<EventBusType, const std::optional<std::string>&>::Id b_;
    CallbackList<EventBusType, const std::string&>::Id c_;
    CallbackList<EventBusType, std::exception_ptr>::Id d_;
    CallbackList<EventBusType, const std::string&>::Id e_;
};

// The address is the core one whatever kind the test sends. FindOwnAuth, which the catalogue
// places on the pay bus, goes out with it as well: the kind in the callbacks comes from the
// argument of SendAsync, not from the envelope.
JsonMessage Envelope(const std::string& action, Json body = Json::object()) {
    Json headers = Json::object();
    headers["action"] = action;
    headers["token"] = "";
    return JsonMessage::Builder()
        .Type("send")
        .Address("core-event-address")
        .ReplyAddress("core-event-address")
        .Body(std::move(body))
        .Headers(headers)
        .Build();
}

bool NoOpenConnections() {
    // The count covers the whole process, not one client. It is polled for up to 5 s because a
    // connection may still be closing on the I/O thread when the test has already seen its last
    // event.
    return WaitFor([] { return EventBus::OpenConnections() == 0; }, 5000ms);
}

// GoogleTest builds a new fixture for each test, so the peer's counters and the event list start
// from nothing every time. Within one test they accumulate, which matters to the tests that loop
// over cases.
class EventBusClient : public ::testing::Test {
protected:
    // Loads the shipped certificate on each call, even for tests that leave useTls alone, so these
    // tests need the asset as well.
    EventBus Client(int port, EventBusOptions options = {}) { return EventBus("127.0.0.1", port, ShippedCertificate(), options); }
    EventBusPeer peer;
    Recorder rec;
};

TEST_F(EventBusClient, WritesOneFrameAndDeliversTheReplyWithTheKind) {
    auto bus = Client(peer.port());
    Json body = Json::object();
    body["mobile"] = "138";
    body["ip"] = "unknown";
    bus.SendAsync(EventBusType::MobileLogin, Envelope("mobile_login_unchecked", body), rec.Done("login"));
    // Two events are due: the completion of the write and the reply. The exact list also fixes
    // their order, with the completion first. No responder is set, so the peer gives its default
    // answer, which returns the request body under "data".
    ASSERT_TRUE(rec.WaitCount(2));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{
                                "done login ok",
                                R"(completed MobileLogin {"success":true,"data":{"mobile":"138","ip":"unknown"}})",
                            }));
    auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The wire keeps the envelope's member order; the payload is the indented JSON text.
    EXPECT_EQ(requests[0].envelope.dump(),
              R"({"type":"send","address":"core-event-address","replyAddress":"core-event-address",)"
              R"("body":{"mobile":"138","ip":"unknown"},"headers":{"action":"mobile_login_unchecked","token":""}})");
    // A line break and two spaces before the key occur only in indented output; a compact dump
    // would fail here.
    EXPECT_NE(requests[0].payload.find("\n  \"address\""), std::string::npos);
    // A reply does not end the connection: the server may send more.
    std::this_thread::sleep_for(50ms);
    // The pause gives a wrong close time to happen. The peer's count and the client's own count
    // must then agree that the connection is still there.
    EXPECT_EQ(peer.ClientClosedConnections(), 0);
    EXPECT_EQ(EventBus::OpenConnections(), 1u);
}

TEST_F(EventBusClient, RepliesFollowTheirConnectionNotTheirOrder) {
    // The first request is answered last.
    peer.SetResponder([](const ReceivedRequest& r) {
        const std::string action = r.envelope["headers"]["action"];
        // Requests go out as device_add, fetch_device_info, find_own_auth and are answered after
        // 150, 75 and 0 ms, so the replies arrive in reverse. A client that matched replies to
        // requests in sending order would label the first one DeviceAdd.
        auto delay = action == "device_add" ? 150ms : action == "fetch_device_info" ? 75ms : 0ms;
        Json body = Json::object();
        body["action"] = action;
        // The close at the end lets the open count fall to zero without waiting for the idle
        // time-out.
        return PeerScript{Pause(delay), SendBytes(Frame(MessageReply(body))), CloseConnection()};
    });
    auto bus = Client(peer.port());
    // A null completion records no "done" line, so the three awaited events are exactly the three
    // replies.
    bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), nullptr);
    bus.SendAsync(EventBusType::FetchDeviceInfo, Envelope("fetch_device_info"), nullptr);
    bus.SendAsync(EventBusType::FindOwnAuth, Envelope("find_own_auth"), nullptr);
    ASSERT_TRUE(rec.WaitCount(3));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{
                                R"(completed FindOwnAuth {"action":"find_own_auth"})",
                                R"(completed FetchDeviceInfo {"action":"fetch_device_info"})",
                                R"(completed DeviceAdd {"action":"device_add"})",
                            }));
    // One connection per request is what ties a reply to its kind, since the reply itself carries
    // no kind.
    EXPECT_EQ(peer.AcceptedConnections(), 3);
    EXPECT_TRUE(NoOpenConnections());
}

TEST_F(EventBusClient, SplitAndBatchedReplyFrames) {
    struct Case {
        const char* name;
        PeerScript script;
        std::vector<std::string> expected;
    };
    Json ok = Json::object();
    ok["success"] = true;
    Json failed = Json::object();
    failed["success"] = false;
    // A reply with success false goes to OnError with its msg, while an err reply goes to
    // OnSysError. The batched case below mixes both with a success to show the routing frame by
    // frame.
    failed["msg"] = "余额不足";
    Json unknown = Json::object();
    unknown["type"] = "pong";
    // Has a body but no type, so the body alone must not be enough to have it delivered as a
    // reply.
    Json untyped = Json::object();
    untyped["body"] = ok;
    // Byte by byte, even the length prefix arrives in pieces and has to be collected over several
    // reads. In the batched case one read may hold several frames, and the reader has to go on
    // until its buffer has no whole frame left.
    std::vector<Case> cases = {
        {"byte by byte", ByteByByte(Frame(MessageReply(ok)), 1ms), {R"(completed FindOwnAuth {"success":true})"}},
        {"three frames in one write, all delivered in order",
         {SendBytes(Frame(MessageReply(failed)) + Frame(ErrReply("busy")) + Frame(MessageReply(ok)))},
         {"error FindOwnAuth 余额不足", "syserror FindOwnAuth busy", R"(completed FindOwnAuth {"success":true})"}},
        {"unknown types are skipped and the connection stays open",
         {SendBytes(Frame(unknown)), Pause(50ms), SendBytes(Frame(untyped)), Pause(50ms), SendBytes(Frame(ErrReply(std::nullopt)))},
         {"syserror FindOwnAuth <null>"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's rec gathers the events of all cases, so each case compares against a
        // Recorder of its own that starts empty.
        Recorder local;
        auto script = c.script;
        // None of the expected lists ends in "unanswered", so this close also shows that an error
        // reply, even one without text, counts as an answer.
        script.push_back(CloseConnection());
        // The script is captured by value because the peer keeps the responder after this
        // iteration's variables are gone.
        peer.SetResponder([script](const ReceivedRequest&) { return script; });
        auto bus = Client(peer.port());
        bus.SendAsync(EventBusType::FindOwnAuth, Envelope("find_own_auth"), nullptr);
        ASSERT_TRUE(local.WaitCount(c.expected.size()));
        // Waiting for the connection to end before comparing gives a surplus event the chance to
        // show up in the list.
        ASSERT_TRUE(NoOpenConnections());
        EXPECT_EQ(local.Events(), c.expected);
    }
}

TEST_F(EventBusClient, BadFramesFailOnlyTheirConnection) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* errorPart;
    };
    // Follows the zero-length frame in the same write. It must not be delivered: the connection
    // has failed by then, and a "completed" line would break the count of three events below.
    const std::string good = Frame(MessageReply(Json::object()));
    // RawFrame takes the declared length apart from the bytes. 17 << 20 announces 17,825,792 bytes
    // but only two follow, so the length itself has to be rejected without waiting for the rest.
    // The UTF-8 case declares its true 9 bytes, which leaves the encoding as its only fault.
    const std::vector<Case> cases = {
        {"oversized length", RawFrame(17 << 20, "{}"), "exceeds the limit"},
        {"negative length", RawFrame(-4, ""), "negative frame length"},
        {"zero length", RawFrame(0, "") + good, "not JSON"},
        {"bad utf-8", RawFrame(9, "{\"a\":\"\xff\"}"), "not UTF-8"},
        {"array", RawFrame(2, "[]"), "not an object"},
        {"message without body", Frame(Json{{"type", "message"}}), "without an object \"body\""},
        {"failure without msg", Frame(MessageReply(Json{{"success", false}})), "without \"msg\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder local;
        // The peer counts closes over its whole life, so each case measures from its own starting
        // value. The script sends no close, so the one awaited below comes from the client.
        const int closedBefore = peer.ClientClosedConnections();
        auto bytes = c.bytes;
        peer.SetResponder([bytes](const ReceivedRequest&) { return PeerScript{SendBytes(bytes)}; });
        auto bus = Client(peer.port());
        bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), local.Done("send"));
        // The write succeeds in every case, so the send completes with "ok" first. The bad frame
        // then gives a net error, and the request is reported as unanswered after it.
        ASSERT_TRUE(local.WaitCount(3));
        auto events = local.Events();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0], "done send ok");
        // Only the start and one telling part of the message are compared, which leaves the rest
        // of the wording free.
        EXPECT_EQ(events[1].rfind("neterror DeviceAdd ", 0), 0u) << events[1];
        EXPECT_NE(events[1].find(c.errorPart), std::string::npos) << events[1];
        EXPECT_EQ(events[2].rfind("unanswered DeviceAdd", 0), 0u) << events[2];
        EXPECT_TRUE(peer.WaitForClientCloses(closedBefore + 1));
        EXPECT_TRUE(NoOpenConnections());
    }
    // The peer still serves new connections afterwards.
    peer.SetResponder([](const ReceivedRequest&) { return PeerScript{SendBytes(Frame(MessageReply(Json::object())))}; });
    auto bus = Client(peer.port());
    bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), nullptr);
    // rec already holds the net error and the unanswered line of each of the seven cases, so a
    // plain count would be met at once. Filtering by prefix waits for the new reply itself.
    EXPECT_TRUE(WaitFor([&] { return !rec.Starting("completed DeviceAdd").empty(); }, 5000ms));
}

TEST_F(EventBusClient, RefusedConnectFailsAtOnceWithoutReplyCallbacks) {
    auto bus = Client(RefusedPort());
    const auto start = std::chrono::steady_clock::now();
    bus.SendAsync(EventBusType::FetchDeviceInfo, Envelope("fetch_device_info"), rec.Done("send"));
    ASSERT_TRUE(rec.WaitCount(2));
    // Stays below the 2 s connect limit, so passing means the refusal was reported and not a
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    auto events = rec.Events();
    EXPECT_EQ(events[0].rfind("done send failed: cannot connect", 0), 0u) << events[0];
    // A failed connect is told through the completion and OnUnanswered only; the pause and the
    // second count below make sure that no net error follows.
    EXPECT_EQ(events[1].rfind("unanswered FetchDeviceInfo cannot connect", 0), 0u) << events[1];
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec.Events().size(), 2u);
    EXPECT_TRUE(NoOpenConnections());
}

TEST_F(EventBusClient, ConnectThatHangsTimesOutAfterTwoSeconds) {
    BlackHoleListener hole;
    auto bus = Client(hole.port());
    const auto start = std::chrono::steady_clock::now();
    bus.SendAsync(EventBusType::FetchDeviceInfo, Envelope("fetch_device_info"), rec.Done("send"));
    // Raised above the default 5 s to leave ample room after the 2 s connect limit.
    ASSERT_TRUE(rec.WaitCount(2, 6s));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound rules out an early failure, with 0.1 s of slack on the 2 s limit. The upper
    // bound leaves 1.5 s for a busy machine.
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.5);
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"done send failed: connect timed out after 2 s",
                                                      "unanswered FetchDeviceInfo connect timed out after 2 s"}));
    EXPECT_TRUE(NoOpenConnections());
}

TEST_F(EventBusClient, WriteThatStallsTimesOut) {
    SilentListener silent;
    EventBusOptions options;
    // Short to keep the test quick; the same number reappears in the expected messages.
    options.writeTimeout = 0.3;
    auto bus = Client(silent.port(), options);
    Json body = Json::object();
    body["blob"] = std::string(8u << 20, 'x'); // far more than the kernel buffers for a reader that never reads
    bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add", body), rec.Done("send"));
    ASSERT_TRUE(rec.WaitCount(3, 10s));
    auto events = rec.Events();
    // Unlike a failed connect, a stalled write happens on an established connection, so OnNetError
    // fires too, ahead of the failed completion and the unanswered report.
    EXPECT_EQ(events[0], "neterror DeviceAdd the request frame was not written within 0.3 s");
    EXPECT_EQ(events[1], "done send failed: the request frame was not written within 0.3 s");
    EXPECT_EQ(events[2], "unanswered DeviceAdd the request frame was not written within 0.3 s");
    EXPECT_TRUE(NoOpenConnections());
}

TEST_F(EventBusClient, ConnectionsWithoutReplyAreClosed) {
    // The server never answers: the idle time-out closes the connection.
    {
        Recorder local;
        // An empty script neither answers nor closes, which leaves the idle limit as the only
        // thing that ends the connection.
        peer.SetResponder([](const ReceivedRequest&) { return PeerScript{}; });
        EventBusOptions options;
        options.idleTimeout = 0.3;
        auto bus = Client(peer.port(), options);
        bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), local.Done("send"));
        ASSERT_TRUE(local.WaitCount(3));
        EXPECT_EQ(local.Events(), (std::vector<std::string>{"done send ok",
                                                            "neterror DeviceAdd no reply within 0.3 s; connection closed",
                                                            "unanswered DeviceAdd no reply within 0.3 s; connection closed"}));
        // Confirms from the peer's side that the time-out really closed the socket and did not
        // just report an error.
        EXPECT_TRUE(peer.WaitForClientCloses(1));
    }
    // The server hangs up without a word.
    {
        Recorder local;
        peer.SetResponder([](const ReceivedRequest&) { return PeerScript{CloseConnection()}; });
        auto bus = Client(peer.port());
        bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), local.Done("send"));
        // Two events, not three: a plain close by the server is no net error, but the request
        // still has to be reported as unanswered.
        ASSERT_TRUE(local.WaitCount(2));
        EXPECT_EQ(local.Events(), (std::vector<std::string>{"done send ok",
                                                            "unanswered DeviceAdd the server closed the connection without a reply"}));
    }
    EXPECT_TRUE(NoOpenConnections());
}

TEST_F(EventBusClient, EveryReplyOnTheConnectionIsDeliveredUntilTheServerCloses) {
    // Three replies in separate writes, well apart; the server keeps the connection.
    peer.SetResponder([](const ReceivedRequest&) {
        // The error reply in the middle must end neither the connection nor the delivery, so the
        // third frame still has to arrive after it.
        return PeerScript{SendBytes(Frame(MessageReply(Json{{"n", 1}}))), Pause(100ms), SendBytes(Frame(ErrReply("second"))),
                          Pause(100ms), SendBytes(Frame(MessageReply(Json{{"n", 3}})))};
    });
    auto bus = Client(peer.port());
    bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), nullptr);
    ASSERT_TRUE(rec.WaitCount(3));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{R"(completed DeviceAdd {"n":1})", "syserror DeviceAdd second",
                                                      R"(completed DeviceAdd {"n":3})"}));
    // Still open for whatever else the server sends.
    EXPECT_EQ(EventBus::OpenConnections(), 1u);
    EXPECT_EQ(peer.ClientClosedConnections(), 0);
}

TEST_F(EventBusClient, AnsweredConnectionsEndQuietlyWhenTheServerClosesOrFallsSilent) {
    // The server hangs up after its replies: closed, nothing reported.
    peer.SetResponder([](const ReceivedRequest&) {
        return PeerScript{SendBytes(Frame(MessageReply(Json{{"n", 1}}))), Pause(30ms),
                          SendBytes(Frame(MessageReply(Json{{"n", 2}}))), CloseConnection()};
    });
    {
        // Both blocks share the fixture's rec, so the list at the end of the test covers the two
        // ways of ending together.
        auto bus = Client(peer.port());
        bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), nullptr);
        ASSERT_TRUE(rec.WaitCount(2));
        EXPECT_TRUE(NoOpenConnections());
    }
    // The server keeps the connection open and says nothing more: the idle
    // time-out closes it, without an error, since the request was answered.
    peer.SetResponder([](const ReceivedRequest&) { return PeerScript{SendBytes(Frame(MessageReply(Json{{"n", 3}})))}; });
    {
        EventBusOptions options;
        // The same idle limit that gives a net error on an unanswered request has to pass silently
        // here.
        options.idleTimeout = 0.2;
        auto bus = Client(peer.port(), options);
        bus.SendAsync(EventBusType::DeviceAdd, Envelope("device_add"), nullptr);
        EXPECT_TRUE(peer.WaitForClientCloses(1));
        EXPECT_TRUE(NoOpenConnections());
    }
    // Leaves time for a late net error or unanswered line, either of which would make the full
    // list differ.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{R"(completed DeviceAdd {"n":1})", R"(completed DeviceAdd {"n":2})",
                                                      R"(completed DeviceAdd {"n":3})"}));
}

TEST(EventBusClientTls, TrustsOnlyItsCertificate) {
    const auto identity = MakeSelfSignedIdentity("event bus test", {"localhost"}, {"127.0.0.1"});
    const auto trusted = Common::Util::PemToX509::ParsePem(identity.certificatePem);
    EventBusPeer tlsPeer(identity);
    EventBusOptions tls;
    tls.useTls = true;
    tls.idleTimeout = 0.3; // the peer keeps answered connections open

    // With the server's own certificate as the trust anchor, the request goes through.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        Recorder rec;
        EventBus bus(host, tlsPeer.port(), trusted, tls);
        bus.SendAsync(EventBusType::FindOwnAuth, Envelope("find_own_auth", Json{{"k", "v"}}), rec.Done("send"));
        ASSERT_TRUE(rec.WaitCount(2));
        EXPECT_EQ(rec.Events(), (std::vector<std::string>{"done send ok", R"(completed FindOwnAuth {"success":true,"data":{"k":"v"}})"}));
    }
    // One request per host. This is also the base for the last count of the test, which must still
    // be 2 after the refused attempts.
    ASSERT_EQ(tlsPeer.Requests().size(), 2u);
    EXPECT_EQ(tlsPeer.Requests()[0].envelope["headers"]["action"], "find_own_auth");

    // Any other certificate (here the shipped one, which the peer does not hold) is refused.
    {
        Recorder rec;
        EventBus bus("127.0.0.1", tlsPeer.port(), ShippedCertificate(), tls);
        bus.SendAsync(EventBusType::FindOwnAuth, Envelope("find_own_auth"), rec.Done("send"));
        ASSERT_TRUE(rec.WaitCount(2));
        // A failed handshake is reported like a failed connect: the send itself fails, and its
        // message names the host.
        EXPECT_EQ(rec.Events()[0].rfind("done send failed: TLS handshake with 127.0.0.1 failed", 0), 0u) << rec.Events()[0];
    }
    // The right certificate under a name it was not issued for is refused too.
    {
        const auto other = MakeSelfSignedIdentity("other", {"other.test"}, {});
        EventBusPeer otherPeer(other);
        Recorder rec;
        EventBus bus("127.0.0.1", otherPeer.port(), Common::Util::PemToX509::ParsePem(other.certificatePem), tls);
        bus.SendAsync(EventBusType::FindOwnAuth, Envelope("find_own_auth"), rec.Done("send"));
        ASSERT_TRUE(rec.WaitCount(2));
        EXPECT_EQ(rec.Events()[0].rfind("done send failed: TLS handshake", 0), 0u) << rec.Events()[0];
        // The request must not leave the client before the server's identity is accepted, so the
        // peer has seen none.
        EXPECT_TRUE(otherPeer.Requests().empty());
    }
    EXPECT_EQ(tlsPeer.Requests().size(), 2u);
    EXPECT_TRUE(NoOpenConnections());
}

} // namespace
} // namespace Network
