// The Mine page's Share and Purchase lists against the event-bus peer: the
// has-next rule with its page sizes, a cursor per list, tiles per frame, the
// purchase download prefix, and replies nobody asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/SharesAssembly.h"
#include "collections/ShareCreationController.h"
#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Gallery::GalleryType;
using Json = nlohmann::ordered_json;
using Network::EventBusType;

std::vector<Json> ShareRows(int n, std::int64_t firstId = 1) {
    std::vector<Json> out;
    for (int i = 0; i < n; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-02-%02dT09:30:00", 28 - i);
        out.push_back(DeviceServerPeer::ShareRow(firstId + i, time));
    }
    return out;
}
std::vector<Json> PurchaseRows(int n, std::int64_t firstId = 100) {
    std::vector<Json> out;
    for (int i = 0; i < n; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2023-11-%02dT08:00:00", 28 - i);
        out.push_back(DeviceServerPeer::PurchaseRow(firstId + i, time));
    }
    return out;
}

class ShareLists : public CollectionsScene {
protected:
    void AddObjects(host::Scene& s) override {
        CollectionsScene::AddObjects(s);
        shares = tuvo::app::BuildShares(s, *gallery, *controller);
        shares->hooks.hasShop = [this] { return hasShop; };
    }
    // Asks for a page and steps until its tiles are made.
    void Page(host::Task<void> request) {
        Run(std::move(request));
        ASSERT_TRUE(StepUntil([&] { return !shares->IsLoading(); }));
    }
    template <typename Tile>
    static std::vector<std::int64_t> Ids(const host::ui::ScrollRect& scroll) {
        std::vector<std::int64_t> out;
        for (auto* c : scroll.content->transform().Children())
            if (!c->gameObject().IsDestroyPending())
                if (auto* t = c->gameObject().GetComponent<Tile>()) out.push_back(t->Id);
        return out;
    }
    std::vector<std::int64_t> ShareIds() const { return Ids<Collections::ShareCreationItem>(*shares->shareCreationPanel); }
    std::vector<std::int64_t> PurchaseIds() const {
        return Ids<Collections::PurchaseCreationItem>(*shares->purchaseCreationPanel);
    }

    Collections::ShareCreationController* shares = nullptr;
    bool hasShop = false;
};

TEST_F(ShareLists, TheMinePageComesLastWithTheShareAndPurchaseTabs) {
    ASSERT_NE(shares, nullptr);
    const auto tabs = gallery->Tabs();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs.front()->type, GalleryType::Local);
    EXPECT_EQ(tabs.back()->type, GalleryType::Mine);
    auto* page = controller->mineCreationComponent.Get();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Tabs().size(), 2u);
    EXPECT_EQ(page->Tabs()[0]->type, GalleryType::Share);
    EXPECT_EQ(page->Tabs()[1]->type, GalleryType::Purchase);
    EXPECT_EQ(page->Tabs()[0]->componentScrollRect.Get(), shares->shareCreationPanel.Get());
    EXPECT_EQ(page->Tabs()[1]->componentScrollRect.Get(), shares->purchaseCreationPanel.Get());
}

TEST_F(ShareLists, HasNextFollowsThePageSizeOfTheDevice) {
    struct Case {
        bool shop;
        int rows;
        int pageSize;
        bool next;
    };
    // A shop device's share action answers with print orders, paged by ten.
    for (const Case c : {Case{false, 15, 15, true}, Case{false, 14, 15, false}, Case{true, 10, 10, true},
                         Case{true, 9, 10, false}}) {
        SCOPED_TRACE(testing::Message() << "shop " << c.shop << ", rows " << c.rows);
        hasShop = c.shop;
        bus.SetShares(ShareRows(c.rows));
        Page(shares->FirstPageShareCreation());
        const Json body = bus.Bodies("page_query_share_creation").back();
        EXPECT_EQ(body["pageSize"], c.pageSize);
        EXPECT_FALSE(body.contains("last_submit_time"));
        EXPECT_EQ(shares->HasNextPage(GalleryType::Share), c.next);
        EXPECT_EQ(ShareIds().size(), c.shop ? 0u : static_cast<std::size_t>(c.rows))
            << "order rows are not share tiles";
    }
    // Scrolling to the end without a next page sends nothing.
    const std::size_t before = bus.Count("page_query_share_creation");
    Run(shares->NextPageShareCreation());
    StepFrames(3);
    EXPECT_EQ(bus.Count("page_query_share_creation"), before);
}

