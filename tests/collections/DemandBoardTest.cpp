/*
 * Drives the demand board in a test scene against a test server: paging the board, expanding a row
 * into its strip of creations, uploading to a demand, deleting, and going offline. A board request
 * brings rows, and each new row then asks for the first few tiles of its own strip, so the
 * fixture's Settle waits for the board and its rows. Strip replies begin with a header element
 * whose demand id decides the row they fill. The tests count requests and read the last body to
 * tell what was sent, and compare tile ids to tell what was shown.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/DemandAssembly.h"
#include "collections/DemandController.h"
#include "net/NetEvent.h"
#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Collections::DemandController;
using Collections::DemandItem;
using Collections::LibraryCreationItem;

constexpr const char* kOwner = "dev-owner";

// A demand of April 2026 created on the given day, so a later day is a newer row. The summary is
// built from the id, which gives "需求1" for id 1.
Json DemandRow(std::int64_t id, int day) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-04-%02dT10:00:00", day);
    return Json{{"id", id}, {"create_time", time}, {"summary", "需求" + std::to_string(id)}, {"detail", ""},
                {"device_id", kOwner}, {"own", true}, {"scene", 16}};
}

class DemandBoard : public CollectionsScene {
protected:
    // The base call comes first, as the lines below use the gallery, controller and network object
    // of the base scene. The holder keeps the templates and is switched off once they are built.
    // The reachability callback reads the flag at each call, so a test goes offline by setting it.
    void AddObjects(host::Scene& s) override {
        CollectionsScene::AddObjects(s);
        auto* holder = host::ui::CreateWidget(s, "DemandTemplates", &gallery->creationListContainer->gameObject());
        demand = tuvo::app::BuildDemandBoard(s, holder, *gallery, *controller);
        holder->SetActive(false);
        net->hooks.internetReachable = [this] { return online; };
    }

public:
    // The board of the device's classification 12, with `rows` demands, shown and settled.
    void OpenBoard(int rows) {
        // Days count down from 28, so row 1 is the newest and ids rise down the board.
        for (int i = 0; i < rows; ++i) bus.AddDemand(kOwner, DemandRow(i + 1, 28 - i));
        bus.SetClassificationTree(Json::array({Json{{"id", 12}, {"name", "需求"}, {"owner_device", kOwner}, {"own", true}}}));
        OpenList();
        auto* tab = MainTab(12);
        ASSERT_NE(tab, nullptr);
        page = Collections::CreationComponentController::DemandPageOf(*tab);
        ASSERT_NE(page, nullptr);
        // Opening the list may already have chosen this tab; the toggle is set only if it has not.
        if (demand->CurrentDemandComponent() != page) tab->toggle->SetIsOn(true);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(demand->CurrentDemandComponent(), page);
    }
    // Hides the base version so that strips count too. The rows are read afresh on each poll
    // because a board reply can replace them. The four extra frames run even after a timeout, and
    // the result tells which it was.
    bool Settle() {
        const bool done = StepUntil([&] {
            if (demand->IsLoading()) return false;
            for (auto* row : demand->Rows())
                if (row->IsLoading()) return false;
            return true;
        });
        StepFrames(4);
        return done;
    }
    DemandItem* RowAt(std::size_t i) {
        auto rows = demand->Rows();
        return i < rows.size() ? rows[i] : nullptr;
    }
    // Ids of the strip's tiles in child order. Tiles marked for destruction can still be children
    // after a reload, so they are passed over.
    static std::vector<std::int64_t> TileIds(const DemandItem& row) {
        std::vector<std::int64_t> out;
        for (auto* c : row.demandCreationPanel->content->transform().Children())
            if (!c->gameObject().IsDestroyPending())
                if (auto* t = c->gameObject().GetComponent<LibraryCreationItem>()) out.push_back(t->Id);
        return out;
    }
    // Times fall by one day per creation, newest first, while ids rise: with a first id of 100,
    // number 109 is dated 19 May.
    static std::vector<Json> Creations(int n, std::int64_t firstId) {
        std::vector<Json> out;
        for (int i = 0; i < n; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2026-05-%02dT09:00:00", 28 - i);
            out.push_back(Row(firstId + i, time));
        }
        return out;
    }
    // Needs at least one strip request on record, as back() on an empty list is undefined.
    Json LastStripBody() const { return bus.Bodies("page_query_demand_creation_list").back(); }

    DemandController* demand = nullptr;
    Collections::DemandComponent* page = nullptr;
    bool online = true;
};

TEST_F(DemandBoard, PagesTheBoardOfTheShownDemandPage) {
    OpenBoard(4);
    const Json first = bus.Bodies("page_query_demand_list").back();
    EXPECT_EQ(first["owner_device"], kOwner);
    EXPECT_EQ(first["pageSize"], 5);
    EXPECT_FALSE(first.contains("last_create_time"));
    EXPECT_EQ(demand->Rows().size(), 4u);
    EXPECT_FALSE(demand->HasNextPage()) << "4 rows are fewer than a page of 5";
    EXPECT_EQ(RowAt(0)->Summary(), "需求1");
    EXPECT_EQ(RowAt(0)->summaryText->text, "需求1");
    // Every new row asked for one portrait band of its strip.
    EXPECT_EQ(bus.Count("page_query_demand_creation_list"), 4u);
    for (const Json& body : bus.Bodies("page_query_demand_creation_list")) EXPECT_EQ(body["pageSize"], 3);

    // A full page sets has-next; the next page asks after the last row and appends.
    bus.AddDemand(kOwner, DemandRow(5, 20));
    bus.AddDemand(kOwner, DemandRow(6, 19));
    // The server now holds six demands. A first page takes ids 1 to 5, and the fifth is dated 20
    // April, which becomes the time the next page asks after; that page brings id 6 alone and so
    // ends the paging.
    Run(demand->FirstPageDemand());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(demand->Rows().size(), 5u) << "a first page replaces every row";
    EXPECT_TRUE(demand->HasNextPage());
    EXPECT_EQ(demand->LastTime(), "2026-04-20T10:00:00");
    Run(demand->NextPageDemand());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(bus.Bodies("page_query_demand_list").back()["last_create_time"], "2026-04-20T10:00:00");
    ASSERT_EQ(demand->Rows().size(), 6u);
    EXPECT_EQ(RowAt(5)->Id, 6);
    EXPECT_FALSE(demand->HasNextPage());
    const std::size_t before = bus.Count("page_query_demand_list");
    Run(demand->NextPageDemand());
    StepFrames(5);
    EXPECT_EQ(bus.Count("page_query_demand_list"), before) << "no next page after a short one";

    // Offline nothing goes out, and a row's refresh sends nothing either.
    online = false;
    const std::size_t strips = bus.Count("page_query_demand_creation_list");
    Run(demand->FirstPageDemand());
    demand->ForceToRefreshCreation(1);
    StepFrames(5);
    EXPECT_EQ(bus.Count("page_query_demand_list"), before);
    EXPECT_EQ(bus.Count("page_query_demand_creation_list"), strips);
    EXPECT_FALSE(RowAt(0)->IsLoading());
}

// Each tile takes 180 plus 10 spacing; adding one spacing to the inner width makes up for the last
// tile, which has none after it. At 980 the result is exactly 950 / 190 = 5, at 979 it is 4.99 and
// rounds down to 4.
TEST(DemandStrip, ALandscapeBandAsksForOneLineOfTiles) {
    host::ui::GridLayoutGroup grid;
    grid.padding = {20, 20, 0, 0};
    grid.spacing = {10, 10};
    grid.cellSize = {180, 180};
    struct Case {
        float width;
        int count;
    };
    // (1000 - 20 - 20 + 10) / 190 = 5.1; a row narrower than one cell still asks for one.
    for (const Case c : {Case{1000, 5}, Case{980, 5}, Case{979, 4}, Case{100, 1}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(DemandItem::OneLineCount(c.width, grid), c.count);
    }
}

TEST_F(DemandBoard, ARowExpandsIntoItsStripAndPagesOnlyThen) {
    bus.SetDemandCreations(1, Creations(11, 100));
    bus.SetDemandCreations(2, Creations(2, 200));
    OpenBoard(2);
    DemandItem* one = RowAt(0);
    DemandItem* two = RowAt(1);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(TileIds(*one), (std::vector<std::int64_t>{100, 101, 102}));
    EXPECT_EQ(TileIds(*two), (std::vector<std::int64_t>{200, 201}));
    EXPECT_EQ(one->LastInitPageSize(), 3);
    // Three tiles fill the band, yet has-next stays clear although eight more creations exist; a
    // full page of ten sets it below.
    EXPECT_FALSE(one->HasNextPage());
    EXPECT_FALSE(one->demandCreationPanel->enabled()) << "a collapsed strip does not scroll";
    auto* tile = one->demandCreationPanel->content->transform().Children()[0]->gameObject().GetComponent<LibraryCreationItem>();
    EXPECT_EQ(tile->DemandId, 1);
    EXPECT_EQ(tile->DownloadPrefix(),
              Network::NetRequestConfig::DownloadUrl(Network::Collection::Demand, Network::kServerTypeProduction) + "/1");

    // Expanding a strip of 3 asks for a first page of 10; the reply of 11 elements sets has-next.
    const std::size_t before = bus.Count("page_query_demand_creation_list");
    one->collapseOrSelectToggle->SetIsOn(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(bus.Count("page_query_demand_creation_list"), before + 1);
    EXPECT_EQ(LastStripBody()["pageSize"], 10);
    EXPECT_EQ(LastStripBody()["demand_id"], 1);
    EXPECT_EQ(TileIds(*one).size(), 10u);
    EXPECT_TRUE(one->HasNextPage());
    EXPECT_TRUE(one->demandCreationPanel->enabled());
    // The strip takes the board's height less the row's title.
    const float board = host::ui::RectOf(page->demandPanel->gameObject())->rect().height;
    const float title = host::ui::RectOf(one->summaryText->transform().parent()->gameObject())->rect().height;
    EXPECT_FLOAT_EQ(host::ui::RectOf(one->demandCreationPanel->gameObject())->rect().height, board - title);
    EXPECT_FALSE(page->demandPanel->vertical) << "the board stands still while a row is expanded";

    // The next page asks after the last tile and appends.
    Run(one->NextPageDemandCreation());
    ASSERT_TRUE(Settle());
    // The tenth tile is the last one shown, dated 28 - 9 = 19 May.
    EXPECT_EQ(LastStripBody()["last_submit_time"], "2026-05-19T09:00:00");
    EXPECT_EQ(TileIds(*one).size(), 11u);
    EXPECT_FALSE(one->HasNextPage());

    // A refresh while expanded asks for a page of 10 and keeps the strip scrollable.
    demand->ForceToRefreshCreation(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(LastStripBody()["pageSize"], 10);
    EXPECT_TRUE(one->demandCreationPanel->enabled());

    // Collapsing gives the band back and the board scrolls again; re-expanding 4 or more tiles asks nothing.
    one->collapseOrSelectToggle->SetIsOn(false);
    StepFrames(3);
    EXPECT_FLOAT_EQ(host::ui::RectOf(one->demandCreationPanel->gameObject())->rect().height, one->minHeight);
    EXPECT_FALSE(one->demandCreationPanel->enabled());
    EXPECT_TRUE(page->demandPanel->vertical);
    const std::size_t after = bus.Count("page_query_demand_creation_list");
    // The refresh above took the strip from eleven tiles back to ten, still enough that expanding
    // again sends nothing.
    one->collapseOrSelectToggle->SetIsOn(true);
    StepFrames(10);
    EXPECT_EQ(bus.Count("page_query_demand_creation_list"), after);

    // A reply with only its header row keeps the tiles and clears has-next.
    Run(one->ParseDemandCreationList(Json::array({Json{{"demand_id", 1}}}), false));
    // Passing false makes this a first page, which otherwise replaces the tiles; with no creation
    // in the reply, the ten from the refresh stay.
    EXPECT_EQ(TileIds(*one).size(), 10u);
    EXPECT_FALSE(one->HasNextPage());
}

TEST_F(DemandBoard, StripRepliesGoToTheirRowAndErrorsFreeEveryStrip) {
    // No creations are set up, so both strips start empty and tile 5 can only come from the
    // replies given by hand here.
    OpenBoard(2);
    DemandItem* one = RowAt(0);
    // A reply for a demand the board does not hold, or without a header id, changes nothing.
    demand->OnCompleted(Network::EventBusType::FirstPageQueryDemandCreationList,
                        Json{{"data", Json::array({Json{{"demand_id", 999}}, Row(5, "2026-05-01T00:00:00")})}});
    demand->OnCompleted(Network::EventBusType::FirstPageQueryDemandCreationList,
                        Json{{"data", Json::array({Json{{"x", 1}}, Row(5, "2026-05-01T00:00:00")})}});
    StepFrames(3);
    EXPECT_TRUE(TileIds(*one).empty());
    // One addressed to the row lands there, whatever row asked last.
    demand->OnCompleted(Network::EventBusType::FirstPageQueryDemandCreationList,
                        Json{{"data", Json::array({Json{{"demand_id", 1}}, Row(5, "2026-05-01T00:00:00")})}});
    StepFrames(3);
    EXPECT_EQ(TileIds(*one), (std::vector<std::int64_t>{5}));
    // A broken row ends the page there.
    Json broken = Row(7, "2026-05-01T00:00:00");
    broken.erase("path");
    // Row 6 is good, 7 lacks its path and 8 is good again: parsing stops at 7, so 8 is not shown.
    // Passing false replaces the earlier tile 5.
    Run(one->ParseDemandCreationList(Json::array({Json{{"demand_id", 1}}, Row(6, "2026-05-02T00:00:00"), broken,
                                                  Row(8, "2026-04-01T00:00:00")}),
                                     false));
    EXPECT_EQ(TileIds(*one), (std::vector<std::int64_t>{6}));

    // An error reply to a strip request frees every waiting strip.
    bus.SetAnswer("page_query_demand_creation_list", DeviceServerPeer::Answer::Error);
    demand->ForceToRefreshCreation(1);
    demand->ForceToRefreshCreation(2);
    // Both strips must be seen waiting before the error arrives, or Settle could pass without a
    // request having been under way.
    ASSERT_TRUE(StepUntil([&] { return RowAt(0)->IsLoading() && RowAt(1)->IsLoading(); }));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(RowAt(0)->IsLoading());
    EXPECT_FALSE(RowAt(1)->IsLoading());
    // The reload below asks for strips again, so normal answers are restored first.
    bus.SetAnswer("page_query_demand_creation_list", DeviceServerPeer::Answer::Normal);

    // A row destroyed by a reload counts as absent.
    Run(demand->FirstPageDemand());
    ASSERT_TRUE(Settle());
    // The old pointer is only compared, not read through, since the reload destroyed its row.
    EXPECT_NE(demand->Row(1), one);
}

TEST_F(DemandBoard, AReplyFillsTheBoardThatAskedForIt) {
    OpenBoard(3);
    bus.SetAnswer("page_query_demand_list", DeviceServerPeer::Answer::Normal);
    // The task is held so that the current board can change while the request is under way.
    auto first = demand->FirstPageDemand();
    // The library's board becomes current before the reply comes.
    demand->SetCurrentDemandComponent(nullptr);
    Await(first);
    ASSERT_TRUE(Settle());
    // Rows lists the current board, so the page is put back before counting. A count of three
    // shows that the reply neither emptied the page nor doubled its rows.
    demand->SetCurrentDemandComponent(page);
    EXPECT_EQ(demand->Rows().size(), 3u);
    EXPECT_EQ(bus.Bodies("page_query_demand_list").back()["owner_device"], kOwner);
}

TEST_F(DemandBoard, SelectModeCollapsesRowsAndATapUploadsToTheDemand) {
    bus.SetDemandCreations(1, Creations(5, 100));
    OpenBoard(2);
    DemandItem* one = RowAt(0);
    one->collapseOrSelectToggle->SetIsOn(true);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(one->demandCreationPanel->enabled());

    // To select mode: the expanded strip collapses while its toggle stays on.
    demand->SetToggleIsCollapsed(false);
    EXPECT_FALSE(demand->ToggleIsCollapsed());
    EXPECT_TRUE(one->collapseOrSelectToggle->isOn());
    EXPECT_FLOAT_EQ(host::ui::RectOf(one->demandCreationPanel->gameObject())->rect().height, one->minHeight);
    EXPECT_TRUE(page->demandPanel->vertical);
    EXPECT_TRUE(one->selectIndicator->gameObject().activeSelf());
    EXPECT_FALSE(one->collapseIndicator->activeSelf());

    // The first tap turns the toggle off, which does nothing; the second uploads.
    const auto work = dataDir() / "package";
    std::filesystem::create_directories(work);
    std::ofstream(work / "a.zip") << "zip-bytes";
    std::ofstream(work / "a.png") << "png-bytes";
    int packages = 0, cleanUps = 0;
    // The third member of the result is the clean-up that is run when the upload is done with the
    // files. The locals are captured by reference, so the test waits for the clean-up before it
    // goes on.
    demand->hooks.generateTempCreationZip = [&]() -> host::Task<Gallery::TempCreationZip> {
        ++packages;
        co_return Gallery::TempCreationZip{(work / "a.zip").string(), (work / "a.png").string(), [&] { ++cleanUps; }};
    };
    demand->hooks.readUploadForm = [] { return Gallery::Components::UploadFormValues{"说明", "主题", 50}; };
    one->collapseOrSelectToggle->SetIsOn(false);
    StepFrames(5);
    EXPECT_EQ(packages, 0);
    // Taken before the tap, so that a rise in the count shows the strip's reload after the upload.
    const std::size_t strips = bus.Count("page_query_demand_creation_list");
    one->collapseOrSelectToggle->SetIsOn(true);
    ASSERT_TRUE(StepUntil([&] { return cleanUps == 1; }));
    ASSERT_EQ(https.uploads().size(), 1u);
    const auto upload = https.uploads().back();
    EXPECT_EQ(upload.path, "/standard/demand");
    EXPECT_EQ(upload.headers.at("Demand-Id"), "1");
    // Success: collapse mode again and the row's strip reloads.
    ASSERT_TRUE(StepUntil([&] { return bus.Count("page_query_demand_creation_list") > strips; }));
    EXPECT_TRUE(demand->ToggleIsCollapsed());
    EXPECT_FALSE(one->selectIndicator->gameObject().activeSelf());
    EXPECT_EQ(LastStripBody()["demand_id"], 1);
}

TEST_F(DemandBoard, DeletingASubmittedCreation) {
    bus.SetDemandCreations(1, Creations(3, 100));
    OpenBoard(1);
    DemandItem* one = RowAt(0);
    // Index 1 is the second newest creation, id 101.
    auto* tile = one->demandCreationPanel->content->transform().Children()[1]->gameObject().GetComponent<LibraryCreationItem>();
    online = false;
    Run(demand->DeleteNetworkDemandCreation(tile));
    StepFrames(3);
    EXPECT_EQ(bus.Count("delete_uploaded_demand_creation"), 0u);
    EXPECT_EQ(TileIds(*one).size(), 3u);
    online = true;
    // This call goes through the gallery's hook instead of the controller, so it also covers the
    // connection between the gallery and the board.
    Run(gallery->hooks.deleteNetworkDemandCreation(tile));
    ASSERT_TRUE(StepUntil([&] { return TileIds(*one).size() == 2u; }));
    EXPECT_EQ(bus.DeletedDemandCreations(), (std::vector<std::int64_t>{101}));
    EXPECT_EQ(bus.Bodies("delete_uploaded_demand_creation").back()["id"], 101);
}

} // namespace
} // namespace tuvo::test
