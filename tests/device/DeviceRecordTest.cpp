// The device record: which keys it reads, what a missing or broken key does,
// and how "use_scene_type" switches the display modes.
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "net/DeviceInfo.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Network::EventBusType;

// The numbers all differ, so a value stored in the wrong member fails the comparison.
Json FullRecord() {
    return Json{{"device_name", "小明"},
                {"printable_times", 3},
                {"withdraw_amount_down", 1000},
                {"withdraw_amount_up", 500000},
                {"learning_coins", 25},
                {"balance", 12345},
                {"creation_income", 800},
                {"creation_total_income", 2600},
                {"bound_mobile", "138****0000"},
                {"device_id_hash", "a1b2c3"},
                {"device_id", "db-42"},
                {"valid", true},
                {"has_shop", true}};
}

Json Data(Json record) { return Json{{"success", true}, {"data", std::move(record)}}; }

class DeviceRecord : public DeviceFixture {
protected:
    // Offline, so that only the replies given here reach the device state.
    void SetUp() override {
        reachability->value = host::Reachability::NotReachable;
        Build("/error");
        // Set after Build, so a test can tell a name that was left alone from one that was
        // written.
        manager->Username = "before";
    }
    // Gathers what a record writes, so one comparison also catches members that should not have
    // changed. DBDeviceId is not part of it and is checked on its own.
    struct State {
        std::optional<std::string> username;
        int printable, down, up, coins, balance;
        std::optional<std::string> mobile, hash;
        bool valid, shop;
        bool operator==(const State&) const = default;
    };
    State Now() const {
        auto* m = manager;
        return {m->Username, m->PrintableTimes, m->WithdrawAmountDown, m->WithdrawAmountUp, m->LearningCoins, m->Balance,
                m->BoundMobile, m->DeviceIdHash, m->IsValid, m->HasShop};
    }
};

