/*
 * Runs the whole program from a settings file against two local peers and checks what happens to
 * the server's random creation at start. The fixture packs a one-cube creation, serves it over
 * HTTPS and announces it on the bus; Start then builds the application and FramesUntil drives it.
 * The first test expects the cube to appear, the second restarts over a saved scene and expects a
 * question instead.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/SceneAssembly.h"
#include "frame/Dialogs.h"
#include "frame/TipsController.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/locale/Localization.h"
#include "host/zip/Zip.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "net/NetRequestConfig.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/FakeDeviceServices.h"
#include "support/HttpsPeer.h"
#include "support/PeerSettings.h"
#include "StoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

// The whole program, set up by a settings file the way the peer runner writes
// one, against the two peers on loopback.
class RandomCreationProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        // A skip or fatal failure in the base SetUp does not stop this function by itself, and the
        // graphics below need the renderer that the base prepares.
        if (IsSkipped() || HasFatalFailure()) return;
        host::Screen::SetSize(540, 960);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        // The server's creation: one cube, packed as the program packs.
        const std::string id = "20240102030405001";
        // The record is written by hand in the stored layout: the id as key, then a type name and
        // the value, whose child list holds one cube named server-cube.
        const std::string record = R"({")" + id + R"(": {"__type": "Creation.Model.SaveModel", "value": {"id": ")" + id +
                                   R"(", "modelPlayer": {"child": [{"position": {"x": 0, "y": 0, "z": 0}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "localScale": {"x": 1, "y": 1, "z": 1}, "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "colors": [{"r": 1, "g": 0, "b": 0, "a": 1}], "name": "server-cube", "customizedMesh": "", "type": 1}]}, "version": "3"}}})";
        host::WriteFileAtomic(scratch_.path() / (id + ".es.creation"), record);
        ASSERT_TRUE(host::zip::PackFlat({scratch_.path() / (id + ".es.creation")}, scratch_.path() / "p.zip"));
        // This path must agree with the announcement that follows: classification 7, path sample,
        // and the creation name with .creation replaced by .zip. A mismatch would look like a
        // missing record.
        https_.Serve("/component/7/sample/" + id + ".es.zip", *host::ReadFile(scratch_.path() / "p.zip"));
        bus_.SetRandomCreation(nlohmann::ordered_json{{"classification_id", 7}, {"creation_name", id + ".es.creation"}, {"path", "sample"}});
        settings_ = scratch_.path() / "peers.json";
        WritePeerSettings(settings_, bus_.port(), https_);
    }
    void TearDown() override {
        // The application goes first, since it still uses the web service and the graphics that
        // are removed next. Port and screen size are global and are put back for later tests.
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Screen::SetSize(1080, 1920);
    }
    // May be called again after app_ was reset; the settings file and the clock are reused, so the
    // second start finds what the first one stored.
    void Start() {
        tuvo::app::Options o;
        o.settingsFile = settings_.string();
        app_ = tuvo::app::BuildApplication(o, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
    }
    // Works with two clocks. The program's clock moves by 1/60 second per frame, while the limit
    // of 15 seconds is real time, because the peers answer over real sockets. The short sleep
    // gives them time to run.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<std::string> ModelNames() {
        std::vector<std::string> out;
        // There may be no model root yet, which yields an empty list. Objects waiting for
        // destruction are left out, since they are still children until they are really removed.
        if (auto* root = Basic::PlayerController::Instance->ModelTransform())
            for (auto* c : root->Children())
                if (!c->gameObject().IsDestroyPending()) out.push_back(c->name());
        return out;
    }
    Common::ConfirmWindow* Confirm() {
        auto* tips = Common::TipsController::Instance;
        // Null until the tips controller exists, so callers that poll must check the result.
        return tips ? tips->confirmWindow.Get() : nullptr;
    }

    TempDir scratch_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    fs::path settings_;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(RandomCreationProgram, AFreshStartShowsTheServersCreation) {
    Start();
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"server-cube"}; }));
    EXPECT_EQ(bus_.Count("fetch_one_random_creation"), 1u);
}

TEST_F(RandomCreationProgram, ARestoredAutosaveAsksFirst) {
    Start();
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"server-cube"}; }));
    // The user's scene is kept over a pause and an end of the program.
    Basic::PlayerController::Instance->ModelTransform()->GetChild(0)->gameObject().SetName("mine");
    app_->scene().SetApplicationPaused(true);
    // The first application must be gone before the second is built, because controllers are
    // reached through static instances.
    app_.reset();
    Start();
    ASSERT_TRUE(FramesUntil([&] {
        auto* c = Confirm();
        return c && c->gameObject().activeSelf();
    }));
    // A missing translation becomes a question mark, so the comparison does not quietly accept an
    // absent text.
    EXPECT_EQ(Confirm()->tipText->text, host::Localization::Get("Dialogs/ReplaceWithRandomCreation").value_or("?"));
    Confirm()->Cancel();
    // Leaves time for a wrong replacement to show up before the names are compared.
    for (int i = 0; i < 10; ++i) app_->scene().RunFrame();
    EXPECT_EQ(ModelNames(), std::vector<std::string>{"mine"}) << "the restored scene stays";
    EXPECT_FALSE(Gallery::GalleryController::Instance->RandomCreationLoading());
}

} // namespace
} // namespace tuvo::test