TEST_F(ShareLists, EachListPagesOnItsOwnCursor) {
    bus.SetShares(ShareRows(20));
    bus.SetPurchases(PurchaseRows(18));
    Page(shares->FirstPageShareCreation());
    Page(shares->FirstPagePurchaseCreation());
    EXPECT_EQ(shares->LastTime(GalleryType::Share), std::optional<std::string>("2024-02-14T09:30:00"));
    EXPECT_EQ(shares->LastTime(GalleryType::Purchase), std::optional<std::string>("2023-11-14T08:00:00"));
    // The purchase page came last; the share list still goes on from its own last row.
    Page(shares->NextPageShareCreation());
    EXPECT_EQ(bus.Bodies("page_query_share_creation").back()["last_submit_time"], "2024-02-14T09:30:00");
    EXPECT_EQ(ShareIds().size(), 20u);
    EXPECT_FALSE(shares->HasNextPage(GalleryType::Share));
    EXPECT_TRUE(shares->HasNextPage(GalleryType::Purchase));
    Page(shares->NextPagePurchaseCreation());
    const Json body = bus.Bodies("page_query_purchase_creation_list").back();
    EXPECT_EQ(body["last_submit_time"], "2023-11-14T08:00:00");
    EXPECT_EQ(body["pageSize"], 15);
    EXPECT_EQ(PurchaseIds().size(), 18u);
    // A first page replaces the list's tiles.
    bus.SetPurchases(PurchaseRows(2, 500));
    Page(shares->FirstPagePurchaseCreation());
    EXPECT_EQ(PurchaseIds(), (std::vector<std::int64_t>{500, 501}));
    EXPECT_EQ(ShareIds().size(), 20u) << "the other list keeps its tiles";
}

TEST_F(ShareLists, SharesComeOnePerFramePurchasesThreePerFrame) {
    struct Case {
        bool purchase;
        std::vector<std::size_t> counts; // tiles after each frame of the parse
    };
    // The reply's frame makes one batch when the reply is taken and the next
    // at that frame's end; then one batch at the end of each frame.
    for (const Case& c : {Case{true, {6, 7}}, Case{false, {2, 3, 4, 5, 6, 7}}}) {
        SCOPED_TRACE(c.purchase ? "purchases" : "shares");
        if (c.purchase) bus.SetPurchases(PurchaseRows(7));
        else bus.SetShares(ShareRows(7));
        // The reply comes after the send has been awaited, so every frame of the parse is watched.
        bus.SetShareDelay(c.purchase ? "page_query_purchase_creation_list" : "page_query_share_creation",
                          std::chrono::milliseconds(300));
        auto count = [&] { return c.purchase ? PurchaseIds().size() : ShareIds().size(); };
        const std::size_t before = bus.Count(c.purchase ? "page_query_purchase_creation_list" : "page_query_share_creation");
        Run(c.purchase ? shares->FirstPagePurchaseCreation() : shares->FirstPageShareCreation());
        // Frame by frame: the tile count after each frame that made tiles.
        std::vector<std::size_t> seen;
        if (count() > 0) seen.push_back(count()); // the reply may come while the send is awaited
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((seen.empty() || seen.back() < 7) && std::chrono::steady_clock::now() < until) {
            StepFrames(1);
            const std::size_t n = count();
            if (n > 0 && (seen.empty() || seen.back() != n)) seen.push_back(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(bus.Count(c.purchase ? "page_query_purchase_creation_list" : "page_query_share_creation"), before);
        EXPECT_EQ(seen, c.counts);
    }
}

TEST_F(ShareLists, PurchaseTilesLoadFromTheCollectionTheyWereBoughtFrom) {
    using Network::Collection;
    const auto url = [](Collection c) {
        return Network::NetRequestConfig::DownloadUrl(c, Network::kServerTypeProduction);
    };
    struct Case {
        int componentId;
        std::int64_t demandId;
        std::string prefix;
    } cases[] = {
        {12, 0, url(Collection::Component) + "/12"},
        {12, 7000000000LL, url(Collection::Component) + "/12"},
        {0, 7000000000LL, url(Collection::Demand) + "/7000000000"},
        {0, 0, url(Collection::Library)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(Collections::PurchaseCreationItem::DownloadPrefix(c.componentId, c.demandId), c.prefix);
    }
    // The row's keys reach the tile; a row without a subject shows an empty first line.
    Json bare = DeviceServerPeer::PurchaseRow(1, "2023-10-01T10:00:00");
    bare.erase("subject");
    bare["classification_id"] = 12;
    bare["demand_id"] = 7000000000LL;
    bus.SetPurchases({bare});
    Page(shares->FirstPagePurchaseCreation());
    auto* content = shares->purchaseCreationPanel->content.Get();
    ASSERT_EQ(content->transform().childCount(), 1);
    auto* tile = content->transform().GetChild(0)->gameObject().GetComponent<Collections::PurchaseCreationItem>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->ComponentId, 12);
    EXPECT_EQ(tile->DemandId, 7000000000LL);
    EXPECT_EQ(tile->Price, 250);
    EXPECT_FALSE(tile->Subject.has_value());
    EXPECT_EQ(tile->usernameText->text, "");
    EXPECT_EQ(tile->DownloadPrefix(), url(Collection::Component) + "/12");
}

TEST_F(ShareLists, ShareTilesShowTheDeviceAndTheLocalTime) {
    bus.SetShares({DeviceServerPeer::ShareRow(9, "2024-03-05T07:08:09", "folderA")});
    Page(shares->FirstPageShareCreation());
    auto* content = shares->shareCreationPanel->content.Get();
    ASSERT_EQ(content->transform().childCount(), 1);
    auto* tile = content->transform().GetChild(0)->gameObject().GetComponent<Collections::ShareCreationItem>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->usernameText->text, "我的设备");
    EXPECT_EQ(tile->timeText->text, "03-05 07:08");
    EXPECT_EQ(tile->SharePath, "folderA");
    EXPECT_EQ(tile->SubPath, "sub9");
    EXPECT_EQ(tile->DownloadPrefix(),
              Network::NetRequestConfig::DownloadUrl(Network::Collection::PrintableCreation, Network::kServerTypeProduction) +
                  "/folderA");
    auto* grid = content->gameObject().GetComponent<host::ui::GridLayoutGroup>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cellSize, shares->creationCellSize);
}

