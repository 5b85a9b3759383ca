/*
 * Tests the competition board from its first request to loading an entry into the open model. Each
 * test gives the bus peer its competitions and entries, opens the board, then checks the request
 * bodies along with the widgets. Ranked competitions page by weight and timed ones by answer time,
 * through two different requests, so both paths are followed to their last page. Further tests
 * switch competitions while a page is in flight, end the loading on failures, and view or import a
 * packed entry served by the HTTPS peer.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "app/CompetitionAssembly.h"
#include "collections/CompetitionController.h"
#include "host/ui/Pointer.h"
#include "net/NetEvent.h"
#include "support/ScopedEnv.h"
#include "CollectionsScene.h"

namespace tuvo::test {
namespace {

using Json = nlohmann::ordered_json;
using Collections::CompetitionCreationItem;
using Collections::CompetitionItem;

// The rank flag decides which entry request the board sends and what it pages by: last_weights
// when true, last_answer_time when false. rankShow decides just whether the number on the badge is
// visible.
Json Competition(std::int64_t id, bool rank, bool rankShow, const std::string& title) {
    return Json{{"id", id},         {"rank", rank},     {"rank_show", rankShow}, {"deadline", "2030-01-01T00:00:00"},
                {"summary", title}, {"subTitle", "副标题"}, {"detail", "说明"},       {"limits", 3}};
}

// Without weights the key is left out of the row altogether, as for timed competitions.
// competitionId is what the row itself claims and may differ from the competition it is listed
// under.
Json Entry(const std::string& path, const std::string& time, std::optional<int> weights = std::nullopt,
           std::int64_t competitionId = 5) {
    Json e{{"answer_time", time},   {"creation_name", "c.es.creation"},  {"screenshot", "s.png"},
           {"meshFiles", Json::array()}, {"path", path}, {"device_name", "dev-" + path},
           {"competition_id", competitionId}};
    if (weights) e["weights"] = *weights;
    return e;
}

// The collections scene with the competition page before the local tab.
class Competitions : public CollectionsScene {
protected:
    // The base scene must be complete first, since the competition page is added to its gallery
    // and controller.
    void AddObjects(host::Scene& s) override {
        CollectionsScene::AddObjects(s);
        board = s.CreateGameObject("CompetitionController")->AddComponent<Collections::CompetitionController>();
        auto* holder = host::ui::CreateWidget(s, "CompetitionTemplates", &gallery->creationListContainer->gameObject());
        holder->SetActive(false);
        tuvo::app::AddCompetitionPage(s, holder, *gallery, *controller, *board);
        // A fixed device id lets the tests compare whole request bodies.
        net->hooks.deviceId = [] { return std::string("dev-1"); };
    }
    // Ask again after a reload: a first page replaces the tiles, and pointers from an earlier call
    // would then dangle.
    std::vector<CompetitionCreationItem*> Entries() const {
        std::vector<CompetitionCreationItem*> out;
        for (auto* c : board->competitionCreationShowPanel->content->transform().Children())
            if (!c->gameObject().IsDestroyPending())
                if (auto* e = c->gameObject().GetComponent<CompetitionCreationItem>()) out.push_back(e);
        return out;
    }
    std::vector<CompetitionItem*> SwitchRows() const {
        std::vector<CompetitionItem*> out;
        for (auto* c : board->competitionSwitchPanel->content->transform().Children())
            if (!c->gameObject().IsDestroyPending())
                if (auto* e = c->gameObject().GetComponent<CompetitionItem>()) out.push_back(e);
        return out;
    }
    // Waits for the board's own loading, which Settle of the base class doesn't look at.
    bool Settled() {
        const bool done = StepUntil([&] { return !board->IsLoading(); });
        StepFrames(5);
        return done;
    }
    // Opens the board on the latest competition and waits for its first entries.
    void Open() {
        // Three waits in a row, because the board may look idle between getting the competition
        // and asking for its entries. Both entry requests are counted, as the rank flag picks one
        // of them. The counts run from the start of the test, so this step is meant for the first
        // opening. A failed ASSERT leaves just this helper, not the calling test.
        Run(board->Init());
        ASSERT_TRUE(StepUntil([&] { return board->CurrentCompetition().has_value(); }));
        ASSERT_TRUE(StepUntil([&] { return bus.Count("page_query_competition_creation_list") +
                                               bus.Count("page_query_competition_creation_order_list") > 0; }));
        ASSERT_TRUE(Settled());
    }
    // Takes the body by value, so the peer's record stays whole. The tests use it to drop "ip",
    // whose value they don't set.
    static Json Without(Json body, const char* key) {
        body.erase(key);
        return body;
    }

    Collections::CompetitionController* board = nullptr;
};

TEST_F(Competitions, RankedEntriesShowBadgesByWeightAndPageByTheLastWeight) {
    bus.AddCompetition(Competition(4, false, false, "旧"));
    bus.AddCompetition(Competition(5, true, true, "新"));
    // Five entries against a page of four, so the one with weight 8 is left for the second page.
    // The jump from 3 to 7 tells the weight apart from the position: the fourth tile must show 7,
    // not 4.
    bus.SetCompetitionEntries(5, {Entry("a", "2024-01-01T10:00:00", 1), Entry("b", "2024-01-01T10:00:00", 2),
                                  Entry("c", "2024-01-01T10:00:00", 3), Entry("d", "2024-01-01T10:00:00", 7),
                                  Entry("e", "2024-01-01T10:00:00", 8)});
    Open();
    // The board asks for one row and must end up on 5, the competition added last.
    EXPECT_EQ(Without(bus.Bodies("page_query_question_list").at(0), "ip"), (Json{{"pageSize", 1}, {"device_id", "dev-1"}}));
    EXPECT_EQ(board->CurrentCompetition()->Id, 5);
    EXPECT_EQ(board->titleShowArea->text, "新");
    EXPECT_EQ(board->subTitleShowArea->text, "副标题");
    EXPECT_TRUE(board->infoShowArea->activeSelf());
    EXPECT_FALSE(board->submit->gameObject().activeSelf()) << "ranked automatically: no submit";
    // A first page carries no last_weights; the key appears only once there is a page to continue
    // from.
    EXPECT_EQ(Without(bus.Bodies("page_query_competition_creation_order_list").at(0), "ip"),
              (Json{{"competition_id", 5}, {"device_id", "dev-1"}, {"pageSize", 4}}));
    auto e = Entries();
    ASSERT_EQ(e.size(), 4u);
    // Weights 1 to 3 have their own colours; 7 falls to the shared one.
    const host::Color expected[] = {e[0]->firstRank, e[0]->secondRank, e[0]->thirdRank, e[0]->otherRank};
    const char* numbers[] = {"1", "2", "3", "7"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(e[i]->rankPanel->gameObject().activeSelf());
        EXPECT_EQ(e[i]->rankPanel->color, expected[i]);
        EXPECT_EQ(e[i]->rankText->text, numbers[i]);
        EXPECT_TRUE(e[i]->rankText->transform().parent()->gameObject().activeSelf());
    }
    // Zero is not a place on the podium and takes the shared colour too.
    EXPECT_EQ(e[0]->RankColor(0), e[0]->otherRank);
    // Four rows fill the page, so a next one is assumed, and the weight of the last row, 7,
    // becomes the cursor.
    EXPECT_TRUE(board->HasNextPageCreation());
    EXPECT_EQ(board->LastWeights(), 7);
    Run(board->NextPageCreation());
    ASSERT_TRUE(Settled());
    // The second page brings just weight 8. It is added to the four tiles already shown, and one
    // row against a page of four ends the paging.
    EXPECT_EQ(Without(bus.Bodies("page_query_competition_creation_order_list").back(), "ip"),
              (Json{{"competition_id", 5}, {"device_id", "dev-1"}, {"last_weights", 7}, {"pageSize", 4}}));
    EXPECT_EQ(Entries().size(), 5u);
    EXPECT_FALSE(board->HasNextPageCreation()) << "a page of one";
    // A later Init changes nothing.
    const std::size_t opened = bus.Count("page_query_question_list");
    Run(board->Init());
    StepFrames(5);
    EXPECT_EQ(bus.Count("page_query_question_list"), opened);
}

TEST_F(Competitions, TimedEntriesHideTheBadgeAndPageByTheAnswerTimeAsWritten) {
    // Setting TZ isn't enough by itself: tzset makes the C library read it again. Shanghai is
    // eight hours ahead of UTC, which moves two of the times below to another day.
    ScopedEnv tz(std::map<std::string, std::optional<std::string>>{{"TZ", "Asia/Shanghai"}});
    ::tzset();
    Json row = Competition(5, false, true, "计时");
    // Subtitle and deadline may be missing; the row must still open as the current competition.
    row.erase("subTitle");
    row.erase("deadline");
    bus.AddCompetition(row);
    Json own = Entry("b", "2024-01-02T20:00:00");
    own["own"] = true;
    own["transparent"] = true;
    bus.SetCompetitionEntries(5, {Entry("a", "2024-01-03T10:00:00"), own, Entry("c", "2024-01-01T10:00:00"),
                                  Entry("d", "2023-12-31T17:30:00")});
    Open();
    // The tiles wrote their time texts while Shanghai time was in force, so the zone can be
    // dropped now, before a failed ASSERT could leave the test.
    auto e = Entries();
    ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(board->subTitleShowArea->text, "") << "no subtitle";
    EXPECT_TRUE(board->submit->gameObject().activeSelf());
    ASSERT_EQ(e.size(), 4u);
    for (auto* t : e) EXPECT_FALSE(t->rankPanel->gameObject().activeSelf());
    // 20:00 on 2 January plus eight hours is 04:00 on the 3rd.
    EXPECT_EQ(e[1]->timeText->text, "01-03") << "local time of a UTC answer time";
    EXPECT_EQ(e[1]->usernameText->color, e[1]->ownInfoColor);
    EXPECT_EQ(e[0]->usernameText->color, e[0]->otherInfoColor);
    // 17:30 on 31 December plus eight hours is 01:30 on 1 January.
    EXPECT_EQ(e[3]->timeText->text, "01-01");
    // The cursor is the server's own text, not the local time on the tile; a shifted time would
    // make the next page start at the wrong row.
    EXPECT_EQ(board->LastTime(), std::optional<std::string>("2023-12-31T17:30:00"));
    EXPECT_TRUE(board->HasNextPageCreation());
    Run(board->NextPageCreation());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Without(bus.Bodies("page_query_competition_creation_list").back(), "ip"),
              (Json{{"competition_id", 5}, {"device_id", "dev-1"}, {"last_answer_time", "2023-12-31T17:30:00"}, {"pageSize", 4}}));
    // Exactly four rows look like a full page, so one more request goes out. Its empty reply ends
    // the paging and leaves the tiles as they are.
    EXPECT_FALSE(board->HasNextPageCreation());
    EXPECT_EQ(Entries().size(), 4u);

    // Three rows against a page of four: no further paging.
    bus.SetCompetitionEntries(5, {Entry("a", "2024-01-03T10:00:00"), Entry("c", "2024-01-01T10:00:00"),
                                  Entry("d", "2023-12-31T17:30:00")});
    Run(board->FirstPageCreation());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_FALSE(board->HasNextPageCreation());
    // With no next page, the call must return without sending, so the count stays the same.
    const std::size_t before = bus.Count("page_query_competition_creation_list");
    Run(board->NextPageCreation());
    StepFrames(5);
    EXPECT_EQ(bus.Count("page_query_competition_creation_list"), before);
}

TEST_F(Competitions, RankShowOffHidesTheNumberAndAForeignCompetitionIdIsFetchedUnderItsOwn) {
    bus.AddCompetition(Competition(5, true, false, "不显示名次"));
    // Entry x is listed under competition 5 but says it belongs to 99.
    bus.SetCompetitionEntries(5, {Entry("a", "2024-01-01T10:00:00", 1, 5), Entry("x", "2024-01-01T10:00:00", 2, 99)});
    Open();
    auto e = Entries();
    ASSERT_EQ(e.size(), 2u);
    // What gets hidden is the parent of the text, so the number goes together with its
    // surroundings while the coloured panel stays.
    EXPECT_FALSE(e[0]->rankText->transform().parent()->gameObject().activeSelf());
    EXPECT_TRUE(e[0]->rankPanel->gameObject().activeSelf());
    EXPECT_EQ(e[1]->CompetitionId, 99);
    EXPECT_TRUE(e[1]->DownloadPrefix().ends_with("/competition/99")) << e[1]->DownloadPrefix();
    // The thumbnail address is the entry's prefix, then its path, then the screenshot name. Built
    // from the current competition it would ask under 5 and this count would stay at zero.
    EXPECT_TRUE(StepUntil([&] { return https.Requests("/competition/99/x/s.png") == 1; }));
}

TEST_F(Competitions, TheSwitchPanelMarksTheCurrentRowAndSwitchesWhileLoadingKeepTheEntries) {
    // No current competition: no row marked.
    bus.AddCompetition(Competition(4, false, false, "甲"));
    bus.AddCompetition(Competition(5, false, false, "乙"));
    bus.SetCompetitionEntries(4, {Entry("p", "2024-01-01T10:00:00", std::nullopt, 4)});
    bus.SetCompetitionEntries(5, {Entry("a", "2024-01-01T10:00:00"), Entry("b", "2024-01-02T10:00:00")});
    // The panel is opened before Init on purpose, while the board has no competition to mark.
    board->ShowCompetitionSwitchPanel();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(SwitchRows().size(), 2u);
    EXPECT_EQ(board->SelectedCompetition(), nullptr);
    for (auto* r : SwitchRows()) EXPECT_FALSE(r->Selected());
    // Closing destroys the rows, so the next opening builds them anew and can mark the current
    // one.
    board->CloseCompetitionSwitchPanel();
    StepFrames(2);
    EXPECT_TRUE(SwitchRows().empty());

    Open();
    ASSERT_EQ(board->CurrentCompetition()->Id, 5);
    ASSERT_EQ(Entries().size(), 2u);
    board->ShowCompetitionSwitchPanel();
    ASSERT_TRUE(Settled());
    auto rows = SwitchRows();
    ASSERT_EQ(rows.size(), 2u);
    // The newest competition comes first, so the row of 5 is above that of 4, and LastId is the id
    // of the bottom row.
    EXPECT_EQ(rows[0]->competitionTitleShowArea->text, "乙");
    EXPECT_TRUE(rows[0]->Selected());
    EXPECT_FALSE(rows[1]->Selected());
    EXPECT_EQ(board->SelectedCompetition(), rows[0]);
    EXPECT_EQ(board->LastId(), 4);

    // A switch while an entry page is in flight shows the new info but keeps the entries.
    bus.SetCompetitionDelay(std::chrono::milliseconds(300));
    // The task begins as soon as it is called, which is why IsLoading holds on the next line. It
    // is kept, not run to its end, so that the tap arrives during the peer's 300 ms delay.
    auto pending = board->FirstPageCreation();
    ASSERT_TRUE(board->IsLoading());
    host::ui::PointerEventData tap;
    rows[1]->OnPointerClick(tap);
    StepFrames(2);
    EXPECT_EQ(board->titleShowArea->text, "甲");
    EXPECT_EQ(board->CurrentCompetition()->Id, 4);
    ASSERT_TRUE(Settled());
    // The title and the current competition change at once, but no entry request for 4 is sent
    // while the one for 5 is in flight. So the tiles of 5 stay under the info of 4 until the first
    // page is asked for again.
    EXPECT_EQ(Entries().size(), 2u) << "the earlier competition's entries stay until a pull-down";
    EXPECT_EQ(Entries()[0]->CompetitionId, 5);
    EXPECT_FALSE(board->competitionSwitchPanel->gameObject().activeSelf());
    EXPECT_EQ(board->SelectedCompetition(), nullptr);
    bus.SetCompetitionDelay(std::chrono::milliseconds(0));
    // Now nothing is in flight, and the first page is fetched for 4, which has a single entry.
    Run(board->FirstPageCreation());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0]->CompetitionId, 4);
}

TEST_F(Competitions, ErrorsAndRepliesThatNeverComeEndTheLoading) {
    bus.AddCompetition(Competition(5, false, false, "乙"));
    Open();
    // The peer closes the connection without a reply, so the loading can't end through a normal
    // answer.
    bus.SetAnswer("page_query_competition_creation_list", DeviceServerPeer::Answer::Close);
    auto sent = board->FirstPageCreation();
    ASSERT_TRUE(board->IsLoading());
    // The failure is raised by hand, and the loading must be over when Invoke returns, without a
    // frame in between. The event type has to be that of the request in flight.
    Network::NetEvent::onRequestFailedEvent.Invoke(Network::EventBusType::FirstPageQueryCompetitionCreationList, "no reply");
    EXPECT_FALSE(board->IsLoading());
    bus.SetAnswer("page_query_question_list", DeviceServerPeer::Answer::Error);
    board->ShowCompetitionSwitchPanel();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SwitchRows().empty());
    // A bad row is left out; the board keeps its competition.
    board->OnCompleted(Network::EventBusType::OpenLatestCompetition, Json{{"data", Json::array({Json{{"id", "x"}}})}});
    StepFrames(2);
    EXPECT_EQ(board->CurrentCompetition()->Id, 5);
}

// An entry of the packed scene.
class CompetitionLoad : public Competitions {
protected:
    // Packs a scene with the shape S1, serves it as entry "a" of competition 5, then builds a
    // second scene holding "Mine". The tests can thus tell the loaded model from the one that was
    // open.
    void SetUp() override {
        Competitions::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        AddShape("S1", {0, 1, 0});
        auto packed = PackScene();
        creationName = packed.second;
        // Nine characters are the length of ".creation": a name like "c.es.creation" is served as
        // "c.es.zip". The folder must match the competition id and path of the entry below.
        https.Serve("/competition/5/a/" + creationName.substr(0, creationName.size() - 9) + ".zip", packed.first);
        ResetScene();
        // The rebuild makes a new board, so opening it has to wait until after this.
        BuildScene();
        AddShape("Mine");
        bus.AddCompetition(Competition(5, false, false, "乙"));
        Json e = Entry("a", "2024-01-01T10:00:00");
        e["creation_name"] = creationName;
        bus.SetCompetitionEntries(5, {e});
        Open();
        ASSERT_EQ(Entries().size(), 1u);
    }
    std::string creationName;
};

TEST_F(CompetitionLoad, ATapViewsTheEntryAtOnceAndClearsTheScenesLinks) {
    // Set beforehand so that the check for false below shows that viewing cleared it.
    gallery->AllowToPublish = true;
    host::ui::PointerEventData tap;
    Entries()[0]->OnPointerClick(tap);
    // Both conditions are needed: the type tells that this load took effect, and Busy that it has
    // finished.
    ASSERT_TRUE(StepUntil([&] { return gallery->CurrentCreationType == Gallery::GalleryType::Competition && !gallery->Busy(); }));
    StepFrames(10);
    // S1 has replaced "Mine"; viewing doesn't add to the open model.
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1"}));
    ASSERT_TRUE(gallery->CurrentSaveModel.has_value());
    // The two types differ on purpose: the gallery shows a Competition creation, while its save
    // model is marked as Component.
    EXPECT_EQ(gallery->CurrentSaveModel->Type, Gallery::GalleryType::Component);
    EXPECT_FALSE(gallery->AllowToPublish);
    EXPECT_FALSE(gallery->NetworkComponentCreationItem);
}

TEST_F(CompetitionLoad, ImportAddsTheEntryToTheOpenModel) {
    // The click event is set by hand because the test calls the import directly instead of tapping
    // the tile.
    gallery->ClickEvent = Gallery::GalleryClickEvent::ImportCreationInScene;
    Run(Entries()[0]->LoadCreationInScene());
    // The imported model arrives under the pivot, so the root still lists just "Mine" and the
    // scene stays a Local creation.
    ASSERT_TRUE(StepUntil([&] { return pivot().childCount() == 1 && !gallery->Busy(); }));
    StepFrames(10);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(gallery->CurrentCreationType, Gallery::GalleryType::Local);
}

} // namespace
} // namespace tuvo::test
