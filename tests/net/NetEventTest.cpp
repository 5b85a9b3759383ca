// The request layer in a running scene: what goes on the wire, the hand-over
// of replies to the main thread once per frame, the login-moved sequence, and
// what a sender learns when its request fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/core/Files.h"
#include "net/NetEvent.h"
#include "support/EventBusPeer.h"
#include "support/HeadlessHost.h"

namespace Network {
namespace {

using namespace std::chrono_literals;
using namespace tuvo::test;
// The client's callbacks, raised here as its I/O thread raises them.
using Replies = EventBusHandler<EventBusType>;

// Runs one NetEvent component in a scene against a local peer and writes what its four events
// deliver into one list of texts. The tests step frames by hand, so a reply shows up in the list
// only after a step.
class NetEventTest : public HeadlessHost {
protected:
    void SetUp() override {
        auto* go = scene().CreateGameObject("NetEvent");
        net = go->AddComponent<NetEvent>();
        net->settings.test = ServerEndpoint{"127.0.0.1", peer.port()};
        // Nothing listens on the production port, so a test that switches to production gets a
        // refused connect without leaving the machine.
        net->settings.production = ServerEndpoint{"127.0.0.1", RefusedPort()};
        // The hook reads the field when it is called, so a test can change serverType after SetUp,
        // as long as that happens before the first request picks the server.
        net->hooks.serverType = [this] { return serverType; };
        net->hooks.deviceId = [] { return std::string("device-1"); };
        scene().Load();
        // The events are static and outlast the fixture, while the listeners point to it, so
        // TearDown has to take them off again.
        ids.push_back(NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& d) {
            events.push_back("completed " + Name(k) + " " + d.dump());
        }));
        sysIds.push_back(NetEvent::onSysErrorEvent.AddListener([this](EventBusType k, const std::optional<std::string>& t) {
            events.push_back("syserror " + Name(k) + " " + (t ? *t : "<null>"));
        }));
        errIds.push_back(NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& m) {
            events.push_back("error " + Name(k) + " " + m);
        }));
        errIds.push_back(NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string& why) {
            events.push_back("failed " + Name(k) + " " + why);
        }));
    }
    // One test calls this by hand to lose its listeners, and the framework then calls it again, so
    // removing an id that is already gone must do no harm.
    void TearDown() override {
        for (auto id : ids) NetEvent::onCompletedEvent.RemoveListener(id);
        for (auto id : sysIds) NetEvent::onSysErrorEvent.RemoveListener(id);
        NetEvent::onErrorEvent.RemoveAllListeners();
        NetEvent::onRequestFailedEvent.RemoveAllListeners();
    }

    static std::string Name(EventBusType k) { return std::string(EventBusTypeName(k)); }

    // Gives the text of the task's fault, or an empty string when it ended without one. Empty does
    // not prove that something was sent: an unknown server type also ends this way.
    std::string Send(EventBusType kind, Json body) { return Outcome(net->SendEvent(kind, std::move(body))); }

    EventBusPeer peer;
    NetEvent* net = nullptr;
    int serverType = kServerTypeTest;
    std::vector<std::string> events;
    std::vector<host::Event<EventBusType, const Json&>::Id> ids;
    std::vector<host::Event<EventBusType, const std::optional<std::string>&>::Id> sysIds;
    std::vector<std::uint64_t> errIds;
};

TEST_F(NetEventTest, EnvelopeCarriesCatalogueAddressActionIdentityAndToken) {
    net->hooks.loginToken = [] { return std::optional<std::string>("tok-123"); };
    Json body = Json::object();
    // The caller's members come first in the body, and "ip" and "device_id" are added behind them,
    // which fixes the order in the text compared below.
    body["mobile"] = "13800000000";
    ASSERT_EQ(Send(EventBusType::FetchCheckCode, body), "");
    ASSERT_TRUE(peer.WaitForRequests(1));
    auto r = peer.Requests()[0];
    // Before the public address is known the "ip" is "unknown".
    EXPECT_EQ(r.envelope.dump(),
              R"({"type":"send","address":"core-event-address","replyAddress":"core-event-address",)"
              R"("body":{"mobile":"13800000000","ip":"unknown","device_id":"device-1"},)"
              R"("headers":{"action":"fetch_check_code_unchecked","token":"tok-123"}})");
    // The reply reaches the main thread in a later frame.
    ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
    // The peer's standard answer returns the request body as "data", so the added members appear
    // here as well.
    EXPECT_EQ(events, (std::vector<std::string>{
                          R"(completed FetchCheckCode {"success":true,"data":{"mobile":"13800000000","ip":"unknown","device_id":"device-1"}})"}));
}