// Values read before a broken required key stay in place, and those after it are never reached.
// The name is written last, and only for a valid record, so a record that breaks off leaves
// "before" standing even though device_name was present.
TEST_F(DeviceRecord, KeysAreReadInOrderAndAMissingRequiredKeyStopsThere) {
    struct Case {
        const char* name;
        std::function<Json()> record;
        State expected;
        bool updatesAccount;
    };
    const State untouched{"before", 0, 0, 0, 0, 0, std::nullopt, std::nullopt, false, false};
    std::vector<Case> cases = {
        {"full", FullRecord, {"小明", 3, 1000, 500000, 25, 12345, "138****0000", "a1b2c3", true, true}, true},
        {"required key missing in the middle",
         [] {
             // printable_times comes before the gap, so 3 is kept; the amounts, coins and
             // everything later stay at their defaults.
             Json r = FullRecord();
             r.erase("withdraw_amount_down");
             return r;
         },
         {"before", 3, 0, 0, 0, 0, std::nullopt, std::nullopt, false, false},
         false},
        {"required key of the wrong kind",
         [] {
             Json r = FullRecord();
             // The text "3" is not converted to a number. As this is the first value to be stored,
             // nothing at all changes.
             r["printable_times"] = "3";
             return r;
         },
         untouched,
         false},
        {"optional keys absent",
         [] {
             // Coins, balance, mobile and hash may be missing without stopping the reading, so
             // valid and has_shop still get through and the name is written.
             return Json{{"device_name", "小红"}, {"printable_times", 1}, {"withdraw_amount_down", 10},
                         {"withdraw_amount_up", 20},  {"valid", true},         {"has_shop", false}};
         },
         {"小红", 1, 10, 20, 0, 0, std::nullopt, std::nullopt, true, false},
         true},
        {"valid false keeps the name",
         [] {
             Json r = FullRecord();
             // An invalid record is still read to its end and still updates the account; only the
             // name is withheld.
             r["valid"] = false;
             return r;
         },
         {"before", 3, 1000, 500000, 25, 12345, "138****0000", "a1b2c3", false, true},
         true},
        {"null mobile reads as none",
         [] {
             Json r = FullRecord();
             // An explicit null is a value, unlike an absent key: it empties the mobile.
             r["bound_mobile"] = nullptr;
             return r;
         },
         {"小明", 3, 1000, 500000, 25, 12345, std::nullopt, "a1b2c3", true, true},
         true},
        {"has_shop missing after valid",
         [] {
             Json r = FullRecord();
             // valid has already been stored as true when the reading stops, so IsValid and the
             // earlier values are new while the name is still the old one.
             r.erase("has_shop");
             return r;
         },
         {"before", 3, 1000, 500000, 25, 12345, "138****0000", "a1b2c3", true, false},
         false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework ran SetUp once for the whole test, so each case rebuilds the scene to
        // begin from default values. calls belongs to the fixture, outlives the scene and is
        // cleared separately.
        ResetScene();
        calls.clear();
        SetUp();
        LogCapture log;
        manager->OnCompleted(EventBusType::FetchDeviceInfo, Data(c.record()));
        EXPECT_EQ(Now(), c.expected);
        // Holds for the broken records too: any reply with data closes the fetch step.
        EXPECT_TRUE(manager->FetchedDeviceInfo());
        EXPECT_EQ(CountCalls("updateUsername"), c.updatesAccount ? 1u : 0u);
        // The log line and the account update exclude each other: a record that breaks off is
        // logged and leaves the account button alone.
        EXPECT_EQ(log.Contains("the device record has no valid"), !c.updatesAccount);
    }
}

TEST_F(DeviceRecord, OptionalKeysAbsentKeepTheValuesOfAnEarlierRecord) {
    manager->OnCompleted(EventBusType::FetchDeviceInfo, Data(FullRecord()));
    manager->OnCompleted(EventBusType::FetchDeviceInfo,
                         Data(Json{{"device_name", "小红"}, {"printable_times", 1}, {"withdraw_amount_down", 10},
                                   {"withdraw_amount_up", 20}, {"valid", false}, {"has_shop", false}}));
    // Coins 25, balance 12345, the mobile and the hash come from the first record, the amounts 10
    // and 20 from the second. The name is still the first one because the second record has valid
    // false.
    EXPECT_EQ(Now(), (State{"小明", 1, 10, 20, 25, 12345, "138****0000", "a1b2c3", false, false}));
    EXPECT_EQ(manager->DBDeviceId, "db-42");
}

// Of the three failures only OnError touches the name, setting it to "unknown". None of them marks
// the record as fetched.
TEST_F(DeviceRecord, RepliesWithoutDataOrWithErrorsLeaveTheStepOpen) {
    manager->OnCompleted(EventBusType::FetchDeviceInfo, Json{{"success", true}});
    EXPECT_FALSE(manager->FetchedDeviceInfo());
    EXPECT_EQ(manager->Username, "before");
    manager->OnSysError(EventBusType::FetchDeviceInfo, std::string("boom"));
    EXPECT_EQ(manager->Username, "before");
    manager->OnError(EventBusType::FetchDeviceInfo, "refused");
    EXPECT_EQ(manager->Username, "unknown");
    EXPECT_FALSE(manager->FetchedDeviceInfo());
    // Replies of kinds this state did not send change nothing.
    manager->OnCompleted(EventBusType::FetchAllPayItems, Data(FullRecord()));
    EXPECT_FALSE(manager->FetchedDeviceInfo());
    EXPECT_TRUE(calls.empty());
}

TEST_F(DeviceRecord, AllowToShowRepliesSetTheirFlags) {
    manager->OnCompleted(EventBusType::AllowToShowPublishCreationButton, Data(Json{{"allow", true}}));
    EXPECT_TRUE(manager->AllowToShowPublishButton);
    EXPECT_TRUE(calls.empty());
    manager->OnCompleted(EventBusType::AllowToShowMirrorCreationQrcode, Data(Json{{"allow", true}}));
    manager->OnCompleted(EventBusType::AllowToShowDeviceIdentityQrcode, Data(Json{{"allow", true}}));
    EXPECT_TRUE(manager->AllowToShowMirrorCreationQrcode);
    EXPECT_TRUE(manager->AllowToShowDeviceIdentityQrcode);
    // One call for each of the two QR code flags; the publish flag has no hook to run, as the
    // empty list above shows.
    EXPECT_EQ(CountCalls("checkEnterQrcodeShow"), 2u);
    // Without "data" nothing changes; a broken "allow" is refused.
    manager->OnCompleted(EventBusType::AllowToShowPublishCreationButton, Json{{"success", true}});
    EXPECT_TRUE(manager->AllowToShowPublishButton);
    manager->OnCompleted(EventBusType::AllowToShowMirrorCreationQrcode, Data(Json{{"allow", "no"}}));
    EXPECT_TRUE(manager->AllowToShowMirrorCreationQrcode);
    manager->OnCompleted(EventBusType::AllowToShowDeviceIdentityQrcode, Data(Json{{"allow", false}}));
    EXPECT_FALSE(manager->AllowToShowDeviceIdentityQrcode);
}

class DisplayModes : public DeviceFixture {};

TEST_F(DisplayModes, SceneTypesSwitchTheModesWithTheirEffectsAndTheToolsPanel) {
    MarkRegistered();
    Build("/error");
    ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    // Lets the start-up's requests drain, so that the find_own_auth count taken below is steady.
    Settle();
    // The rows run in order on one scene, so the calls of a row depend on the mode the previous
    // row left on.
    struct Row {
        int sceneType;
        std::vector<std::string> calls;
        bool pavilion, blessing, mystery;
    };
    // The lists follow pavilion, blessing and mystery in turn, each ending in a tools panel call
    // that hides the panel while a mode is on. For type 2 after type 1, pavilion ends and shows
    // the panel, blessing begins and hides it, and the mystery step hides it again.
    const std::vector<Row> rows = {
        {0, {"tools shown", "tools shown", "tools shown"}, false, false, false},
        {16, {"tools shown", "tools shown", "newCreation", "payOn mystery", "tools hidden"}, false, false, true},
        {0, {"tools hidden", "tools hidden", "clear mystery", "payOff mystery", "lists", "tools shown"}, false, false, false},
        {1, {"newCreation", "payOn pavilion", "tools hidden", "tools hidden", "tools hidden"}, true, false, false},
        {2,
         {"clear pavilion", "payOff pavilion", "lists", "tools shown", "newCreation", "payOn blessing", "tools hidden",
          "tools hidden"},
         false, true, false},
    };
    // The start-up has asked for the rights already, so the rows count on from here.
    std::size_t refreshes = server.Count("find_own_auth");
    for (auto& row : rows) {
        SCOPED_TRACE("use_scene_type " + std::to_string(row.sceneType));
        server.SetUseSceneType(row.sceneType);
        calls.clear();
        auto fetch = manager->FetchDeviceInfo();
        // Both conditions are needed: the coroutine may end while the reply is still on its way,
        // and calls would then be compared too early.
        ASSERT_TRUE(StepUntil([&] { return fetch.Done() && !manager->DeviceInfoInFlight(); }));
        // The account button follows every record, and the rights replies of the refreshes below.
        std::erase_if(calls, [](const std::string& c) { return c.find("updateUsername") != std::string::npos || c.starts_with("auth "); });
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(manager->PavilionMode(), row.pavilion);
        EXPECT_EQ(manager->BlessingMode(), row.blessing);
        EXPECT_EQ(manager->MysteryBoxMode(), row.mystery);
        // A mode that ends asks for the rights again.
        const bool ended = std::find(row.calls.begin(), row.calls.end(), "lists") != row.calls.end();
        // This happens for two rows, the second type 0, which ends mystery, and type 2, which ends
        // pavilion.
        if (ended) ++refreshes;
        ASSERT_TRUE(StepUntil([&] { return server.Count("find_own_auth") >= refreshes; }));
        // The wait above accepts more than expected; the exact count rejects a refresh too many.
        EXPECT_EQ(server.Count("find_own_auth"), refreshes);
    }
    // Without the key the modes stay as they are.
    server.SetUseSceneType(std::nullopt);
    calls.clear();
    auto fetch = manager->FetchDeviceInfo();
    ASSERT_TRUE(StepUntil([&] { return fetch.Done() && !manager->DeviceInfoInFlight(); }));
    // Here the manager's own updateUsername is kept, unlike in the loop, because it is the one
    // call that must remain.
    std::erase_if(calls, [](const std::string& c) { return c.starts_with("auth "); });
    EXPECT_EQ(calls, (std::vector<std::string>{"updateUsername"}));
    // Blessing was switched on by the last row and survives a record without the key.
    EXPECT_TRUE(manager->BlessingMode());
}

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

// An os that was never set is sent as null, while a username that was never set is left out
// altogether.
TEST(DeviceInfoRecord, MembersGoOutInOrderAndTheUsernameOnlyWhenSet) {
    Network::DeviceInfo info;
    info.Id("d").DeviceModel("m").DeviceName("ANDROID").AreaCode("zh-CN");
    EXPECT_EQ(info.ToJObject().dump(),
              R"({"id":"d","device_model":"m","device_name":"ANDROID","area_code":"zh-CN","os":null})");
    // An empty username counts as not set, so its key is missing rather than blank.
    info.username = "";
    EXPECT_FALSE(info.ToJObject().contains("username"));
    info.Os("Linux");
    info.username = "u";
    // The username goes after os, at the end, and the order is part of the check because the
    // dumped text is compared.
    EXPECT_EQ(info.ToJObject().dump(),
              R"({"id":"d","device_model":"m","device_name":"ANDROID","area_code":"zh-CN","os":"Linux","username":"u"})");
}

} // namespace
} // namespace tuvo::test
