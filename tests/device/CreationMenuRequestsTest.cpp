// What the creation menu and the creation info panel ask the server: the
// menu's opening requests by rights and network, and the purchase check's
// reply, malformed or overtaken.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "DeviceFixture.h"
#include "store/CreationInfoShowArea.h"
#include "tools/ToolsManager.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Network::EventBusType;

// Adds the tools manager and its creation menu to the device scene. A derived test sets
// reachability, registration and rights first, because BuildWithTools starts the scene with
// whatever it finds.
class CreationMenuRequests : public DeviceFixture {
protected:
    // Build comes first because it creates and loads the scene these objects join. The menu object
    // is switched off before its panel is attached, so the first ShowOrHideCreationMenuList call
    // is the one that opens it.
    void BuildWithTools() {
        Build();
        tools = scene().CreateGameObject("ToolsManager")->AddComponent<Manual::ToolsManager>();
        auto* menu = scene().CreateGameObject("CreationMenu");
        menu->SetActive(false);
        tools->creationMenuPanel = menu->AddComponent<Manual::CreationMenuPanel>();
        Step();
    }
    // A failed ASSERT here leaves only this helper, not the calling test, so the test's later
    // checks would still run.
    void OpenMenu() {
        auto open = tools->ShowOrHideCreationMenuList();
        ASSERT_TRUE(StepUntil([&] { return open.Done(); }));
        open.Result();
        EXPECT_TRUE(tools->CreationMenuPanelIsShow()) << "the menu opens whatever the network";
    }
    Manual::ToolsManager* tools = nullptr;
};

// One row of the table: the conditions, then how many requests the opening must add. freeExports
// counts the free export query, while allowQueries is the number expected for each of the three
// allow_to_show actions.
struct MenuCase {
    const char* what;
    bool reachable;
    bool stlRight;
    std::size_t freeExports, allowQueries;
};

class MenuOpening : public CreationMenuRequests, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuOpening, AsksForTheFreeExportsOnlyWithTheRightAndANetwork) {
    const MenuCase& c = GetParam();
    reachability->value = c.reachable ? host::Reachability::ReachableViaLocalAreaNetwork : host::Reachability::NotReachable;
    MarkRegistered();
    // The list holds either the one code that stlRight stands for or nothing; the server hands it
    // out when the rights are asked for.
    server.SetRights(c.stlRight ? Json::array({0x10001}) : Json::array());
    BuildWithTools();
    // Offline the device record cannot arrive, so waiting for StartUpDone would only run into the
    // timeout.
    if (c.reachable) ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
    Settle();
    // The start-up asks some of these too: count what the opening adds.
    const char* actions[] = {"fetch_times_of_export_stl_free", "allow_to_show_publish_creation_button",
                             "allow_to_show_mirror_creation_qrcode", "allow_to_show_device_identity_qrcode"};
    std::map<std::string, std::size_t> before;
    for (const char* a : actions) before[a] = server.Count(a);
    OpenMenu();
    // Waits for the last action of the list only. The other counts are read after the Settle
    // below, which also gives an unwanted extra request time to show up. Offline there is nothing
    // to wait for.
    if (c.reachable)
        ASSERT_TRUE(StepUntil([&] {
            return server.Count(actions[3]) >= before[actions[3]] + c.allowQueries;
        }));
    Settle();
    // The offline row has stlRight true and still expects false: the right sits on the server and
    // never reaches the device.
    EXPECT_EQ(auth->AllowToExportStl(), c.stlRight && c.reachable);
    EXPECT_EQ(server.Count(actions[0]) - before[actions[0]], c.freeExports);
    for (const char* a : {actions[1], actions[2], actions[3]}) EXPECT_EQ(server.Count(a) - before[a], c.allowQueries) << a;
    // Covers the queries of the start-up as well as those of the menu, since Bodies is not reduced
    // by the earlier counts.
    for (const auto& b : server.Bodies("allow_to_show_publish_creation_button")) EXPECT_TRUE(b.contains("device_id"));
    // A second call closes it again and asks nothing.
    const std::size_t all = server.Actions().size();
    // The same call toggles. Closing has to be finished on return, without a single frame being
    // stepped.
    auto close = tools->ShowOrHideCreationMenuList();
    ASSERT_TRUE(close.Done());
    EXPECT_FALSE(tools->CreationMenuPanelIsShow());
    Settle(10);
    EXPECT_EQ(server.Actions().size(), all);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuOpening,
                         ::testing::Values(MenuCase{"OnlineWithTheRight", true, true, 1, 1},
                                           MenuCase{"OnlineWithoutTheRight", true, false, 0, 1},
                                           MenuCase{"Offline", false, true, 0, 0}),
                         [](const ::testing::TestParamInfo<MenuCase>& i) { return std::string(i.param.what); });