// Two sends with unusual bodies and tokens must still go out, and two bodies that cannot be
// completed must be refused before a connection is opened.
TEST_F(NetEventTest, BodyAndTokenEdgeCases) {
    net->hooks.ip = []() -> host::Task<std::string> { co_return "203.0.113.7"; };
    // A caller's own "device_id" stays; only "ip" is added.
    net->hooks.loginToken = [] { return std::optional<std::string>("   "); };
    Json own = Json::object();
    own["device_id"] = "mine";
    own["id"] = 5;
    // The token here is three spaces and goes out as "", the same as having no token in the next
    // request. The header is present in both cases.
    ASSERT_EQ(Send(EventBusType::CheckCreationHasPurchased, own), "");
    // No token at all.
    net->hooks.loginToken = [] { return std::optional<std::string>(); };
    ASSERT_EQ(Send(EventBusType::FindOwnAuth, Json::object()), "");
    ASSERT_TRUE(peer.WaitForRequests(2));
    std::vector<std::string> seen;
    // Each request has its own connection, so the peer may see them in either order. Sorting the
    // texts makes the comparison independent of that.
    for (auto& r : peer.Requests()) seen.push_back(r.envelope["body"].dump() + " " + r.envelope["headers"].dump());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"({"device_id":"mine","id":5,"ip":"203.0.113.7"} {"action":"check_creation_has_purchased","token":""})",
                        R"({"ip":"203.0.113.7","device_id":"device-1"} {"action":"find_own_auth","token":""})"}));
    // Which of the two kinds carries the pay address is left open here, again because the arrival
    // order is not fixed.
    EXPECT_EQ(peer.Requests()[0].envelope["address"] == "pay-event-address" ||
                  peer.Requests()[1].envelope["address"] == "pay-event-address",
              true);

    // A body that already holds "ip" is refused and nothing goes out.
    Json withIp = Json::object();
    withIp["ip"] = "1.1.1.1";
    EXPECT_EQ(Send(EventBusType::FindOwnAuth, withIp), "the request body already holds \"ip\"");
    EXPECT_EQ(Send(EventBusType::FindOwnAuth, Json::array()), "the request body must be a JSON object");
    // Gives a request sent by mistake time to arrive. Without the pause the count could be read
    // too early and the test would pass for the wrong reason.
    std::this_thread::sleep_for(50ms);
    // Two accepted sends made one connection each, and the two refused ones added none.
    EXPECT_EQ(peer.AcceptedConnections(), 2);
}

