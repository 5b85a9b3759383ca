// The whole program, set up by a settings file the way the peer runner writes
// one: the device record switches a display mode on, the editor gives way to
// the server's creations, the pavilion grid re-lays when the screen turns,
// and when the record switches the mode off the models go and the editor's
// tools come back.
#include <gtest/gtest.h>

#include <fstream>

#include "app/SceneAssembly.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "host/zip/Zip.h"
#include "modes/BlessingDecoration.h"
#include "modes/BlessingManager.h"
#include "modes/PavilionManager.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "scene/PlayerController.h"
#include "support/DeviceServerPeer.h"
#include "support/HttpsPeer.h"
#include "support/PeerSettings.h"
#include "tools/ToolsManager.h"
#include "StoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class ModesProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host::Screen::SetSize(960, 540);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        // The server's creation: one cube, packed as the program packs.
        const std::string id = "20240102030405001";
        creation_ = id + ".es.creation";
        const std::string record = R"({")" + id + R"(": {"__type": "Creation.Model.SaveModel", "value": {"id": ")" + id +
                                   R"(", "modelPlayer": {"child": [{"position": {"x": 0, "y": 0, "z": 0}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "localScale": {"x": 1, "y": 1, "z": 1}, "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "colors": [{"r": 1, "g": 0, "b": 0, "a": 1}], "name": "server-cube", "customizedMesh": "", "type": 1}]}, "version": "3"}}})";
        host::WriteFileAtomic(scratch_.path() / creation_, record);
        ASSERT_TRUE(host::zip::PackFlat({scratch_.path() / creation_}, scratch_.path() / "p.zip"));
        https_.Serve("/demand/5/sample/" + id + ".es.zip", *host::ReadFile(scratch_.path() / "p.zip"));
        settings_ = scratch_.path() / "peers.json";
        WritePeerSettings(settings_, bus_.port(), https_);
    }
    void TearDown() override {
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Screen::SetSize(1080, 1920);
    }
    void Start() {
        tuvo::app::Options o;
        o.settingsFile = settings_.string();
        app_ = tuvo::app::BuildApplication(o, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
    }
    // Runs frames of dt until done holds; replies come from the peers' threads,
    // so it waits on the effect, with a generous wall-clock limit.
    bool FramesUntil(const std::function<bool()>& done, double dt = 1.0 / 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1, dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(dt);
            app_->scene().RunFrame();
        }
    }
    ordered_json Row(int id) const {
        return {{"id", id}, {"demand_id", 5}, {"creation_name", creation_}, {"path", "sample"}};
    }
    static int LiveModels() {
        int n = 0;
        if (auto* root = Basic::PlayerController::Instance->ModelTransform())
            for (auto* c : root->Children()) n += !c->gameObject().IsDestroyPending();
        return n;
    }
    static bool EditorShown() {
        auto* t = Manual::ToolsManager::Instance;
        return t && t->toolsPanel && t->toolsPanel->activeSelf() && t->topBar && t->topBar->activeSelf();
    }
    static bool EditorHidden() {
        auto* t = Manual::ToolsManager::Instance;
        return t && t->toolsPanel && !t->toolsPanel->activeSelf() && t->topBar && !t->topBar->activeSelf();
    }
    // Switches the mode off in the record and runs until the mode's own record check ended it.
    void EndMode(Modes::DisplayModeManager& manager, const std::function<bool()>& cleared) {
        bus_.SetUseSceneType(0);
        manager._modeCheckElapsedTime = 59.9f; // the record check is due
        ASSERT_TRUE(FramesUntil([&] { return cleared() && EditorShown(); }, 0.25)) << "the record check ends the mode";
        Frames(2);
        EXPECT_EQ(LiveModels(), 0) << "the mode's models are gone";
    }

    TempDir scratch_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    fs::path settings_;
    std::string creation_;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(ModesProgram, PavilionShowsTheCreationsSpinningInAGridThatReLaysWhenTheScreenTurns) {
    bus_.SetUseSceneType(1);
    bus_.QueueModeReply("delta_query_pavilion_creation_list", ordered_json::array({Row(1), Row(2), Row(3)}));
    Start();
    auto* pavilion = Modes::PavilionManager::Instance;
    ASSERT_NE(pavilion, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return pavilion->_pavilionViewModels.size() == 3; }));
    Frames(2);
    EXPECT_EQ(LiveModels(), 3) << "the editor's scene gave way to the three models";
    ASSERT_TRUE(Network::NetManager::Instance->PavilionMode());
    EXPECT_TRUE(EditorHidden()) << "the tools panel and the top bar give way to the models";

    // Spinning: each rotate node turns from frame to frame.
    auto& first = pavilion->_pavilionViewModels.at(1);
    const float before = first.RotateTransform->eulerAngles().y;
    Frames(3);
    EXPECT_GT(std::fmod(first.RotateTransform->eulerAngles().y - before + 360, 360), 0.5f);

    // Landscape: three across one row.
    auto positions = [&] {
        std::vector<host::Vector3> out;
        for (int id : {3, 2, 1}) out.push_back(pavilion->_pavilionViewModels.at(id).ModelTransform->position());
        return out;
    };
    auto wide = positions();
    EXPECT_NEAR(wide[0].y, wide[1].y, 1e-4);
    EXPECT_NEAR(wide[1].y, wide[2].y, 1e-4);
    EXPECT_LT(wide[0].x, wide[1].x);
    EXPECT_LT(wide[1].x, wide[2].x);

    // Portrait: the grid swaps, three down one column.
    host::Screen::SetSize(540, 960);
    Frames(4);
    auto tall = positions();
    EXPECT_NEAR(tall[0].x, tall[1].x, 1e-4);
    EXPECT_NEAR(tall[1].x, tall[2].x, 1e-4);
    EXPECT_GT(tall[0].y, tall[1].y);
    EXPECT_GT(tall[1].y, tall[2].y);

    EndMode(*pavilion, [&] { return pavilion->_pavilionViewModels.empty(); });
    EXPECT_FALSE(Network::NetManager::Instance->PavilionMode());
}

TEST_F(ModesProgram, BlessingShowsNamedOrdersAndTheToolsComeBackWhenItEnds) {
    bus_.SetUseSceneType(2);
    bus_.QueueModeReply("delta_query_blessing_creation_list", ordered_json::array({Row(1)}));
    Start();
    auto* blessing = app_->scene().FindObjectOfType<Modes::BlessingManager>(true);
    ASSERT_NE(blessing, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return blessing->_blessingCreationCache.count(1) == 1; }));
    // Orders come with a later poll, once the creation is cached.
    bus_.QueueModeReply("delta_query_blessing_order_list",
                        ordered_json::array({{{"creation_id", 1}, {"blessing_name", "福如东海"}, {"new", true}},
                                             {{"creation_id", 1}, {"blessing_name", "万事如意"}, {"new", false}}}));
    blessing->_deltaQueryElapsedTime = 1e6f; // the next frame polls
    ASSERT_TRUE(FramesUntil([&] { return !blessing->_oldOrderCache.empty() && !blessing->_newOrderCache.empty(); }));
    Frames(2);
    EXPECT_EQ(LiveModels(), 2);
    EXPECT_TRUE(EditorHidden());
    auto* label = blessing->_oldOrderCache.front()->ModelTransform->gameObject().GetComponentInChildren<Modes::BlessingDecoration>(true);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->ShownText(), "万\n事\n如\n意");

    EndMode(*blessing, [&] { return blessing->_oldOrderCache.empty() && blessing->_newOrderCache.empty(); });
}

} // namespace
} // namespace tuvo::test
