// The display-mode device lists: every page fetched in turn and laid out
// once, the misspelt page-size key, the join time, the cursor faults, the
// failures, and the switch-off of a row through the confirm window.
#include <ctime>

#include "QrcodeAdminFixture.h"
#include "net/NetEvent.h"
#include "support/ScopedEnv.h"

namespace tuvo::test {
namespace {

using nlohmann::ordered_json;

class DeviceLists : public QrcodeAdminProgram {
protected:
    // The pages the list shows now, and the usernames their shown rows hold.
    std::vector<std::vector<std::string>> ShownPages(Qrcode::ModeDeviceList& list) {
        std::vector<std::vector<std::string>> pages;
        auto* content = list.pageList->scrollRect()->content.Get();
        for (auto* child : content->transform().Children()) {
            if (!child->gameObject().activeSelf()) continue;
            std::vector<std::string> names;
            for (auto* row : child->gameObject().GetComponent<Qrcode::ModeDevicePage>()->Rows())
                if (row->gameObject().activeSelf()) names.push_back(row->usernameText->text);
            pages.push_back(names);
        }
        return pages;
    }
    // Shows (or reloads) a list and waits for its next layout.
    bool ShowAndLayOut(Qrcode::ModeDeviceList& list) {
        const int before = list.Layouts();
        list.IsShown() ? list.Refresh() : list.Show();
        return FramesUntil([&] { return list.Layouts() > before; });
    }
    static std::vector<ordered_json> Devices(int n) {
        std::vector<ordered_json> rows;
        for (int i = 1; i <= n; ++i) rows.push_back(Device(i));
        return rows;
    }
};

TEST_F(DeviceLists, EveryPageIsFetchedInTurnThenLaidOutOnce) {
    auto& list = *panels.blessingModeDevices;
    struct Case {
        int devices;
        std::vector<std::size_t> rowsPerPage;
    };
    const Case cases[] = {{0, {0}}, {10, {10}}, {20, {10, 10}}, {25, {10, 10, 5}}, {3, {3}}};
    std::size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        bus.SetModeDevices("blessing", Devices(c.devices));
        const int layouts = list.Layouts();
        ASSERT_TRUE(ShowAndLayOut(list));
        Settle(10);
        EXPECT_EQ(list.Layouts(), layouts + 1) << "one layout for the whole reload";
        const auto pages = ShownPages(list);
        ASSERT_EQ(pages.size(), c.rowsPerPage.size());
        for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p].size(), c.rowsPerPage[p]) << "page " << p;
        EXPECT_EQ(list.pageNumber->text, "1");
        EXPECT_EQ(list.pageList->CurrentPage(), 0);
        if (c.devices == 25) {
            EXPECT_EQ(pages[1].front(), "nick11");
            EXPECT_EQ(pages[1].back(), "nick20");
        }
        // The pages of one reload: one request each, the page size spelt as the server spells it.
        const auto bodies = bus.Bodies("page_query_blessing_mode_devices");
        const std::size_t expected = std::max<std::size_t>(1, (c.devices + 9) / 10);
        ASSERT_EQ(bodies.size() - asked, expected);
        for (std::size_t i = asked; i < bodies.size(); ++i) {
            EXPECT_EQ(bodies[i].value("pageSIze", -1), 10);
            EXPECT_FALSE(bodies[i].contains("pageSize"));
            EXPECT_EQ(bodies[i].contains("cursor"), i > asked);
        }
        asked = bodies.size();
    }
    // The pager moves by its buttons; the number follows.
    bus.SetModeDevices("blessing", Devices(25));
    ASSERT_TRUE(ShowAndLayOut(list));
    EXPECT_FALSE(list.pageList->scrollRect()->horizontal) << "no dragging between pages";
    TapIn(list.gameObject(), "NextPageButton");
    EXPECT_EQ(list.pageNumber->text, "2");
    TapIn(list.gameObject(), "NextPageButton");
    TapIn(list.gameObject(), "NextPageButton");
    EXPECT_EQ(list.pageNumber->text, "3");
    TapIn(list.gameObject(), "PreviousPageButton");
    EXPECT_EQ(list.pageNumber->text, "2");
}