TEST_F(NetEventTest, KindsOutsideTheCatalogueAndOfflineSends) {
    EXPECT_EQ(Send(EventBusType::LocalType, Json::object()), "not supported event");
    // The casts make values that the enum type can hold but that no catalogue entry covers, one of
    // them negative. They must be turned down like LocalType and not be used as an index.
    EXPECT_EQ(Send(static_cast<EventBusType>(61), Json::object()), "not supported event");
    EXPECT_EQ(Send(static_cast<EventBusType>(-1), Json::object()), "not supported event");
    // The kind is checked before the client is made, so a refused kind leaves no client behind.
    EXPECT_EQ(net->eventBus(), nullptr);

    // Unreachable: ends at once, before even the kind is looked at; nothing is sent or queued.
    net->hooks.internetReachable = [] { return false; };
    EXPECT_FALSE(net->NetworkAvailable());
    // The same kind faulted above while the network was reachable. Now it ends without a fault,
    // which shows that reachability is tested first.
    auto offline = net->SendEvent(EventBusType::LocalType, Json::object());
    // No frame has run since the call, so the task must have finished inside SendEvent itself.
    EXPECT_TRUE(offline.Done());
    EXPECT_NO_THROW(offline.Result());
    auto dropped = net->SendEvent(EventBusType::DeviceAdd, Json::object());
    EXPECT_TRUE(dropped.Done());
    // Had anything been queued, these frames would have delivered it to the listeners.
    StepFrames(5);
    EXPECT_EQ(peer.AcceptedConnections(), 0);
    EXPECT_EQ(net->QueuedCount(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetEventTest, TheFirstRequestMakesTheClientForTheRestOfTheRun) {
    ASSERT_EQ(Send(EventBusType::DeviceAdd, Json::object()), "");
    auto first = net->eventBus();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->port(), peer.port());
    // The server type read at the first request decides for the whole run.
    serverType = kServerTypeProduction;
    // The production port refuses connections, so an empty outcome here also shows that the
    // request went through the client made for the test server.
    ASSERT_EQ(Send(EventBusType::DeviceAdd, Json::object()), "");
    EXPECT_EQ(net->eventBus(), first);
    EXPECT_TRUE(peer.WaitForRequests(2));
}

TEST_F(NetEventTest, AnUnknownServerTypeSendsNothing) {
    serverType = 7;
    // The value 7 is neither test nor production. The send ends quietly: no fault, no client and
    // no failure event.
    EXPECT_EQ(Send(EventBusType::DeviceAdd, Json::object()), "");
    EXPECT_EQ(net->eventBus(), nullptr);
    StepFrames(3);
    EXPECT_EQ(peer.AcceptedConnections(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetEventTest, RepliesOfEveryTypeReachTheirEvents) {
    // The peer picks its answer by action, so that one run covers a refusal, a server error and a
    // plain result. The last has no "success" member and still counts as completed.
    peer.SetResponder([](const ReceivedRequest& r) {
        const std::string action = r.envelope["headers"]["action"];
        Json reply;
        if (action == "device_add") reply = MessageReply(Json{{"success", false}, {"msg", "设备已存在"}});
        else if (action == "find_own_auth") reply = ErrReply("internal");
        else reply = MessageReply(Json{{"data", 1}});
        return PeerScript{SendBytes(Frame(reply))};
    });
    ASSERT_EQ(Send(EventBusType::DeviceAdd, Json::object()), "");
    ASSERT_EQ(Send(EventBusType::FindOwnAuth, Json::object()), "");
    ASSERT_EQ(Send(EventBusType::FetchOneRandomCreation, Json::object()), "");
    ASSERT_TRUE(StepUntil([&] { return events.size() >= 3; }));
    // The three answers come over separate connections, so their order is not fixed and the list
    // is sorted before comparing.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{R"(completed FetchOneRandomCreation {"data":1})",
                                                "error DeviceAdd 设备已存在", "syserror FindOwnAuth internal"}));
}

TEST_F(NetEventTest, EachQueueGivesAtMostOneEntryPerFrameOldestFirst) {
    // Eight entries go into three queues: five completed, two errors, one system error. One per
    // queue and frame gives three in the first frame, two in the second, one in each of the next
    // three and none in the sixth. Within a frame the order is completed, system error, error.
    for (int i = 0; i < 5; ++i) Replies::OnCompleted.Invoke(EventBusType::FetchDeviceInfo, Json{{"i", i}});
    Replies::OnError.Invoke(EventBusType::DeviceAdd, "e1");
    Replies::OnError.Invoke(EventBusType::DeviceAdd, "e2");
    Replies::OnSysError.Invoke(EventBusType::FindOwnAuth, std::nullopt);
    std::vector<std::vector<std::string>> frames;
    for (int f = 0; f < 6; ++f) {
        // Clearing before each step makes every saved list hold the events of that one frame.
        events.clear();
        Step();
        frames.push_back(events);
    }
    EXPECT_EQ(frames[0], (std::vector<std::string>{R"(completed FetchDeviceInfo {"i":0})", "syserror FindOwnAuth <null>",
                                                   "error DeviceAdd e1"}));
    EXPECT_EQ(frames[1], (std::vector<std::string>{R"(completed FetchDeviceInfo {"i":1})", "error DeviceAdd e2"}));
    EXPECT_EQ(frames[2], (std::vector<std::string>{R"(completed FetchDeviceInfo {"i":2})"}));
    EXPECT_EQ(frames[3], (std::vector<std::string>{R"(completed FetchDeviceInfo {"i":3})"}));
    EXPECT_EQ(frames[4], (std::vector<std::string>{R"(completed FetchDeviceInfo {"i":4})"}));
    EXPECT_TRUE(frames[5].empty());
    EXPECT_EQ(net->QueuedCount(), 0u);
}

