// The device id and the login token: where each is kept, per server type, and
// the move of a token out of the plain preference store.
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "host/bridge/HostActivity.h"

namespace tuvo::test {
namespace {

class DeviceIdentity : public DeviceFixture {
protected:
    void SetUp() override { reachability->value = host::Reachability::NotReachable; }
    static host::Preferences StoredPreferences() { return host::Preferences(host::Preferences::DefaultFile()); }
};

TEST_F(DeviceIdentity, TheTokenIsKeptPerServerTypeInTheProtectedStoreOnly) {
    Build();
    manager->SaveLoginToken("tok-test");
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenTest"), "tok-test");
    EXPECT_EQ(CountCalls("lists"), 1u);

    settings->serverType = Config::ServerType::Production;
    manager->LoadLoginToken();
    EXPECT_EQ(manager->LoginToken, std::nullopt) << "the production server has no token yet";
    manager->SaveLoginToken("tok-prod");
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenProduction"), "tok-prod");

    settings->serverType = Config::ServerType::Test;
    manager->LoadLoginToken();
    EXPECT_EQ(manager->LoginToken, "tok-test");

    auto stored = StoredPreferences();
    EXPECT_FALSE(stored.HasKey("tuvo_login_tokenTest"));
    EXPECT_FALSE(stored.HasKey("tuvo_login_tokenProduction"));

    manager->ClearLoginToken();
    EXPECT_EQ(manager->LoginToken, std::nullopt);
    EXPECT_FALSE(credentials->values.count("tuvo_login_tokenTest"));
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenProduction"), "tok-prod");
    EXPECT_EQ(CountCalls("lists"), 3u);
}

TEST_F(DeviceIdentity, ATokenInThePlainStoreMovesToTheProtectedStoreAtStart) {
    auto& prefs = host::Preferences::Instance();
    prefs.SetString("tuvo_login_tokenTest", "old-token");
    prefs.Save();
    Build();
    Step();
    EXPECT_EQ(manager->LoginToken, "old-token");
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenTest"), "old-token");
    EXPECT_FALSE(prefs.HasKey("tuvo_login_tokenTest"));
    EXPECT_FALSE(StoredPreferences().HasKey("tuvo_login_tokenTest")) << "the removal is written to disk";
}

TEST_F(DeviceIdentity, APlainTokenStaysWhereItIsWhenTheProtectedStoreRefusesIt) {
    auto& prefs = host::Preferences::Instance();
    prefs.SetString("tuvo_login_tokenTest", "old-token");
    prefs.Save();
    credentials->failWrites = true;
    Build();
    Step();
    EXPECT_EQ(manager->LoginToken, "old-token");
    EXPECT_TRUE(StoredPreferences().HasKey("tuvo_login_tokenTest")) << "not lost";
    // Clearing removes it from both stores.
    credentials->failWrites = false;
    manager->ClearLoginToken();
    EXPECT_FALSE(prefs.HasKey("tuvo_login_tokenTest"));
    EXPECT_FALSE(StoredPreferences().HasKey("tuvo_login_tokenTest"));
}

TEST_F(DeviceIdentity, TheTokenGoesIntoTheRequestHeadersAndAnExpiredLoginClearsIt) {
    reachability->value = host::Reachability::ReachableViaLocalAreaNetwork;
    MarkRegistered();
    credentials->values["tuvo_login_tokenTest"] = "tok-A";
    Build("/error");
    ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    Settle();
    const auto before = server.peer().Requests().size();
    // The server says the login now belongs to another device.
    net->OnSysError(Network::EventBusType::FetchAllPayItems, std::string("expired_tuvo_token"));
    ASSERT_TRUE(StepUntil([&] { return server.peer().Requests().size() >= before + 2; }));
    EXPECT_EQ(manager->LoginToken, std::nullopt);
    EXPECT_FALSE(credentials->values.count("tuvo_login_tokenTest"));
    auto requests = server.peer().Requests();
    EXPECT_EQ(requests[before].envelope["headers"]["action"], "fetch_device_info");
    EXPECT_EQ(requests[before].envelope["headers"]["token"], "");
    EXPECT_EQ(requests[before + 1].envelope["headers"]["action"], "find_own_auth");
    EXPECT_EQ(requests[0].envelope["headers"]["token"], "tok-A");
}

TEST_F(DeviceIdentity, TheDeviceIdIsTheStoredOneOrTheHostsOrThePlatforms) {
    // None stored: the host's id, stored and written.
    Build();
    EXPECT_EQ(manager->DeviceId(), "mac-1");
    EXPECT_EQ(StoredPreferences().GetString("com.tuvo.tuvo.device.id"), "mac-1");

    // Stored: the host is not asked again.
    activity->macAddress = "mac-2";
    std::string id;
    EXPECT_TRUE(manager->GetDeviceId(id));
    EXPECT_EQ(id, "mac-1");

    // None stored and none from the host: the platform's identifier, or failure with nothing stored.
    host::Preferences::Instance().DeleteKey("com.tuvo.tuvo.device.id");
    activity->macAddress = "";
    const std::string platform = host::SystemInfo::DeviceUniqueIdentifier();
    id.clear();
    EXPECT_EQ(manager->GetDeviceId(id), !platform.empty());
    EXPECT_EQ(id, platform);
    EXPECT_EQ(host::Preferences::Instance().HasKey("com.tuvo.tuvo.device.id"), !platform.empty());
}

} // namespace
} // namespace tuvo::test
