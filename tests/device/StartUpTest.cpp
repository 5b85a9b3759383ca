// The start-up requests against the device server and the address echo: what
// goes out, in which order, once; and how the steps recover from requests
// that got no reply.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceFixture.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The requests that follow once the record step may run, in sending order. Tests compare the whole
// list, so a missing, repeated or reordered request fails them.
const std::vector<std::string> kRecordSequence = {
    "fetch_device_info", "find_own_auth", "allow_to_show_publish_creation_button", "allow_to_show_mirror_creation_qrcode",
    "allow_to_show_device_identity_qrcode"};

// Relies on ordered_json, which keeps the order of insertion; the default json type sorts its
// keys, and the field order could not be checked.
std::vector<std::string> Keys(const Json& j) {
    std::vector<std::string> k;
    for (auto& [key, v] : j.items()) k.push_back(key);
    return k;
}

// Works on its own copy and drops every occurrence, so a caller has to check separately how often
// the dropped action was sent.
std::vector<std::string> Without(std::vector<std::string> v, const std::string& drop) {
    std::erase(v, drop);
    return v;
}

// Adds no SetUp of its own: each test prepares the stored preferences, the echo and the server's
// answers first and calls Build itself, since the requests begin with the first frames after it.
class StartUp : public DeviceFixture {};

TEST_F(StartUp, FirstStartWithTheEchoFailingRegistersOnceThenFetchesRecordRightsAndFlags) {
    credentials->values["tuvo_login_tokenTest"] = "tok-A";
    // 0x1000B is category 1 with bits 0, 1 and 3, and 0x20001 is category 2 with bit 0. Bit 2 of
    // category 1 is left out, which is why AllowToDeleteNetCreation is expected to be false below.
    server.SetRights(Json::array({0x1000B, 0x20001}));
    LogCapture log;
    Build("/error");
    ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    // Six is the registration plus the five requests of the record sequence.
    ASSERT_TRUE(server.peer().WaitForRequests(6));
    // Extra frames after the last expected request, so that a duplicate would show up in the list
    // compared below.
    Settle();

    std::vector<std::string> expected = {"device_add"};
    expected.insert(expected.end(), kRecordSequence.begin(), kRecordSequence.end());
    EXPECT_EQ(server.Actions(), expected) << "the record waits for the registration; nothing is sent twice";
    EXPECT_EQ(CountCalls("fetchOneCreation"), 1u);

    const Json add = server.Bodies("device_add").at(0);
    // The comparison covers the order of the fields as well as their names.
    EXPECT_EQ(Keys(add), (std::vector<std::string>{"id", "device_model", "device_name", "area_code", "os", "ip", "device_id"}));
    EXPECT_EQ(add["id"], "mac-1");
    // The address echo failed, and a first start registers all the same, with the address given as
    // "unknown".
    EXPECT_EQ(add["device_name"], "ANDROID");
    EXPECT_EQ(add["ip"], "unknown");
    EXPECT_EQ(add["device_id"], "mac-1");
    EXPECT_EQ(server.Bodies("fetch_device_info").at(0).dump(), R"({"device_id":"mac-1","ip":"unknown"})");
    EXPECT_EQ(server.Bodies("find_own_auth").at(0).dump(), R"({"device_id":"mac-1","ip":"unknown"})");
    // Includes the registration: the token read from the store is in place before the first
    // request leaves.
    for (auto& r : server.peer().Requests()) EXPECT_EQ(r.envelope["headers"]["token"], "tok-A");

    auto& prefs = host::Preferences::Instance();
    // The mark that a registration succeeded; with it set, a later start does not hold the record
    // back for the registration.
    EXPECT_EQ(prefs.GetInt("UploadedDeviceInfo"), 1);
    EXPECT_EQ(prefs.GetString("com.tuvo.tuvo.device.id"), "mac-1");
    EXPECT_TRUE(log.Contains("上传设备信息成功："));
    EXPECT_TRUE(log.Contains("获取设备相关信息"));

    // The record, the rights and the flags arrived.
    EXPECT_EQ(manager->Username, "小明");
    EXPECT_EQ(manager->Balance, 12345);
    EXPECT_EQ(manager->DBDeviceId, "db-42");
    EXPECT_TRUE(manager->IsValid);
    EXPECT_TRUE(auth->AllowToExportStl());
    EXPECT_TRUE(auth->AllowToUsePavilionMode());
    EXPECT_FALSE(auth->AllowToDeleteNetCreation());
    EXPECT_TRUE(manager->AllowToShowPublishButton);
    EXPECT_TRUE(manager->AllowToShowMirrorCreationQrcode);
    EXPECT_FALSE(manager->AllowToShowDeviceIdentityQrcode);
    EXPECT_EQ(manager->CurrentIp(), "unknown");
    EXPECT_FALSE(manager->RegistrationInFlight());
    EXPECT_FALSE(manager->DeviceInfoInFlight());
}

