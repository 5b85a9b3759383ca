// The QR area in the whole program against the test peers, reached with taps
// through the gesture recogniser: the creation menu's QR button opens the
// panel, a tab switches the code, a press on the code saves it into the
// gallery folder, a scanned picture's link is opened only after the user
// confirms, and a display mode shows its pay code, which a tap saves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "app/QrcodeAdminAssembly.h"
#include "app/QrcodeAssembly.h"
#include "pay/MirrorManager.h"
#include "qrcode/DeviceList.h"
#include "qrcode/ManagerQrcodeOption.h"
#include "qrcode/MysteryBoxThemesSelectable.h"
#include "qrcode/ComponentQrcodeGenerator.h"
#include "app/SceneAssembly.h"
#include "app/ToolBar.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/qr/Qr.h"
#include "host/services/Browser.h"
#include "host/services/CameraScanner.h"
#include "host/services/PhotoGallery.h"
#include "host/services/Services.h"
#include "host/ui/Widgets.h"
#include "host/web/WebRequests.h"
#include "frame/TipsController.h"
#include "host/locale/Localization.h"
#include "net/AuthManager.h"
#include "net/NetManager.h"
#include "qrcode/QrcodeManager.h"
#include "support/DeviceServerPeer.h"
#include "support/HeadlessHost.h"
#include "support/HttpsPeer.h"
#include "support/ProgramHost.h"
#include "support/ProgramShapes.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Runs the whole application against servers on this machine. The constructor prepares screen,
// services and server answers, writes a settings file that points to the test peers, and then
// starts the program. Tests advance it frame by frame, touch widgets by name, and check the panel,
// the saved files, the recorded browser calls and the requests the peer received.
class QrcodeProgram : public HeadlessHost {
protected:
    QrcodeProgram() {
        // Input state is global to the process, so a finger left down by an earlier test would
        // otherwise still be there.
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        host::Screen::orientation = host::ScreenOrientation::Portrait;
        host::Services::SetBrowser(browser);
        host::CameraService::Set(camera);
        host::PhotoGallery::Set(nullptr); // the desktop's: "Pictures" in the data directory
        camera->cameras = 0;              // the desktop: a scan reads a picture
        // The answers are set before the program starts, since it may ask for them as soon as it
        // runs. Tests that need others change them later and fetch again.
        bus.SetRights(Json::array({0x20001})); // the pavilion mode
        bus.SetAllow("allow_to_show_device_identity_qrcode", true);
        const fs::path settings = dataDir() / "peers.json";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before BuildApplication reads it. The device connection and the web requests
        // lead to the local peers, while the web host is only a name that appears inside codes.
        std::ofstream(settings) << nlohmann::json{{"SettingController.serverType", 1},
                                                  {"NetEvent.productionHost", "127.0.0.1"},
                                                  {"NetEvent.productionPort", bus.port()},
                                                  {"WebRequests.caFile", https.caFile().string()},
                                                  {"NetManager.echoUrl", https.Url("/")},
                                                  {"QrcodeManager.productionWebHost", "https://web.invalid/"}}
                                       .dump();
        tuvo::app::Options o;
        o.settingsFile = settings.string();
        app = tuvo::app::BuildApplication(o, clock_);
        tuvo::app::StartApplication(*app);
        Frame();
    }
    ~QrcodeProgram() override {
        // The program goes down first, while its peers, clock and services still exist. Only then
        // are the global services cleared.
        app.reset();
        host::Services::SetBrowser(nullptr);
        host::Services::SetWeb(nullptr);
        host::CameraService::Set(nullptr);
        host::Input::Reset();
    }
    void Frame() {
        // Program time moves by exactly one sixtieth of a second per frame, however long the frame
        // really takes, so durations given in frames do not depend on the machine.
        clock_->Advance(1.0 / 60);
        app->scene().RunFrame();
    }
    bool FramesUntil(const std::function<bool()>& done) {
        // The limit uses real time, because the peers answer over sockets while the program's
        // clock moves only with frames. The short sleep lets them work, and after 20 seconds the
        // wait returns false so that the test fails instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Walks the scene depth first and returns the first object of that name that is active
    // together with its parents. Null therefore means hidden as well as absent, which the tests
    // use to say that something is not on screen.
    host::GameObject* Find(const std::string& name) {
        host::GameObject* found = nullptr;
        std::function<void(host::GameObject&)> visit = [&](host::GameObject& go) {
            if (!found && go.name() == name && go.activeInHierarchy()) found = &go;
            for (auto& c : go.children()) visit(*c);
        };
        for (auto& r : app->scene().roots()) visit(*r);
        return found;
    }
    // A finger on the widget's centre for `frames` frames.
    void Tap(const std::string& name, int frames = 5) {
        auto* go = Find(name);
        // ASSERT_TRUE leaves only this function. The calling test goes on after a failed tap, so
        // its later checks may fail as a consequence.
        ASSERT_TRUE(go) << name << " is not on screen";
        host::Vector2 c[4];
        host::ui::RectOf(*go)->GetScreenCorners(c);
        // Corners 0 and 2 lie diagonally opposite, so their average is the centre of the widget.
        const host::Vector2 p = (c[0] + c[2]) * 0.5f;
        // About 0.4 s without a touch separates this tap from the one before. The 30 frames after
        // the lift give the program half a second to act on it.
        for (int i = 0; i < 25; ++i) Frame();
        host::Input::FingerDown(0, p);
        for (int i = 0; i < frames; ++i) Frame();
        host::Input::FingerUp(0, p);
        for (int i = 0; i < 30; ++i) Frame();
    }
    std::optional<std::string> ShownCode() {
        auto* panel = Qrcode::QrcodeManager::Instance->qrcodeShowArea.Get();
        auto t = panel ? panel->ShownTexture() : nullptr;
        // Empty in three cases: there is no panel, it shows no picture, or the picture cannot be
        // read as a code. Waiting loops can therefore call this at any time.
        return t ? host::qr::Decode(*t) : std::nullopt;
    }
    fs::path Album() const { return dataDir() / "Pictures" / "墨垣3D"; }

    // These members are ready before the constructor body runs, which hands browser and camera to
    // the services and reads the peers' addresses. The browser records addresses in `opened`,
    // which is how the tests see what would have been opened.
    std::shared_ptr<host::MemoryBrowser> browser = std::make_shared<host::MemoryBrowser>();
    std::shared_ptr<host::FrameCameraService> camera = std::make_shared<host::FrameCameraService>();
    DeviceServerPeer bus;
    HttpsPeer https;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
};

TEST_F(QrcodeProgram, TheMenuOpensThePanelWhoseCodeIsSavedAndAScannedLinkWaitsForTheUser) {
    // The enter button depends on the flag and the rights, which come from the server. Tapping
    // before both are in would find no button.
    ASSERT_TRUE(FramesUntil([] {
        auto* n = Network::NetManager::Instance;
        auto* a = Network::AuthManager::Instance;
        return n && n->FetchedDeviceInfo() && n->AllowToShowDeviceIdentityQrcode && a && a->AllowToUsePavilionMode();
    }));
    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(Find(tuvo::app::kQrcodeEnterButton)) << "the rights show the QR button";
    Tap(tuvo::app::kQrcodeEnterButton);
    ASSERT_TRUE(Find(tuvo::app::kQrcodePanel));
    // The first tab is the pavilion's: without a code the server is asked to make one.
    ASSERT_TRUE(FramesUntil([&] { return ShownCode().has_value(); }));
    EXPECT_EQ(Json::parse(*ShownCode())["type"], 1);
    // Exactly one request is expected: waiting through many frames for the reply must not make the
    // program ask again.
    EXPECT_EQ(bus.Count("generate_pavilion_mode_invitation_qrcode"), 1u);

    Tap("DeviceIdentityTab");
    // The pavilion's code stays on the panel until the new one arrives, so the wait looks for type
    // 6 and not just for any code.
    ASSERT_TRUE(FramesUntil([&] { return ShownCode() && Json::parse(*ShownCode())["type"] == 6; }));
    // Eight frames are about 0.13 s, short enough to count as a press that saves and not as a long
    // one.
    Tap(tuvo::app::kQrcodeCodeArea, 8);
    ASSERT_TRUE(fs::exists(Album() / "设备识别码.png"));
    host::Image saved;
    ASSERT_TRUE(host::Image::LoadPng((Album() / "设备识别码.png").string(), saved));
    EXPECT_EQ(Json::parse(*host::qr::Decode(saved))["type"], 6);
    Tap("QrcodePanelClose");
    EXPECT_FALSE(Find(tuvo::app::kQrcodePanel));

    // A picture of a link, newer than the saved code: without a camera the scan reads it.
    auto modules = host::qr::Encode("https://www.example.invalid/page", host::qr::EcLevel::M);
    ASSERT_TRUE(modules);
    ASSERT_TRUE(host::qr::Render(*modules, 400, 4).SavePng((Album() / "link.png").string()));
    // The file time is moved five seconds ahead because the saved code lies in the same folder and
    // was written moments ago. Without it, both files could carry nearly the same time and the
    // choice of the newest would be uncertain.
    fs::last_write_time(Album() / "link.png", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    Tap(tuvo::app::kCreationMenuButton);
    Tap(tuvo::app::kQrcodeScanButton);
    ASSERT_TRUE(FramesUntil([&] { return Find("ConfirmWindow") != nullptr; }));
    EXPECT_TRUE(browser->opened.empty()) << "nothing opens before the user says so";
    Tap("SubmitButton");
    // The whole list is compared, so the confirmed link must be opened once and nothing else with
    // it.
    EXPECT_EQ(browser->opened, std::vector<std::string>{"https://www.example.invalid/page"});
}

TEST_F(QrcodeProgram, AModeShowsItsPayCodeWhichATapSaves) {
    ASSERT_TRUE(FramesUntil([] {
        auto* n = Network::NetManager::Instance;
        return n && n->FetchedDeviceInfo();
    }));
    // Changing the server's answer does not reach the program by itself. The device record has to
    // be fetched again, and its reply makes the pay code appear.
    bus.SetUseSceneType(2); // blessing
    auto* manager = Network::NetManager::Instance;
    manager->StartCoroutine(manager->FetchDeviceInfo());
    ASSERT_TRUE(FramesUntil([&] { return Find("BlessingQrCodeShowArea") != nullptr; }));
    auto* image = Find("BlessingQrCodeShowArea")->GetComponentInChildren<host::ui::Image>(false);
    ASSERT_TRUE(image);
    auto* code = Find("BlessingQrCodeShowArea")->transform().Find("CodeArea")->gameObject().GetComponent<host::ui::Image>();
    ASSERT_TRUE(code && code->texture);
    // The address is built from the web host in the settings file, the page of the mode and this
    // device's id hash.
    EXPECT_EQ(host::qr::Decode(*code->texture), "https://web.invalid/blessing.html?q=a1b2c3");
    // The tap goes by name alone, but Find passes over inactive objects, so a code area in a
    // closed panel is not hit.
    Tap("CodeArea");
    EXPECT_TRUE(fs::exists(Album() / "祈福链接.png"));
}

TEST_F(QrcodeProgram, WhileTheMenuShowsTheCreationsCodesNeedACreation) {
    // Replaces the pavilion right from the constructor. Together with the withdrawn identity flag
    // this leaves only the print and mirror tabs, so the enter button depends on these two alone.
    bus.SetRights(Json::array({0x60001})); // a print agent
    bus.SetAllow("allow_to_show_device_identity_qrcode", false);
    bus.SetAllow("allow_to_show_mirror_creation_qrcode", true);
    auto* auth = Network::AuthManager::Instance;
    auto* net = Network::NetManager::Instance;
    auth->StartCoroutine(auth->RefreshAuth());
    ASSERT_TRUE(FramesUntil([&] { return auth->BelongToPrintAgent() && net->AllowToShowMirrorCreationQrcode; }));
    auto* hub = Qrcode::QrcodeManager::Instance;
    auto* panel = hub->qrcodeShowArea.Get();
    // Searches the panel's own list of tabs and reads their flags, because Find would not see a
    // tab while the panel around it is closed.
    auto shown = [&](const char* tab) {
        for (auto* t : panel->Tabs())
            if (t->gameObject().name() == tab) return t->gameObject().activeSelf();
        return false;
    };
    // The replies alone show both tabs; the open menu on an empty scene hides them.
    EXPECT_TRUE(shown("PrintTab"));
    EXPECT_TRUE(shown("MirrorTab"));
    Tap(tuvo::app::kCreationMenuButton);
    EXPECT_FALSE(shown("PrintTab"));
    EXPECT_FALSE(shown("MirrorTab"));
    // With both tabs hidden no tab is left, so the button goes too. It returns below once the
    // scene has shapes, without another reply from the server.
    EXPECT_FALSE(Find(tuvo::app::kQrcodeEnterButton));
    AddPaletteShapes(app->scene());
    // The shapes are added outside the program's own flow, so it gets two frames to notice them
    // and apply the rule again.
    Frame();
    Frame();
    EXPECT_TRUE(shown("PrintTab"));
    EXPECT_TRUE(shown("MirrorTab"));
    EXPECT_TRUE(Find(tuvo::app::kQrcodeEnterButton));
}

TEST_F(QrcodeProgram, ThePrintAgentCodeOfAnEmptySceneIsAnEmptyCreation) {
    bus.SetRights(Json::array({0x60001})); // a print agent
    auto* auth = Network::AuthManager::Instance;
    auth->StartCoroutine(auth->RefreshAuth());
    // IsValid is awaited as well, because without it the print code is not made and the nickname
    // panel opens instead.
    ASSERT_TRUE(FramesUntil([&] { return auth->BelongToPrintAgent() && Network::NetManager::Instance->IsValid; }));
    auto* hub = Qrcode::QrcodeManager::Instance;
    int uploads = 0;
    // A shop is reported so that the missing-shop tip cannot be the reason for stopping. What
    // remains is the empty scene.
    hub->hooks.hasPrintShop = [] { return true; };
    hub->hooks.multipleFilesUpload = [&](auto&&...) { ++uploads; };
    // A model root without shapes.
    auto routine = hub->GeneratePrintAgentQrcode();
    ASSERT_TRUE(FramesUntil([&] { return routine.Done(); }));
    auto* tips = Common::TipsController::Instance;
    // A missing translation gives "?", so the check fails on it instead of passing with two empty
    // texts.
    EXPECT_EQ(tips->tipTxt->text, host::Localization::Get("Tips/EmptyCreation").value_or("?"));
    EXPECT_EQ(uploads, 0);
}

// The QR area's calls into areas built elsewhere, and whether the program has
// joined them yet: a hook joined (or one that stops waiting) changes this list.
TEST_F(QrcodeProgram, EveryHookIsJoinedToItsArea) {
    auto* hub = Qrcode::QrcodeManager::Instance;
    auto* panel = hub->qrcodeShowArea.Get();
    auto* net = Network::NetManager::Instance;
    auto* auth = Network::AuthManager::Instance;
    std::vector<std::string> waiting;
    auto note = [&](const char* name, bool joined) {
        if (!joined) waiting.push_back(name);
    };
    // Converting a hook to bool tells whether a function is assigned to it and does not call it,
    // so the whole list can be checked without side effects.
    note("NetManager.checkEnterQrcodeShow", bool(net->hooks.checkEnterQrcodeShow));
    note("AuthManager.checkEnterQrcodeShow", bool(auth->hooks.checkEnterQrcodeShow));
    note("NetManager.generateBlessingPayQrCode", bool(net->hooks.generateBlessingPayQrCode));
    note("NetManager.hideMysteryBoxPayQrcode", bool(net->hooks.hideMysteryBoxPayQrcode));
    note("MirrorManager.LocalToNetwork", bool(hub->hooks.mirrorLocalToNetwork));
    note("MirrorManager.NetworkToLocal", bool(hub->hooks.mirrorNetworkToLocal));
    note("ShopController.MultipleFilesUpload", bool(hub->hooks.multipleFilesUpload));
    note("PrintOrderForm print shop", bool(hub->hooks.hasPrintShop));
    note("ManagerQrcodeOption.Show", bool(hub->hooks.showManagerQrcodeOption));
    note("MysteryBoxThemesSelectable.Show", bool(hub->hooks.showMysteryBoxThemesSelectable));
    note("device lists", bool(panel->hooks.showPavilionDevices));
    note("ComponentQrcodeGenerator.Show", bool(panel->hooks.showComponentQrcodeGenerator));
    // The manager's instance is tested first, so a program built without it is listed as waiting
    // instead of crashing the test.
    note("MirrorManager.encodeQrcode", Network::MirrorManager::Instance && bool(Network::MirrorManager::Instance->hooks.encodeQrcode));
    // Comparing the list itself, and not its size, makes a failure print the names of the hooks
    // still waiting.
    EXPECT_EQ(waiting, std::vector<std::string>{});
}

TEST_F(QrcodeProgram, TheAdministrationPanelsOpenFromTheHubAndSendThroughIt) {
    ASSERT_TRUE(FramesUntil([] {
        auto* n = Network::NetManager::Instance;
        return n && n->FetchedDeviceInfo();
    }));
    auto admin = tuvo::app::FindQrcodeAdminPanels(app->scene());
    auto* hub = Qrcode::QrcodeManager::Instance;
    auto* panel = hub->qrcodeShowArea.Get();
    // The pavilion tab's info line opens its device list.
    for (auto* t : panel->Tabs())
        if (t->Type() == Qrcode::QrcodeType::PavilionMode) hub->CurrentQrcodeToggleItem = t;
    panel->OnHeaderClick();
    Frame();
    EXPECT_TRUE(admin.pavilionModeDevices->IsShown());
    // A scanned device identity opens the manager options for that device.
    hub->ParseTuvoQrcode(Json{{"type", 6}, {"device", "scanned-device-1"}});
    Frame();
    EXPECT_TRUE(admin.managerQrcodeOption->gameObject().activeInHierarchy());
    EXPECT_EQ(admin.managerQrcodeOption->DeviceIdHash(), "scanned-device-1");
    // The picker in manager mode targets that device.
    hub->ShowMysteryBoxThemeSelectable(false);
    Frame();
    EXPECT_TRUE(admin.mysteryBoxThemesSelectable->gameObject().activeInHierarchy());
    // Calls the picker's own hook instead of tapping its buttons, which checks that the hook leads
    // to the hub. The target device does not pass through here: the hub takes it from the options
    // panel that the scanned code filled.
    admin.mysteryBoxThemesSelectable->hooks.selectThemeAndConfirm("3,5");
    ASSERT_TRUE(FramesUntil([&] { return bus.Count("on_mystery_box_mode_by_manager") > 0; }));
    const Json body = bus.Bodies("on_mystery_box_mode_by_manager").back();
    EXPECT_EQ(body["target_device_id"], "scanned-device-1");
    EXPECT_EQ(body["theme_ids"], "3,5");
    // The exclusive-page form sends through the hub.
    admin.componentQrcodeGenerator->hooks.generateComponentQrcode(false, "24", true);
    ASSERT_TRUE(FramesUntil([&] { return bus.Count("generate_component_qrcode") > 0; }));
    // The duration travels as text: "24" goes in and arrives unchanged in the request.
    EXPECT_EQ(bus.Bodies("generate_component_qrcode").back()["time"], "24");
}

// With the drawing service the package (creation, side files, picture) is made.
class PrintAgentProgram : public ProgramHost {
protected:
    PrintAgentProgram() : ProgramHost(1.0 / 60, 1200) {}
};

TEST_F(PrintAgentProgram, WithShapesAndAShopTheUploadReplyBecomesThePrintPagesCode) {
    // The rights reply is handed straight to the manager, so no server has to be asked for the
    // print agent right.
    Network::AuthManager::Instance->OnCompleted(Network::EventBusType::FindOwnAuth,
                                                Json{{"success", true}, {"data", Json::array({0x60001})}});
    Network::NetManager::Instance->IsValid = true;
    auto* hub = Qrcode::QrcodeManager::Instance;
    auto* tips = Common::TipsController::Instance;
    bool hasShop = false, cleaned = false;
    std::vector<std::string> archives;
    hub->hooks.hasPrintShop = [&] { return hasShop; };
    // Takes the place of the real upload. Both files must exist when it is called. It then cleans
    // up before it reports completion, so showing the code must not depend on the files still
    // being there.
    hub->hooks.multipleFilesUpload = [&](const std::string& archive, const std::string& picture,
                                         std::function<void()> cleanUp, Qrcode::UploadCompletion done) {
        archives.push_back(archive);
        EXPECT_TRUE(fs::exists(archive));
        EXPECT_TRUE(fs::exists(picture));
        cleanUp();
        cleaned = true;
        // The hash contains a plus sign and a slash on purpose: in the address they must appear as
        // %2B and %2F, or the query would be read differently.
        done(std::string(R"({"id": 123, "device_id_hash": "h+/"})"));
    };
    auto run = [&] {
        auto routine = hub->GeneratePrintAgentQrcode();
        ASSERT_TRUE(FramesUntil([&] { return routine.Done(); }));
    };
    // No print shop to send to.
    run();
    // Without a shop the routine still finishes, but only with this tip. The empty list shows that
    // no package reached the upload.
    EXPECT_EQ(tips->tipTxt->text, host::Localization::Get("Tips/NoOptionalShop").value_or("?"));
    EXPECT_TRUE(archives.empty());
    hasShop = true;
    // The print tab is current, as when the user picks it.
    for (auto* t : hub->qrcodeShowArea->Tabs())
        if (t->Type() == Qrcode::QrcodeType::PrintAgent) hub->CurrentQrcodeToggleItem = t;
    run();
    // One archive after two runs: the first ended at the missing shop, so only the second may have
    // uploaded.
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_TRUE(cleaned);
    auto shown = hub->qrcodeShowArea->ShownTexture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(host::qr::Decode(*shown), "https://www.tuvo.invalid/print3d.html?q=123&s=h%2B%2F");
    EXPECT_EQ(hub->qrcodeShowArea->qrcodeInfo->text, "作品打印二维码<size=30>（点击二维码保存）</size>");
}

} // namespace
} // namespace tuvo::test
