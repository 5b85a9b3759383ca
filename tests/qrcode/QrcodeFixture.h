#pragma once
// The QR hub, its panel and its scanning view on a running device state
// (request layer, device record, rights) against the in-process event-bus
// server, with the tips, a camera fed by the test, a photo gallery in the
// test's data directory and a browser that records what it was asked to open.
#include <filesystem>
#include <memory>
#include <string>

#include "app/QrcodeAssembly.h"
#include "app/ToolBar.h"
#include "device/DeviceFixture.h"
#include "frame/Dialogs.h"
#include "frame/LocalizationController.h"
#include "frame/TipsController.h"
#include "host/locale/Localization.h"
#include "host/qr/Qr.h"
#include "host/services/Browser.h"
#include "host/services/CameraScanner.h"
#include "host/services/PhotoGallery.h"
#include "host/ui/Widgets.h"
#include "qrcode/QrcodeManager.h"

namespace tuvo::test {

// A gallery whose saves always fail.
class RefusingGallery final : public host::PhotoGallery {
public:
    std::optional<std::filesystem::path> SaveVideo(const std::filesystem::path&, const std::string&,
                                                  const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> SaveImage(const host::Image&, const std::string&, const std::string&) override {
        ++attempts;
        return std::nullopt;
    }
    int attempts = 0;
};

// The picture of a code of `text`, as a screen or a camera would show it.
inline host::Image CodePicture(const std::string& text, int pixels = 400) {
    auto modules = host::qr::Encode(text, host::qr::EcLevel::M);
    return modules ? host::qr::Render(*modules, pixels, 4) : host::Image();
}

class QrcodeFixture : public DeviceFixture {
protected:
    QrcodeFixture() {
        host::Localization::EnsureLoaded();
        host::Localization::SetLanguage("zh");
        host::CameraService::Set(camera);
        host::PhotoGallery::Set(gallery);
        host::Services::SetBrowser(browser);
    }
    ~QrcodeFixture() override {
        host::CameraService::Set(nullptr);
        host::PhotoGallery::Set(nullptr);
        host::Services::SetBrowser(nullptr);
    }

    // The device state started and registered (a nickname, so scans may run),
    // then the QR area and the tips on a canvas.
    void BuildHub() {
        auto& s = scene();
        namespace ui = host::ui;
        // The tips and their phrases are there before the scene loads, as in the program.
        canvas = ui::CreateCanvas(s, "Canvas");
        tips = s.CreateGameObject("TipsController")->AddComponent<Common::TipsController>();
        auto* line = ui::CreateWidget(s, "TipLine", canvas);
        tipText = line->AddComponent<ui::Text>();
        line->AddComponent<host::LocalizedText>();
        tips->tipTxt = tipText;
        auto* entries = s.CreateGameObject("LocalizedTips");
        for (int i = 0; i < Common::kLocalizedTypeCount; ++i) {
            auto* tip = entries->AddComponent<Common::LocalizedTip>();
            tip->type = static_cast<Common::LocalizedType>(i);
            tip->phrasePath = "Tips/" + std::string(Common::LocalizedTypeName(tip->type));
        }
        s.CreateGameObject("LocalizationController")->AddComponent<Common::LocalizationController>();
        auto* cwo = ui::CreateWidget(s, "Confirm", canvas);
        confirm = cwo->AddComponent<Common::ConfirmWindow>();
        confirm->tipText = ui::CreateWidget(s, "Tip", cwo)->AddComponent<ui::Text>();
        cwo->SetActive(false);
        tips->confirmWindow = confirm;
        auto* awo = ui::CreateWidget(s, "Alert", canvas);
        alert = awo->AddComponent<Common::AlertWindow>();
        alert->tipText = ui::CreateWidget(s, "Tip", awo)->AddComponent<ui::Text>();
        awo->SetActive(false);
        tips->alertWindow = alert;
        // The menu the QR buttons join.
        ui::CreateWidget(s, tuvo::app::kCreationMenu, canvas);
        hub = tuvo::app::BuildQrcodeArea(s, canvas);
        panel = hub->qrcodeShowArea.Get();
        MarkRegistered();
        Build();
        // As the program joins them.
        manager->hooks.checkEnterQrcodeShow = [this] { hub->CheckEnterQrcodeShow(); };
        auth->hooks.checkEnterQrcodeShow = [this] { hub->CheckEnterQrcodeShow(); };
        ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
        Step();
    }
    // The phrase a tip of the type shows.
    static std::string Phrase(Common::LocalizedType type) {
        return host::Localization::Get("Tips/" + std::string(Common::LocalizedTypeName(type))).value_or("?");
    }

    // The rights the next rights reply grants (codes of the rights table).
    void GrantRights(const nlohmann::ordered_json& codes) {
        auth->OnCompleted(Network::EventBusType::FindOwnAuth, nlohmann::ordered_json{{"success", true}, {"data", codes}});
    }
    // A reply of the request layer, as it reaches the listeners on the main thread.
    static void Reply(Network::EventBusType kind, const nlohmann::ordered_json& body) {
        Network::NetEvent::onCompletedEvent.Invoke(kind, body);
    }
    static void ReplyData(Network::EventBusType kind, const nlohmann::ordered_json& data) {
        Reply(kind, nlohmann::ordered_json{{"success", true}, {"data", data}});
    }
    std::string TipShown() const { return tipText->text; }
    std::filesystem::path Album() const { return dataDir() / "Pictures" / "墨垣3D"; }
    // The shown code, read back.
    std::optional<std::string> ShownCode() const {
        auto t = panel->ShownTexture();
        return t ? host::qr::Decode(*t) : std::nullopt;
    }
    // Waits until the server has had `n` requests of the action.
    bool Received(const std::string& action, std::size_t n = 1) {
        return StepUntil([&] { return server.Count(action) >= n; });
    }
    Qrcode::QrcodeToggleItem* Tab(Qrcode::QrcodeType type) const {
        for (auto* t : panel->Tabs())
            if (t->Type() == type) return t;
        return nullptr;
    }

    std::shared_ptr<host::FrameCameraService> camera = std::make_shared<host::FrameCameraService>();
    std::shared_ptr<host::DesktopPhotoGallery> gallery =
        std::make_shared<host::DesktopPhotoGallery>(dataDir() / "Videos", dataDir() / "Pictures");
    std::shared_ptr<host::MemoryBrowser> browser = std::make_shared<host::MemoryBrowser>();
    host::GameObject* canvas = nullptr;
    Common::TipsController* tips = nullptr;
    host::ui::Text* tipText = nullptr;
    Common::ConfirmWindow* confirm = nullptr;
    Common::AlertWindow* alert = nullptr;
    Qrcode::QrcodeManager* hub = nullptr;
    Qrcode::QrcodeShowArea* panel = nullptr;
};

} // namespace tuvo::test
