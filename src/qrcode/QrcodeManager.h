#pragma once
// The QR hub: which QR tabs and whether the QR enter button show, the request
// each tab sends for its code and what every reply of those kinds does, the
// print-agent code, the QR pictures other areas ask for (GenerateQrcode,
// EncodeQrcode), and scanning: the camera scan, the gallery pick, and what a
// scanned text leads to (a web link after the user confirms, or one of the
// system's own codes: joining a mode or an exclusive page, a mirrored
// creation, a device's manager options).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/audio/Audio.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/render/Image.h"
#include "host/scene/Scene.h"
#include "host/services/CameraScanner.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "qrcode/QrcodeShowArea.h"
#include "qrcode/QrcodeText.h"
#include "qrcode/QrcodeToggleItem.h"
#include "qrcode/QrcodeType.h"

namespace Qrcode {

// The printable upload's result: the server's reply text, or nullopt when the
// upload failed (the upload has told the user and cleaned up itself).
using UploadCompletion = std::function<void(const std::optional<std::string>& response)>;

// Calls into areas built elsewhere; the program joins them. Unset hooks do nothing.
struct QrcodeManagerHooks {
    // Creation mirroring: upload the open creation and show its code
    // (MirrorManager.LocalToNetwork), and open a scanned mirrored creation
    // (MirrorManager.NetworkToLocal with the sender's device and the creation).
    std::function<void()> mirrorLocalToNetwork;
    std::function<void(const std::string& device, const std::string& creation)> mirrorNetworkToLocal;
    // The printable upload (ShopController.MultipleFilesUpload) to the print
    // shop chosen in the print-order form; `cleanUp` runs once the upload ended.
    std::function<void(const std::string& archive, const std::string& picture, std::function<void()> cleanUp,
                       UploadCompletion done)>
        multipleFilesUpload;
    // Whether the print-order form has a print shop to send to.
    std::function<bool()> hasPrintShop;
    // The admin panels: manager options of a scanned device, and the
    // mystery-box theme picker.
    std::function<void(const std::string& deviceIdHash)> showManagerQrcodeOption;
    std::function<void()> hideManagerQrcodeOption;
    std::function<std::string()> managerQrcodeOptionDeviceIdHash;
    std::function<void()> showMysteryBoxThemesSelectable;
    std::function<void()> hideMysteryBoxThemesSelectable;
};

class QrcodeManager final : public host::Component {
public:
    static inline QrcodeManager* Instance = nullptr;

    // ---- scene-set references and values ----
    host::Handle<host::GameObject> qrcodeEnterButton;
    host::Handle<QrcodeShowArea> qrcodeShowArea;
    int qrcodeSize = 600; // side of every QR picture, pixels
    WebHosts webHosts;    // where the print page and the records page live
    // What the mode joins send as "password"; a deployment setting.
    std::string joinPassword;
    QrcodeManagerHooks hooks;

    // The scanning view.
    host::Handle<host::GameObject> showArea;
    host::Handle<host::ui::Image> rawImage;
    host::Handle<host::GameObject> scanAnim;
    host::Color btnNormalColor = host::Color::White();
    host::Handle<host::GameObject> textShowArea;
    host::Handle<host::ui::Text> showText;
    host::Handle<host::AudioSource> audioSource;

    // The selected QR tab; none until one was selected.
    host::Handle<QrcodeToggleItem> CurrentQrcodeToggleItem;

    // ---- entry points of other areas ----
    // A qrcodeSize square picture of the text; the kind does not change it.
    std::shared_ptr<host::Image> GenerateQrcode(const std::string& content, QrcodeType type) const;
    // Shows a code whose info line needs no payload (the mirror and print-agent
    // tabs); on a tab whose info line reads a payload nothing is shown.
    void EncodeQrcode(std::shared_ptr<host::Image> texture);
    // The mirror's reply text as the mirror tab's code.
    void EncodeQrcodeText(const std::string& text);
    // The tabs and the enter button from the device's rights.
    void CheckEnterQrcodeShow();

    // ---- the panel ----
    // Asks for the print-order lists, then shows the panel.
    host::Routine ShowQrcode();
    // Requests the current tab's code.
    void UpdateLayout();
    void ShowPavilionModeQrcode();
    void ShowBlessingModeQrcode();
    void ShowMysteryBoxModeQrcode();
    void GeneratePavilionModeQrcode();
    void GenerateBlessingModeQrcode();
    void GenerateMysteryBoxModeQrcode(const std::string& themeIds);
    void FetchComponentQrcode();
    void FetchComponentWeblink();
    void ShowDeviceIdentityQrcode();
    void GenerateComponentQrcode(bool deadline, const std::string& time, bool reset);
    void OffPavilionMode(const std::string& targetDeviceId);
    void OffBlessingMode(const std::string& targetDeviceId);
    void OffMysteryBoxMode(const std::string& targetDeviceId);
    void ShowMysteryBoxThemeSelectable(bool generateQrcode);
    void SelectThemeAndConfirm(const std::string& themeIds);
    void ParseDeviceIdentity(const std::string& deviceIdHash);
    host::Routine GeneratePrintAgentQrcode();
    // The print-agent upload's reply: the print page's code.
    void OnPrintAgentUploaded(const std::string& response);
    bool GenerateQrcodeForThemes() const { return _generateQrcode; }
    // The web host of the server type now set.
    std::string WebHost() const;

    // ---- scanning ----
    void StartToScanQrcode();
    void SelectQrcode();
    void ClickStop();
    // The close control of the scanning view.
    void CloseScanView();
    void Scan();
    void ParseQrcode(const std::string& text);
    void ParseTuvoQrcode(const Network::Json& code);
    // A parsed http(s) address (surrounding white space ignored, scheme in any case).
    static bool IsWebLink(const std::string& text);
    void ShowTips(const std::string& text, bool hide, float duration);
    bool Scanning() const { return _barcodeScanner != nullptr; }

    // ---- replies ----
    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Send(Network::EventBusType kind, Network::Json body);
    host::Routine SendRoutine(Network::EventBusType kind, Network::Json body);
    bool NetworkAvailable() const;
    Network::Json DeviceBody() const;
    void ApplyVisibility(bool withScene);
    void ShowCodeOfText(const std::string& text);
    void TipInvalidRequest();
    void Alert(const Network::Json& data);
    void Marks();
    void OffMode(Network::EventBusType kind, const std::string& targetDeviceId);
    host::Routine JoinedMode(Network::EventBusType kind, Network::Json data);
    host::Routine JoinedComponent(Network::Json data);
    host::Routine CheckCameraAuth();
    host::Routine StopCamera(std::unique_ptr<host::CameraScanner> scanner);
    host::Routine OpenWebLinkAfterSound(std::string link);
    host::Routine HideTipsLater(float duration, unsigned generation);
    void StartCamera();
    void OnCameraReady();
    void RestoreOrientation();
    void ScanResult(const std::string& kind, const std::string& text);
    void PickedImage(const std::optional<std::string>& path);
    void ShowNicknamePanel();
    double Now() const;

    bool _generateQrcode = false;
    std::unique_ptr<host::CameraScanner> _barcodeScanner;
    double _restartTime = 0;
    bool _landscape = false;
    // The orientation is forced to portrait from a scan's start until it is restored.
    bool _orientationForced = false;
    unsigned _tipsGeneration = 0;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0;
};

} // namespace Qrcode
