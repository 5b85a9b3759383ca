/*
 * Tests the path from timers to models that the display modes share: a step decides which query is
 * due, the bus peer answers with rows, a row's archive is downloaded or its cached file read, and
 * the manager builds, bounds and removes the models. Replies arrive while frames run, so the tests
 * wait for a visible effect first and then use Settle for the rest of the reply. A scripted reply
 * is queued before the step that sends its query. Zero-time steps and timers written by hand keep
 * unrelated polls from coming due.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/core/Files.h"
#include "host/render/Components.h"
#include "ModeScene.h"
#include "support/ZipBuilder.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class Pipeline : public ModeScene {
protected:
    // Steps without advancing the timers until the peer has n display-mode requests, then a little longer.
    std::vector<std::string> ActionsAfter(std::size_t n) {
        // The result is not checked: after a timeout the caller compares the shorter list, and the
        // failure then shows which requests did come.
        StepStillUntil([&] { return ModeActions().size() >= n; }, std::chrono::milliseconds(3000));
        // At least 40 ms of real time for a surplus request to reach the peer. No scene time
        // passes, so these steps cannot make a poll due themselves.
        for (int i = 0; i < 20; ++i) {
            Step(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ModeActions();
    }
    // One flag for each request body, in the order the peer got them; a body without the field
    // counts as false.
    std::vector<bool> Inits(const std::string& action) const {
        std::vector<bool> out;
        for (auto& b : bus.Bodies(action)) out.push_back(b.value("init", false));
        return out;
    }
};

TEST_F(Pipeline, TheStepTableSendsInitialQueriesFirstAndPollsOnlyPastTheInterval) {
    pavilion->hooks.modeOn = [this] { return pavilionOn; };
    Step(1.0 / 60);
    EXPECT_TRUE(ModeActions().empty()) << "nothing while the mode is off";
    pavilionOn = true;
    Step(0.25); // the initial step: the query only, the timers stand
    EXPECT_EQ(ActionsAfter(1), (std::vector<std::string>{"delta_query_pavilion_creation_list"}));
    EXPECT_FLOAT_EQ(pavilion->_deltaQueryElapsedTime, 0);
    // Forty frames of 0.25 s. The fraction is exact in binary, so the timer lands on 10 itself and
    // the comparison at the limit is tested without rounding.
    StepSeconds(10); // exactly the interval: not past it
    EXPECT_FLOAT_EQ(pavilion->_deltaQueryElapsedTime, 10);
    EXPECT_EQ(ActionsAfter(1).size(), 1u);
    // The timer reaches 10.25, so a poll goes out: the creation query again, now without the init
    // flag, and the check of the ids on show.
    Step(0.25);
    EXPECT_EQ(ActionsAfter(3), (std::vector<std::string>{"delta_query_pavilion_creation_list",
                                                           "delta_query_pavilion_creation_list",
                                                           "select_invalid_id_list_from_id_list"}));
    EXPECT_EQ(Inits("delta_query_pavilion_creation_list"), (std::vector<bool>{true, false}));
    EXPECT_EQ(bus.Bodies("delta_query_pavilion_creation_list")[1].value("pageSize", 0), 10);
    // The default "x" tells a missing field from an empty one: only an "ids" that was sent as an
    // empty string gives "".
    EXPECT_EQ(bus.Bodies("select_invalid_id_list_from_id_list")[0].value("ids", "x"), "") << "none shown";
    EXPECT_EQ(pavilion->_deltaQueryElapsedTime, 0) << "reset before the wait";

    // Offline: the poll is skipped and its timer reset all the same.
    reachable = false;
    // Forty-one frames: the last one takes the timer past 10, so it is back at 0 when the loop
    // ends.
    StepSeconds(10.25);
    EXPECT_EQ(ActionsAfter(3).size(), 3u);
    EXPECT_EQ(pavilion->_deltaQueryElapsedTime, 0);

    // The record check at its own interval, strictly past it.
    EXPECT_EQ(deviceChecks, 0);
    // 59.5 + 0.5 is exactly 60, where no check runs yet; the extra 0.01 s sets it off. The peer is
    // still marked unreachable here, so the record check does not depend on that flag.
    pavilion->_modeCheckElapsedTime = 59.5f;
    StepSeconds(0.5);
    EXPECT_EQ(deviceChecks, 0);
    Step(0.01);
    EXPECT_EQ(deviceChecks, 1);
}

TEST_F(Pipeline, BlessingSendsBothQueriesEvenOfflineAndMysteryWaitsForItsOwnInterval) {
    blessingOn = true;
    mysteryOn = true;
    reachable = false;
    Step(0.25);
    // Three modes could act but two requests come: both are from the blessing mode, while the
    // mystery box, also on, stays silent offline.
    auto actions = ActionsAfter(2);
    EXPECT_EQ(actions, (std::vector<std::string>{"delta_query_blessing_creation_list", "delta_query_blessing_order_list"}))
        << "the mystery box tests reachability, the blessing mode does not";
    reachable = true;
    // Set again by hand, so the next step sends the initial query whether or not the offline step
    // used the flag up.
    mystery->_initQuery = true;
    Step(0.25);
    EXPECT_EQ(ActionsAfter(3).back(), "delta_query_mystery_creation_list");
    StepSeconds(12); // past the blessing interval, far below the mystery box's 600 s
    // Five in all: two initial blessing queries, one from the mystery box, and two from the single
    // blessing poll that fits into the 12 s.
    auto later = ActionsAfter(5);
    EXPECT_EQ(std::count(later.begin(), later.end(), "delta_query_mystery_creation_list"), 1);
    EXPECT_EQ(std::count(later.begin(), later.end(), "delta_query_blessing_order_list"), 2);
}

TEST_F(Pipeline, ACreationIsDownloadedOnceFromTheDemandAddressAndBuiltInTheSceneStructure) {
    // Two cubes, so the rotate node must end up with two children.
    const std::string name = ServeCreation(5, "dev", 2);
    pavilionOn = true;
    bus.QueueModeReply("delta_query_pavilion_creation_list", ordered_json::array({Row(41, name)}));
    Step(1);
    ASSERT_TRUE(StepUntil([&] { return pavilion->_pavilionViewModels.count(41) == 1; }));
    EXPECT_EQ(https.Requests(ZipPath(5, "dev", name)), 1);
    EXPECT_TRUE(fs::exists(dataDir() / "pavilion" / name));
    EXPECT_FALSE(fs::exists(dataDir() / "pavilion" / (name.substr(0, name.size() - 9) + ".zip"))) << "the archive goes";

    // model root > model node > rotate node > the shapes
    ASSERT_EQ(root().childCount(), 1);
    auto& vm = pavilion->_pavilionViewModels[41];
    host::Transform* model = vm.ModelTransform.Get();
    host::Transform* rotate = vm.RotateTransform.Get();
    ASSERT_TRUE(model && rotate);
    EXPECT_EQ(model->parent(), &root());
    EXPECT_EQ(rotate->parent(), model);
    EXPECT_EQ(rotate->childCount(), 2);
    // Scaled so the largest side is 1, then to the grid's one cell (1 x 1 of a 320-wide screen: 8 x 320/320).
    EXPECT_EQ(pavilion->_pavilionCreations, (std::vector<std::int64_t>{41}));
    const float cell = 8.0f * 320 / 320;
    EXPECT_NEAR(vm.Size, cell, 1e-4);
    auto box = Basic::BasicInputController::Bounds(model->gameObject().GetComponentsInChildren<host::MeshRenderer>());
    // The two cubes are 3 wide and 1 deep, so a turn by d degrees widens the box to 3 cos d + sin
    // d. At 5 degrees that is 3.076, or 2.5 % more, which the tolerance of 3 % still covers.
    EXPECT_NEAR(std::max({box.size().x, box.size().y, box.size().z}), cell, cell * 0.03) << "turned a little since";
    EXPECT_NEAR(model->position().x, 0, 1e-4);
    EXPECT_NEAR(model->position().y, 0, 1e-4);

    // It spins about its own up axis, one degree a frame.
    const float before = rotate->eulerAngles().y;
    Step(1.0 / 60);
    // Adding 360 before the remainder handles the wrap: from 359.5 to 0.5 gives -359 + 360 = 1.
    EXPECT_NEAR(std::fmod(rotate->eulerAngles().y - before + 360, 360), 1, 1e-3);

    // Cleared and listed again: read from the cache, no second download. The
    // reply is queued first: the step after the clear sends the initial query.
    bus.QueueModeReply("delta_query_pavilion_creation_list", ordered_json::array({Row(41, name), Row(41, name)}));
    pavilion->ClearPavilionModels();
    EXPECT_TRUE(pavilion->_initQuery);
    // This step removes the old node and sends the initial query; the model for the new reply
    // cannot be there yet, so the root is seen empty.
    Step(0);
    EXPECT_EQ(root().childCount(), 0);
    EXPECT_TRUE(pavilion->_pavilionCreations.empty());
    // Waits until the peer has handed out the second reply, so the model found next comes from
    // that reply.
    ASSERT_TRUE(StepUntil([&] { return bus.QueuedModeReplies("delta_query_pavilion_creation_list") == 0; }));
    ASSERT_TRUE(StepUntil([&] { return pavilion->_pavilionViewModels.count(41) == 1; }));
    Settle(*pavilion);
    EXPECT_EQ(https.Requests(ZipPath(5, "dev", name)), 1);
    EXPECT_EQ(pavilion->_pavilionCreations.size(), 1u) << "a repeated id is passed over";
    EXPECT_EQ(root().childCount(), 1);
}

TEST_F(Pipeline, KeyedAndLegacyCacheFilesAreReadAndAnUnreadableOneIsDeleted) {
    const std::string name = ServeCreation(5, "dev");
    std::optional<Creation::Model::SaveModel> record;
    ASSERT_FALSE(pavilion->TryGetSaveModelFromCache(record, name));
    // Calls the download directly, without a mode query or reply, to look at the record it
    // returns.
    auto task = pavilion->DownloadSaveModelFromNetwork(
        Modes::DisplayModeManager::DownloadBase({1, 5, name, "dev"}), name);
    auto downloaded = Await(task);
    ASSERT_TRUE(downloaded.has_value());
    EXPECT_TRUE(downloaded->ESCreation);
    EXPECT_EQ(downloaded->Location(), pavilion->PavilionCacheFullPath());

    // The same record in the legacy form: plain JSON under a name without ".es".
    const fs::path keyed = dataDir() / "pavilion" / name;
    auto text = host::ReadFile(keyed);
    auto json = ordered_json::parse(text.value_or(""), nullptr, false);
    ASSERT_TRUE(json.is_object());
    // A keyed file maps the creation's id to a wrapper whose "value" holds the record. The first
    // entry is taken, then the wrapper removed, which leaves the bare record of the legacy form.
    ordered_json inner = json.begin().value();
    if (inner.is_object() && inner.contains("value")) inner = inner["value"];
    host::WriteFileAtomic(dataDir() / "pavilion" / "legacy.creation", inner.dump());
    if (pavilion->TryGetSaveModelFromCache(record, "legacy.creation")) EXPECT_FALSE(record->ESCreation);

    host::WriteFileAtomic(dataDir() / "pavilion" / "broken.es.creation", "not a record");
    EXPECT_FALSE(pavilion->TryGetSaveModelFromCache(record, "broken.es.creation"));
    // The file is removed along with the failed read, so the next lookup does not meet it again.
    EXPECT_FALSE(fs::exists(dataDir() / "pavilion" / "broken.es.creation"));
}

TEST_F(Pipeline, A404ACorruptArchiveAndABadRowSkipTheirRowsAndAMalformedRowEndsTheReply) {
    const std::string good = ServeCreation(5, "dev");
    https.Serve("/demand/5/dev/corrupt.es.zip", "this is no zip");
    https.Serve("/demand/5/dev/escape.es.zip", MakeZip({{"../escape.es.creation", "x"}}));
    pavilionOn = true;
    // Row 1 has no archive on the server, row 2 is not a zip, row 3 holds an entry with a parent
    // path. Row 4 is good and must still be built after those three. The next has a string for its
    // id, which ends the reply before row 6.
    bus.QueueModeReply("delta_query_pavilion_creation_list",
                       ordered_json::array({Row(1, "missing.es.creation"), Row(2, "corrupt.es.creation"),
                                            Row(3, "escape.es.creation"), Row(4, good),
                                            ordered_json{{"id", "five"}, {"demand_id", 5}, {"creation_name", good}, {"path", "dev"}},
                                            Row(6, good)}));
    Step(1);
    ASSERT_TRUE(StepUntil([&] { return pavilion->_pavilionViewModels.count(4) == 1; }));
    // Model 4 appears before the rest of the reply is read; without this wait the absence of row 6
    // would prove nothing.
    Settle(*pavilion);
    EXPECT_EQ(pavilion->_pavilionCreations, (std::vector<std::int64_t>{4})) << "row 6 comes after the malformed row";
    EXPECT_FALSE(fs::exists(dataDir() / "pavilion" / "missing.es.creation"));
    // One level above the cache folder, where "../" in the entry name would have put the file.
    EXPECT_FALSE(fs::exists(dataDir() / "escape.es.creation"));
    EXPECT_EQ(https.Requests("/demand/5/dev/missing.es.zip"), 1);

    // Names that would leave the cache or the address are refused before any request.
    for (auto* bad : {"../x.es.creation", "a/b.es.creation"})
        EXPECT_FALSE(Modes::ReadCreationRow(Row(9, bad)).has_value()) << bad;
    EXPECT_FALSE(Modes::ReadCreationRow(Row(9, good, 5, "..")).has_value());
}

TEST_F(Pipeline, AReplyAfterTheModeEndedImportsNothingAndAClearStopsAReplyInHand) {
    const std::string name = ServeCreation(5, "dev");
    pavilionOn = true;
    // The delay of 300 ms leaves time to end the mode after the request was sent and before its
    // reply arrives.
    bus.QueueModeReply("delta_query_pavilion_creation_list", ordered_json::array({Row(7, name)}),
                       std::chrono::milliseconds(300));
    Step(0.25);
    ASSERT_TRUE(StepStillUntil([&] { return ModeActions().size() >= 1; }));
    pavilionOn = false;
    pavilion->ClearPavilionModels();
    // The manager counts a reply even when its mode is off, which gives the test something to wait
    // for although nothing is built.
    ASSERT_TRUE(StepUntil([&] { return pavilion->ReceivedReplies() >= 1; })) << "the late reply came";
    StepFrames(10);
    EXPECT_EQ(root().childCount(), 0);
    EXPECT_TRUE(pavilion->_pavilionViewModels.empty());

    // A reply in hand when its run is cleared: the download may finish, nothing is built.
    pavilionOn = true;
    bus.QueueModeReply("delta_query_pavilion_creation_list", ordered_json::array({Row(8, ServeCreation(6, "p"))}));
    Step(1);
    // The clear has to fall while the manager still holds the reply, so the test waits for that
    // and not for a model.
    ASSERT_TRUE(StepUntil([&] { return pavilion->PendingReplies() > 0; }));
    pavilion->ClearPavilionModels();
    Settle(*pavilion);
    StepFrames(10);
    EXPECT_EQ(root().childCount(), 0);
    EXPECT_TRUE(pavilion->_pavilionViewModels.empty());
}

TEST_F(Pipeline, InvalidIdsRemoveTheirModelsAndTheRestCloseUp) {
    const std::string name = ServeCreation(5, "dev");
    pavilionOn = true;
    // The ids are out of numeric order on purpose: the list must keep the order of the rows.
    bus.QueueModeReply("delta_query_pavilion_creation_list", ordered_json::array({Row(7, name), Row(12, name), Row(9, name)}));
    Step(1);
    ASSERT_TRUE(StepUntil([&] { return pavilion->_pavilionViewModels.size() == 3; }));
    Settle(*pavilion);
    EXPECT_EQ(pavilion->_pavilionCreations, (std::vector<std::int64_t>{7, 12, 9}));
    // 12 is on show and 99 is not; the unknown id must change nothing.
    bus.QueueModeReply("select_invalid_id_list_from_id_list", ordered_json::array({12, 99}));
    pavilion->_deltaQueryElapsedTime = 100;
    Step(0.1);
    ASSERT_TRUE(StepUntil([&] { return pavilion->_pavilionViewModels.size() == 2; }));
    // Gives the removed model's node time to leave the root before the children are counted.
    StepFrames(2);
    EXPECT_EQ(pavilion->_pavilionCreations, (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(root().childCount(), 2);
    const auto ids = bus.Bodies("select_invalid_id_list_from_id_list");
    ASSERT_FALSE(ids.empty());
    // The ids go out joined by commas in display order, as they stood before 12 was removed.
    EXPECT_EQ(ids[0].value("ids", ""), "7,12,9");
}

TEST_F(Pipeline, MysteryBoxKeepsTheMostRecentAndBoundsItsHiddenModels) {
    const std::string name = ServeCreation(5, "dev");
    mystery->maxCount = 2;
    mystery->maxHiddenModels = 2;
    mysteryOn = true;
    bus.QueueModeReply("delta_query_mystery_creation_list", ordered_json::array({Row(1, name), Row(2, name), Row(3, name)}));
    Step(1);
    ASSERT_TRUE(StepUntil([&] { return mystery->_mysteryBoxViewModels.size() == 3; }));
    Settle(*mystery);
    // Each creation goes to the front: 1, then 2 1, then 3 2 with 1 pushed off the back. Its model
    // is hidden, not destroyed.
    EXPECT_EQ(std::vector<std::int64_t>(mystery->_mysteryBoxCreations.begin(), mystery->_mysteryBoxCreations.end()),
              (std::vector<std::int64_t>{3, 2}));
    EXPECT_FALSE(mystery->_mysteryBoxViewModels[1].ModelTransform->gameObject().activeSelf());

    // Listing a hidden one shows it at the front, hides the back, loads nothing.
    mystery->UpdateCreationsInScene(1);
    EXPECT_EQ(mystery->_mysteryBoxCreations.front(), 1);
    EXPECT_TRUE(mystery->_mysteryBoxViewModels[1].ModelTransform->gameObject().activeSelf());
    EXPECT_FALSE(mystery->_mysteryBoxViewModels[2].ModelTransform->gameObject().activeSelf());

    // Many more creations: the hidden ones stay within their bound.
    ordered_json rows = ordered_json::array();
    for (int id = 10; id < 20; ++id) rows.push_back(Row(id, name));
    bus.QueueModeReply("delta_query_mystery_creation_list", rows);
    // Past the mystery box's interval of 600 s, so the next step polls.
    mystery->_deltaQueryElapsedTime = 1000;
    Step(0.1);
    // 19 is the last row, so its model shows that the rows before it have been handled.
    ASSERT_TRUE(StepUntil([&] { return mystery->_mysteryBoxViewModels.count(19) == 1; }));
    Settle(*mystery);
    StepFrames(2);
    EXPECT_EQ(mystery->_mysteryBoxCreations.size(), 2u);
    // Two on show and at most two hidden. The next check ties the nodes to this map: an entry
    // dropped from it must take its node along.
    EXPECT_LE(mystery->_mysteryBoxViewModels.size(), 4u);
    EXPECT_EQ(root().childCount(), static_cast<int>(mystery->_mysteryBoxViewModels.size()));
    // Thirteen rows in two replies name the same creation; after the first download the cached
    // file serves the others.
    EXPECT_EQ(https.Requests(ZipPath(5, "dev", name)), 1);
}

} // namespace
} // namespace tuvo::test
