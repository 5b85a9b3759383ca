// The whole program against the peers: a user browses the Mine page's Share
// and Purchase tabs and opens a shared creation, then buys a priced
// component tile from the sliding info panel and sees it open.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/CollectionsAssembly.h"
#include "app/PrintOrderAssembly.h"
#include "app/SceneAssembly.h"
#include "app/SharesAssembly.h"
#include "app/StoreAssembly.h"
#include "collections/CreationComponentController.h"
#include "collections/ShareCreationController.h"
#include "host/core/Files.h"
#include "host/input/Input.h"
#include "host/services/Services.h"
#include "host/zip/Zip.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "scene/PlayerController.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/HttpsPeer.h"
#include "support/ProgramHost.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Gallery::GalleryType;

// Runs the assembled application in-process against two local peers: https_ hands out creation
// packages and bus_ answers the device requests. Program time comes from clock_ and moves only
// when Frames is called, while the peers answer in real time, so a test waits for replies with
// FramesUntil and lets a fixed stretch of program time pass with Frames.
class SharesProgram : public GlHost {
protected:
    // The package of a one-shape creation named `shape`.
    std::string Package(const std::string& id, const std::string& shape) {
        // The id and shape are pasted into the JSON without escaping, so neither may hold a quote
        // or a backslash. The id is both the record's key and the id inside its value, and the
        // shape's name is what ModelNames later reports once the package is open.
        const std::string record = R"({")" + id + R"(": {"__type": "Creation.Model.SaveModel", "value": {"id": ")" + id +
                                   R"(", "modelPlayer": {"child": [{"position": {"x": 0, "y": 0, "z": 0}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "localScale": {"x": 1, "y": 1, "z": 1}, "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "colors": [{"r": 1, "g": 0, "b": 0, "a": 1}], "name": ")" +
                                   shape + R"(", "customizedMesh": "", "type": 1}]}, "version": "3"}}})";
        const fs::path file = scratch_.path() / (id + ".es.creation");
        host::WriteFileAtomic(file, record);
        const fs::path zip = scratch_.path() / (id + ".zip");
        // A fatal assertion needs a void function, and this one returns the package's bytes, so
        // the check is an EXPECT.
        EXPECT_TRUE(host::zip::PackFlat({file}, zip));
        fs::remove(file);
        return *host::ReadFile(zip);
    }
    void SetUp() override {
        GlHost::SetUp();
        // A skip or fatal failure in the base only returns from the base's own SetUp. Without this
        // check the lines below would go on to use a renderer that may not have been made.
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(540, 960);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        // The current graphics is a raw pointer into graphics_, so TearDown clears it before the
        // fixture's members are destroyed.
        host::render::Graphics::SetCurrent(graphics_.get());
        // Each id gives a creation_name in a row, a zip name in a URL and the id inside the
        // package. The three have to agree, or the tile's download finds nothing.
        const std::string shared = "20240301000000001", bought = "20240301000000002", priced = "20240301000000003";
        // Shares live under the shop collection, in their share folder and sub folder.
        std::vector<Json> shares;
        for (int i = 0; i < 2; ++i) {
            // The rows run from newest to oldest: id 10 is dated 2024-03-05 in fold0, and id 11 is
            // dated 2024-03-04 in fold1. Both name the same creation file, so only the folders
            // tell their URLs apart.
            Json row = DeviceServerPeer::ShareRow(10 + i, "2024-03-0" + std::to_string(5 - i) + "T10:00:00", "fold" + std::to_string(i));
            row["creation_name"] = shared + ".es.creation";
            https_.Serve("/shop/fold" + std::to_string(i) + "/sub" + std::to_string(10 + i) + "/" + shared + ".es.zip",
                         Package(shared, "shared-cube"));
            shares.push_back(row);
        }
        bus_.SetShares(shares);
        Json purchase = DeviceServerPeer::PurchaseRow(20, "2024-02-01T10:00:00", "bought20");
        purchase["creation_name"] = bought + ".es.creation";
        // The classification id and the row's folder make up the download path, here
        // /component/7/bought20/, which is why the next line serves the package there.
        purchase["classification_id"] = 7;
        https_.Serve("/component/7/bought20/" + bought + ".es.zip", Package(bought, "bought-cube"));
        bus_.SetPurchases({purchase});
        // The library page 家具 with one priced creation of another device.
        Json row{{"id", 300},         {"submit_time", "2024-02-20T10:00:00"}, {"creation_name", priced + ".es.creation"},
                 {"screenshot", ""},  {"meshFiles", Json::array()},          {"path", "priced"},
                 {"device_name", "别人"}, {"subject", "贵椅子"}, {"info", "要买"}, {"price", 250}};
        https_.Serve("/component/7/priced/" + priced + ".es.zip", Package(priced, "priced-cube"));
        bus_.SetComponents(7, {row});
        // The price is given to the peer under the creation's id as well as in the row above; the
        // two figures must stay equal.
        bus_.SetCreationPrice(300, 250);
        bus_.SetClassificationTree(DeviceServerPeer::SampleClassificationTree());
        bus_.SetRandomCreation(std::nullopt);
        settings_ = scratch_.path() / "peers.json";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before BuildApplication is given its path. The ports come from the running
        // peers, which is why the settings are written for each test.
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
        // The peers have their rows, prices and packages by now, so whatever the program asks for
        // during its first frames already has its answer.
        tuvo::app::StartApplication(*app_);
        Frames(3);
    }
    // gtest calls this even when SetUp stopped early, and resetting an empty app_ does nothing.
    // The application goes first, while the peers, the clock and the graphics it works with still
    // exist; the rest puts back process-wide state that the next test would otherwise inherit.
    void TearDown() override {
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
    }
    // Each step adds a sixtieth of a second and then runs one frame, so Frames(30) is half a
    // second of program time however long it really takes.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    // The 20-second limit uses the real clock, because replies come over real connections; the
    // short sleep gives the peers time to answer. The condition is tested before any frame runs,
    // so one that already holds returns true at once.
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
    // The corners at index 0 and 2 are opposite, so their mean is the centre: (100, 200) and (300,
    // 260) give (200, 230). The press and the release each get a frame of their own. The touch
    // goes to a screen position, not to the object, so the target must be on screen, uncovered and
    // at rest.
    void Tap(host::GameObject& go) {
        host::Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        const host::Vector2 p = (c[0] + c[2]) * 0.5f;
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(1);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        // A failed assertion leaves only this helper. The test is marked as failed, but its body
        // carries on with the next step.
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        Tap(*go);
    }
    // Objects already marked for destruction can still be listed as children until they are
    // removed, so they are skipped. The result then holds just the models that stay, and is empty
    // when there is no model root.
    std::vector<std::string> ModelNames() {
        std::vector<std::string> out;
        if (auto* root = Basic::PlayerController::Instance->ModelTransform())
            for (auto* c : root->Children())
                if (!c->gameObject().IsDestroyPending()) out.push_back(c->name());
        return out;
    }
    static std::vector<host::GameObject*> Live(host::ui::ScrollRect* scroll) {
        std::vector<host::GameObject*> out;
        if (scroll && scroll->content)
            for (auto* c : scroll->content->transform().Children())
                if (!c->gameObject().IsDestroyPending()) out.push_back(&c->gameObject());
        return out;
    }
    std::vector<std::string> TabLabels() {
        std::vector<std::string> out;
        // A tab without a label still adds an entry, so the size of the result is the number of
        // tabs.
        for (auto* t : Gallery::GalleryController::Instance->Tabs()) out.push_back(t->label ? t->label->text : "?");
        return out;
    }

    TempDir scratch_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    fs::path settings_;
    // The application gets this same clock object, which is how Advance in Frames reaches it.
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(SharesProgram, AUserBrowsesTheMinePageAndBuysAPricedTile) {
    auto* gallery = Gallery::GalleryController::Instance;
    auto* shares = Collections::ShareCreationController::Instance;
    ASSERT_TRUE(gallery && shares);
    Tap(tuvo::app::kStoreOpenButton);
    // The local page, the library's two pages, the competition and order boards, and Mine last.
    ASSERT_TRUE(FramesUntil([&] { return TabLabels().size() == 6; })) << ::testing::PrintToString(TabLabels());
    EXPECT_EQ(TabLabels().back(), "我的") << ::testing::PrintToString(TabLabels());
    Frames(30);

    // The Mine page opens on its Share tab, which asks for its first page.
    // Six tabs run past the panel's edge: the strip is scrolled to its end first, as a drag would.
    gallery->pageScrollRect->SetHorizontalNormalizedPosition(1);
    Frames(5);
    Tap(tuvo::app::kMineTab);
    // Two tiles alone are not enough: the page may still be loading when they appear, so the wait
    // also asks for the loading to end.
    ASSERT_TRUE(FramesUntil([&] { return Live(shares->shareCreationPanel.Get()).size() == 2 && !shares->IsLoading(); }));
    EXPECT_EQ(gallery->CurrentPageType->type, GalleryType::Mine);
    Frames(40);
    Tap(tuvo::app::kPurchaseTab);
    ASSERT_TRUE(FramesUntil([&] { return Live(shares->purchaseCreationPanel.Get()).size() == 1 && !shares->IsLoading(); }));
    Frames(40);
    auto* bought = Live(shares->purchaseCreationPanel.Get()).front();
    EXPECT_EQ(bought->GetComponent<Collections::PurchaseCreationItem>()->usernameText->text, "已购作品20");

    // A bought tile opens at once, as the device's own.
    Tap(*bought);
    // The whole list is compared, so the bought creation has to replace the open model; being
    // added beside it would not pass.
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"bought-cube"} && !gallery->Busy(); }));
    EXPECT_EQ(gallery->CurrentCreationType, GalleryType::Purchase);
    EXPECT_FALSE(gallery->CreationListShown());

    // So does a shared one.
    Tap(tuvo::app::kStoreOpenButton);
    Frames(40);
    Tap(tuvo::app::kShareTab);
    Frames(40);
    auto tiles = Live(shares->shareCreationPanel.Get());
    ASSERT_EQ(tiles.size(), 2u);
    // Both shares were served a package holding shared-cube, so the check does not depend on which
    // tile comes first.
    Tap(*tiles.front());
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"shared-cube"} && !gallery->Busy(); }));
    EXPECT_EQ(gallery->CurrentCreationType, GalleryType::Share);

    // A priced tile of the library: the purchase check, then the panel slides in to buy it.
    Tap(tuvo::app::kStoreOpenButton);
    Frames(40);
    auto& tabs = Collections::CreationComponentController::Instance->MainTabs();
    ASSERT_TRUE(tabs.count(7));
    Tap(tabs.at(7)->gameObject());
    auto* page = tabs.at(7)->creationScrollRect.Get();
    ASSERT_TRUE(FramesUntil([&] { return Live(page).size() == 1; }));
    Frames(40);
    // The count is taken before the tap, so checks sent earlier cannot satisfy the wait that
    // follows.
    const std::size_t checks = bus_.Count("check_creation_has_purchased");
    Tap(*Live(page).front());
    ASSERT_TRUE(FramesUntil([&] { return bus_.Count("check_creation_has_purchased") > checks; }));
    auto* info = Gallery::CreationInfoShowArea::Instance;
    ASSERT_TRUE(FramesUntil([&] { return info->Shown(); }));
    Frames(60);
    // The price is kept in hundredths: 250 is shown as 2.5.
    EXPECT_EQ(info->priceText->text, "2.5 学习币");
    EXPECT_TRUE(ModelNames() == std::vector<std::string>{"shared-cube"}) << "nothing opens before it is bought";
    Tap(tuvo::app::kCreationPurchaseButton);
    // The window may not exist yet, so the lookup is tested for null before its active state is
    // read.
    ASSERT_TRUE(FramesUntil([&] { return Find("ConfirmWindow") && Find("ConfirmWindow")->activeInHierarchy(); }));
    Tap("SubmitButton");
    // No further tap is made: confirming the purchase is enough to open the creation in place of
    // shared-cube.
    ASSERT_TRUE(FramesUntil([&] { return ModelNames() == std::vector<std::string>{"priced-cube"} && !gallery->Busy(); }));
    // The exact list shows that one purchase reached the server, for creation 300, and that
    // browsing the other tiles bought nothing.
    EXPECT_EQ(bus_.Purchased(), (std::vector<std::int64_t>{300}));
}

} // namespace
} // namespace tuvo::test
