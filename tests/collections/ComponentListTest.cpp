/*
 * Tests how the list of a classification page fetches, pages and builds its tiles. A tree of one
 * or two classifications is set on the bus peer, OpenList builds the pages, and the tests then
 * call the page's first and next page methods or move its scroll content. The reply's size decides
 * whether there is a next page, and the last row's time is the cursor for it. Two lists share the
 * same reply events, so one test checks that they take turns and ignore replies they didn't ask
 * for.
 */
#include <gtest/gtest.h>

#include "host/input/Input.h"
#include "net/NetEvent.h"
#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;

Json OneLevel(int id, const std::string& name) {
    return Json{{"id", id}, {"name", name}, {"owner_device", "system"}, {"own", false}};
}

class ComponentLists : public CollectionsScene {
protected:
    // Call it after OpenList, since the tabs come from the tree reply. Gives nullptr if the id has
    // no tab.
    Collections::OneLevelComponent* Page(int id) {
        auto* tab = MainTab(id);
        return tab ? Collections::CreationComponentController::OneLevelPageOf(*tab) : nullptr;
    }
    // Counts what the peer has heard, for the lists of all pages together. Settle first and
    // compare differences, or a request still on its way spoils the number.
    std::size_t Requests() const { return bus.Count("page_query_components"); }
};

TEST_F(ComponentLists, HasNextFollowsTheReplySize) {
    bus.SetClassificationTree(Json::array({OneLevel(7, "家具")}));
    OpenList();
    auto* page = Page(7);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(), 1u) << "the shown page asks for its first page after the sync";
    const Json body = bus.Bodies("page_query_components").back();
    EXPECT_EQ(body["classification_id"], 7);
    EXPECT_EQ(body["pageSize"], 4);
    EXPECT_FALSE(body.contains("last_submit_time"));

    struct Case {
        int rows;
        std::size_t shown;
        bool next;
    };
    // A page holds four. Five rows show four tiles and leave a next page; exactly four do the
    // same, because a full page can't tell that nothing follows. Four comes last, as the steps
    // after the loop go on from that state.
    for (const Case c : {Case{3, 3, false}, Case{0, 0, false}, Case{5, 4, true}, Case{4, 4, true}}) {
        SCOPED_TRACE(c.rows);
        bus.SetComponents(7, Rows(c.rows));
        Run(page->FirstPageComponentCreation());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(TileIdsOf(*page->creationPanel).size(), c.shown);
        EXPECT_EQ(page->list().HasNextPage(), c.next);
    }
    // Exactly a page, then an empty next page: has-next goes, the tiles stay, and later scrolls send nothing.
    EXPECT_EQ(page->list().LastTime(), std::optional<std::string>("2024-01-25T10:00:00"));
    // The fourth row of Rows is from day 28 - 3 = 25, and that time goes out as last_submit_time.
    Run(page->NextPageComponentCreation());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(bus.Bodies("page_query_components").back()["last_submit_time"], "2024-01-25T10:00:00");
    EXPECT_FALSE(page->list().HasNextPage());
    EXPECT_EQ(TileIdsOf(*page->creationPanel), (std::vector<std::int64_t>{1, 2, 3, 4}));
    const std::size_t before = Requests();
    Run(page->NextPageComponentCreation());
    StepFrames(5);
    EXPECT_EQ(Requests(), before);
}

TEST_F(ComponentLists, SevenRowsAreMadeThreeAFrame) {
    bus.SetClassificationTree(Json::array({OneLevel(7, "家具")}));
    OpenList();
    ASSERT_TRUE(Settle());
    auto* page = Page(7);
    gallery->HideCreationList(); // no pull or end tests meanwhile
    // The body goes straight to Parse, so it can hold seven rows although a request would ask for
    // four.
    Json body{{"data", Json::array()}};
    for (auto& r : Rows(7)) body["data"].push_back(r);
    auto task = page->list().Parse(body);
    // The first count is taken before a Step, because Parse makes its first three tiles within the
    // call itself.
    std::vector<std::size_t> counts{TileIdsOf(*page->creationPanel).size()};
    // The limit of ten counts keeps a task that doesn't finish from hanging the test.
    while (!task.Done() && counts.size() < 10) {
        Step();
        counts.push_back(TileIdsOf(*page->creationPanel).size());
    }
    // Seven rows take three rounds: 3, then 3 more, then the last one.
    EXPECT_EQ(counts, (std::vector<std::size_t>{3, 6, 7}));
    EXPECT_TRUE(page->list().HasNextPage());
    // A reply without "data" makes nothing and keeps has-next.
    Run(page->list().Parse(Json{{"success", true}}));
    EXPECT_TRUE(page->list().HasNextPage());
}

