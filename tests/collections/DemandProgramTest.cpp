// The demand board in the whole program, set up as the peer runner sets it
// up and driven through the gesture recogniser: publish the open creation to
// a demand of the device's own classification through select mode, then
// expand a demand row into its strip of submitted creations.
#include <gtest/gtest.h>

#include <thread>

#include "app/ShopAssembly.h"
#include "app/ToolBar.h"
#include "collections/CreationComponentController.h"
#include "collections/DemandController.h"
#include "frame/TipsController.h"
#include "host/services/Services.h"
#include "host/ui/Widgets.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "shop/ShopController.h"
#include "shop/UploadCreationInfo.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/HttpsPeer.h"
#include "support/PeerSettings.h"
#include "support/ProgramHost.h"
#include "tools/ToolsManager.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Fixture that runs the whole program against two local peers: bus_ answers the list queries and
// https_ receives the uploads. ProgramOptions seeds the data before the program starts, Frame and
// Until move the program on, and the Tap overloads turn a widget into finger input. Row, Form and
// LastTip look their objects up again at each call, so a test need not hold pointers across
// frames.
class DemandProgram : public ProgramHost {
protected:
    DemandProgram() : ProgramHost(1.0 / 60, 600) {}
    // Uses scratch_, bus_ and https_, so it can run only once the fixture is fully constructed,
    // not from the base constructor.
    tuvo::app::Options ProgramOptions() override {
        bus_.SetRandomCreation(std::nullopt);
        // The same device id goes on classification 12 and on each demand, which ties them all to
        // this device.
        const std::string owner = bus_.Record().value("device_id", "");
        Json tree = DeviceServerPeer::DefaultClassificationTree();
        tree.push_back({{"id", 12}, {"name", "我的需求"}, {"owner_device", owner}, {"own", true}});
        bus_.SetClassificationTree(tree);
        for (int i = 0; i < 3; ++i) {
            char created[32];
            // Ids 1, 2 and 3 get April 20, 19 and 18, so id 1 is the newest. The test relies on
            // that order: Row(0) is demand 1 and Row(1) is demand 2.
            std::snprintf(created, sizeof created, "2026-04-%02dT10:00:00", 20 - i);
            bus_.AddDemand(owner, {{"id", i + 1}, {"create_time", created}, {"summary", "需求" + std::to_string(i + 1)},
                                   {"detail", ""}, {"device_id", owner}, {"own", true}, {"scene", 16}});
        }
        std::vector<Json> rows;
        for (int i = 0; i < 5; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2026-05-%02dT09:00:00", 20 - i);
            rows.push_back({{"id", 300 + i}, {"submit_time", time}, {"creation_name", "c.es.creation"},
                            {"screenshot", ""}, {"meshFiles", Json::array()}, {"path", "p" + std::to_string(i)},
                            {"device_name", "dev"}, {"subject", "投稿" + std::to_string(i)}});
        }
        // Only demand 2, the second row, gets submissions. Five of them fit in one page of ten, so
        // an expanded row needs no second query.
        bus_.SetDemandCreations(2, rows);
        const fs::path settings = scratch_.path() / "peers.json";
        WritePeerSettings(settings, bus_.port(), https_);
        tuvo::app::Options o;
        o.settingsFile = settings.string();
        return o;
    }
    // The web service and the port are static and outlive the fixture. They are reset so that a
    // later test in the same process does not inherit them.
    void TearDown() override {
        ProgramHost::TearDown();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
    }
    void Frame() {
        Frames(1);
        // The short real sleep gives the peers' threads time to answer; frames alone could run
        // through before a reply arrives.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Replies come from other threads: waits in real time.
    bool Until(const std::function<bool()>& done) {
        // The limit of 20 seconds holds for each call. The condition is tested before the first
        // frame and then once per frame, so one that already holds costs no frame.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
        }
        return true;
    }
    // The centre is taken after five frames, so that a layout still changing can settle first.
    // Press and release fall in separate frames at the same point, and the five frames after them
    // let the handlers run.
    void Tap(host::GameObject& go) {
        for (int i = 0; i < 5; ++i) Frame();
        const host::Vector2 p = Centre(go);
        host::Input::FingerDown(0, p);
        Frame();
        host::Input::FingerUp(0, p);
        for (int i = 0; i < 5; ++i) Frame();
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        // A failed assertion leaves only this overload: the failure is recorded, but the calling
        // test goes on without the tap.
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        Tap(*go);
    }
    std::string LastTip() {
        auto* tips = Common::TipsController::Instance;
        auto* loc = tips && tips->tipTxt ? tips->tipTxt->gameObject().GetComponent<host::LocalizedText>() : nullptr;
        const std::string path = loc ? loc->phrasePath().value_or("") : "";
        // Keeps what follows the last slash. Without a slash, rfind gives npos, and npos + 1 wraps
        // to 0, so the whole path is returned; with no tip the result is empty.
        return path.substr(path.rfind('/') + 1);
    }
    Shop::UploadCreationInfo* Form() { return Shop::ShopController::Instance->uploadCreationForm.Get(); }
    Collections::DemandItem* Row(std::size_t i) {
        auto rows = Collections::DemandController::Instance->Rows();
        return i < rows.size() ? rows[i] : nullptr;
    }
    static int Tiles(const Collections::DemandItem& row) {
        int n = 0;
        // Tiles waiting to be destroyed are still children, and counting them would mix an old
        // strip with its replacement.
        for (auto* c : row.demandCreationPanel->content->transform().Children())
            if (!c->gameObject().IsDestroyPending()) ++n;
        return n;
    }

    TempDir scratch_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
};

