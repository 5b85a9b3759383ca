// The mystery-box theme picker: this device's own demands, 20 a page, picked
// by their toggles and handed on joined by "," in row order; nothing asked
// before the device record names the board owner; failures end the loading.
#include "QrcodeAdminFixture.h"
#include "net/NetEvent.h"

namespace tuvo::test {
namespace {

using nlohmann::ordered_json;

class ThemePicker : public QrcodeAdminProgram {
protected:
    static ordered_json Demand(std::int64_t id, int minute) {
        char time[32];
        std::snprintf(time, sizeof time, "2026-04-01T10:%02d:00", minute);
        return {{"id", id}, {"create_time", time}, {"summary", "主题" + std::to_string(id)}, {"detail", nullptr},
                {"device_id", "author"}, {"own", true}, {"scene", 16}};
    }
    // `n` demands of this device's board (the peer's record names it "db-42"), newest first.
    void AddOwnDemands(int n, int firstId = 1) {
        for (int i = 0; i < n; ++i) bus.AddDemand("db-42", Demand(firstId + i, 59 - i));
    }
    Qrcode::MysteryBoxThemesSelectable& picker() { return *panels.mysteryBoxThemesSelectable; }
    bool ShowAndLoad() {
        const auto asked = bus.Count("page_query_demand_list");
        picker().Show();
        return FramesUntil([&] { return bus.Count("page_query_demand_list") > asked && !picker().IsLoading(); });
    }
    std::vector<std::int64_t> RowIds() {
        std::vector<std::int64_t> ids;
        for (auto* r : picker().Rows()) ids.push_back(r->Id);
        return ids;
    }
    void TapRowToggle(std::int64_t id) {
        for (auto* r : picker().Rows())
            if (r->Id == id) return Tap(&r->selectToggle->gameObject());
        ADD_FAILURE() << "no row " << id;
    }
};

TEST_F(ThemePicker, PicksAreHandedOnInRowOrderJoinedByCommas) {
    bus.AddDemand("db-42", Demand(3, 50));
    bus.AddDemand("someone-else", Demand(4, 49));
    bus.AddDemand("db-42", Demand(5, 48));
    ASSERT_TRUE(ShowAndLoad());
    const auto body = bus.Bodies("page_query_demand_list").back();
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"device_id", "owner_device", "pageSize", "ip"}));
    EXPECT_EQ(body["owner_device"], "db-42");
    EXPECT_EQ(body["pageSize"], 20);
    ASSERT_EQ(RowIds(), (std::vector<std::int64_t>{3, 5}));
    EXPECT_EQ(picker().Rows()[0]->summaryText->text, "主题3");
    EXPECT_EQ(picker().Rows()[0]->DemandScene, 16);
    // None picked: nothing happens.
    Tap("ConfirmThemesButton");
    EXPECT_TRUE(themeIds.empty());
    // Picked 5 first, then 3: the rows' order holds.
    TapRowToggle(5);
    TapRowToggle(3);
    Tap("ConfirmThemesButton");
    ASSERT_EQ(themeIds, std::vector<std::string>{"3,5"});
    EXPECT_TRUE(picker().IsShown()) << "the hub closes it once it has used the choice";
    // A Show after a Hide reloads from the first page and drops the picks.
    picker().Hide();
    ASSERT_TRUE(ShowAndLoad());
    EXPECT_EQ(picker().PickedIds(), "");
    EXPECT_FALSE(bus.Bodies("page_query_demand_list").back().contains("last_create_time"));
}