TEST_F(NetEventTest, RepliesWithoutSubscribersAreDropped) {
    // Takes the listeners off early. The queues must still be emptied by the step, or entries
    // would pile up for as long as nobody listens.
    TearDown();
    Replies::OnCompleted.Invoke(EventBusType::FetchDeviceInfo, Json::object());
    Replies::OnError.Invoke(EventBusType::FetchDeviceInfo, "x");
    Step();
    EXPECT_EQ(net->QueuedCount(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetEventTest, ExpiredTokenRunsTheLoginMovedSteps) {
    std::vector<std::string> calls;
    bool fetchDone = false;
    net->hooks.clearLoginToken = [&] { calls.push_back("clear token"); };
    net->hooks.resetMainScene = [&] { calls.push_back("reset main scene"); };
    net->hooks.showAlertWindow = [&](const std::string& text) { calls.push_back("alert " + text); };
    net->hooks.fetchDeviceInfo = [&]() -> host::Task<void> {
        calls.push_back("fetch device info");
        // Holds the coroutine across frames until the test sets fetchDone. It refers to the test's
        // local variables, so the test must let it finish before returning.
        auto arrived = host::WaitUntil([&] { return fetchDone; });
        co_await arrived;
        calls.push_back("device info fetched");
    };
    net->hooks.refreshAuth = [&]() -> host::Task<void> {
        calls.push_back("refresh auth");
        co_return;
    };
    // All three queues have an entry before the first step, so that one frame shows what the
    // expired token does to the other two.
    Replies::OnSysError.Invoke(EventBusType::FetchDeviceInfo, std::string("expired_tuvo_token"));
    Replies::OnError.Invoke(EventBusType::DeviceAdd, "waiting");
    Replies::OnCompleted.Invoke(EventBusType::DeviceAdd, Json::object());

    Step();
    // No system-error event; the error waits one frame; the completed reply is not held back.
    EXPECT_EQ(events, (std::vector<std::string>{"completed DeviceAdd {}"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"clear token", "reset main scene", "alert 当前账号已在其它设备登录",
                                               "fetch device info"}));
    events.clear();
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"error DeviceAdd waiting"}));
    // The rights are refreshed only after the device record has arrived.
    StepFrames(3);
    // Still the four calls of the first frame: fetchDone is false, so neither the end of the fetch
    // nor the refresh may appear yet.
    EXPECT_EQ(calls.size(), 4u);
    fetchDone = true;
    StepFrames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"clear token", "reset main scene", "alert 当前账号已在其它设备登录",
                                               "fetch device info", "device info fetched", "refresh auth"}));

    // Only the exact text counts.
    events.clear();
    // A capital E is enough to make this an ordinary system error, which goes to the listeners.
    Replies::OnSysError.Invoke(EventBusType::FetchDeviceInfo, std::string("Expired_tuvo_token"));
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"syserror FetchDeviceInfo Expired_tuvo_token"}));
}

