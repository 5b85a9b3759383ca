#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/SceneAssembly.h"
#include "history/SceneHistoryManager.h"
#include "host/serial/KeyedSerializer.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/CreationFile.h"
#include "scene/PlayerController.h"
#include "support/HeadlessHost.h"

namespace {

namespace fs = std::filesystem;

// The whole program scene, started, paused and started again on one data directory.
class AutoSave : public tuvo::test::HeadlessHost {
protected:
    void Launch() {
        app.reset();
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        for (int i = 0; i < 5; ++i) Frame();
    }
    void Frame() {
        clock_->Advance(1.0 / 60);
        app->scene().RunFrame();
    }
    host::Transform& Root() { return *Basic::PlayerController::Instance->ModelTransform(); }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (auto* c : Root().Children()) out.push_back(c->name());
        return out;
    }
    int LooseMeshFiles() {
        int n = 0;
        for (auto& e : fs::directory_iterator(dataDir())) n += e.path().extension() == ".dat";
        return n;
    }
    // Turns the first shape into one with a mesh of its own, as a tool does.
    void MakeCustom(const std::string& meshName) {
        auto* t = Root().GetChild(0);
        auto* shape = t->gameObject().GetComponent<Basic::BasicShape>();
        auto* filter = t->gameObject().GetComponent<host::MeshFilter>();
        filter->sharedMesh = std::make_shared<host::Mesh>(*filter->sharedMesh);
        shape->type = Basic::BasicShapeType::Customize;
        shape->SetMeshName(meshName);
    }
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
};

TEST_F(AutoSave, APauseKeepsTheSceneForTheNextStartWhichThenRemovesIt) {
    Launch();
    const auto first = Names();
    ASSERT_EQ(first.size(), 3u) << "a fresh start has the starter shapes";
    MakeCustom("3f1f1e1e-0000-4000-8000-000000000001");
    Root().GetChild(1)->SetLocalPosition({5, 0, 0});
    app->scene().SetApplicationPaused(true);
    EXPECT_EQ(LooseMeshFiles(), 1);
    app->scene().SetApplicationPaused(false);
    Root().GetChild(2)->SetLocalPosition({-7, 0, 0});
    app->scene().SetApplicationPaused(true); // the second pause wins

    Launch();
    EXPECT_EQ(Names(), first);
    EXPECT_FLOAT_EQ(Root().GetChild(1)->localPosition().x, 5);
    EXPECT_FLOAT_EQ(Root().GetChild(2)->localPosition().x, -7);
    EXPECT_EQ(Root().GetChild(0)->gameObject().GetComponent<Basic::BasicShape>()->type, Basic::BasicShapeType::Customize);
    EXPECT_FALSE(Creation::Model::HasAutosave());
    EXPECT_EQ(LooseMeshFiles(), 0);

    Launch(); // no pause since: a fresh model again
    EXPECT_EQ(Names().size(), 3u);
    EXPECT_NE(Names(), first);
}

TEST_F(AutoSave, AFailedSaveKeepsThePreviousAutosave) {
    Launch();
    app->scene().SetApplicationPaused(true);
    const auto kept = Names();
    ASSERT_TRUE(Creation::Model::HasAutosave());
    EXPECT_EQ(LooseMeshFiles(), 0) << "palette shapes write no mesh file";
    // A mesh name that could leave the data folder makes the next save fail.
    MakeCustom("../escape");
    Root().GetChild(1)->SetLocalPosition({9, 9, 9});
    tuvo::test::LogCapture log;
    app->scene().SetApplicationPaused(true);
    EXPECT_TRUE(log.Contains("autosave"));
    Launch();
    EXPECT_EQ(Names(), kept);
    EXPECT_NE(Root().GetChild(1)->localPosition().x, 9) << "the earlier autosave came back";
}

TEST_F(AutoSave, AnUnreadableAutosaveLeavesAFreshModel) {
    {
        std::ofstream(host::serial::KeyedSerializer::DefaultFile()) << "{\"temp\": [1, 2";
    }
    tuvo::test::LogCapture log;
    Launch();
    ASSERT_NE(Basic::PlayerController::Instance->ModelMainPlayer(), nullptr);
    EXPECT_TRUE(log.Contains("autosave"));
}

} // namespace