TEST_F(ThemePicker, AFullPageAsksForMoreAtTheEndAndAPullDownReloads) {
    AddOwnDemands(25);
    ASSERT_TRUE(ShowAndLoad());
    EXPECT_EQ(RowIds().size(), 20u);
    EXPECT_TRUE(picker().HasNextPage());
    EXPECT_EQ(picker().LastTime(), "2026-04-01T10:40:00");
    // Scrolled to the end: the next page after the last row's time.
    auto* scroll = picker().scrollRect.Get();
    scroll->SetVerticalNormalizedPosition(-0.05f);
    ASSERT_TRUE(FramesUntil([&] { return RowIds().size() == 25u && !picker().IsLoading(); }));
    const auto next = bus.Bodies("page_query_demand_list").back();
    EXPECT_EQ(next["last_create_time"], "2026-04-01T10:40:00");
    EXPECT_FALSE(picker().HasNextPage()) << "a page of 5 is the last";
    EXPECT_FALSE(scroll->inertia) << "inertia rests after an end-of-list request";
    Settle(5);
    for (int i = 0; i < 150 && !scroll->inertia; ++i) Frames(1);
    EXPECT_TRUE(scroll->inertia);
    // Pulled down by more than 200 and let go: the first page again, picks dropped.
    TapRowToggle(1);
    const auto asked = bus.Count("page_query_demand_list");
    scroll->content->anchoredPosition.y = -150;
    Frames(2);
    EXPECT_EQ(bus.Count("page_query_demand_list"), asked) << "150 is not enough";
    scroll->content->anchoredPosition.y = -250;
    ASSERT_TRUE(FramesUntil([&] { return bus.Count("page_query_demand_list") > asked && !picker().IsLoading(); }));
    EXPECT_EQ(RowIds().size(), 20u);
    EXPECT_EQ(picker().PickedIds(), "");
}

TEST_F(ThemePicker, NothingIsAskedBeforeTheDeviceRecordNamesTheBoard) {
    AddOwnDemands(2);
    Network::NetManager::Instance->DBDeviceId.reset();
    picker().Show();
    Settle(20);
    EXPECT_EQ(bus.Count("page_query_demand_list"), 0u);
    EXPECT_FALSE(picker().IsLoading());
    // Offline likewise.
    Network::NetManager::Instance->DBDeviceId = "db-42";
    reachability->value = host::Reachability::NotReachable;
    picker().FirstPageThemeList();
    Settle(10);
    EXPECT_EQ(bus.Count("page_query_demand_list"), 0u);
}

TEST_F(ThemePicker, FailuresEndTheLoadingAndABadRowEndsThePageThere) {
    AddOwnDemands(3);
    ASSERT_TRUE(ShowAndLoad());
    ASSERT_EQ(RowIds().size(), 3u);
    for (auto answer : {DeviceServerPeer::Answer::Error, DeviceServerPeer::Answer::SysError, DeviceServerPeer::Answer::Close}) {
        SCOPED_TRACE(static_cast<int>(answer));
        bus.SetAnswer("page_query_demand_list", answer);
        picker().FirstPageThemeList();
        EXPECT_TRUE(picker().IsLoading());
        EXPECT_TRUE(FramesUntil([&] { return !picker().IsLoading(); })) << "no reply leaves no loading state";
        EXPECT_EQ(RowIds().size(), 3u) << "the rows stay";
    }
    bus.SetAnswer("page_query_demand_list", DeviceServerPeer::Answer::Normal);
    // A row with "own" as text ends the parse: the rows before it stay.
    auto bad = Demand(99, 1);
    bad["own"] = "yes";
    bus.AddDemand("db-42", bad);
    AddOwnDemands(1, 100);
    ASSERT_TRUE(ShowAndLoad());
    EXPECT_EQ(RowIds(), (std::vector<std::int64_t>{1, 2, 3}));
    // After Hide the picker hears nothing: a reply then does not replace the rows.
    picker().Hide();
    Network::NetEvent::onCompletedEvent.Invoke(Network::EventBusType::FirstPageQueryDemandListToSelect,
                                               ordered_json{{"data", ordered_json::array()}});
    Frames(2);
    EXPECT_EQ(RowIds(), (std::vector<std::int64_t>{1, 2, 3}));
}

} // namespace
} // namespace tuvo::test
