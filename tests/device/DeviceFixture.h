/*
 * Gives device tests a loaded scene whose request layer talks to an in-process server and whose
 * address echo is a local HTTPS peer. A test first sets preferences, reachability and server
 * answers, then calls Build, which wires the components, replaces the hooks with recorders and
 * loads the scene. From then on StepUntil and Settle drive the frames, and the test compares the
 * server's request counts, the public state of the managers and the order of names in calls.
 */
#pragma once
// A running scene with the request layer, the device state and the rights,
// pointed at an in-process event-bus server and an HTTPS address echo.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/DeviceAssembly.h"
#include "frame/SettingController.h"
#include "host/prefs/Preferences.h"
#include "host/web/WebRequestPump.h"
#include "host/web/WebRequests.h"
#include "net/AuthManager.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "support/DeviceServerPeer.h"
#include "support/FakeDeviceServices.h"
#include "support/HeadlessHost.h"
#include "support/HttpsPeer.h"

namespace tuvo::test {

class DeviceFixture : public HeadlessHost {
protected:
    // The peer's own CA file is handed to the web service so that its certificate is accepted.
    // This service must be in place before Build, which adds the pump and starts requests.
    DeviceFixture() {
        host::WebSettings web;
        web.caFile = https.caFile().string();
        host::Services::SetWeb(std::make_shared<host::WebRequests>(web));
        activity->macAddress = "mac-1";
    }
    // The web service is held globally, so it is dropped here to keep it from reaching the next
    // test.
    ~DeviceFixture() override { host::Services::SetWeb(nullptr); }

    // Builds and loads the scene. Call after setting the preferences and stores a start finds.
    void Build(const std::string& echoPath = "/") {
        scene().CreateGameObject("WebRequests")->AddComponent<host::WebRequestPump>();
        settings = scene().CreateGameObject("SettingController")->AddComponent<Config::SettingController>();
        settings->serverType = Config::ServerType::Test;
        net = scene().CreateGameObject("NetEvent")->AddComponent<Network::NetEvent>();
        // A port set by a derived fixture wins; 0 falls back to the device server.
        net->settings.test = Network::ServerEndpoint{"127.0.0.1", eventBusPort ? eventBusPort : server.port()};
        // Production points at a port that refuses connections, so choosing the wrong endpoint
        // shows up as a failure.
        net->settings.production = Network::ServerEndpoint{"127.0.0.1", RefusedPort()};
        net->hooks.serverType = [this] { return static_cast<int>(settings->serverType); };
        manager = scene().CreateGameObject("NetManager")->AddComponent<Network::NetManager>();
        manager->echoUrl = https.Url(echoPath);
        auth = scene().CreateGameObject("AuthManager")->AddComponent<Network::AuthManager>();
        tuvo::app::ConnectDeviceState(*net, *manager, *auth);
        // Has to follow ConnectDeviceState, so that the recorders are the hooks left in place, and
        // precede Load, so that calls made during the start are recorded too.
        RecordHooks();
        scene().Load();
    }

    // Every hook of the device state writes its name into `calls`.
    void RecordHooks() {
        auto& h = manager->hooks;
        // The name is captured by value because the returned hook runs long after note's argument
        // is gone.
        auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        h.forceRefreshGalleryLists = note("lists");
        h.newCreation = note("newCreation");
        h.fetchOneCreation = note("fetchOneCreation");
        h.updateUsername = note("updateUsername");
        h.checkEnterQrcodeShow = note("checkEnterQrcodeShow");
        h.tipError = [this](const std::string& type) { calls.push_back("tipError " + type); };
        h.setToolsPanelActive = [this](bool on) { calls.push_back(on ? "tools shown" : "tools hidden"); };
        h.generatePavilionPayQrCode = note("payOn pavilion");
        h.generateBlessingPayQrCode = note("payOn blessing");
        h.generateMysteryBoxPayQrCode = note("payOn mystery");
        h.hidePavilionPayQrcode = note("payOff pavilion");
        h.hideBlessingPayQrcode = note("payOff blessing");
        h.hideMysteryBoxPayQrcode = note("payOff mystery");
        h.clearPavilionModels = note("clear pavilion");
        h.clearBlessingModels = note("clear blessing");
        h.clearMysteryBoxModels = note("clear mystery");
        // The "auth " prefix separates these from the manager's hooks of the same name, and lets
        // tests filter them out.
        auth->hooks.updateUsername = note("auth updateUsername");
        auth->hooks.checkEnterQrcodeShow = note("auth checkEnterQrcodeShow");
    }

    // Steps frames (sleeping a little between them, for the I/O threads) until pred holds.
    bool StepUntil(const std::function<bool()>& pred, double dt = 1.0 / 60.0,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(8000)) {
        // The limit is real time, not scene time, so dt does not change it. The predicate is
        // tested before the first step, so a condition that already holds costs no frame.
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Step(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps frames for a while of real time, so that anything still coming arrives.
    void Settle(int frames = 40) {
        // The default of 40 frames sleeps at least 80 ms in total.
        for (int i = 0; i < frames; ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::size_t CountCalls(const std::string& name) const {
        std::size_t n = 0;
        for (auto& c : calls) n += c == name;
        return n;
    }
    // Needs both signs, because FetchedDeviceInfo also turns true for a record that breaks off
    // halfway.
    bool StartUpDone() const { return CountCalls("fetchOneCreation") > 0 && manager->FetchedDeviceInfo(); }

    // Call before Build: the start reads this preference to learn that the device was already
    // uploaded.
    static void MarkRegistered() {
        host::Preferences::Instance().SetInt(Network::NetManager::UploadedDeviceInfo, 1);
        host::Preferences::Instance().Save();
    }

    ScopedCredentials credentials;
    ScopedHostActivity activity;
    ScopedReachability reachability;
    HttpsPeer https;
    DeviceServerPeer server;
    int eventBusPort = 0; // 0: the device server

    Config::SettingController* settings = nullptr;
    Network::NetEvent* net = nullptr;
    Network::NetManager* manager = nullptr;
    Network::AuthManager* auth = nullptr;
    std::vector<std::string> calls;
};

} // namespace tuvo::test
