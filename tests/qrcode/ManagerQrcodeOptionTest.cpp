// The manager options of a scanned device-identity code: the buttons by the
// rights and the shop, the switch-on requests, the hand-over to the theme
// picker and the offline press.
#include "QrcodeAdminFixture.h"

namespace tuvo::test {
namespace {

using nlohmann::ordered_json;

// The options panel is opened for a scanned device id and its buttons are tapped, with the results
// read from the server bus and the fixture's records. Rights are fetched from the bus before the
// panel is shown, because they decide which buttons appear. The pavilion and blessing buttons send
// a request and the panel closes on the reply, while the mystery box button closes it at once and
// passes control to the theme picker. The scanned id outlives the closing, since the later request
// depends on it.
class ManagerOptions : public QrcodeAdminProgram {
protected:
    Qrcode::ManagerQrcodeOption& options() { return *panels.managerQrcodeOption; }
    void SetRights(ordered_json codes) {
        bus.SetRights(std::move(codes));
        // The count is read before the refresh so that the wait sees this request and not an
        // earlier one. It rises when the request arrives, so the frames settled afterwards give
        // the reply time to be applied.
        const auto asked = bus.Count("find_own_auth");
        auto refresh = Network::AuthManager::Instance->RefreshAuth();
        ASSERT_TRUE(FramesUntil([&] { return bus.Count("find_own_auth") > asked; }));
        Settle(20);
    }
    // An unset handle counts as not shown instead of being dereferenced. activeInHierarchy also
    // covers parents, so a button under a hidden panel is not shown either.
    bool Shown(const host::Handle<host::ui::Button>& b) { return b && b->gameObject().activeInHierarchy(); }
};

TEST_F(ManagerOptions, TheButtonsFollowTheModeRightsAndNoneShowsWithAShop) {
    struct Row {
        bool shop;
        ordered_json rights;
        bool panel, pavilion, blessing, mystery;
    };
    // The second and third rows split the three codes between them, so each button is seen both on
    // and off. With no rights, or with a shop whatever the rights, the panel itself must stay
    // closed.
    const Row rows[] = {
        {false, {0x20001, 0x50001, 0x70001}, true, true, true, true},
        {false, {0x50001}, true, false, true, false},
        {false, {0x20001, 0x70001}, true, true, false, true},
        {false, ordered_json::array(), false, false, false, false},
        {true, {0x20001, 0x50001, 0x70001}, false, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rights.dump() + (r.shop ? " with a shop" : ""));
        SetRights(r.rights);
        Network::NetManager::Instance->HasShop = r.shop;
        // The row before may have left the panel open; hiding it makes Show decide afresh from the
        // new rights and shop flag.
        options().Hide();
        options().Show("scanned-" + r.rights.dump());
        Frames(1);
        EXPECT_EQ(options().IsShown(), r.panel);
        // Checked before the early continue on purpose: the id is stored even when the panel does
        // not open.
        EXPECT_EQ(options().DeviceIdHash(), "scanned-" + r.rights.dump());
        if (!r.panel) continue;
        EXPECT_EQ(Shown(options().onPavilionModeButton), r.pavilion);
        EXPECT_EQ(Shown(options().onBlessingModeButton), r.blessing);
        EXPECT_EQ(Shown(options().onMysteryBoxModeButton), r.mystery);
    }
}

TEST_F(ManagerOptions, TheModeButtonsAskTheServerForTheScannedDevice) {
    bus.AddKnownDevice("h-77");
    options().Show("h-77");
    Tap("OnPavilionModeButton");
    ASSERT_TRUE(FramesUntil([&] { return bus.Count("on_pavilion_mode_by_manager") == 1; }));
    const auto body = bus.Bodies("on_pavilion_mode_by_manager").front();
    EXPECT_EQ(body["target_device_id"], "h-77");
    // Two ids travel together: the target is the scanned device, while device_id is the one the
    // manager is using.
    EXPECT_EQ(body["device_id"], Network::NetManager::Instance->DeviceId());
    // The press leaves the panel up; the hub closes it when the server answers.
    EXPECT_TRUE(FramesUntil([&] { return !options().IsShown(); })) << "the reply closes the options";
    // The reply has closed the panel, so it is opened again for the second button.
    options().Show("h-77");
    Tap("OnBlessingModeButton");
    ASSERT_TRUE(FramesUntil([&] { return bus.Count("on_blessing_mode_by_manager") == 1; }));
    EXPECT_EQ(bus.Bodies("on_blessing_mode_by_manager").front()["target_device_id"], "h-77");
}

TEST_F(ManagerOptions, TheMysteryBoxButtonHandsOverToThePickerWhichStillTargetsTheScannedDevice) {
    bus.AddDemand("db-42", {{"id", 4}, {"create_time", "2026-04-01T10:00:00"}, {"summary", "四"}, {"detail", ""},
                            {"device_id", "db-42"}, {"own", true}, {"scene", 16}});
    bus.AddDemand("db-42", {{"id", 9}, {"create_time", "2026-03-01T10:00:00"}, {"summary", "九"}, {"detail", ""},
                            {"device_id", "db-42"}, {"own", true}, {"scene", 16}});
    options().Show("h-9");
    Tap("OnMysteryBoxModeButton");
    // Closed within the tap, with no reply to wait for, unlike the two buttons that send a
    // request.
    EXPECT_FALSE(options().IsShown());
    EXPECT_EQ(themeChoices, 1);
    auto& picker = *panels.mysteryBoxThemesSelectable;
    // Both rows must be in and loading finished before the taps, so that they meet the complete
    // list. Ticking each row then yields the ids joined by a comma, "4,9".
    ASSERT_TRUE(FramesUntil([&] { return picker.Rows().size() == 2 && !picker.IsLoading(); }));
    for (auto* row : picker.Rows()) Tap(&row->selectToggle->gameObject());
    Tap("ConfirmThemesButton");
    ASSERT_EQ(themeIds, std::vector<std::string>{"4,9"});
    EXPECT_EQ(options().DeviceIdHash(), "h-9") << "the hub's manager request reads the scanned device here";
    EXPECT_EQ(bus.Count("on_mystery_box_mode_by_manager"), 0u) << "the request is the hub's";
}

TEST_F(ManagerOptions, OfflineAPressTipsAndClosesWithoutARequest) {
    for (const char* button : {"OnPavilionModeButton", "OnBlessingModeButton", "OnMysteryBoxModeButton"}) {
        SCOPED_TRACE(button);
        // Back online for each button, since the panel has to open first; the connection is cut
        // only between showing and pressing, so the press itself meets the offline check.
        reachability->value = host::Reachability::ReachableViaLocalAreaNetwork;
        options().Show("h-1");
        reachability->value = host::Reachability::NotReachable;
        Tap(button);
        EXPECT_FALSE(options().IsShown());
        EXPECT_EQ(TipText(), Phrase("NetConnectError"));
    }
    // Frames are run before counting so that a request sent late would still be caught; one count
    // covers the presses of the whole loop.
    Settle(10);
    EXPECT_EQ(bus.Count("on_pavilion_mode_by_manager") + bus.Count("on_blessing_mode_by_manager"), 0u);
    // Offline, the mystery box button does not hand over to the picker either.
    EXPECT_EQ(themeChoices, 0);
    // The close control hides the panel and asks nothing.
    reachability->value = host::Reachability::ReachableViaLocalAreaNetwork;
    options().Show("h-1");
    Tap("ManagerQrcodeOptionClose");
    EXPECT_FALSE(options().IsShown());
}

} // namespace
} // namespace tuvo::test
