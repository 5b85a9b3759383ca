/*
 * Drives the complete program as a user would, with taps and swipes, against a message server and
 * an HTTPS server that run on loopback. The fixture packs one small creation, serves it under
 * several paths and points the program at both servers through a settings file. The tests then
 * browse the classification pages, the shop orders and the competitions, and open an entry from
 * each. Program time comes from a manual clock while the servers answer in real time, so tests
 * wait on conditions instead of on a fixed number of frames.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/CollectionsAssembly.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "app/CompetitionAssembly.h"
#include "collections/CompetitionController.h"
#include "collections/CreationComponentController.h"
#include "collections/ShopOrderController.h"
#include "net/NetManager.h"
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
    // Everything the program reads while starting has to exist before it is built: the archives,
    // the component rows, the tree and the settings file. The screen size and the current graphics
    // are set ahead of it as well.
    void SetUp() override {
        GlHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(540, 960);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        // The same id is the key in the record, the name of the file in the archive and part of
        // each served path, so these have to change together.
        const std::string id = "20240102030405001";
        const std::string record = R"({")" + id + R"(": {"__type": "Creation.Model.SaveModel", "value": {"id": ")" + id +
                                   R"(", "modelPlayer": {"child": [{"position": {"x": 0, "y": 0, "z": 0}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "localScale": {"x": 1, "y": 1, "z": 1}, "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "colors": [{"r": 1, "g": 0, "b": 0, "a": 1}], "name": "server-cube", "customizedMesh": "", "type": 1}]}, "version": "3"}}})";
        // The record holds a single cube named "server-cube"; the tests recognise a loaded
        // creation by that name.
        host::WriteFileAtomic(scratch_.path() / (id + ".es.creation"), record);
        ASSERT_TRUE(host::zip::PackFlat({scratch_.path() / (id + ".es.creation")}, scratch_.path() / "p.zip"));
        const std::string bytes = *host::ReadFile(scratch_.path() / "p.zip");
        std::vector<Json> rows;
        // Seven rows are more than one page of the list: the first load shows four and the next
        // brings the other three.
        for (int i = 0; i < 7; ++i) {
            const std::string folder = "f" + std::to_string(i);
            // The path is the classification id, then the row's own "path" value, then the archive
            // name, for example /component/7/f0/ for the first row. A row whose folder is not
            // served here could not be opened.
            https_.Serve("/component/7/" + folder + "/" + id + ".es.zip", bytes);
            char time[32];
            // The days run from 20 down to 14, so the rows are listed newest first.
            std::snprintf(time, sizeof time, "2024-02-%02dT10:00:00", 20 - i);
            Json r{{"id", 100 + i},     {"submit_time", time},     {"creation_name", id + ".es.creation"},
                   {"screenshot", "s.png"}, {"meshFiles", Json::array()}, {"path", folder},
                   {"device_name", "dev"}, {"subject", "椅子" + std::to_string(i)}};
            // Only the row with id 101 belongs to this device; it is the one a test may delete.
            if (i == 1) r["own"] = true;
            rows.push_back(r);
        }
        bus_.SetComponents(7, rows);
        bus_.SetClassificationTree(DeviceServerPeer::SampleClassificationTree());
        bus_.SetRandomCreation(std::nullopt);
        settings_ = scratch_.path() / "peers.json";
        // Both servers pick their ports at run time, so the file is written anew for each test.
        // The certificate file lets the program accept the local HTTPS server.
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
    // The program is destroyed first, while the services and graphics it uses are still in place.
    // The port, the web service and the screen size are static state that the settings file or
    // SetUp changed, and would otherwise carry over into the next test.
    void TearDown() override {
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }
    // Advances the program by n frames of a sixtieth of a second; 60 frames are one second of its
    // time but usually far less real time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    // The limit of 20 seconds is measured on the real clock, because the servers work in real time
    // whatever the manual clock says. The condition is tested before the first frame, so one that
    // already holds costs nothing, and a timeout gives false for the caller to assert on.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            // Leaves the servers' threads some time between frames; without it the loop would
            // mostly race the manual clock forward.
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
    // Runs just one frame after the release, so callers must wait for whatever the tap sets off.
    void Tap(host::GameObject& go) {
        const host::Vector2 p = Centre(go);
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(1);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        // A failure here ends only the helper; the test goes on and fails at its next wait.
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        Tap(*go);
    }
    // A horizontal swipe across the page view.
    void Swipe(host::GameObject& over, float dx) {
        host::Vector2 p = Centre(over);
        host::Input::FingerDown(0, p);
        Frames(1);
        // The finger travels in eight equal steps, one a frame: a dx of -300 moves it 37.5 pixels
        // to the left each time. A single jump would not look like a drag to the recogniser.
        for (int i = 1; i <= 8; ++i) {
            host::Input::FingerMove(0, p + host::Vector2(dx * static_cast<float>(i) / 8, 0));
            Frames(1);
        }
        host::Input::FingerUp(0, p + host::Vector2(dx, 0));
        // A second of frames for the page view to snap to its page.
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
    // Looks the id up without inserting it; a classification that has no tab yields null.
    Gallery::GalleryToggleItem* MainTab(int id) {
        auto& tabs = Collections::CreationComponentController::Instance->MainTabs();
        auto it = tabs.find(id);
        return it == tabs.end() ? nullptr : it->second.Get();
    }
    // The index counts the children of the content, including those about to be destroyed, so wait
    // until the list has settled before using it. Tab 7 must exist.
    Collections::ComponentCreationItem* Tile(int index) {
        auto* page = MainTab(7)->creationScrollRect.Get();
        auto& content = page->content->transform();
        if (index >= content.childCount()) return nullptr;
        return content.GetChild(index)->gameObject().GetComponent<Collections::ComponentCreationItem>();
    }
    // Unlike Tile, this leaves out tiles that are about to be destroyed, so a list being rebuilt
    // is not counted twice.
    int TileCount() {
        auto* page = MainTab(7)->creationScrollRect.Get();
        int n = 0;
        for (auto* c : page->content->transform().Children())
            if (!c->gameObject().IsDestroyPending()) ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the program would go before the graphics, the
    // clock, the servers and the folder that it relies on.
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
    // The tree arrives after the panel has opened. Six tabs are the local one, the two
    // classifications and the pages for own creations, competitions and orders.
    ASSERT_TRUE(FramesUntil([&] { return TabLabels().size() == 6; }))
        << bus_.Count("query_classification_tree_new") << " tree requests; tabs: " << ::testing::PrintToString(TabLabels());
    auto labels = TabLabels();
    // Both lists are sorted because only the set of tabs matters here, not their order.
    std::sort(labels.begin(), labels.end());
    std::vector<std::string> expected{"本地", "家具", "交通", "我的", "比赛", "订单"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(labels, expected) << ::testing::PrintToString(TabLabels());
    Frames(30);
    EXPECT_EQ(gallery->CurrentPageType->type, Gallery::GalleryType::Local) << "the list stays on the local page";

    // By tab: the classification's first page.
    Tap(MainTab(7)->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return TileCount() == 4; }));
    EXPECT_EQ(gallery->CurrentPageType.Get(), MainTab(7));
    // The tab and the page view have to agree: choosing a tab also scrolls to the page at its
    // position.
    EXPECT_EQ(gallery->creationPageSnap->CurrentPage(), MainTab(7)->Index());

    // Scrolled to the end: the next page.
    auto* scroll = MainTab(7)->creationScrollRect.Get();
    // Zero is the bottom of the list. Reaching it is what asks for the next page, and the three
    // new tiles join the four already there.
    scroll->SetVerticalNormalizedPosition(0);
    ASSERT_TRUE(FramesUntil([&] { return TileCount() == 7; }));

    // By swiping: the tabbed page next to it, then back.
    Frames(150);
    // The search starts from the store panel so that it finds the list's own page view. A negative
    // distance drags the content to the left and brings in the page on the right.
    Swipe(*FindDeep(*Find(tuvo::app::kStorePanel), "CreationPages"), -300);
    EXPECT_EQ(gallery->creationPageSnap->CurrentPage(), MainTab(8)->Index());
    EXPECT_EQ(gallery->CurrentPageType.Get(), MainTab(8));
    Tap(MainTab(7)->gameObject());
    Frames(60);
    ASSERT_EQ(gallery->CurrentPageType.Get(), MainTab(7));

    // A free tile: viewed in place of the scene.
    scroll->SetVerticalNormalizedPosition(1);
    // Back at the top, the first tile lies within the visible area again and its centre can be
    // tapped.
    Frames(5);
    Tap(Tile(0)->gameObject());
    // The cube's name shows that the download was unpacked and has replaced the starting scene;
    // Busy must also have ended before the next action.
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"server-cube"} && !gallery->Busy(); }));
    EXPECT_FALSE(gallery->CreationListShown());
    EXPECT_FALSE(gallery->CanDeleteCreation()) << "another device's creation";

    // The own tile: viewed, then deleted with the creation menu's delete button.
    Tap(tuvo::app::kStoreOpenButton);
    Frames(40);
    Tap(MainTab(7)->gameObject());
    Frames(40);
    // Index 1 is the row with id 101, the one marked as own.
    auto* own = Tile(1);
    ASSERT_TRUE(own && own->Own);
    Tap(own->gameObject());
    // The wait is on the item and not on the model's name, because the previous creation has the
    // same content and the name would match at once.
    ASSERT_TRUE(FramesUntil([&] { return gallery->NetworkComponentCreationItem.Get() == own && !gallery->Busy(); }));
    if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kCreationMenu)->activeSelf(); }));
    Tap(tuvo::app::kStoreDeleteButton);
    ASSERT_TRUE(FramesUntil([&] { return bus_.DeletedComponents().size() == 1; }));
    // The server must have been asked to delete exactly the row 100 + 1.
    EXPECT_EQ(bus_.DeletedComponents(), (std::vector<std::int64_t>{101}));
    // Deleting the creation on view also clears it from the scene.
    ASSERT_TRUE(FramesUntil([&] { return ModelNames().empty() && !gallery->Busy(); }));
}

TEST_F(CollectionsProgram, AShopDeviceOpensAnOrderFromTheOrderPage) {
    auto* gallery = Gallery::GalleryController::Instance;
    const std::string id = "20240102030405001";
    // Orders lie one level deeper than components: "path" and then "sub_path" of the row, here
    // shopA/o1.
    https_.Serve("/shop/shopA/o1/" + id + ".es.zip", *host::ReadFile(scratch_.path() / "p.zip"));
    bus_.AddShopOrder("*", Json{{"id", 1},
                                {"submit_time", "2024-02-01T10:00:00"},
                                {"creation_name", id + ".es.creation"},
                                {"screenshot", "s.png"},
                                {"meshFiles", Json::array()},
                                {"path", "shopA"},
                                {"sub_path", "o1"},
                                {"device_name", "dev"},
                                {"express_address", nullptr},
                                {"express_recipient", "李四"},
                                {"express_phone", " "}});
    // A shop device: the record says so, and the request tells the server.
    Json record = bus_.Record();
    record["has_shop"] = true;
    bus_.SetRecord(record);
    // This can already be met by a request made during the start, before the record was changed.
    // That is why the flag is also set directly on the manager below.
    ASSERT_TRUE(FramesUntil([&] { return bus_.Count("fetch_device_info") > 0; }));
    Frames(30);
    ASSERT_NE(Network::NetManager::Instance, nullptr);
    Network::NetManager::Instance->HasShop = true;
    Tap(tuvo::app::kStoreOpenButton);
    ASSERT_TRUE(FramesUntil([&] { return TabLabels().size() == 6; }));
    Frames(30);
    auto* orders = Collections::ShopOrderController::Instance;
    ASSERT_NE(orders, nullptr);
    Tap(*FindDeep(*Find(tuvo::app::kStorePanel), "OrderTab"));
    ASSERT_TRUE(FramesUntil([&] { return orders->RowCount() == 1 && !orders->IsLoading(); }));
    EXPECT_EQ(gallery->CurrentPageType->type, Gallery::GalleryType::Order);
    // Only the latest query is looked at; it has to tell the server that this device has a shop.
    EXPECT_EQ(bus_.Bodies("page_query_shop_creation").back()["has_shop"], true);
    auto* row = orders->shopOrderCreationShowArea->content->transform().GetChild(0)->gameObject().GetComponent<Collections::ShopOrderItem>();
    ASSERT_NE(row, nullptr);
    // A null address and a phone number made of a single blank both count as missing, and the row
    // shows the fixed texts for them.
    EXPECT_EQ(row->expressAddress->text, Collections::ShopOrderItem::kNoAddress);
    EXPECT_EQ(row->expressPhone->text, Collections::ShopOrderItem::kNoPhone);
    Frames(90);
    Tap(row->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"server-cube"} && !gallery->Busy(); }));
    // The gallery remembers which kind of page the creation came from, and one opened from an
    // order cannot be deleted.
    EXPECT_EQ(gallery->CurrentCreationType, Gallery::GalleryType::Order);
    EXPECT_FALSE(gallery->CanDeleteCreation());
}

TEST_F(CollectionsProgram, AUserOpensTheCompetitionPageSwitchesCompetitionsAndOpensAnEntry) {
    auto* gallery = Gallery::GalleryController::Instance;
    const std::string id = "20240102030405001";
    const std::string bytes = *host::ReadFile(scratch_.path() / "p.zip");
    // The two differ in id, title and ranking, so that a title or an entry left over from the
    // other competition is noticed.
    bus_.AddCompetition(Json{{"id", 31}, {"rank", false}, {"rank_show", false}, {"summary", "春季"}, {"detail", "按时间"}, {"limits", 1}});
    bus_.AddCompetition(Json{{"id", 32}, {"rank", true}, {"rank_show", true}, {"summary", "夏季"}, {"detail", "排名"}, {"limits", 1}});
    for (std::int64_t c : {31, 32}) {
        std::vector<Json> rows;
        for (int i = 0; i < 2; ++i) {
            // The competition's id is part of the folder: e310 and e311 belong to 31, e320 and
            // e321 to 32. Each entry's archive is served under its own competition.
            const std::string path = "e" + std::to_string(c) + std::to_string(i);
            https_.Serve("/competition/" + std::to_string(c) + "/" + path + "/" + id + ".es.zip", bytes);
            rows.push_back(Json{{"answer_time", "2024-04-0" + std::to_string(i + 1) + "T10:00:00"},
                                {"creation_name", id + ".es.creation"},
                                {"screenshot", "s.png"},
                                {"meshFiles", Json::array()},
                                {"path", path},
                                {"device_name", "选手"},
                                {"competition_id", c},
                                {"weights", i + 1}});
        }
        bus_.SetCompetitionEntries(c, rows);
    }
    auto* board = Collections::CompetitionController::Instance;
    ASSERT_NE(board, nullptr);
    // Collects the live entries anew on each call, since a switch replaces the items and pointers
    // kept from before would go stale.
    auto entries = [&] {
        std::vector<Collections::CompetitionCreationItem*> out;
        for (auto* c : board->competitionCreationShowPanel->content->transform().Children())
            if (!c->gameObject().IsDestroyPending()) out.push_back(c->gameObject().GetComponent<Collections::CompetitionCreationItem>());
        return out;
    };
    Tap(tuvo::app::kStoreOpenButton);
    ASSERT_TRUE(FramesUntil([&] { return TabLabels().size() == 6; }));
    Frames(30);
    Tap(*FindDeep(*Find(tuvo::app::kStorePanel), "CompetitionTab"));
    ASSERT_TRUE(FramesUntil([&] { return entries().size() == 2 && !board->IsLoading(); }));
    // The page opens on competition 32 without a choice being made.
    EXPECT_EQ(board->titleShowArea->text, "夏季");
    EXPECT_EQ(entries()[0]->CompetitionId, 32);
    Frames(60);

    Tap(tuvo::app::kCompetitionSwitchButton);
    // Both rows of the switch panel must be there before they are addressed by index: 32 comes
    // first and is marked as selected, 31 is second.
    ASSERT_TRUE(FramesUntil([&] { return board->competitionSwitchPanel->content->transform().childCount() == 2 && !board->IsLoading(); }));
    Frames(10);
    auto* other = board->competitionSwitchPanel->content->transform().GetChild(1)->gameObject().GetComponent<Collections::CompetitionItem>();
    ASSERT_TRUE(other && other->DataModel.Id == 31);
    EXPECT_TRUE(board->competitionSwitchPanel->content->transform().GetChild(0)->gameObject().GetComponent<Collections::CompetitionItem>()->Selected());
    Tap(other->gameObject());
    // The list may be empty for a moment during the switch, so emptiness is tested before the
    // first entry is read.
    ASSERT_TRUE(FramesUntil([&] { return !entries().empty() && entries()[0]->CompetitionId == 31 && !board->IsLoading(); }));
    EXPECT_EQ(board->titleShowArea->text, "春季");
    // Choosing a competition also puts the switch panel away, which uncovers the entries for the
    // next tap.
    EXPECT_FALSE(board->competitionSwitchPanel->gameObject().activeSelf());
    Frames(60);

    Tap(entries()[0]->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"server-cube"} && !gallery->Busy(); }));
    EXPECT_EQ(gallery->CurrentCreationType, Gallery::GalleryType::Competition);
}

} // namespace
} // namespace tuvo::test
