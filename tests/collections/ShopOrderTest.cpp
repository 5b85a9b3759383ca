/*
 * Checks the Order page from its request to its rows and on to an opened creation. The ShopOrders
 * fixture adds the page to the collections scene; its tests put orders on the device server peer,
 * start a page load, step frames until the loading ends and read the rows from the scroll area. A
 * load is started by the tab's toggle or by the page tasks, and some tests hand the controller a
 * reply directly. ShopOrderLoad goes further: it packs a scene, serves it both as an order and as
 * an own component, and opens or imports it.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "app/CompetitionAssembly.h"
#include "collections/ShopOrderController.h"
#include "frame/SettingController.h"
#include "host/ui/Pointer.h"
#include "net/NetEvent.h"
#include "support/ScopedEnv.h"
#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Collections::ShopOrderItem;

// The collections scene with the Order page before the local tab.
class ShopOrders : public CollectionsScene {
protected:
    // The base objects are made first, because the templates hang under the gallery's list
    // container and the page is built from the gallery and the controller.
    void AddObjects(host::Scene& s) override {
        CollectionsScene::AddObjects(s);
        orders = s.CreateGameObject("ShopOrderController")->AddComponent<Collections::ShopOrderController>();
        auto* holder = host::ui::CreateWidget(s, "OrderTemplates", &gallery->creationListContainer->gameObject());
        tuvo::app::BuildShopOrderTemplates(s, holder, *orders);
        // Switching off the holder hides every template under it, whatever their own active flags
        // say.
        holder->SetActive(false);
        tuvo::app::AddOrderPage(s, *gallery, *controller, *orders);
    }
    // The default folders, shopA and o1, differ, so a plain order shows no mark. Tests that need
    // the mark pass two equal folders.
    static Json Order(std::int64_t id, const std::string& time, const std::string& path = "shopA",
                      const std::string& subPath = "o1") {
        return Json{{"id", id},
                    {"submit_time", time},
                    {"creation_name", "c.es.creation"},
                    {"screenshot", "s.png"},
                    {"meshFiles", Json::array()},
                    {"path", path},
                    {"sub_path", subPath},
                    {"device_name", "dev"},
                    {"express_address", "地址"},
                    {"express_recipient", "收件人"},
                    {"express_phone", "138"}};
    }
    // Days count down from 28 while ids count up, so the rows run from newest to oldest: four
    // orders are dated 28, 27, 26 and 25 February. More than 28 would run past the first of the
    // month.
    void AddOrders(int n, std::int64_t firstId = 1) {
        for (int i = 0; i < n; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2024-02-%02dT10:00:00", 28 - i);
            bus.AddShopOrder("*", Order(firstId + i, time));
        }
    }
    Gallery::GalleryToggleItem* OrderTab() const {
        for (auto* t : gallery->Tabs())
            if (t->type == Gallery::GalleryType::Order) return t;
        return nullptr;
    }
    // Rows of an earlier load can still be children while they wait to be destroyed, and counting
    // them would make a reload look like an append.
    std::vector<ShopOrderItem*> RowsShown() const {
        std::vector<ShopOrderItem*> out;
        for (auto* c : orders->shopOrderCreationShowArea->content->transform().Children())
            if (!c->gameObject().IsDestroyPending())
                if (auto* r = c->gameObject().GetComponent<ShopOrderItem>()) out.push_back(r);
        return out;
    }
    // Call this after a load has been started, since it waits only for the loading flag to be off.
    // The three extra frames let the rows settle, and the result is false if the wait gave up.
    bool Settled() {
        const bool done = StepUntil([&] { return !orders->IsLoading(); });
        StepFrames(3);
        return done;
    }
    // First and further pages go out under the same request name, so this counts both.
    std::size_t Requests() const { return bus.Count("page_query_shop_creation"); }

    Collections::ShopOrderController* orders = nullptr;
};

TEST_F(ShopOrders, TheOrderTabSitsBeforeTheLocalOneAndEverySwitchReloads) {
    OpenList();
    auto tabs = TabLabels();
    ASSERT_GE(tabs.size(), 2u);
    EXPECT_EQ(tabs[tabs.size() - 2], "订单");
    EXPECT_EQ(tabs.back(), "本地");
    EXPECT_EQ(PageRoots()[tabs.size() - 2], orders->shopOrderCreationShowArea.Get()) << "the page keeps the tab's place";
    AddOrders(2);
    OrderTab()->toggle->SetIsOn(true);
    ASSERT_TRUE(Settled());
    // One request after the switch also shows that opening the list did not load the orders by
    // itself.
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(RowsShown().size(), 2u);
    localTab->toggle->SetIsOn(true);
    StepFrames(3);
    // This order is newer than the two from February, so after the reload it must be the first
    // row. Appending to the old rows would have given five.
    bus.AddShopOrder("*", Order(9, "2024-03-01T10:00:00"));
    OrderTab()->toggle->SetIsOn(true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Requests(), 2u);
    ASSERT_EQ(RowsShown().size(), 3u) << "rebuilt from the first page";
    EXPECT_EQ(RowsShown()[0]->Id, 9);
    const Json body = bus.Bodies("page_query_shop_creation").back();
    EXPECT_EQ(body["has_shop"], false);
    EXPECT_EQ(body["pageSize"], 4);
    // A first page carries no cursor, even though the earlier load had already seen a last time.
    EXPECT_FALSE(body.contains("last_submit_time"));
}

TEST_F(ShopOrders, DeliveryPlaceholdersTheMarkAndLocalTimes) {
    // Changing the variable is not enough: the C library takes up the new zone at tzset. The zone
    // is put back once the rows are collected, as their texts are already made by then.
    ScopedEnv tz(std::map<std::string, std::optional<std::string>>{{"TZ", "Asia/Shanghai"}});
    ::tzset();
    // The four ways a delivery field can be blank are spread over two orders: null and only spaces
    // here, an empty string and an absent key in the next. Each must give its placeholder, while
    // the recipient left alone here keeps its text.
    Json nullAddress = Order(1, "2024-01-02T23:30:00", "same", "same");
    nullAddress["express_address"] = nullptr;
    nullAddress["express_phone"] = "   ";
    Json empty = Order(2, "2024-01-02T10:00:00+02:00", "Case", "case");
    empty["express_recipient"] = "";
    empty.erase("express_phone");
    Json filled = Order(3, "2024-01-01T00:05:00Z");
    for (auto& o : {nullAddress, empty, filled}) bus.AddShopOrder("*", o);
    Run(orders->FirstPageShopOrder());
    ASSERT_TRUE(Settled());
    auto rows = RowsShown();
    ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->expressAddress->text, ShopOrderItem::kNoAddress);
    EXPECT_EQ(rows[0]->expressRecipient->text, "收件人");
    EXPECT_EQ(rows[0]->expressPhone->text, ShopOrderItem::kNoPhone);
    EXPECT_TRUE(rows[0]->mark->gameObject().activeSelf());
    // Shanghai is eight hours ahead of UTC, so 23:30 on 2 January is shown as 07:30 on the 3rd.
    EXPECT_EQ(rows[0]->timeText->text, "01-03 07:30") << "a time without an offset is UTC";
    EXPECT_EQ(rows[1]->expressRecipient->text, ShopOrderItem::kNoRecipient);
    EXPECT_EQ(rows[1]->expressPhone->text, ShopOrderItem::kNoPhone);
    EXPECT_FALSE(rows[1]->mark->gameObject().activeSelf()) << "paths differing only in case";
    // 10:00 at +02:00 is 08:00 UTC, which is 16:00 in Shanghai.
    EXPECT_EQ(rows[1]->timeText->text, "01-02 16:00");
    EXPECT_EQ(rows[2]->expressAddress->text, "地址");
    EXPECT_EQ(rows[2]->timeText->text, "01-01 08:05");
    EXPECT_FALSE(rows[2]->mark->gameObject().activeSelf());
    EXPECT_EQ(rows[2]->usernameText->color, rows[2]->otherInfoColor);
    // The cursor is the last time as written, not the shown one.
    EXPECT_EQ(orders->LastTime(), std::optional<std::string>("2024-01-01T00:05:00"));
    // The offset is dropped, not applied: the text keeps 10:00 and does not become 08:00.
    EXPECT_EQ(rows[1]->SubmitTime.IsoText(), "2024-01-02T10:00:00");
}

TEST_F(ShopOrders, PagingStopsAfterAShortPageAndTheNextBodyCarriesTheCursor) {
    AddOrders(4);
    Run(orders->FirstPageShopOrder());
    ASSERT_TRUE(Settled());
    // A full page of four counts as a sign of more, although the server has no fifth order. Only
    // the empty reply to the next request ends the paging.
    EXPECT_TRUE(orders->HasNextPage());
    Run(orders->NextPageShopOrder());
    ASSERT_TRUE(Settled());
    Json next = bus.Bodies("page_query_shop_creation").back();
    // The cursor is the time of the fourth row, 28 - 3 = 25 February.
    EXPECT_EQ(next["last_submit_time"], "2024-02-25T10:00:00");
    EXPECT_EQ(next["has_shop"], false);
    EXPECT_EQ(next["pageSize"], 4);
    EXPECT_FALSE(orders->HasNextPage()) << "the extra page had no rows";
    EXPECT_EQ(RowsShown().size(), 4u);
    const std::size_t before = Requests();
    // With no next page left, the call must return without sending anything.
    Run(orders->NextPageShopOrder());
    StepFrames(5);
    EXPECT_EQ(Requests(), before);

    // Three rows of a page of four: no more paging until the next first page.
    bus.AddShopOrder("*", Order(20, "2024-01-03T10:00:00"));
    // There are now five orders, so the first page is full again with four rows and paging is
    // switched back on.
    Run(orders->FirstPageShopOrder());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(orders->HasNextPage());
}

TEST_F(ShopOrders, SevenRowsWaitForTheEndOfAFrameAfterTheThirdAndSixth) {
    // The counts expected below hold only for a refresh after every three rows; a changed setting
    // stops the test here.
    ASSERT_EQ(Config::SettingController::Instance ? Config::SettingController::Instance->loadCountAndRefresh : 3, 3);
    Json data = Json::array();
    for (int i = 0; i < 7; ++i) data.push_back(Order(i + 1, "2024-02-01T10:00:00"));
    auto task = orders->ParseShopOrderList(Json{{"data", data}});
    // The first count is taken before any frame is stepped and is already three, because the task
    // runs at once up to its first wait.
    std::vector<std::size_t> counts{RowsShown().size()};
    // The cap of ten counts makes a task that never ends fail the comparison below rather than
    // hang the test.
    while (!task.Done() && counts.size() < 10) {
        StepFrames(1);
        counts.push_back(RowsShown().size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{3, 6, 7})) << "the page ends in the frame of its last row";
}

TEST_F(ShopOrders, ErrorsFailuresAndBrokenRowsEndTheLoading) {
    bus.SetAnswer("page_query_shop_creation", DeviceServerPeer::Answer::Error);
    Run(orders->FirstPageShopOrder());
    ASSERT_TRUE(Settled());
    // An error reply ends the loading without a second try.
    EXPECT_EQ(Requests(), 1u);
    bus.SetAnswer("page_query_shop_creation", DeviceServerPeer::Answer::Close);
    // A request that never gets its reply.
    auto sent = orders->FirstPageShopOrder();
    ASSERT_TRUE(orders->IsLoading());
    // The failure is raised by hand, and the next line checks the flag without stepping a frame,
    // so the handler has to end the loading within this call.
    Network::NetEvent::onRequestFailedEvent.Invoke(Network::EventBusType::FirstPageQueryShopCreation, "no reply");
    EXPECT_FALSE(orders->IsLoading());
    // A row without its keys or with a name the shared check refuses is left out; the others stay.
    Json bad = Order(2, "2024-02-02T10:00:00", "../up");
    Json missing = Order(3, "2024-02-01T10:00:00");
    missing.erase("sub_path");
    Json data = Json::array({Order(1, "2024-02-03T10:00:00"), bad, missing, Order(4, "2024-01-01T10:00:00")});
    orders->OnCompleted(Network::EventBusType::FirstPageQueryShopCreation, Json{{"data", data}});
    ASSERT_TRUE(Settled());
    ASSERT_EQ(RowsShown().size(), 2u);
    EXPECT_EQ(RowsShown()[1]->Id, 4);
    // Other kinds are not the list's.
    orders->OnCompleted(Network::EventBusType::FirstPageQueryComponents, Json{{"data", Json::array()}});
    StepFrames(2);
    EXPECT_EQ(RowsShown().size(), 2u);
}

// An order of the packed scene, and an own component tile opened before it.
class ShopOrderLoad : public ShopOrders {
protected:
    // Leaves the test with an open model holding only the shape Mine, one own component tile and
    // one order row. The saved scene holds S1 and S2 instead, so the names under the root tell
    // whether it has been opened.
    void SetUp() override {
        ShopOrders::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddShape("S1", {0, 1, 0});
        AddShape("S2", {2, 0, 0});
        auto packed = PackScene();
        creationName = packed.second;
        // The last nine characters are ".creation", so a name such as x.es.creation becomes
        // x.es.zip.
        const std::string zip = creationName.substr(0, creationName.size() - 9) + ".zip";
        https.Serve("/shop/shopA/o1/" + zip, packed.first);
        // The same bytes and file name are served under both paths, so only the folder shows which
        // of the two was fetched.
        https.Serve("/component/7/own/" + zip, packed.first);
        ResetScene();
        BuildScene();
        AddShape("Mine");
        Json own = Row(2, "2024-01-04T10:00:00", "own");
        own["creation_name"] = creationName;
        own["own"] = true;
        bus.SetComponents(7, {own});
        bus.SetClassificationTree(Json::array({Json{{"id", 7}, {"name", "家具"}, {"owner_device", "system"}, {"own", false}}}));
        Json order = Order(1, "2024-02-01T10:00:00");
        order["creation_name"] = creationName;
        bus.AddShopOrder("*", order);
        OpenList();
        MainTab(7)->toggle->SetIsOn(true);
        ASSERT_TRUE(Settle());
        Run(orders->FirstPageShopOrder());
        ASSERT_TRUE(Settled());
        ASSERT_EQ(RowsShown().size(), 1u);
    }
    // Waits until the gallery is idle and the order's download is over. The comma expression runs
    // the twenty extra frames only when that wait succeeded, and then yields true.
    bool Loaded() {
        return StepUntil([&] { return !gallery->Busy() && !cache->Downloading(creationName, "o1"); }) && (StepFrames(20), true);
    }
    std::string creationName;
};

TEST_F(ShopOrderLoad, ATapOpensTheOrderAndTheSceneLosesItsNetworkLinks) {
    auto* tiles = MainTab(7)->creationScrollRect.Get();
    ASSERT_EQ(TileIdsOf(*tiles).size(), 1u);
    auto* own = tiles->content->transform().Children()[0]->gameObject().GetComponent<Collections::ComponentCreationItem>();
    // The own component is opened first so that the gallery really holds a link to it; otherwise
    // the check that the order clears the link would prove nothing.
    Run(own->LoadCreationInScene());
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(gallery->NetworkComponentCreationItem.Get(), own);

    host::ui::PointerEventData tap;
    RowsShown()[0]->OnPointerClick(tap);
    // The type is awaited before Loaded, since right after the tap the gallery may not be busy yet
    // and Loaded could return too early.
    ASSERT_TRUE(StepUntil([&] { return gallery->CurrentCreationType == Gallery::GalleryType::Order; }));
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(gallery->NetworkComponentCreationItem) << "a delete now must not reach the component";
    EXPECT_FALSE(gallery->NetworkLibraryCreationItem);
    EXPECT_FALSE(gallery->AllowToPublish);
    ASSERT_TRUE(gallery->CurrentSaveModel.has_value());
    EXPECT_EQ(gallery->CurrentSaveModel->Type, Gallery::GalleryType::Order);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1", "S2"}));
    // One request to the order's path shows that the component's download of the same file name
    // was not used in its place.
    EXPECT_EQ(https.Requests("/shop/shopA/o1/" + creationName.substr(0, creationName.size() - 9) + ".zip"), 1);
}

TEST_F(ShopOrderLoad, ImportAddsTheOrderToTheOpenModel) {
    // In this mode a load adds to the open model: the order arrives as one child of the pivot,
    // while the root keeps Mine and the creation type stays Local.
    gallery->ClickEvent = Gallery::GalleryClickEvent::ImportCreationInScene;
    Run(RowsShown()[0]->LoadCreationInScene());
    ASSERT_TRUE(StepUntil([&] { return pivot().childCount() == 1 && !gallery->Busy(); }));
    StepFrames(10);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(gallery->CurrentCreationType, Gallery::GalleryType::Local);
}

} // namespace
} // namespace tuvo::test
