#pragma once
// The device's side of its dealings with the server: the device id every
// request carries, the login token and its protected copy, the public address,
// the registration of the device, and the device record the server keeps
// (nickname, balances, print credits, shop membership, display mode, the
// allow-to-show flags). It drives the start-up requests once per frame until
// they have succeeded, switches the display modes when the record says so,
// and runs the two nickname panels.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Network {

// Calls into controllers built elsewhere; the program connects them. Unset hooks do nothing.
struct NetManagerHooks {
    // GalleryController.ForceRefreshLibrary, ForceRefreshPurchase and
    // ForceRefreshShare set true, then GalleryController.SetAllComponentForceToRefresh().
    std::function<void()> forceRefreshGalleryLists;
    std::function<void()> newCreation;      // GalleryController.NewCreation (not awaited)
    std::function<void()> fetchOneCreation; // GalleryController.FetchOneCreation
    std::function<void()> updateUsername;   // AccountController.UpdateUsername
    std::function<void()> checkEnterQrcodeShow; // QrcodeManager.CheckEnterQrcodeShow
    // TipsController.TipError(LocalizedType::<name>, Align::Top, 1 s); the name
    // is "InputError" or "DuplicateNickname".
    std::function<void(const std::string& localizedType)> tipError;
    // ToolsManager.toolsPanel shown (true) or hidden.
    std::function<void(bool)> setToolsPanelActive;

    // ShopController's pay QR codes of the display modes.
    std::function<void()> generatePavilionPayQrCode, generateBlessingPayQrCode, generateMysteryBoxPayQrCode;
    std::function<void()> hidePavilionPayQrcode, hideBlessingPayQrcode, hideMysteryBoxPayQrcode;
    // The display managers empty the scene of their models.
    std::function<void()> clearPavilionModels;   // PavilionManager.ClearPavilionModels
    std::function<void()> clearBlessingModels;   // BlessingManager.ClearBlessingModels
    std::function<void()> clearMysteryBoxModels; // MysteryManager.ClearMysteryBoxModels
};

class NetManager final : public host::Component {
public:
    static inline NetManager* Instance = nullptr;

    static constexpr const char* kDeviceIdKey = "com.tuvo.tuvo.device.id";
    static constexpr const char* UploadedDeviceInfo = "UploadedDeviceInfo";
    static constexpr const char* TuvoLoginToken = "tuvo_login_token";

    // ---- scene-set references and values ----
    host::Handle<host::ui::RectTransform> nicknameSettingPanel;
    host::Handle<host::ui::Button> updateNicknameButton;
    host::Handle<host::ui::InputField> nicknameInput;
    host::Handle<host::ui::RectTransform> nicknameSettingFixedPanel;
    host::Handle<host::ui::Button> updateNicknameFixedButton;
    host::Handle<host::ui::InputField> nicknameFixedInput;
    // Pause after a nickname request before the first panel takes the next.
    float networkRequestInterval = 1;

    // The public IPv4 echo: an HTTPS address whose reply text is the caller's address.
    // A deployment setting; the reserved name fails at once until it is set.
    std::string echoUrl = "https://echo.tuvo.invalid/";
    // The echo gets this long (seconds) before the lookup counts as failed,
    // so a first start is not held up for the web engine's whole time-out.
    float echoTimeout = 10;
    // After a start-up request that got no reply (refused, timed out, closed),
    // its step waits this long before trying again, doubling per failure up to
    // the maximum, so a dead server is not asked every frame.
    float retryInterval = 2;
    float maxRetryInterval = 60;

    NetManagerHooks hooks;

    // ---- device state, read by other features ----
    std::optional<std::string> LoginToken;
    bool IsValid = false;
    bool HasShop = false;
    std::optional<std::string> Username;
    int PrintableTimes = 0;
    int LearningCoins = 0;
    int Balance = 0;             // hundredths
    int CreationIncome = 0;      // hundredths
    int CreationTotalIncome = 0; // hundredths
    std::optional<std::string> BoundMobile;
    std::optional<std::string> DeviceIdHash;
    std::optional<std::string> DBDeviceId;
    int WithdrawAmountUp = 0;   // hundredths
    int WithdrawAmountDown = 0; // hundredths
    bool AllowToShowPublishButton = false;
    bool AllowToShowMirrorCreationQrcode = false;
    bool AllowToShowDeviceIdentityQrcode = false;