TEST_F(DeviceLists, ACursorAsksTheNextPageAndARepeatedCursorOrThePageCapEndsTheChain) {
    auto& list = *panels.pavilionModeDevices;
    const std::string action = "page_query_pavilion_mode_devices";
    // A first reply with cursor 7 asks for the next page at once; only cursor 0 lays out.
    bus.QueueModeDevicesPage("pavilion", {{"success", true}, {"cursor", 7}, {"data", {Device(1), Device(2)}}});
    bus.QueueModeDevicesPage("pavilion", {{"success", true}, {"cursor", 0}, {"data", {Device(3)}}});
    ASSERT_TRUE(ShowAndLayOut(list));
    auto bodies = bus.Bodies(action);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["cursor"], 7);
    EXPECT_EQ(bodies[1]["pageSIze"], 10);
    EXPECT_EQ(list.Devices().size(), 3u);

    // A server that answers the same cursor again: the chain stops there, and
    // the page sent twice lists no device twice.
    bus.QueueModeDevicesPage("pavilion", {{"success", true}, {"cursor", 7}, {"data", {Device(1), Device(2)}}});
    bus.QueueModeDevicesPage("pavilion", {{"success", true}, {"cursor", 7}, {"data", {Device(1), Device(2), Device(4)}}});
    ASSERT_TRUE(ShowAndLayOut(list));
    Settle(20);
    EXPECT_EQ(bus.Bodies(action).size(), 4u);
    EXPECT_EQ(ShownPages(list), (std::vector<std::vector<std::string>>{{"nick1", "nick2", "nick4"}}));

    // A cursor that never ends: the cap (a setting) stops it and lays out what came.
    std::string error;
    ASSERT_TRUE(tuvo::app::ApplySceneSettings(app->scene(), {{"PavilionModeDevices.maxPages", 3}}, error)) << error;
    EXPECT_EQ(list.maxPages, 3);
    for (int page = 1; page <= 5; ++page)
        bus.QueueModeDevicesPage("pavilion", {{"success", true}, {"cursor", 100 + page}, {"data", {Device(page)}}});
    ASSERT_TRUE(ShowAndLayOut(list));
    Settle(20);
    EXPECT_EQ(bus.Bodies(action).size(), 7u) << "three pages asked for";
    EXPECT_EQ(list.Devices().size(), 3u);
}

TEST_F(DeviceLists, FailuresOfTheFirstPageCloseTheListAndOfALaterPageLeaveItUnlaidOut) {
    auto& list = *panels.mysteryBoxModeDevices;
    const std::string action = "page_query_mystery_mode_devices";
    bus.SetModeDevices("mystery", Devices(4));
    ASSERT_TRUE(ShowAndLayOut(list));
    // "success" false lays out what came before it: after a reload, one empty page.
    bus.QueueModeDevicesPage("mystery", {{"success", false}, {"msg", "no"}});
    ASSERT_TRUE(ShowAndLayOut(list));
    EXPECT_EQ(ShownPages(list), (std::vector<std::vector<std::string>>{{}}));
    // An error, a system error or a connection closed without a reply closes the list.
    for (auto answer : {DeviceServerPeer::Answer::Error, DeviceServerPeer::Answer::SysError, DeviceServerPeer::Answer::Close}) {
        SCOPED_TRACE(static_cast<int>(answer));
        bus.SetAnswer(action, answer);
        list.Show();
        ASSERT_TRUE(list.IsShown());
        EXPECT_TRUE(FramesUntil([&] { return !list.IsShown(); }));
        EXPECT_TRUE(list.Devices().empty());
    }
    // A bad row abandons its reply: no layout.
    bus.SetAnswer(action, DeviceServerPeer::Answer::Normal);
    const int layouts = list.Layouts();
    bus.QueueModeDevicesPage("mystery", {{"success", true}, {"cursor", 0}, {"data", {Device(1), {{"device", "d"}, {"username", "u"}}}}});
    const auto before = bus.Bodies(action).size();
    list.Show();
    ASSERT_TRUE(FramesUntil([&] { return bus.Bodies(action).size() == before + 1; }));
    Settle(40);
    EXPECT_EQ(bus.Bodies(action).size(), before + 1) << "the bad page asks for nothing more";
    EXPECT_EQ(list.Layouts(), layouts);
    // A join time that does not parse does the same.
    bus.QueueModeDevicesPage("mystery", {{"success", true}, {"cursor", 0}, {"data", {Device(1, "yesterday")}}});
    list.Refresh();
    Settle(40);
    EXPECT_EQ(list.Layouts(), layouts);
    // A later page that fails is ignored: the list stays open (the first page's failure closes it).
    bus.SetModeDevices("mystery", Devices(2));
    ASSERT_TRUE(ShowAndLayOut(list));
    Network::NetEvent::onErrorEvent.Invoke(list.Kinds().nextPage, "refused");
    Network::NetEvent::onRequestFailedEvent.Invoke(list.Kinds().nextPage, "no reply");
    EXPECT_TRUE(list.IsShown());
    EXPECT_EQ(list.Devices().size(), 2u);
    Network::NetEvent::onRequestFailedEvent.Invoke(list.Kinds().firstPage, "no reply");
    EXPECT_FALSE(list.IsShown());
}