TEST_F(StartUp, FirstStartWithTheEchoSucceedingRegistersOnceWithTheTrimmedAddress) {
    // The trailing newline must not reach the server; the checks below expect the bare address in
    // the manager and in both request bodies.
    https.SetEchoText("203.0.113.9\n");
    Build("/");
    ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    ASSERT_TRUE(server.peer().WaitForRequests(6));
    Settle();
    std::vector<std::string> expected = {"device_add"};
    expected.insert(expected.end(), kRecordSequence.begin(), kRecordSequence.end());
    EXPECT_EQ(server.Actions(), expected);
    EXPECT_EQ(manager->CurrentIp(), "203.0.113.9");
    EXPECT_EQ(server.Bodies("device_add").at(0)["ip"], "203.0.113.9");
    EXPECT_EQ(server.Bodies("fetch_device_info").at(0)["ip"], "203.0.113.9");
}

TEST_F(StartUp, ALaterStartFetchesTheRecordAtOnceAndRegistersAfterTheEcho) {
    MarkRegistered();
    host::Preferences::Instance().SetString("com.tuvo.tuvo.device.id", "stored-id");
    https.SetEchoText(" 198.51.100.4\r\n");
    // The echo answers only once the record has reached the server: the record
    // does not wait for it, and goes out with the address still unknown.
    https.HoldEcho(true);
    Build("/");
    // A single frame, with the echo still held, is enough to show that the record depends on
    // neither the echo nor the registration.
    Step();
    EXPECT_TRUE(manager->DeviceInfoInFlight()) << "the record goes out in the first frame";
    ASSERT_TRUE(StepUntil([&] { return server.Count("fetch_device_info") == 1; }));
    EXPECT_EQ(server.Count("device_add"), 0u) << "the registration waits for the echo";
    https.HoldEcho(false);
    // The registration is awaited by name because it runs beside the record sequence and may
    // finish after it.
    ASSERT_TRUE(StepUntil([&] { return StartUpDone() && server.Count("device_add") == 1; }));
    Settle();
    // The registration can land anywhere among the other requests, so it is taken out before the
    // order is compared and counted on its own below.
    EXPECT_EQ(Without(server.Actions(), "device_add"), kRecordSequence);
    EXPECT_EQ(server.Count("device_add"), 1u);
    EXPECT_EQ(server.Bodies("fetch_device_info").at(0).dump(), R"({"device_id":"stored-id","ip":"unknown"})");
    const Json add = server.Bodies("device_add").at(0);
    EXPECT_EQ(add["id"], "stored-id");
    // The echo text had a leading space and a trailing CR LF; both ends are trimmed.
    EXPECT_EQ(add["ip"], "198.51.100.4");
}

TEST_F(StartUp, AnEchoThatIsNoAddressKeepsUnknownAndDoesNotRegister) {
    MarkRegistered();
    https.SetEchoText("<html>please log in to the hotspot</html>\n");
    Build("/");
    // Waits until the echo has been asked, otherwise the zero registrations below could just mean
    // that it had not run yet.
    ASSERT_TRUE(StepUntil([&] { return StartUpDone() && https.Requests("/") >= 1; }));
    Settle();
    EXPECT_EQ(manager->CurrentIp(), "unknown");
    // A device already marked as registered does not register again with an unknown address,
    // unlike a first start, which does.
    EXPECT_EQ(server.Count("device_add"), 0u);
}

TEST_F(StartUp, OfflineNothingIsSentUntilTheNetworkComesBack) {
    reachability->value = host::Reachability::NotReachable;
    Build("/");
    Settle(20);
    EXPECT_EQ(server.peer().AcceptedConnections(), 0);
    EXPECT_EQ(https.Requests("/"), 0);
    // The per-frame registration takes over once reachable (the start step's echo was skipped).
    reachability->value = host::Reachability::ReachableViaLocalAreaNetwork;
    // Nothing is rebuilt: the same manager notices the change of reachability while frames run,
    // then registers and completes the start-up.
    ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    EXPECT_EQ(server.Count("device_add"), 1u);
}

