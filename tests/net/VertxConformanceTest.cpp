// Conformance of the client and the request layer with the real Vert.x TCP
// event-bus bridge: the envelope it accepts on the three addresses, the reply
// and "err" frames it sends, and the TLS setting against its TLS server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/StreamingAssets.h"
#include "host/core/Files.h"
#include "net/NetEvent.h"
#include "support/EventBusPeer.h"
#include "support/HeadlessHost.h"
#include "support/TestCertificate.h"
#include "support/VertxBridge.h"

namespace Network {
namespace {

using namespace std::chrono_literals;
using namespace tuvo::test;

// The Java source of the bridge program, found through a directory macro that the build must
// define. The plain suite and the TLS test start their bridges from it.
const std::filesystem::path kPeerSource = std::filesystem::path(TUVO_NET_TEST_DIR) / "vertx" / "BridgePeer.java";

// Runs NetEvent against one bridge shared by the whole suite, with a fresh scene object for each
// test. Listeners sort what comes back into two lists: successful replies go to completed, the
// three kinds of failure become lines of text in events.
class VertxConformance : public HeadlessHost {
protected:
    // A bridge that cannot start must not throw out of the suite set-up. The reason is kept, and
    // SetUp then fails each test with it.
    static void SetUpTestSuite() {
        try {
            bridge_ = std::make_unique<VertxBridge>(kPeerSource);
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }
    static void TearDownTestSuite() { bridge_.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // bridge without checking it.
        ASSERT_NE(bridge_, nullptr) << startError_;
        auto* go = scene().CreateGameObject("NetEvent");
        net = go->AddComponent<NetEvent>();
        // The endpoint and the hooks are filled in before the scene loads, so nothing started by
        // the load can find them unset. The endpoint belongs to the test server type that the next
        // hook returns.
        net->settings.test = ServerEndpoint{"127.0.0.1", bridge_->port()};
        net->hooks.serverType = [] { return kServerTypeTest; };
        net->hooks.deviceId = [] { return std::string("device-7"); };
        net->hooks.loginToken = [] { return std::optional<std::string>("token-abc"); };
        net->hooks.ip = []() -> host::Task<std::string> { co_return "198.51.100.4"; };
        scene().Load();
        // These events are static and the listeners capture this, so TearDown has to remove them
        // before the fixture goes.
        NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& d) { completed.emplace_back(k, d); });
        // The text is optional here. A missing one is written as <null>, to keep it apart from an
        // empty one.
        NetEvent::onSysErrorEvent.AddListener([this](EventBusType k, const std::optional<std::string>& t) {
            events.push_back("syserror " + std::string(EventBusTypeName(k)) + " " + (t ? *t : "<null>"));
        });
        NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& m) {
            events.push_back("error " + std::string(EventBusTypeName(k)) + " " + m);
        });
        NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string& why) {
            events.push_back("failed " + std::string(EventBusTypeName(k)) + " " + why);
        });
    }
    // Drops every listener of the four events; one left behind would call into a destroyed fixture
    // during the next test.
    void TearDown() override {
        NetEvent::onCompletedEvent.RemoveAllListeners();
        NetEvent::onSysErrorEvent.RemoveAllListeners();
        NetEvent::onErrorEvent.RemoveAllListeners();
        NetEvent::onRequestFailedEvent.RemoveAllListeners();
    }

    // An empty string means the request was sent. The answer comes later, while frames are
    // stepped, through completed or events.
    std::string Send(EventBusType kind, Json body) { return Outcome(net->SendEvent(kind, std::move(body))); }
    // Finds the first reply of a kind, or null if none has come. The pointer goes into the vector,
    // so it must not be kept across further frames that may add a reply.
    const Json* CompletedFor(EventBusType kind) const {
        for (auto& [k, d] : completed)
            if (k == kind) return &d;
        return nullptr;
    }

    static inline std::unique_ptr<VertxBridge> bridge_;
    static inline std::string startError_;
    NetEvent* net = nullptr;
    std::vector<std::pair<EventBusType, Json>> completed;
    std::vector<std::string> events;
};