TEST_F(DeviceLists, OfflineTheListDoesNotOpenAndSendsNothing) {
    reachability->value = host::Reachability::NotReachable;
    panels.blessingModeDevices->Show();
    Settle(10);
    EXPECT_FALSE(panels.blessingModeDevices->IsShown());
    EXPECT_EQ(bus.Count("page_query_blessing_mode_devices"), 0u);
}

TEST_F(DeviceLists, TheSwitchOffOfARowIsConfirmedThenTheListReloads) {
    auto& list = *panels.blessingModeDevices;
    bus.SetModeDevices("blessing", {Device(1), {{"device", "dev-nick"}, {"username", "nick"}, {"join_time", "2026-03-01T08:05:00"}}});
    ASSERT_TRUE(ShowAndLayOut(list));
    auto* page = list.pageList->scrollRect()->content->transform().GetChild(0);
    auto* row = page->gameObject().GetComponent<Qrcode::ModeDevicePage>()->Rows()[1];
    EXPECT_EQ(row->usernameText->text, "nick");
    EXPECT_EQ(row->joinTimeText->text, "26年03月01日 08:05");
    TapIn(row->gameObject(), "SwitchOffButton");
    EXPECT_EQ(ConfirmShown(), "确认关闭设备【nick】祈福模式？");
    EXPECT_TRUE(switchedOff.empty()) << "nothing before the confirm";
    Tap("CancelButton");
    EXPECT_TRUE(switchedOff.empty());
    TapIn(row->gameObject(), "SwitchOffButton");
    Tap("SubmitButton");
    ASSERT_EQ(switchedOff, std::vector<std::string>{"dev-nick"});
    EXPECT_EQ(lastSwitchList, &list);
    // The hub's success reply reloads the list from the first page.
    bus.SetModeDevices("blessing", {Device(1)});
    const auto asked = bus.Count("page_query_blessing_mode_devices");
    ASSERT_TRUE(ShowAndLayOut(list));
    EXPECT_EQ(bus.Count("page_query_blessing_mode_devices"), asked + 1);
    EXPECT_FALSE(bus.Bodies("page_query_blessing_mode_devices").back().contains("cursor"));
    EXPECT_EQ(ShownPages(list), (std::vector<std::vector<std::string>>{{"nick1"}}));
    // The other lists word the confirm for their own mode.
    EXPECT_EQ(panels.mysteryBoxModeDevices->ConfirmText("a"), "确认关闭设备【a】盲盒模式？");
    EXPECT_EQ(panels.pavilionModeDevices->ConfirmText("a"), "确认关闭设备【a】展馆模式？");
    // Closed, the list hears no replies and forgets its rows.
    TapIn(list.gameObject(), "BlessingModeDevicesClose");
    EXPECT_FALSE(list.IsShown());
    EXPECT_TRUE(list.Devices().empty());
}

TEST(JoinTime, ConvertedOnlyWhenItNamesAZone) {
    ScopedEnv tz({{std::string("TZ"), std::optional<std::string>("CST-8")}}); // UTC+8, with no summer time
    tzset();
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"2026-03-01T08:05:00", "26年03月01日 08:05"},        // no zone: as written
        {"2026-03-01 08:05:59.123", "26年03月01日 08:05"},
        {"2026-03-01T08:05:00Z", "26年03月01日 16:05"},       // UTC to UTC+8
        {"2026-03-01T08:05:00+08:00", "26年03月01日 08:05"},
        {"2026-02-28T20:30:00-05:00", "26年03月01日 09:30"}, // across the day and the month
    };
    for (const auto& c : cases) {
        const auto t = Qrcode::ParseServerDateTime(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(Qrcode::FormatJoinTime(*t), c.shown) << c.text;
    }
    for (const char* bad : {"", "2026-13-01T08:05:00", "2026-03-01", "2026-03-01T08:05:00+0", "yesterday"})
        EXPECT_FALSE(Qrcode::ParseServerDateTime(bad)) << bad;
}

} // namespace
} // namespace tuvo::test