TEST_F(StartUp, ARecordRequestThatCannotConnectIsTriedAgainWithAGrowingPause) {
    MarkRegistered();
    // Set before Build, so that the first try already meets a port that refuses connections.
    eventBusPort = RefusedPort();
    LogCapture log;
    std::vector<double> failures, tries;
    // The event is static and outlives the test, while the lambda refers to local variables. The
    // id is kept so that the listener can be removed before they go away.
    auto id = Network::NetEvent::onRequestFailedEvent.AddListener([&](Network::EventBusType k, const std::string&) {
        if (k == Network::EventBusType::FetchDeviceInfo) failures.push_back(scene().time().realtimeSinceStartup);
    });
    Build("/error");
    // A quarter second per frame: the pauses are 2, 4 and 8 s. A pause runs from a
    // failure handled to the next try going out; how many frames a try takes to
    // fail depends on the I/O threads, so it is not part of what is measured.
    bool wasInFlight = false;
    ASSERT_TRUE(StepUntil(
        [&] {
            // Only the change from not in flight to in flight is recorded, so a try that stays in
            // flight for several frames counts once.
            const bool inFlight = manager->DeviceInfoInFlight();
            if (inFlight && !wasInFlight) tries.push_back(scene().time().realtimeSinceStartup);
            wasInFlight = inFlight;
            return failures.size() >= 3;
        },
        0.25, 15000ms));
    Network::NetEvent::onRequestFailedEvent.RemoveListener(id);
    EXPECT_FALSE(manager->DeviceInfoInFlight());
    ASSERT_EQ(tries.size(), 3u) << "one try per failure, each one going out after its pause";
    EXPECT_EQ(tries[0], 0.25) << "the first try goes out in the first frame";
    // Each try goes out in the first frame at or past the end of its pause.
    EXPECT_GE(tries[1] - failures[0], 2.0);
    // The bound is the pause plus one frame. If the first failure is handled at 0.75, the pause
    // ends at 2.75 and the try must go out in that frame; going out at 3.0 would fail.
    EXPECT_LT(tries[1] - failures[0], 2.25);
    EXPECT_GE(tries[2] - failures[1], 4.0);
    EXPECT_LT(tries[2] - failures[1], 4.25);
    EXPECT_EQ(CountCalls("fetchOneCreation"), 0u) << "a failed record request stops the sequence";
    // Three failures have happened by now, yet the line may appear a single time.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) { return l.find("fetch_device_info got no reply") != std::string::npos; }),
              1)
        << "a request that keeps failing is logged once";
    for (const char* line : {"the start-up requests stopped", "获取设备相关信息"})
        EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                                [&](const std::string& l) { return l.find(line) != std::string::npos; }),
                  1)
            << line;
}

TEST_F(StartUp, ARecordRequestLeftUnansweredIsSentAgainAndTheStartUpCompletes) {
    MarkRegistered();
    server.SetAnswer("fetch_device_info", DeviceServerPeer::Answer::Close);
    LogCapture log;
    Build("/error");
    // Waits for the failure to be taken as well, not just for the request to arrive, so the switch
    // to a normal answer applies to the next try.
    ASSERT_TRUE(StepUntil([&] { return server.Count("fetch_device_info") == 1 && !manager->DeviceInfoInFlight(); }));
    EXPECT_FALSE(manager->FetchedDeviceInfo());
    server.SetAnswer("fetch_device_info", DeviceServerPeer::Answer::Normal);
    // A quarter second per frame lets the pause before the next try pass in a few frames.
    ASSERT_TRUE(StepUntil([&] { return manager->FetchedDeviceInfo(); }, 0.25));
    Settle();
    // One request left unanswered and one answered; success ends the retries.
    EXPECT_EQ(server.Count("fetch_device_info"), 2u);
    EXPECT_EQ(manager->Username, "小明");
    EXPECT_TRUE(log.Contains("fetch_device_info got no reply"));
    EXPECT_TRUE(log.Contains("fetch_device_info answers again")) << "and once when it recovers";
}

TEST_F(StartUp, AnErrorReplyReopensTheRecordStepAndSetsTheNameUnknown) {
    MarkRegistered();
    server.SetAnswer("fetch_device_info", DeviceServerPeer::Answer::Error);
    Build("/error");
    // A second request shows that an error reply, though it is a reply, does not count as having
    // fetched the record.
    ASSERT_TRUE(StepUntil([&] { return server.Count("fetch_device_info") >= 2; }));
    EXPECT_EQ(manager->Username, "unknown");
    server.SetAnswer("fetch_device_info", DeviceServerPeer::Answer::Normal);
    ASSERT_TRUE(StepUntil([&] { return manager->FetchedDeviceInfo(); }));
    EXPECT_EQ(manager->Username, "小明");
}

TEST_F(StartUp, ARegistrationThatCannotConnectIsTriedAgainLater) {
    eventBusPort = RefusedPort();
    LogCapture log;
    int failures = 0;
    auto id = Network::NetEvent::onRequestFailedEvent.AddListener([&](Network::EventBusType k, const std::string&) {
        // Adds one for each failed registration and zero for the other kinds.
        failures += k == Network::EventBusType::DeviceAdd;
    });
    Build("/error");
    ASSERT_TRUE(StepUntil([&] { return failures >= 3; }, 0.25));
    Network::NetEvent::onRequestFailedEvent.RemoveListener(id);
    // The mark must not be set by a failed try, or the next start would take the device for
    // registered.
    EXPECT_FALSE(host::Preferences::Instance().HasKey("UploadedDeviceInfo"));
    // At most one rather than exactly one: the test leaves open which of the two lines a refused
    // connection produces.
    for (const char* line : {"device_add got no reply", "device_add could not be sent"})
        EXPECT_LE(std::count_if(log.lines().begin(), log.lines().end(),
                                [&](const std::string& l) { return l.find(line) != std::string::npos; }),
                  1)
            << line << ": told once, not at every try";
}

} // namespace
} // namespace tuvo::test
