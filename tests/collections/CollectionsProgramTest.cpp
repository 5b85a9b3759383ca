#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/CollectionsAssembly.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "collections/CreationComponentController.h"
#include "host/core/Files.h"
#include "host/input/Input.h"
#include "host/services/Services.h"
#include "host/zip/Zip.h"
#include "net/NetRequestConfig.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/HttpsPeer.h"
#include "support/ProgramHost.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The whole program against the two peers on loopback, set up by a settings
// file the way the peer runner writes one; driven through the recogniser.
class CollectionsProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(540, 960);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        const std::string id = "20240102030405001";
        const std::string record = R"({")" + id + R"(": {"__type": "Creation.Model.SaveModel", "value": {"id": ")" + id +
                                   R"(", "modelPlayer": {"child": [{"position": {"x": 0, "y": 0, "z": 0}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "localScale": {"x": 1, "y": 1, "z": 1}, "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "colors": [{"r": 1, "g": 0, "b": 0, "a": 1}], "name": "server-cube", "customizedMesh": "", "type": 1}]}, "version": "3"}}})";
        host::WriteFileAtomic(scratch_.path() / (id + ".es.creation"), record);
        ASSERT_TRUE(host::zip::PackFlat({scratch_.path() / (id + ".es.creation")}, scratch_.path() / "p.zip"));
        const std::string bytes = *host::ReadFile(scratch_.path() / "p.zip");
        std::vector<Json> rows;
        for (int i = 0; i < 7; ++i) {
            const std::string folder = "f" + std::to_string(i);
            https_.Serve("/component/7/" + folder + "/" + id + ".es.zip", bytes);
            char time[32];
            std::snprintf(time, sizeof time, "2024-02-%02dT10:00:00", 20 - i);
            Json r{{"id", 100 + i},     {"submit_time", time},     {"creation_name", id + ".es.creation"},
                   {"screenshot", "s.png"}, {"meshFiles", Json::array()}, {"path", folder},
                   {"device_name", "dev"}, {"subject", "椅子" + std::to_string(i)}};
            if (i == 1) r["own"] = true;
            rows.push_back(r);
        }
        bus_.SetComponents(7, rows);
        bus_.SetClassificationTree(DeviceServerPeer::SampleClassificationTree());
        bus_.SetRandomCreation(std::nullopt);
        settings_ = scratch_.path() / "peers.json";
        std::ofstream(settings_) << nlohmann::json{{"SettingController.serverType", 1},
                                                   {"NetEvent.productionHost", "127.0.0.1"},
                                                   {"NetEvent.productionPort", bus_.port()},
                                                   {"NetRequestConfig.port", https_.port()},
                                                   {"WebRequests.caFile", https_.caFile().string()},
                                                   {"NetManager.echoUrl", https_.Url("/")}}
                                        .dump();
        tuvo::app::Options o;
        o.settingsFile = settings_.string();
        app_ = tuvo::app::BuildApplication(o, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
        Frames(3);
    }
    void TearDown() override {
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    bool FramesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    static host::Vector2 Centre(host::GameObject& go) {
        host::Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        return (c[0] + c[2]) * 0.5f;
    }
    void Tap(host::GameObject& go) {
        const host::Vector2 p = Centre(go);
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(1);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        Tap(*go);
    }
    // A horizontal swipe across the page view.
    void Swipe(host::GameObject& over, float dx) {
        host::Vector2 p = Centre(over);
        host::Input::FingerDown(0, p);
        Frames(1);
        for (int i = 1; i <= 8; ++i) {
            host::Input::FingerMove(0, p + host::Vector2(dx * static_cast<float>(i) / 8, 0));
            Frames(1);
        }
        host::Input::FingerUp(0, p + host::Vector2(dx, 0));
        Frames(60);
    }
    std::vector<std::string> ModelNames() {
        std::vector<std::string> out;
        if (auto* root = Basic::PlayerController::Instance->ModelTransform())
            for (auto* c : root->Children())
                if (!c->gameObject().IsDestroyPending()) out.push_back(c->name());
        return out;
    }
    std::vector<std::string> TabLabels() {
        std::vector<std::string> out;
        for (auto* t : Gallery::GalleryController::Instance->Tabs()) out.push_back(t->label ? t->label->text : "?");
        return out;
    }
    Gallery::GalleryToggleItem* MainTab(int id) {
        auto& tabs = Collections::CreationComponentController::Instance->MainTabs();
        auto it = tabs.find(id);
        return it == tabs.end() ? nullptr : it->second.Get();
    }
    Collections::ComponentCreationItem* Tile(int index) {
        auto* page = MainTab(7)->creationScrollRect.Get();
        auto& content = page->content->transform();
        if (index >= content.childCount()) return nullptr;
        return content.GetChild(index)->gameObject().GetComponent<Collections::ComponentCreationItem>();
    }
    int TileCount() {
        auto* page = MainTab(7)->creationScrollRect.Get();
        int n = 0;
        for (auto* c : page->content->transform().Children())
            if (!c->gameObject().IsDestroyPending()) ++n;
        return n;
    }

    TempDir scratch_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    fs::path settings_;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(CollectionsProgram, AUserBrowsesTheServersPagesViewsImportsAndDeletes) {
    auto* gallery = Gallery::GalleryController::Instance;
    Tap(tuvo::app::kStoreOpenButton);
    ASSERT_TRUE(FramesUntil([&] { return TabLabels().size() == 4; }))
        << bus_.Count("query_classification_tree_new") << " tree requests; tabs: " << ::testing::PrintToString(TabLabels());
    EXPECT_EQ(TabLabels(), (std::vector<std::string>{"本地", "家具", "交通", "我的"}));
    Frames(30);
    EXPECT_EQ(gallery->CurrentPageType->type, Gallery::GalleryType::Local) << "the list stays on the local page";

    // By tab: the classification's first page.
    Tap(MainTab(7)->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return TileCount() == 4; }));
    EXPECT_EQ(gallery->CurrentPageType.Get(), MainTab(7));
    EXPECT_EQ(gallery->creationPageSnap->CurrentPage(), 1) << "after the local page";

    // Scrolled to the end: the next page.
    auto* scroll = MainTab(7)->creationScrollRect.Get();
    scroll->SetVerticalNormalizedPosition(0);
    ASSERT_TRUE(FramesUntil([&] { return TileCount() == 7; }));

    // By swiping: the tabbed page next to it, then back.
    Frames(150);
    Swipe(*FindDeep(*Find(tuvo::app::kStorePanel), "CreationPages"), -300);
    EXPECT_EQ(gallery->creationPageSnap->CurrentPage(), 2);
    EXPECT_EQ(gallery->CurrentPageType.Get(), MainTab(8));
    Tap(MainTab(7)->gameObject());
    Frames(60);
    ASSERT_EQ(gallery->CurrentPageType.Get(), MainTab(7));

    // A free tile: viewed in place of the scene.
    scroll->SetVerticalNormalizedPosition(1);
    Frames(5);
    Tap(Tile(0)->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"server-cube"} && !gallery->Busy(); }));
    EXPECT_FALSE(gallery->CreationListShown());
    EXPECT_FALSE(gallery->CanDeleteCreation()) << "another device's creation";

    // The own tile: viewed, then deleted with the creation menu's delete button.
    Tap(tuvo::app::kStoreOpenButton);
    Frames(40);
    Tap(MainTab(7)->gameObject());
    Frames(40);
    auto* own = Tile(1);
    ASSERT_TRUE(own && own->Own);
    Tap(own->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return gallery->NetworkComponentCreationItem.Get() == own && !gallery->Busy(); }));
    if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
    Tap(tuvo::app::kStoreDeleteButton);
    ASSERT_TRUE(FramesUntil([&] { return bus_.DeletedComponents().size() == 1; }));
    EXPECT_EQ(bus_.DeletedComponents(), (std::vector<std::int64_t>{101}));
    ASSERT_TRUE(FramesUntil([&] { return ModelNames().empty() && !gallery->Busy(); }));
}

} // namespace
} // namespace tuvo::test
