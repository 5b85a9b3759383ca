// The paid services in the whole program against the loopback peers, driven
// through the gesture recogniser: the creation menu's 3D-print button opens
// the order form, a slider moves the estimate, the order is paid through the
// host's payment service; the menu's export asks, uploads and shares
// "model.stl"; a priced tile's info panel buys the creation and opens it.
// The printable-creation upload is stood in for by a fake that answers as
// the server's upload does.
#include <gtest/gtest.h>

#include <fstream>

#include "app/PrintOrderAssembly.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "shop/PrintOrderForm.h"
#include "store/CreationInfoShowArea.h"
#include "support/DeviceServerPeer.h"
#include "support/FakeDeviceServices.h"
#include "support/FakeServices.h"
#include "support/HttpsPeer.h"
#include "support/ProgramHost.h"

namespace tuvo::test {
namespace {

using nlohmann::ordered_json;

// Takes the place of a store tile and counts how often its creation is opened. The co_return makes
// the override a coroutine that has nothing to wait for.
class OpenedTile final : public host::Component, public Gallery::NetworkCreationTile {
public:
    int loads = 0;
    host::Task<void> LoadCreationInScene() override {
        ++loads;
        co_return;
    }
};

class PrintOrderProgram : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be looked at here before the renderer is used.
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        // Set before the program starts, because the device record is fetched during start-up.
        bus_.SetRights(ordered_json::array({65537})); // may export STL
        const auto settings = dataDir() / "peers.json";
        // Points the program's hosts, ports and certificate file at the loopback peers. The
        // temporary stream closes at the end of the statement, so the file is complete before
        // BuildApplication is told to use it.
        std::ofstream(settings) << nlohmann::json{{"SettingController.serverType", 1},
                                                  {"NetEvent.productionHost", "127.0.0.1"},
                                                  {"NetEvent.productionPort", bus_.port()},
                                                  {"NetRequestConfig.port", https_.port()},
                                                  {"WebRequests.caFile", https_.caFile().string()},
                                                  {"NetManager.echoUrl", https_.Url("/")}}
                                       .dump();
        tuvo::app::Options o;
        o.settingsFile = settings.string();
        app_ = tuvo::app::BuildApplication(o, clock_);
        ASSERT_TRUE(app_);
        tuvo::app::StartApplication(*app_);
        AddPaletteShapes(app_->scene());
        // Tests rely on the device record, for example for the balance, so set-up waits until it
        // has arrived.
        ASSERT_TRUE(FramesUntil([] { return Network::NetManager::Instance->FetchedDeviceInfo(); }));
        service = Shop::PrintOrderService::Instance;
        ASSERT_NE(service, nullptr);
        // What the shop's upload does with a reply of the server.
        service->hooks.multipleFilesUpload = [this](Shop::PrintableUpload u) {
            // uploadReply is read at the moment of the upload, so a test must fill it before the
            // tap that starts one.
            uploads.push_back(u);
            if (u.callback) u.callback();
            if (u.completable) u.completable(uploadReply);
        };
    }
    void TearDown() override {
        // The program goes first, while the clock, graphics and peers it works with still exist.
        // The lines after it put process-wide state back for the next test.
        app_.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
    }
    // Moves the manual clock by a sixtieth of a second before each frame; Frames(30) is half a
    // second to the program, however long it really takes.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    // Peers answer over real sockets, so the limit of 20 seconds is wall-clock time, and the short
    // sleep gives them a chance to reply between frames. The condition is tested before the first
    // frame, so one that already holds costs nothing.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Searches the roots in order and returns the first match. Inactive objects are found too,
    // which lets a test check that a menu has been closed.
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    void TapAt(host::Vector2 p) {
        // Press and release fall in separate frames so the recogniser sees both; the 20 frames
        // afterwards let the reaction to the tap run.
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(20);
    }
    // A failed assertion leaves Tap but not the test that called it. The half second of frames
    // comes before the corners are read, so a widget that is still moving can settle.
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        Frames(30);
        host::Vector2 c[4];
        host::ui::RectOf(*go)->GetScreenCorners(c);
        // The middle of two opposite corners is the widget's centre.
        TapAt((c[0] + c[2]) * 0.5f);
    }
    // A point a fraction of the way along a widget, at its middle height.
    host::Vector2 Along(const std::string& name, float t) {
        host::Vector2 c[4];
        host::ui::RectOf(*Find(name))->GetScreenCorners(c);
        // With corners at x = 100 and x = 500, t = 0.25 gives 200.
        return {c[0].x + (c[2].x - c[0].x) * t, (c[0].y + c[2].y) * 0.5f};
    }

    // The peers and fakes are declared before app_, so they are also destroyed after it.
    ScopedHostActivity activity;
    ScopedShareSheet share;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
    Shop::PrintOrderService* service = nullptr;
    std::vector<Shop::PrintableUpload> uploads;
    std::string uploadReply;
};

