/*
 * Tests the fetch of one random creation against local peers: when it replaces the scene, when it
 * asks first, when it is not sent and how it ends on failure. SetUp packs a two-shape scene as the
 * server's creation, then rebuilds the scene with the single shape Mine. A test calls Fetch, or
 * FetchOneCreation itself, and steps until loading ends or a question is waiting. An answer must
 * then be given before the fetch can finish.
 */
#include <gtest/gtest.h>

#include "history/SelectionCommands.h"
#include "host/core/Files.h"
#include "net/NetManager.h"
#include "NetStoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

class RandomCreation : public NetStoreScene {
protected:
    void SetUp() override {
        NetStoreScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The server's creation: two shapes, one with its own mesh.
        AddShape("S1", {0, 1, 0});
        AddCustomShape("S2", "mesh-s", {2, 0, 0});
        // Packs whatever is in the scene at this moment, so both shapes have to be added before
        // and Mine after the rebuild.
        auto packed = PackScene();
        creationName = packed.second;
        // Nine is the length of .creation: an id followed by .es.creation becomes the id with .es,
        // to which .zip is added for the download path.
        const std::string stem = creationName.substr(0, creationName.size() - 9);
        https.Serve("/component/7/dev/" + stem + ".zip", packed.first);
        zipPath = "/component/7/dev/" + stem + ".zip";
        bus.SetRandomCreation(nlohmann::ordered_json{{"classification_id", 7}, {"creation_name", creationName}, {"path", "dev"}});
        // This start's own scene.
        ResetScene();
        // The list belongs to the fixture and outlives the scene, so anything asked during the
        // preparation is dropped here.
        questions.clear();
        BuildScene();
        AddShape("Mine");
    }
public:
    // Fetches and steps until the fetch has ended.
    void Fetch() {
        gallery->FetchOneCreation();
        // Guards against a fetch that did not start at all, which the wait below would take for
        // one that had already ended.
        ASSERT_TRUE(gallery->RandomCreationLoading() || !questions.empty());
        // A pending question also ends the wait, because loading stays true until it is answered.
        ASSERT_TRUE(StepUntil([&] { return !gallery->RandomCreationLoading() || !questions.empty(); }));
        StepFrames(5);
    }

    std::string creationName, zipPath;
};

TEST_F(RandomCreation, AFreshStartIsReplacedByTheServersCreation) {
    Fetch();
    // Mine was added without a history entry, so the scene does not count as edited and is
    // replaced without asking.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1", "S2"}));
    // The fetched creation is shown but is not one of the stored ones, so it has no id here and
    // cannot be deleted.
    EXPECT_EQ(gallery->CurrentCreationInScene(), Gallery::GalleryController::kInit);
    EXPECT_FALSE(gallery->CanDeleteCreation());
    EXPECT_FALSE(history->CanGoBack());
    EXPECT_EQ(bus.Count("fetch_one_random_creation"), 1u);
    EXPECT_EQ(https.Requests(zipPath), 1);
}

TEST_F(RandomCreation, ACachedCreationIsShownWithoutADownload) {
    Fetch();
    // The scene and its controllers are built anew, so the second fetch can find the creation only
    // in the cache on disk. The request count of 1 covers both fetches.
    ResetScene();
    BuildScene();
    Fetch();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(https.Requests(zipPath), 1);
}

TEST_F(RandomCreation, AnEditedSceneAsksAndDecliningKeepsIt) {
    // One history entry is enough to make the scene count as edited; no shape has to change.
    auto cmd = std::make_unique<Basic::Cmd::DeleteObjectCommand>();
    history->AddCommand(std::move(cmd));
    Fetch();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
    EXPECT_TRUE(gallery->RandomCreationLoading()) << "the fetch waits for the answer";
    answerNo();
    EXPECT_FALSE(gallery->RandomCreationLoading());
    StepFrames(5);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
}