TEST_F(DemandProgram, PublishToADemandInSelectModeThenExpandARow) {
    ASSERT_TRUE(Until([] {
        auto* m = Network::NetManager::Instance;
        return m && m->IsValid && m->AllowToShowPublishButton;
    }));
    Tap(tuvo::app::kLetDoItButton);
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(Until([&] { return Manual::ToolsManager::Instance->CreationMenuPanelIsShow(); }));
    Tap(tuvo::app::kPublishButton);
    ASSERT_TRUE(Until([&] { return Form()->Shown() && Form()->mainClassificationDropdown->options.size() >= 3; }));
    // The device's own classification is a target.
    auto& options = Form()->mainClassificationDropdown->options;
    // The position is searched for, not assumed, because the dropdown names its entries by index
    // and the tap below needs that name.
    int own = -1;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].text == "我的需求") own = static_cast<int>(i);
    ASSERT_GE(own, 0);
    Tap(tuvo::app::kUploadMainDropdown);
    Tap("Item " + std::to_string(own) + ": 我的需求");
    Tap(tuvo::app::kUploadSubjectInput);
    host::Input::Text("小船");
    Frame();
    Tap(tuvo::app::kUploadOkButton);

    // The list opens on the demand page, its board in select mode.
    auto* demand = Collections::DemandController::Instance;
    ASSERT_TRUE(Until([&] { return demand->Rows().size() == 3 && !demand->IsLoading(); }))
        << demand->Rows().size() << " rows";
    ASSERT_TRUE(Until([&] { return !demand->ToggleIsCollapsed(); }));
    ASSERT_NE(demand->CurrentDemandComponent(), nullptr);
    EXPECT_EQ(demand->CurrentDemandComponent()->Id, 12);
    EXPECT_TRUE(Gallery::GalleryController::Instance->CreationListShown());
    EXPECT_TRUE(Row(0)->selectIndicator->gameObject().activeInHierarchy());

    // A tap on a demand uploads the open creation to it, once the page view has come to the page.
    // Under load the scroll to the chosen page can leave the page view where it
    // was (the page is current, the view is not moved); the user then taps its tab.
    auto onScreen = [&] {
        // Pages lie side by side, so a row can exist and be active while its centre is outside the
        // screen's width of 0 to 1080.
        const float x = Centre(Row(0)->collapseOrSelectToggle->gameObject()).x;
        return x > 0 && x < 1080;
    };
    // Running out of these 180 frames is no failure; it leads to the tap on the tab below.
    for (int i = 0; i < 180 && !onScreen(); ++i) Frame();
    if (!onScreen()) {
        auto& tabs = Collections::CreationComponentController::Instance->MainTabs();
        ASSERT_TRUE(tabs.count(12));
        Tap(tabs.at(12)->gameObject());
    }
    EXPECT_FALSE(demand->ToggleIsCollapsed()) << "showing the page keeps select mode";
    // Starts off screen, so the first check can never pass. The row must show the same x on two
    // checks one frame apart: 700, 560, 540, 540 passes at the fourth. A tap on a row still
    // sliding could miss it.
    float lastX = -1;
    ASSERT_TRUE(Until([&] {
        const float x = Centre(Row(0)->collapseOrSelectToggle->gameObject()).x;
        const bool still = x == lastX;
        lastX = x;
        return still && x > 0 && x < 1080;
    })) << Centre(Row(0)->collapseOrSelectToggle->gameObject()).x << " page "
        << Gallery::GalleryController::Instance->creationPageSnap->CurrentPage();
    Tap(Row(0)->collapseOrSelectToggle->gameObject());
    // The tip marks the end of the upload, so the recorded request is read only after it.
    ASSERT_TRUE(Until([&] { return LastTip() == "UploadSuccessfully"; }))
        << "tip " << LastTip() << ", toggle " << Row(0)->collapseOrSelectToggle->isOn() << ", at "
        << Centre(Row(0)->collapseOrSelectToggle->gameObject()).x << "," << Centre(Row(0)->collapseOrSelectToggle->gameObject()).y
        << ", uploads " << https_.uploads().size();
    ASSERT_EQ(https_.uploads().size(), 1u);
    EXPECT_EQ(https_.uploads()[0].path, "/standard/demand");
    EXPECT_EQ(https_.uploads()[0].headers.at("Demand-Id"), "1");
    // The subject travels as base64 of its UTF-8 bytes: two characters, six bytes, eight base64
    // characters.
    EXPECT_EQ(https_.uploads()[0].headers.at("Creation-Subject"), "5bCP6Ii5"); // "小船"
    EXPECT_TRUE(demand->ToggleIsCollapsed()) << "back to collapse mode";
    EXPECT_FALSE(Common::TipsController::Instance->fakeProgressPanel->gameObject().activeSelf());

    // In collapse mode a tap expands the row into its strip.
    auto* two = Row(1);
    ASSERT_TRUE(two);
    // The collapsed row already holds three of the five submissions. Waiting for them keeps the
    // first load from being mistaken for the expansion.
    ASSERT_TRUE(Until([&] { return Tiles(*two) == 3 && !two->IsLoading(); }));
    Tap(two->collapseOrSelectToggle->gameObject());
    ASSERT_TRUE(Until([&] { return Tiles(*two) == 5; }));
    EXPECT_TRUE(two->collapseOrSelectToggle->isOn());
    EXPECT_TRUE(two->demandCreationPanel->enabled());
    EXPECT_EQ(bus_.Bodies("page_query_demand_creation_list").back()["pageSize"], 10);
    // Tapped again: collapsed to its band.
    Tap(two->collapseOrSelectToggle->gameObject());
    // No wait is needed here: collapsing takes effect within the frames that Tap itself runs.
    EXPECT_FALSE(two->collapseOrSelectToggle->isOn());
    EXPECT_FALSE(two->demandCreationPanel->enabled());
}

} // namespace
} // namespace tuvo::test