TEST_F(PrintOrderProgram, AnOrderIsPlacedFromTheCreationMenuAndHandedToThePaymentService) {
    Tap(tuvo::app::kLetDoItButton);
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return service->FreeTimesOfExportStl == 3; })) << "the menu asks for the free exports";
    Tap(tuvo::app::kPrintOrderButton);
    auto* form = service->printOrderForm.Get();
    // The form fills from the server's answers; the price label is checked once both the spec and
    // the shop models are there.
    ASSERT_TRUE(FramesUntil([&] { return form->SpecReady() && !form->PrintShopModels().empty(); }));
    EXPECT_FALSE(Find(tuvo::app::kCreationMenu)->activeSelf());
    EXPECT_EQ(form->confirmButtonText->text, "预估价格 ￥12");

    // The size slider's right end: 30 cm.
    Frames(30);
    // Slightly short of the end, which keeps the tap on the slider while the size still comes out
    // as 30.
    TapAt(Along(tuvo::app::kPrintSizeSlider, 0.99f));
    EXPECT_EQ(form->PrintSize(), 30);
    EXPECT_EQ(form->printSizeDescShowText->text, "大小 30cm");
    // The expected price comes from the form's own formula, so this checks that the label follows
    // the slider and not the formula itself.
    const auto estimate = Shop::PrintOrderForm::EstimatePrice(30, 0.1f, 2);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(form->confirmButtonText->text, "预估价格 ￥" + std::to_string(*estimate));

    Tap(tuvo::app::kPrintConfirmButton);
    EXPECT_TRUE(form->payForPrintConfirmPanel->activeInHierarchy());
    form->expressAddressInputArea->SetText("北京市海淀区");
    form->expressPhoneInputArea->SetText("13800000000");
    form->expressRecipientInputArea->SetText("小明");
    // The signature is made for this very order number and price, so the three values have to be
    // changed together.
    uploadReply = ordered_json{{"out_trade_no", "T-9"}, {"price", 300}, {"sign", DeviceServerPeer::PrintOrderSign("T-9", 300)}}.dump();
    Tap(tuvo::app::kPrintPayButton);
    ASSERT_TRUE(FramesUntil([&] { return activity->pays().size() == 1; }));
    EXPECT_EQ(activity->pays()[0].method, "payRequest");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].targetDeviceId, "shop-device-1");
    // The 300 matches the price in the upload's reply, showing that the reply's figure reaches the
    // order request.
    EXPECT_EQ(bus_.Bodies("create_print_alipay_order").at(0)["price"], 300);
}

TEST_F(PrintOrderProgram, TheMenuExportAsksThenUploadsAndSharesTheStlFile) {
    Tap(tuvo::app::kLetDoItButton);
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return service->FreeTimesOfExportStl == 3; }));
    Tap("ExportStlButton");
    ASSERT_TRUE(Find("ConfirmWindow")->activeInHierarchy());
    EXPECT_TRUE(share->shared.empty()) << "nothing is written before the user agrees";
    uploadReply = "{}";
    Tap("SubmitButton");
    ASSERT_TRUE(FramesUntil([&] { return !share->shared.empty(); }));
    ASSERT_EQ(uploads.size(), 1u);
    // The flag tells this upload from the one a print order makes.
    EXPECT_TRUE(uploads[0].exportStl);
    EXPECT_EQ(share->shared[0].filename(), "model.stl");
}

TEST_F(PrintOrderProgram, APricedCreationIsBoughtFromTheSlidingPanelAndOpens) {
    // The server's price and the tile's price below are set separately and have to agree.
    bus_.SetCreationPrice(42, 250);
    Tap(tuvo::app::kStoreOpenButton);
    auto* info = Gallery::CreationInfoShowArea::Instance;
    ASSERT_TRUE(info && info->isActiveAndEnabled());
    auto* tile = app_->scene().CreateGameObject("PricedTile")->AddComponent<OpenedTile>();
    Gallery::NetworkTileInfo values;
    values.id = 42;
    values.price = 250;
    values.username = "作者";
    values.subject = "小车";
    info->InitNetworkTile(Gallery::GalleryType::Component, *tile, values);
    info->Show(false);
    // One simulated second, enough for the panel to slide in before its state and text are read.
    Frames(60);
    EXPECT_TRUE(info->Shown());
    // Prices are held in hundredths: 250 is shown as 2.5.
    EXPECT_EQ(info->priceText->text, "2.5 学习币");
    // Read before the purchase, since the refreshed device record replaces it.
    const int before = Network::NetManager::Instance->Balance;
    Tap(tuvo::app::kCreationPurchaseButton);
    ASSERT_TRUE(Find("ConfirmWindow")->activeInHierarchy());
    Tap("SubmitButton");
    ASSERT_TRUE(FramesUntil([&] { return tile->loads == 1; }));
    EXPECT_EQ(bus_.Purchased(), std::vector<std::int64_t>{42});
    // Waited for separately, as the tile may open before the new balance has arrived.
    ASSERT_TRUE(FramesUntil([&] { return Network::NetManager::Instance->Balance == before - 250; }))
        << "the device record is asked for again";
    EXPECT_FALSE(info->Shown());
}

} // namespace
} // namespace tuvo::test