TEST_F(ComponentLists, PullDownAndEndOfListAreTestedOnlyWithTheFingerUp) {
    bus.SetClassificationTree(Json::array({OneLevel(7, "家具")}));
    // Eleven rows make pages of 4, 4 and 3, so a next page remains through the whole test.
    bus.SetComponents(7, Rows(11));
    OpenList();
    ASSERT_TRUE(Settle());
    auto* page = Page(7);
    auto* scroll = page->creationPanel.Get();
    ASSERT_EQ(TileIdsOf(*scroll).size(), 4u);
    // A list shorter than its view pages on by itself, which would add requests to the counts
    // below.
    ASSERT_GT(scroll->content->rect().height, scroll->ViewBounds().height) << "a full page outgrows the view";
    auto& content = *scroll->content.Get();

    struct Case {
        const char* what;
        float y;
        bool finger;
        std::size_t requests; // added by this frame
    };
    // The pull distance that reloads lies between 150 and 250. The held pull is long enough, yet
    // must send nothing while the finger is down.
    for (const Case c : {Case{"pulled 150", -150, false, 0}, Case{"pulled 250, held", -250, true, 0},
                         Case{"pulled 250, let go", -250, false, 1}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Settle());
        const std::size_t before = Requests();
        if (c.finger) host::Input::FingerDown(0, {5, 5});
        content.anchoredPosition = {0, c.y};
        Step();
        // The request goes out in this very frame (the peer hears it a little later).
        EXPECT_EQ(page->list().IsLoading(), c.requests == 1);
        if (c.finger) host::Input::FingerUp(0, {5, 5});
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Requests() - before, c.requests);
        // The content goes back to the top so that this pull can't trigger anything in the next
        // case.
        content.anchoredPosition = {0, 0};
        StepFrames(2);
    }
    EXPECT_FALSE(bus.Bodies("page_query_components").back().contains("last_submit_time")) << "a pull reloads the first page";

    // At the bottom: the next page, with inertia off for the pause.
    ASSERT_TRUE(Settle());
    const std::size_t before = Requests();
    // Zero is the bottom edge, so a slightly negative value lies just beyond it.
    scroll->SetVerticalNormalizedPosition(-0.01f); // just past the bottom
    Step();
    EXPECT_FALSE(scroll->inertia);
    ASSERT_TRUE(StepUntil([&] { return Requests() == before + 1; }));
    EXPECT_EQ(bus.Bodies("page_query_components").back()["last_submit_time"], "2024-01-25T10:00:00");
    ASSERT_TRUE(Settle());
    // The second page is added to the first: 4 + 4 tiles.
    EXPECT_EQ(TileIdsOf(*scroll).size(), 8u);
    // Away from the bottom no further page is asked for, so the frames that follow just outlast
    // the pause.
    content.anchoredPosition = {0, 0};
    StepFrames(130);
    EXPECT_TRUE(scroll->inertia) << "back after the refresh interval";
}

TEST_F(ComponentLists, AShortListPagesOnUntilItOutgrowsItsView) {
    bus.SetClassificationTree(Json::array({OneLevel(7, "家具")}));
    // Four rows, then two: the second page is shorter than four, so the paging stops after two
    // requests even though the view is still not filled.
    bus.SetComponents(7, Rows(6));
    bus.SetComponentDelay(std::chrono::milliseconds(0));
    // A tall view: four tiles leave it short.
    pages->gameObject().GetComponent<host::ui::RectTransform>()->sizeDelta = {760, 1600};
    OpenList();
    auto* page = Page(7);
    ASSERT_TRUE(StepUntil([&] { return TileIdsOf(*page->creationPanel).size() == 6 && !page->list().IsLoading(); }));
    StepFrames(10);
    EXPECT_EQ(Requests(), 2u) << "the short second page ends the paging";
    EXPECT_FALSE(page->list().HasNextPage());
}

