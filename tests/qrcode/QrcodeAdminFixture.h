/*
 * Gives tests a running application whose frames they step by hand while its network peers answer
 * in real time. SetUp writes the peers' ports into a settings file, builds and starts the
 * application, puts recorders into the panels' hooks and returns once the device record and the
 * rights have arrived. Frames moves the manual clock, FramesUntil and Settle add real waiting to
 * it, and Tap turns a widget into finger input. What the panels hand on collects in switchedOff,
 * themeIds, themeChoices and generated, which the tests read back.
 */
#pragma once
// The whole program on the headless host, set up by a settings file against
// the device server peer on loopback, with the QR administration panels the
// program built. Their calls into the QR hub are recorded instead of made;
// taps go through the gesture recogniser.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/QrcodeAdminAssembly.h"
#include "app/SceneAssembly.h"
#include "frame/Dialogs.h"
#include "frame/TipsController.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/locale/Localization.h"
#include "host/services/Services.h"
#include "host/ui/Widgets.h"
#include "host/web/WebRequests.h"
#include "net/AuthManager.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "qrcode/ComponentQrcodeGenerator.h"
#include "qrcode/DeviceList.h"
#include "qrcode/ManagerQrcodeOption.h"
#include "qrcode/MysteryBoxThemesSelectable.h"
#include "support/DeviceServerPeer.h"
#include "support/FakeDeviceServices.h"
#include "support/HeadlessHost.h"
#include "support/HttpsPeer.h"

namespace tuvo::test {

class QrcodeAdminProgram : public HeadlessHost {
protected:
    // The rights codes of the three modes and of the exclusive pages.
    static nlohmann::ordered_json AllModeRights() { return {0x20001, 0x50001, 0x70001, 0x10002}; }

    void SetUp() override {
        // Input, screen and the request port are static and outlive a test, so they are set here
        // or put back in TearDown.
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        host::Screen::orientation = host::ScreenOrientation::Portrait;
        // Must come before the application starts: the wait at the end of SetUp needs a rights
        // reply that allows the pavilion mode.
        bus.SetRights(AllModeRights());
        const auto settings = dataDir() / "peers.json";
        // The ports are known only at run time, so the file is written for each test. The stream
        // is a temporary that closes at the end of this statement, so the file is complete before
        // BuildApplication gets its path.
        std::ofstream(settings) << nlohmann::json{{"SettingController.serverType", 1},
                                                  {"NetEvent.productionHost", "127.0.0.1"},
                                                  {"NetEvent.productionPort", bus.port()},
                                                  {"NetRequestConfig.port", https.port()},
                                                  {"WebRequests.caFile", https.caFile().string()},
                                                  {"NetManager.echoUrl", https.Url("/")}}
                                       .dump();
        tuvo::app::Options o;
        o.settingsFile = settings.string();
        // The application shares the test's clock, so its time moves only when Frames advances it.
        app = tuvo::app::BuildApplication(o, clock_);
        ASSERT_TRUE(app);
        tuvo::app::StartApplication(*app);
        panels = tuvo::app::FindQrcodeAdminPanels(app->scene());
        ASSERT_TRUE(panels.pavilionModeDevices && panels.componentQrcodeGenerator);
        // The three lists get the same recorder. The target goes into switchedOff, and
        // lastSwitchList tells which list made the call.
        for (auto* list : Lists())
            list->hooks.switchOff = [this, list](const std::string& target) {
                switchedOff.push_back(target);
                lastSwitchList = list;
            };
        panels.mysteryBoxThemesSelectable->hooks.selectThemeAndConfirm = [this](const std::string& ids) { themeIds.push_back(ids); };
        // Counts the request and still opens the picker, so a test can go on from the option panel
        // to choosing themes.
        panels.managerQrcodeOption->hooks.chooseMysteryBoxThemes = [this] {
            ++themeChoices;
            panels.mysteryBoxThemesSelectable->Show();
        };
        panels.componentQrcodeGenerator->hooks.generateComponentQrcode = [this](bool deadline, const std::string& time, bool reset) {
            generated.push_back({deadline, time, reset});
        };
        // Started once the device record and the rights have come.
        ASSERT_TRUE(FramesUntil([] {
            // The instances and the optional record are tested before use, since this runs from
            // the first frame on, when they may not be there yet.
            auto* m = Network::NetManager::Instance;
            auto* a = Network::AuthManager::Instance;
            return m && m->DBDeviceId && a && a->AllowToUsePavilionMode();
        }));
    }
    void TearDown() override {
        // The application goes first, while the web service and the port it uses are still in
        // place. After that the statics are put back for the next test.
        app.reset();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
        host::Input::Reset();
    }