// The purchase check against a peer whose answers the test writes.
class PurchaseCheck : public DeviceFixture {
protected:
    // The port and the responder are set before Build, because Build copies eventBusPort into the
    // endpoint and the start-up may send at once.
    void SetUp() override {
        eventBusPort = peer.port();
        peer.SetResponder([this](const ReceivedRequest& r) -> PeerScript {
            const Json& body = r.envelope["body"];
            // Requests other than the purchase check succeed with their own body as the data, so
            // they need no entry in replies.
            if (r.envelope["headers"].value("action", "") != "check_creation_has_purchased")
                return {SendBytes(Frame(MessageReply({{"success", true}, {"data", body}})))};
            const auto id = body.value("id", std::int64_t{0});
            // Tests fill replies and delays while the peer may be answering, so both sides take
            // the mutex.
            std::lock_guard lock(mutex);
            PeerScript s;
            // The pause goes in front of the bytes and applies to this id alone. replies.at throws
            // for an unknown id, so a test must store the reply before it calls Check.
            if (auto d = delays.find(id); d != delays.end()) s.push_back(Pause(d->second));
            s.push_back(SendBytes(Frame(MessageReply(replies.at(id)))));
            return s;
        });
        reachability->value = host::Reachability::ReachableViaLocalAreaNetwork;
        MarkRegistered();
        Build();
        tools = scene().CreateGameObject("ToolsManager")->AddComponent<Manual::ToolsManager>();
        auto* go = scene().CreateGameObject("CreationInfo");
        area = go->AddComponent<Gallery::CreationInfoShowArea>();
        offer = scene().CreateGameObject("PurchaseButton");
        // Starts hidden, so an active button later can only mean that a reply offered the
        // purchase.
        offer->SetActive(false);
        area->purchaseButton = offer;
        // Stands in for opening the creation; one entry in opened is one opening.
        area->onlyViewCreation = [this] {
            opened.push_back(true);
            return true;
        };
        tools->creationInfoShowArea = area;
        Step();
    }
    // A tap on a priced component tile: the panel is filled from it, then the server is asked.
    void Check(std::int64_t id) {
        auto* tile = scene().CreateGameObject("Tile" + std::to_string(id))->AddComponent<host::ui::Image>();
        Gallery::NetworkTileInfo info;
        info.id = id;
        info.price = 250;
        area->InitNetworkTile(Gallery::GalleryType::Component, *tile, info);
        tools->StartCoroutine(tools->CheckCreationHasPurchased(id, Gallery::GalleryType::Component));
    }
    // Counts checks that reached the peer, not answers that came back. A test that needs the
    // answer must step further after this count rises.
    std::size_t Checks() {
        std::size_t n = 0;
        for (auto& r : peer.Requests()) n += r.envelope["headers"].value("action", "") == "check_creation_has_purchased";
        return n;
    }

    EventBusPeer peer;
    std::mutex mutex;
    std::map<std::int64_t, Json> replies;
    std::map<std::int64_t, std::chrono::milliseconds> delays;
    Manual::ToolsManager* tools = nullptr;
    Gallery::CreationInfoShowArea* area = nullptr;
    host::GameObject* offer = nullptr;
    std::vector<bool> opened;
};