TEST_F(ComponentLists, RepliesReachTheListThatAskedAndLateOnesAreIgnored) {
    bus.SetClassificationTree(Json::array({OneLevel(7, "家具"), OneLevel(9, "玩具")}));
    OpenList();
    ASSERT_TRUE(Settle());
    auto* seven = Page(7);
    auto* nine = Page(9);
    // Ids from 70 and from 90 show at once if a reply lands in the wrong list.
    bus.SetComponents(7, Rows(2, 70));
    bus.SetComponents(9, Rows(3, 90));
    bus.SetComponentDelay(std::chrono::milliseconds(150));
    // Both are started as coroutines so that they overlap; running them one after the other would
    // not test the waiting.
    gallery->StartCoroutine(seven->FirstPageComponentCreation());
    gallery->StartCoroutine(nine->FirstPageComponentCreation());
    // A list counts as loading from the moment it is asked, even while the other one's request is
    // still out.
    EXPECT_TRUE(nine->list().IsLoading()) << "waiting its turn";
    ASSERT_TRUE(StepUntil([&] { return !seven->list().IsLoading() && !nine->list().IsLoading(); }));
    StepFrames(3);
    EXPECT_EQ(TileIdsOf(*seven->creationPanel), (std::vector<std::int64_t>{70, 71}));
    EXPECT_EQ(TileIdsOf(*nine->creationPanel), (std::vector<std::int64_t>{90, 91, 92}));

    // A reply nobody waits for changes nothing.
    Json late{{"data", Json::array({Row(5, "2024-02-01T10:00:00")})}};
    // Both reply events are raised with neither list waiting, so the row with id 5 must not turn
    // up in seven or nine.
    Network::NetEvent::onCompletedEvent.Invoke(Network::EventBusType::FirstPageQueryComponents, late);
    Network::NetEvent::onCompletedEvent.Invoke(Network::EventBusType::NextPageQueryComponents, late);
    StepFrames(5);
    EXPECT_EQ(TileIdsOf(*seven->creationPanel).size(), 2u);
    EXPECT_EQ(TileIdsOf(*nine->creationPanel).size(), 3u);

    // Errors, system errors and a closed connection end the loading; the tiles stay.
    for (auto answer : {DeviceServerPeer::Answer::Error, DeviceServerPeer::Answer::SysError, DeviceServerPeer::Answer::Close}) {
        bus.SetAnswer("page_query_components", answer);
        Run(seven->FirstPageComponentCreation());
        ASSERT_TRUE(StepUntil([&] { return !seven->list().IsLoading(); }));
        // Having let go of the events, the list can't pick up a later reply meant for another one.
        EXPECT_FALSE(seven->list().Subscribed());
        EXPECT_EQ(TileIdsOf(*seven->creationPanel).size(), 2u);
    }
}

TEST_F(ComponentLists, HostileAndMalformedRowsAreSkipped) {
    bus.SetClassificationTree(Json::array({OneLevel(7, "家具")}));
    OpenList();
    ASSERT_TRUE(Settle());
    auto* page = Page(7);
    // The twelve bad rows and two good ones must fit in one page; with four, the good ones at the
    // end would not be reached.
    controller->creationPageSize = 20;
    std::vector<Json> rows;
    auto bad = [&](const char* key, Json value) {
        // The id is 100 plus the row's index, so a row that slips through names its own case: 102
        // would be the path "../up".
        Json r = Row(static_cast<std::int64_t>(100 + rows.size()), "2024-01-20T10:00:00");
        // A discarded value stands for a missing key, which is a different case from a key set to
        // null.
        if (value.is_discarded()) r.erase(key);
        else r[key] = value;
        rows.push_back(r);
    };
    bad("creation_name", "../../x.creation");
    bad("creation_name", "x.zip");
    bad("path", "../up");
    bad("path", "a/../../b");
    bad("screenshot", "../s.png");
    bad("id", "12");
    bad("id", Json::value_t::discarded);
    bad("submit_time", nullptr);
    bad("submit_time", "soon");
    bad("meshFiles", nullptr);
    bad("price", "free");
    bad("price", -3);
    rows.push_back(Row(1, "2024-01-10T10:00:00"));
    Json plain = Row(2, "2024-01-09T10:00:00");
    plain.erase("screenshot");
    plain["screenshot"] = nullptr; // no picture: a tile without thumbnail
    plain["subject"] = "椅子";
    plain["price"] = 25;
    plain["own"] = true;
    rows.push_back(plain);
    bus.SetComponents(7, rows);
    Run(page->FirstPageComponentCreation());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(TileIdsOf(*page->creationPanel), (std::vector<std::int64_t>{1, 2}));
    auto* tile = page->creationPanel->content->transform().GetChild(1)->gameObject().GetComponent<Collections::ComponentCreationItem>();
    EXPECT_EQ(tile->usernameText->text, "椅子");
    // The price 25 is expected as 0.3, which fits 0.25 rounded half up; rounding ties to even
    // would show 0.2.
    EXPECT_EQ(tile->timeText->text, "0.3<size=25>币</size>");
    EXPECT_EQ(tile->usernameText->color, tile->ownInfoColor);
    // The row itself carries no classification, so the 7 has to come from the list that asked.
    EXPECT_EQ(tile->ComponentId, 7);
    EXPECT_EQ(tile->SubmitTime.IsoText(), "2024-01-09T10:00:00");

    // "data" that is not a list makes nothing.
    Run(page->list().Parse(Json{{"data", "x"}}));
    // The two tiles from before stay.
    EXPECT_EQ(TileIdsOf(*page->creationPanel).size(), 2u);
}

} // namespace
} // namespace tuvo::test