TEST_F(ShareLists, ARepliedPageNobodyAskedForChangesNothing) {
    bus.SetShares(ShareRows(3));
    Page(shares->FirstPageShareCreation());
    ASSERT_EQ(ShareIds().size(), 3u);
    // A late first page (its request long answered) would empty the list.
    shares->OnCompleted(EventBusType::FirstPageQueryShareCreation, Json{{"data", Json::array()}});
    StepFrames(3);
    EXPECT_EQ(ShareIds().size(), 3u);
    // While a purchase page is outstanding, a share reply is not its answer.
    bus.SetShareDelay("page_query_purchase_creation_list", std::chrono::milliseconds(300));
    bus.SetPurchases(PurchaseRows(2));
    Run(shares->FirstPagePurchaseCreation());
    EXPECT_TRUE(shares->IsLoading());
    shares->OnCompleted(EventBusType::FirstPageQueryShareCreation, Json{{"data", Json::array()}});
    StepFrames(2);
    EXPECT_EQ(ShareIds().size(), 3u);
    EXPECT_TRUE(shares->IsLoading()) << "the purchase page is still awaited";
    ASSERT_TRUE(StepUntil([&] { return !shares->IsLoading(); }));
    EXPECT_EQ(PurchaseIds().size(), 2u);
}

TEST_F(ShareLists, AnErrorEndsTheLoadingAndKeepsTheTiles) {
    bus.SetShares(ShareRows(3));
    Page(shares->FirstPageShareCreation());
    bus.SetAnswer("page_query_share_creation", DeviceServerPeer::Answer::Error);
    Run(shares->FirstPageShareCreation());
    ASSERT_TRUE(StepUntil([&] { return !shares->IsLoading(); }));
    EXPECT_EQ(ShareIds().size(), 3u);
    // A malformed page ends the loading too, and bad rows are skipped.
    bus.SetAnswer("page_query_share_creation", DeviceServerPeer::Answer::Normal);
    Json broken = DeviceServerPeer::ShareRow(50, "not a time");
    Json escape = DeviceServerPeer::ShareRow(51, "2024-01-01T00:00:00");
    escape["sub_path"] = "../../etc";
    bus.SetShares({broken, escape, DeviceServerPeer::ShareRow(52, "2024-01-02T00:00:00")});
    Page(shares->FirstPageShareCreation());
    EXPECT_EQ(ShareIds(), (std::vector<std::int64_t>{52}));
}

} // namespace
} // namespace tuvo::test