TEST_F(VertxConformance, EachAddressTakesTheEnvelopeAndAnswersItsKind) {
    // Set for the end of this test, where the idle connections must close within the 10000 ms
    // wait.
    net->settings.idleTimeout = 3.0;
    const EventBusType kinds[] = {EventBusType::MobileLogin, EventBusType::FetchAllPayItems,
                                  EventBusType::FirstPageQueryComponents};
    for (auto kind : kinds) {
        Json body = Json::object();
        body["mobile"] = "13800000000";
        body["note"] = "当前账号";
        ASSERT_EQ(Send(kind, body), "") << EventBusTypeName(kind);
    }
    // Replies may come back in any order, so the test waits for the count and then looks each one
    // up by its kind.
    ASSERT_TRUE(StepUntil([&] { return completed.size() == 3; }));
    for (auto kind : kinds) {
        SCOPED_TRACE(EventBusTypeName(kind));
        const auto info = *LookUpEventBusType(kind);
        const Json* reply = CompletedFor(kind);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ((*reply)["success"], true);
        const Json& data = (*reply)["data"];
        // What the consumer behind the bridge received: the address, the headers and the body in our order.
        EXPECT_EQ(data["address"], info.address);
        EXPECT_EQ(data["action"], info.action);
        EXPECT_EQ(data["token"], "token-abc");
        // Compared as text because the order counts: the caller's fields come first as they were
        // added, then ip and device_id from the hooks.
        EXPECT_EQ(data["body"].dump(),
                  R"({"mobile":"13800000000","note":"当前账号","ip":"198.51.100.4","device_id":"device-7"})");
    }
    EXPECT_TRUE(events.empty());
    // The bridge keeps answered connections open; the idle time-out ends
    // them, quietly, since each request had its reply.
    EXPECT_TRUE(WaitFor([] { return EventBus::OpenConnections() == 0; }, 10000ms));
    // Gives an event queued by the closing connections a chance to be delivered before the list is
    // checked again.
    StepFrames(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(VertxConformance, FailedRepliesErrFramesAndPlainBodies) {
    // The mode field tells the peer how to answer. A reply with success false raises onErrorEvent,
    // an "err" frame raises onSysErrorEvent, and a plain body without a success field still counts
    // as completed.
    ASSERT_EQ(Send(EventBusType::CreatePayOrder, Json{{"mode", "fail"}, {"reason", "库存不足"}}), "");
    ASSERT_EQ(Send(EventBusType::DeviceAdd, Json{{"mode", "err"}, {"reason", "server busy"}}), "");
    ASSERT_EQ(Send(EventBusType::FetchTimesOfExportStlFree, Json{{"mode", "plain"}}), "");
    ASSERT_TRUE(StepUntil([&] { return events.size() == 2 && completed.size() == 1; }));
    // The order of arrival is not fixed. After sorting, the "error" line stands before the
    // "syserror" line.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"error CreatePayOrder 库存不足", "syserror DeviceAdd server busy"}));
    EXPECT_EQ(completed[0].first, EventBusType::FetchTimesOfExportStlFree);
    EXPECT_FALSE(completed[0].second.contains("success"));
    EXPECT_EQ(completed[0].second["data"]["mode"], "plain");
}

TEST_F(VertxConformance, ExpiredTokenFromTheBridge) {
    std::vector<std::string> calls;
    net->hooks.clearLoginToken = [&] { calls.push_back("clear"); };
    net->hooks.showAlertWindow = [&](const std::string& t) { calls.push_back("alert " + t); };
    // This one reason is handled apart from other "err" frames: the stored token is cleared first,
    // then the alert is shown, and no system error event follows.
    ASSERT_EQ(Send(EventBusType::FetchDeviceInfo, Json{{"mode", "err"}, {"reason", "expired_tuvo_token"}}), "");
    ASSERT_TRUE(StepUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"clear", "alert 当前账号已在其它设备登录"}));
    StepFrames(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(VertxConformance, ALargeBodySpansManyReads) {
    // 1,048,576 bytes. The peer sends the body back inside its reply, so the large text crosses
    // the connection in both directions.
    const std::string big(1u << 20, 'z');
    ASSERT_EQ(Send(EventBusType::CommitDeviceFeedback, Json{{"content", big}}), "");
    ASSERT_TRUE(StepUntil([&] { return completed.size() == 1; }));
    EXPECT_EQ(completed[0].second["data"]["body"]["content"], big);
}

TEST(VertxConformanceTls, TheBridgeOverTlsWithItsCertificateAsTheOnlyAnchor) {
    const auto identity = MakeSelfSignedIdentity("vertx bridge", {"localhost"}, {"127.0.0.1"});
    std::unique_ptr<VertxBridge> bridge;
    try {
        bridge = std::make_unique<VertxBridge>(kPeerSource, identity);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    EventBusOptions tls;
    tls.useTls = true;
    // EventBus is used directly here, so the envelope that NetEvent would otherwise fill in is
    // built by hand. Both clients send the same one.
    auto envelope = JsonMessage::Builder()
                        .Type("send")
                        .Address("standard-event-address")
                        .ReplyAddress("standard-event-address")
                        .Body(Json{{"k", 1}})
                        .Headers(Json{{"action", "fetch_one_random_creation"}, {"token", ""}})
                        .Build();
    // The callbacks may run on other threads, as no frame loop is stepped here, so the results
    // below are shared under this lock.
    std::mutex m;
    std::vector<std::string> seen;
    auto id = EventBusHandler<EventBusType>::OnCompleted.Add([&](EventBusType, const Json& body) {
        std::lock_guard lock(m);
        seen.push_back(body["data"]["action"].get<std::string>());
    });
    std::optional<std::string> goodResult, badResult;
    bool goodDone = false, badDone = false;
    EventBus good("127.0.0.1", bridge->port(), Common::Util::PemToX509::ParsePem(identity.certificatePem), tls);
    // The callback receives nullopt on success and an error text on failure. The separate flag is
    // needed because nullopt is also the value before the callback has run.
    good.SendAsync(EventBusType::FetchOneRandomCreation, envelope, [&](std::optional<std::string> e) {
        std::lock_guard lock(m);
        goodResult = e;
        goodDone = true;
    });
    // The shipped certificate does not vouch for this server.
    auto shipped = host::ReadFile(host::Paths::StreamingAssetsPath() / "tuvo.pem");
    ASSERT_TRUE(shipped);
    EventBus bad("127.0.0.1", bridge->port(), Common::Util::PemToX509::ParsePem(*shipped), tls);
    bad.SendAsync(EventBusType::FetchOneRandomCreation, envelope, [&](std::optional<std::string> e) {
        std::lock_guard lock(m);
        badResult = e;
        badDone = true;
    });
    // The end of a send and the arrival of its reply are reported separately, so the wait covers
    // both sends and the one reply expected.
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard lock(m);
        return goodDone && badDone && seen.size() == 1;
    }, 10000ms));
    // The handler captures local variables by reference and the event is static, so it is removed
    // before they go out of scope.
    EventBusHandler<EventBusType>::OnCompleted.Remove(id);
    std::lock_guard lock(m);
    EXPECT_EQ(goodResult, std::nullopt);
    ASSERT_TRUE(badResult.has_value());
    // Searching backwards from position 0 is a test for a prefix: the error must begin with these
    // words.
    EXPECT_EQ(badResult->rfind("TLS handshake", 0), 0u) << *badResult;
    // Exactly one reply: the client whose handshake failed got none.
    EXPECT_EQ(seen, std::vector<std::string>{"fetch_one_random_creation"});
}

} // namespace
} // namespace Network