TEST_F(PurchaseCheck, MalformedRepliesChangeNothing) {
    const std::pair<const char*, Json> cases[] = {
        {"no data", {{"success", true}}},
        {"data not an object", {{"success", true}, {"data", "yes"}}},
        {"has_purchased a string", {{"success", true}, {"data", {{"has_purchased", "true"}}}}},
        {"has_purchased a number", {{"success", true}, {"data", {{"has_purchased", 1}}}}},
        {"has_purchased missing", {{"success", true}, {"data", Json::object()}}},
    };
    std::int64_t id = 100;
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        {
            std::lock_guard lock(mutex);
            // Each case gets an id of its own, 101 to 105, so an answer to an earlier case cannot
            // pass for this one's.
            replies[++id] = reply;
        }
        const std::size_t before = Checks();
        Check(id);
        // This shows only that the request arrived; the Settle after it leaves time for the
        // malformed answer to be handled before the checks.
        ASSERT_TRUE(StepUntil([&] { return Checks() == before + 1; }));
        Settle(20);
        EXPECT_FALSE(offer->activeSelf());
        EXPECT_TRUE(opened.empty());
    }
    // A well-formed one still works afterwards: nothing was left pending.
    {
        std::lock_guard lock(mutex);
        replies[1] = Json{{"success", true}, {"data", {{"has_purchased", false}}}};
    }
    Check(1);
    ASSERT_TRUE(StepUntil([&] { return offer->activeSelf(); }));
}

TEST_F(PurchaseCheck, OnlyTheLatestChecksReplyUpdatesThePanel) {
    {
        std::lock_guard lock(mutex);
        // The first tile was bought, the second not; the first answer comes late.
        replies[1] = Json{{"success", true}, {"data", {{"has_purchased", true}}}};
        replies[2] = Json{{"success", true}, {"data", {{"has_purchased", false}}}};
        // Holds the first answer back for 300 ms, long enough for the second check to be sent
        // while the first is still open.
        delays[1] = std::chrono::milliseconds(300);
    }
    Check(1);
    ASSERT_TRUE(StepUntil([&] { return Checks() == 1; }));
    Check(2);
    ASSERT_TRUE(StepUntil([&] { return Checks() == 2; }));
    // Both answers are in: neither can be told apart, so the latest tile is asked again.
    ASSERT_TRUE(StepUntil([&] { return Checks() == 3; }));
    // The repeated question must carry the latest tile's id, 2, and not the 1 whose answer was
    // late.
    EXPECT_EQ(peer.Requests().back().envelope["body"].value("id", 0), 2);
    ASSERT_TRUE(StepUntil([&] { return offer->activeSelf(); })) << "the second tile's answer";
    Settle(40);
    EXPECT_TRUE(opened.empty()) << "the first tile's late answer opened nothing";
    // Three in all: tile 1, tile 2, and tile 2 once more. A fourth would mean that the repeat set
    // off another repeat.
    EXPECT_EQ(Checks(), 3u);
}

TEST_F(PurchaseCheck, AnAnswerForATileThePanelNoLongerHoldsChangesNothing) {
    {
        std::lock_guard lock(mutex);
        replies[3] = Json{{"success", true}, {"data", {{"has_purchased", false}}}};
        replies[4] = Json{{"success", true}, {"data", {{"has_purchased", true}}}};
        // The delay leaves room for Hide to run before the answer. Settle(250) sleeps at least 250
        // times 2 ms, 500 ms in all, so the 300 ms answer falls inside the wait.
        delays[3] = delays[4] = std::chrono::milliseconds(300);
    }
    Check(3);
    ASSERT_TRUE(StepUntil([&] { return Checks() == 1; }));
    area->Hide(); // the list changed page meanwhile
    Settle(250);
    EXPECT_FALSE(offer->activeSelf()) << "no purchase is offered for a tile that is gone";
    // Nor is a creation opened for it.
    Check(4);
    // The count runs on from the first half of the test, so the check for tile 4 is the second.
    ASSERT_TRUE(StepUntil([&] { return Checks() == 2; }));
    area->Hide();
    Settle(250);
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace tuvo::test