    // The device id; looked up again while it is empty.
    const std::string& DeviceId();
    // Settles the id: the stored one, else the host's, else the platform's;
    // stores a new one. False (nothing stored) when there is none.
    bool GetDeviceId(std::string& id);

    // The protected store is reached off the frame loop: LoadLoginToken starts
    // reading the current server type's token and LoginToken takes it when it
    // arrives (a token saved or cleared meanwhile stands); SaveLoginToken and
    // ClearLoginToken change LoginToken at once and the store after it.
    void LoadLoginToken();
    void SaveLoginToken(const std::string& token);
    void ClearLoginToken();
    // Ends once no token read is under way, so that a request made while the
    // store answers still carries the stored token.
    host::Task<void> LoginTokenRead();
    bool LoginTokenReading() const { return tokenReads_ > 0; }
    // The key of the current server type's token.
    std::string LoginTokenKey() const;

    // The public address ("unknown" until an echo succeeded).
    host::Task<std::string> Ip();
    const std::string& CurrentIp() const { return _ip; }
    host::Task<void> FetchPublicNetIp(bool upload);
    host::Task<void> UploadDeviceInfo();
    host::Task<void> FetchDeviceInfo();
    static std::string FetchAreaCodeByPlatform();

    // The confirm buttons of the first and the second nickname panel.
    void UpdateDeviceUsername();
    void ModifyDeviceUsername();

    bool PavilionMode() const { return _pavilionMode; }
    bool BlessingMode() const { return _blessingMode; }
    bool MysteryBoxMode() const { return _mysteryBoxMode; }
    // Setters with effects, called by the device-record reply.
    void SetPavilionMode(bool on);
    void SetBlessingMode(bool on);
    void SetMysteryBoxMode(bool on);

    // Reply handlers, joined to the request layer's events when the scene is created.
    void OnCompleted(EventBusType kind, const Json& body);
    void OnError(EventBusType kind, const std::string& msg);
    void OnSysError(EventBusType kind, const std::optional<std::string>& text);
    void OnRequestFailed(EventBusType kind, const std::string& why);

    // For tests and diagnostics.
    bool RegistrationInFlight() const { return _networkRequestForDeviceId; }
    bool DeviceInfoInFlight() const { return _networkRequestForDeviceInfo; }
    bool FetchedDeviceInfo() const { return _fetchDeviceInfoSuccessfully; }
    bool NicknameBusy() const { return _isLoading; }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Mode {
        bool NetManager::*field;
        std::function<void()> NetManagerHooks::*generatePay;
        std::function<void()> NetManagerHooks::*hidePay;
        std::function<void()> NetManagerHooks::*clearModels;
    };
    void SetMode(const Mode& mode, bool on);
    void HandleDeviceRecord(const Json& data);
    void HandleNicknameReply(bool success, const Json* body);
    void SetNicknameButtonsInteractable();
    void MarkGalleryLists();
    void Call(const std::function<void()>& hook) const {
        if (hook) hook();
    }
    bool InternetReachable() const;
    double Now() const;
    double NextRetry(int& failures) const;

    host::Routine ReadLoginToken(std::string key, unsigned generation);
    host::Routine StartStep();
    host::Routine Registration();
    host::Routine DeviceRecordSequence();
    host::Routine SendNickname(std::string text, bool firstPanel);

    std::string _deviceId;
    std::string _ip = "unknown";
    bool _networkRequestForDeviceId = false;
    bool _networkRequestForDeviceInfo = false;
    bool _fetchDeviceInfoSuccessfully = false;
    bool _isLoading = false;
    bool _pavilionMode = false, _blessingMode = false, _mysteryBoxMode = false;

    // The start step's echo lookup is under way; per-frame registration waits
    // for it, so a first start registers once, with the address when it is known.
    bool startEchoPending_ = true;
    double registrationRetryAt_ = 0, recordRetryAt_ = 0;
    int registrationFailures_ = 0, recordFailures_ = 0;
    // Whether a failed try of the step has been told since it last succeeded. The
    // failed routine and the request layer's failure report land in either order,
    // possibly frames apart, so the failure count cannot say whether this is the first.
    bool registrationStopTold_ = false, recordStopTold_ = false;

    // Token reads under way, and the number of the latest load, save or clear:
    // a read answers only if nothing newer happened to the token meanwhile.
    int tokenReads_ = 0;
    unsigned tokenGeneration_ = 0;

    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Network
