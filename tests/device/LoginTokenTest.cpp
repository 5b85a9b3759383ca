// The device id and the login token: where each is kept, per server type, and
// the move of a token out of the plain preference store.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "DeviceFixture.h"
#include "host/bridge/HostActivity.h"
#include "host/secrets/CredentialCalls.h"

namespace tuvo::test {
namespace {

class DeviceIdentity : public DeviceFixture {
protected:
    void SetUp() override { reachability->value = host::Reachability::NotReachable; }
    static host::Preferences StoredPreferences() { return host::Preferences(host::Preferences::DefaultFile()); }
    // Steps frames until every store call has run and its answer has been taken.
    void SettleStore() {
        for (int round = 0; round < 100; ++round) {
            ASSERT_TRUE(StepUntil([&] { return host::CredentialCalls::Pending() == 0 && !manager->LoginTokenReading(); }));
            StepFrames(2);
            if (host::CredentialCalls::Pending() == 0 && !manager->LoginTokenReading()) return;
        }
        FAIL() << "the store calls never settled";
    }
};

// A store whose reads wait until the test opens the gate (or a few seconds
// pass, so that a build that reads on the frame loop fails instead of hanging),
// and which notes the thread of every call.
class GatedStore final : public host::CredentialStore {
public:
    explicit GatedStore(std::thread::id mainThread) : main_(mainThread) {}
    std::map<std::string, std::string> values;

    std::optional<std::string> Get(const std::string& key) override {
        std::unique_lock lock(mutex_);
        Note();
        ++readsStarted_;
        opened_.wait_for(lock, std::chrono::seconds(3), [&] { return open_; });
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::string& key, const std::string& secret) override {
        std::lock_guard lock(mutex_);
        Note();
        values[key] = secret;
        return true;
    }
    bool Delete(const std::string& key) override {
        std::lock_guard lock(mutex_);
        Note();
        values.erase(key);
        return true;
    }
    bool Persistent() const override { return true; }

    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int ReadsStarted() {
        std::lock_guard lock(mutex_);
        return readsStarted_;
    }
    int CallsOnTheMainThread() {
        std::lock_guard lock(mutex_);
        return onMain_;
    }

private:
    void Note() { onMain_ += std::this_thread::get_id() == main_; }
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int readsStarted_ = 0;
    int onMain_ = 0;
    std::thread::id main_;
};

TEST_F(DeviceIdentity, TheTokenIsKeptPerServerTypeInTheProtectedStoreOnly) {
    Build();
    SettleStore();
    manager->SaveLoginToken("tok-test");
    EXPECT_EQ(manager->LoginToken, "tok-test") << "at once, before the store has it";
    SettleStore();
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenTest"), "tok-test");
    EXPECT_EQ(CountCalls("lists"), 1u);

    settings->serverType = Config::ServerType::Production;
    manager->LoadLoginToken();
    SettleStore();
    EXPECT_EQ(manager->LoginToken, std::nullopt) << "the production server has no token yet";
    manager->SaveLoginToken("tok-prod");
    SettleStore();
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenProduction"), "tok-prod");

    settings->serverType = Config::ServerType::Test;
    manager->LoadLoginToken();
    SettleStore();
    EXPECT_EQ(manager->LoginToken, "tok-test");

    auto stored = StoredPreferences();
    EXPECT_FALSE(stored.HasKey("tuvo_login_tokenTest"));
    EXPECT_FALSE(stored.HasKey("tuvo_login_tokenProduction"));

    manager->ClearLoginToken();
    EXPECT_EQ(manager->LoginToken, std::nullopt);
    SettleStore();
    EXPECT_FALSE(credentials->values.count("tuvo_login_tokenTest"));
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenProduction"), "tok-prod");
    EXPECT_EQ(CountCalls("lists"), 3u);
}

TEST_F(DeviceIdentity, ATokenSavedOrClearedWhileTheReadIsUnderWayStands) {
    credentials->values["tuvo_login_tokenTest"] = "stored";
    Build();
    // Each load is answered after the change that follows it; the store ends
    // with the last word too, since its calls run in the order asked.
    manager->SaveLoginToken("newer");
    SettleStore();
    EXPECT_EQ(manager->LoginToken, "newer");
    EXPECT_EQ(credentials->values.at("tuvo_login_tokenTest"), "newer");
    manager->LoadLoginToken();
    manager->ClearLoginToken();
    SettleStore();
    EXPECT_EQ(manager->LoginToken, std::nullopt);
    EXPECT_FALSE(credentials->values.count("tuvo_login_tokenTest"));
}

TEST_F(DeviceIdentity, ATokenInThePlainStoreMovesToTheProtectedStoreAtStart) {
    auto& prefs = host::Preferences::Instance();
    prefs.SetString("tuvo_login_tokenTest", "old-token");
    prefs.Save();
    Build();
    SettleStore();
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
    SettleStore();
    EXPECT_EQ(manager->LoginToken, "old-token");
    EXPECT_TRUE(StoredPreferences().HasKey("tuvo_login_tokenTest")) << "not lost";
    // Clearing removes it from both stores.
    credentials->failWrites = false;
    manager->ClearLoginToken();
    SettleStore();
    EXPECT_FALSE(prefs.HasKey("tuvo_login_tokenTest"));
    EXPECT_FALSE(StoredPreferences().HasKey("tuvo_login_tokenTest"));
}

TEST_F(DeviceIdentity, StartUpNeverWaitsOnTheKeyringAndTheFirstRequestCarriesItsToken) {
    reachability->value = host::Reachability::ReachableViaLocalAreaNetwork;
    MarkRegistered();
    auto store = std::make_shared<GatedStore>(std::this_thread::get_id());
    store->values["tuvo_login_tokenTest"] = "tok-A";
    host::Services::SetCredentials(store);
    Build("/error");
    // The frames run on while the store has not answered; no request goes
    // out without the token that is on its way.
    ASSERT_TRUE(StepUntil([&] { return store->ReadsStarted() == 1; }));
    Settle(60);
    EXPECT_TRUE(manager->LoginTokenReading());
    EXPECT_EQ(manager->LoginToken, std::nullopt);
    EXPECT_EQ(server.peer().Requests().size(), 0u);

    store->Open();
    ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    EXPECT_EQ(manager->LoginToken, "tok-A");
    auto requests = server.peer().Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].envelope["headers"]["action"], "fetch_device_info");
    for (auto& r : requests) EXPECT_EQ(r.envelope["headers"]["token"], "tok-A");

    // Saving and clearing leave the frame loop alone too.
    manager->SaveLoginToken("tok-B");
    manager->ClearLoginToken();
    SettleStore();
    EXPECT_FALSE(store->values.count("tuvo_login_tokenTest"));
    EXPECT_EQ(store->CallsOnTheMainThread(), 0);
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
    Network::EventBusHandler<Network::EventBusType>::OnSysError.Invoke(Network::EventBusType::FetchAllPayItems, std::string("expired_tuvo_token"));
    ASSERT_TRUE(StepUntil([&] { return server.peer().Requests().size() >= before + 2; }));
    EXPECT_EQ(manager->LoginToken, std::nullopt);
    SettleStore();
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