TEST_F(RandomCreation, ARestoredOrLoadedSceneAsksAndAgreeingReplacesIt) {
    // Opening a creation of the list counts as the user's scene too.
    const std::string id = Save();
    Run(gallery->LoadCreationInScene(id));
    Fetch();
    ASSERT_EQ(questions.size(), 1u);
    answerYes();
    // Agreeing lets the fetch go on rather than finish on the spot, so the test has to step again.
    ASSERT_TRUE(StepUntil([&] { return !gallery->RandomCreationLoading(); }));
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_FALSE(gallery->CanDeleteCreation());
}

TEST_F(RandomCreation, ADisplayModeIgnoresIt) {
    auto* manager = scene().CreateGameObject("NetManager")->AddComponent<Network::NetManager>();
    manager->SetBlessingMode(true);
    gallery->FetchOneCreation();
    // A few frames would reveal a request that was sent late, before the count of 0 is checked.
    StepFrames(10);
    EXPECT_FALSE(gallery->RandomCreationLoading());
    EXPECT_EQ(bus.Count("fetch_one_random_creation"), 0u);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
}

TEST_F(RandomCreation, ASecondCallWhileTheFirstWaitsSendsNothing) {
    // Nothing is stepped between the two calls, so the first is still under way when the second
    // arrives and must be dropped.
    gallery->FetchOneCreation();
    gallery->FetchOneCreation();
    ASSERT_TRUE(StepUntil([&] { return !gallery->RandomCreationLoading(); }));
    EXPECT_EQ(bus.Count("fetch_one_random_creation"), 1u);
}

// One row of the failure table: a label for the trace and a function that prepares the peers
// through the fixture's public members.
struct Failure {
    const char* what;
    std::function<void(RandomCreation&)> arrange;
};

TEST_F(RandomCreation, EveryFailureClearsTheFetchAndKeepsTheScene) {
    using Answer = DeviceServerPeer::Answer;
    auto reply = [](nlohmann::ordered_json data) {
        // The data is captured by value, because the returned function runs after the parameter is
        // gone.
        return [data](RandomCreation& t) { t.bus.SetRandomCreation(data); };
    };
    // The rows fail at different stages: the bus gives no usable reply, a field of the reply is
    // missing or refused, or the reply is fine but nothing was served under its name and the
    // download fails.
    const std::vector<Failure> table = {
        {"a reply without data", [](RandomCreation& t) { t.bus.SetRandomCreation(std::nullopt); }},
        {"data that is no object", reply("x")},
        {"no classification", reply({{"creation_name", "a.es.creation"}, {"path", "dev"}})},
        {"a refused creation name", reply({{"classification_id", 7}, {"creation_name", "../a.es.creation"}, {"path", "dev"}})},
        {"a name that is no creation", reply({{"classification_id", 7}, {"creation_name", "a.es.zip"}, {"path", "dev"}})},
        {"a refused path", reply({{"classification_id", 7}, {"creation_name", "a.es.creation"}, {"path", "../.."}})},
        {"no record on the server", reply({{"classification_id", 7}, {"creation_name", "a.es.creation"}, {"path", "dev"}})},
        {"an error reply", [](RandomCreation& t) { t.bus.SetAnswer("fetch_one_random_creation", Answer::Error); }},
        {"a system error", [](RandomCreation& t) { t.bus.SetAnswer("fetch_one_random_creation", Answer::SysError); }},
        {"no reply at all", [](RandomCreation& t) { t.bus.SetAnswer("fetch_one_random_creation", Answer::Close); }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        row.arrange(*this);
        gallery->FetchOneCreation();
        EXPECT_TRUE(StepUntil([&] { return !gallery->RandomCreationLoading(); }));
        StepFrames(3);
        EXPECT_EQ(Names(root()), (std::vector<std::string>{"Mine"}));
        EXPECT_TRUE(questions.empty());
        // An answer that was set stays in force, so it is put back or the next row would fail for
        // the previous row's reason.
        bus.SetAnswer("fetch_one_random_creation", Answer::Normal);
    }
    // One request per row: a loading flag left set by any failure would have swallowed the
    // following fetch and lowered the count.
    EXPECT_EQ(bus.Count("fetch_one_random_creation"), table.size()) << "each failure let the next fetch go out";
}

} // namespace
} // namespace tuvo::test