TEST_F(NetEventTest, ExpiredTokenFromTheServer) {
    int cleared = 0;
    net->hooks.clearLoginToken = [&] { ++cleared; };
    peer.SetResponder([](const ReceivedRequest&) { return PeerScript{SendBytes(Frame(ErrReply("expired_tuvo_token")))}; });
    ASSERT_EQ(Send(EventBusType::FetchDeviceInfo, Json::object()), "");
    ASSERT_TRUE(StepUntil([&] { return cleared == 1; }));
    // The extra frames let a late event show itself: the expired token must not also reach the
    // listeners as a system error.
    StepFrames(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetEventTest, FailedSendsFaultTheTaskAndTellTheSender) {
    // A refused connect: the task faults, and a later frame raises the failure with the kind.
    serverType = kServerTypeProduction;
    const std::string fault = Send(EventBusType::MobileLogin, Json::object());
    // rfind with position 0 tests for a prefix. The port that follows differs from run to run, so
    // the whole text cannot be compared.
    EXPECT_EQ(fault.rfind("cannot connect to 127.0.0.1:", 0), 0u) << fault;
    ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
    // The sender hears of the failure twice, through the task and through the event, but the event
    // itself must come just once.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("failed MobileLogin cannot connect", 0), 0u) << events[0];
}

TEST_F(NetEventTest, ACertificateThatCannotBeReadFailsTheRequestAndIsTriedAgain) {
    // The path is a global setting, so it is saved here to be put back for the later tests.
    const auto shipped = host::Paths::StreamingAssetsPath();
    TempDir empty;
    host::Paths::SetStreamingAssetsPath(empty.path());
    {
        LogCapture log;
        EXPECT_EQ(Send(EventBusType::DeviceAdd, Json::object()), "cannot read the certificate tuvo.pem");
    }
    // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // skip this line.
    host::Paths::SetStreamingAssetsPath(shipped);
    // A failed attempt must leave no half-made client, since the next request makes a new one only
    // when there is none.
    EXPECT_EQ(net->eventBus(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "failed DeviceAdd the event-bus client cannot be made: cannot read the certificate tuvo.pem"}));
    EXPECT_EQ(peer.AcceptedConnections(), 0);

    // The next request makes the client.
    EXPECT_EQ(Send(EventBusType::DeviceAdd, Json::object()), "");
    EXPECT_NE(net->eventBus(), nullptr);
    EXPECT_TRUE(peer.WaitForRequests(1));
}

TEST_F(NetEventTest, AServerThatNeverAnswersReleasesTheSender) {
    net->settings.idleTimeout = 0.2;
    // An empty script means the peer takes the request and sends nothing back.
    peer.SetResponder([](const ReceivedRequest&) { return PeerScript{}; });
    LogCapture log;
    // The task covers the sending alone, so it ends without a fault. The missing answer is
    // reported later, through the failure event.
    ASSERT_EQ(Send(EventBusType::PurchaseCreation, Json::object()), "");
    ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"failed PurchaseCreation no reply within 0.2 s; connection closed"}));
    // The network error itself is only logged.
    EXPECT_TRUE(log.Contains("PurchaseCreation: no reply within 0.2 s"));
    // The connection may still be closing when the event arrives, so the count is waited for and
    // not read once.
    EXPECT_TRUE(WaitFor([] { return EventBus::OpenConnections() == 0; }, 5000ms));
}

TEST_F(NetEventTest, ConcurrentFirstRequestsAreAllSent) {
    // All three calls are made before any frame runs, so the later ones may find the client still
    // being made. None of them may be lost or fail because of that.
    auto a = net->SendEvent(EventBusType::DeviceAdd, Json::object());
    auto b = net->SendEvent(EventBusType::FindOwnAuth, Json::object());
    auto c = net->SendEvent(EventBusType::FetchDeviceInfo, Json::object());
    ASSERT_TRUE(StepUntil([&] { return a.Done() && b.Done() && c.Done(); }));
    EXPECT_NO_THROW(a.Result());
    EXPECT_NO_THROW(b.Result());
    EXPECT_NO_THROW(c.Result());
    EXPECT_TRUE(peer.WaitForRequests(3));
    EXPECT_NE(net->eventBus(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return events.size() == 3; }));
}

TEST_F(NetEventTest, InstanceIsSetWhenTheSceneIsCreated) {
    // The static pointer must lead to the very component that the fixture added, as other code
    // reaches the request layer through it.
    EXPECT_EQ(NetEvent::Instance, net);
}

} // namespace
} // namespace Network