    std::vector<Qrcode::ModeDeviceList*> Lists() {
        return {panels.pavilionModeDevices, panels.blessingModeDevices, panels.mysteryBoxModeDevices};
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the frame runs, so the frame sees 1/60 s gone by. Sixty
            // frames are one second for the application, however long they really take.
            clock_->Advance(1.0 / 60);
            app->scene().RunFrame();
        }
    }
    // Replies come from the peer's thread: waits on the effect, with a wall-clock limit.
    bool FramesUntil(const std::function<bool()>& done) {
        // The limit uses the real clock because the manual one says nothing about how long the
        // peer's thread has had.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The condition is tested before any frame runs, so one that already holds returns at
        // once. To wait for a new request, take the count beforehand and wait for it to grow.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            // Gives the peer's thread time to answer. Each pass sleeps about 1 ms but advances the
            // application by 1/60 s, so its timers can run far ahead of real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames for a while of real time, so that anything still coming arrives.
    void Settle(int frames = 30) {
        // Serves checks that something does not happen, where there is no effect to wait for. The
        // default of 30 frames is half a second for the application and at least 60 ms of real
        // time.
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Depth first, the object itself before its children, and the first match wins. Inactive
    // objects are found too; Tap is what refuses them.
    static host::GameObject* FindIn(host::GameObject& go, const std::string& name) {
        if (go.name() == name) return &go;
        for (auto& c : go.children())
            if (auto* f = FindIn(*c, name)) return f;
        return nullptr;
    }
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app->scene().roots())
            if (auto* f = FindIn(*r, name)) return f;
        return nullptr;
    }
    // A tap through the recogniser at the centre of a widget shown on screen.
    void Tap(host::GameObject* go) {
        // A failed assertion here leaves only this helper. The test is marked failed but runs on
        // after the call.
        ASSERT_TRUE(go && go->activeInHierarchy()) << (go ? go->name() : "none");
        // Frames run before the corners are read, so a widget that was just shown or moved is
        // measured where it now lies.
        Frames(2);
        host::Vector2 c[4];
        host::ui::RectOf(*go)->GetScreenCorners(c);
        // Corners 0 and 2 lie diagonally opposite, so their mean is the centre: (100, 200) and
        // (300, 260) give (200, 230).
        const host::Vector2 p = (c[0] + c[2]) * 0.5f;
        host::Input::FingerDown(0, p);
        // Press and release need a frame between them, or the recogniser would never see the
        // finger down. The point stays the same, so it is no drag.
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(3);
    }
    void Tap(const std::string& name) { Tap(Find(name)); }
    void TapIn(host::GameObject& parent, const std::string& name) { Tap(FindIn(parent, name)); }

    Common::TipsController& tips() { return *Common::TipsController::Instance; }
    std::string TipText() { return tips().tipTxt ? tips().tipTxt->text : std::string(); }
    // A missing phrase gives "?" and not an empty string, so it cannot match a tip line that is
    // merely empty.
    static std::string Phrase(const char* type) { return host::Localization::Get(std::string("Tips/") + type).value_or("?"); }
    // The confirm window's text while it is shown, else "".
    std::string ConfirmShown() {
        auto* w = tips().confirmWindow.Get();
        if (!w || !w->gameObject().activeInHierarchy()) return {};
        return w->tipText ? w->tipText->text : std::string();
    }
    static nlohmann::ordered_json Device(int i, const std::string& joined = "2026-03-01T08:05:00") {
        return {{"device", "dev-" + std::to_string(i)}, {"username", "nick" + std::to_string(i)}, {"join_time", joined}};
    }

    struct Generated {
        bool deadline;
        std::string time;
        bool reset;
    };

    ScopedCredentials credentials;
    ScopedHostActivity activity;
    ScopedReachability reachability;
    // Members are built in order and destroyed in reverse, so both peers exist before SetUp asks
    // for their ports and outlast the application.
    HttpsPeer https;
    DeviceServerPeer bus;
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
    tuvo::app::QrcodeAdminPanels panels;
    std::vector<std::string> switchedOff;
    Qrcode::ModeDeviceList* lastSwitchList = nullptr;
    std::vector<std::string> themeIds;
    int themeChoices = 0;
    std::vector<Generated> generated;
};

} // namespace tuvo::test
