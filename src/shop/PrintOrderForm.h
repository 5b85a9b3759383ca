#pragma once
// The paid 3D-print order and the counted STL export.
//
// PrintOrderForm is the two-page order form: the first page picks a print
// size, a print accuracy and a post-processing option and shows an estimate;
// the second takes the delivery address, the pay type and the pay button.
// PrintOrderService is the shop's side of both services: it opens the form,
// checks and submits the order (upload, then the order request, then the
// host's payment service) and runs the STL export against free exports and
// print credits. The upload itself is the shop's printable-creation upload,
// reached through PrintOrderHooks::multipleFilesUpload.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/LocalizedType.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "shop/PrintSpecItem.h"
#include "shop/ShopModel.h"
#include "store/GalleryController.h"

namespace Shop {

class PrintOrderForm final : public host::Component {
public:
    // ---- scene-set parts ----
    host::Handle<host::GameObject> printSpecSelectionPanel, payForPrintConfirmPanel;
    host::Handle<host::ui::Slider> printSizeSlider, printAccuracySlider;
    host::Handle<host::ui::Text> printSizeDescShowText, printAccuracyDescShowText;
    host::Handle<host::ui::ToggleGroup> specSelectionPanel;
    // Copied once per post-processing option under specSelectionPanel.
    host::Handle<PrintSpecItem> printSpecItemTemplate;
    host::Handle<host::ui::Text> confirmButtonText, printSelectedSpecDescText, payButtonText;
    host::Handle<host::ui::Dropdown> shopSelectionArea;
    host::Handle<host::ui::InputField> expressAddressInputArea, expressPhoneInputArea, expressRecipientInputArea;
    host::Handle<host::ui::Toggle> alipayToggle, wechatPayToggle;

    // The tips the form shows; unset: TipsController.
    std::function<void(Common::LocalizedType)> tipError;
    // Starts the loading spinner for at most the given seconds; unset: TipsController's, on this form.
    std::function<void(float)> loading;
    // Sends a request; unset: NetEvent.SendEvent.
    std::function<host::Task<void>(Network::EventBusType, Network::Json)> send;

    // ---- values ----
    PrintSpecItem* SelectedSpecItem = nullptr;

    int PrintSize() const;
    float PrintAccuracy() const;
    std::string ExpressAddress() const;
    std::string ExpressPhone() const;
    std::string ExpressRecipient() const;
    int PrintPrice() const { return _printPrice; }
    const std::vector<ShopModel>& PrintShopModels() const { return _printShopModels; }
    // The last print-options reply could be used: sliders, steps and at least one option.
    bool SpecReady() const { return _specReady && SelectedSpecItem != nullptr; }
    bool IsShown() const { return gameObject().activeSelf(); }

    host::Task<void> Show();
    void Hide();

    void Clear();
    void Add(const ShopModel& shop);
    void InitShopList();
    // The shop list reply: one shop per entry of "data".
    void ParseShopList(const Network::Json& reply);

    void ParseSpecList(const Network::Json& reply);
    void OnPrintSizeChanged();
    void OnPrintAccuracyChanged();
    void UpdateOrderPrice();

    void GoToPaymentPanel();
    void BackPrintSpecSelection();
    bool ValidateForm();
    // 1: Alipay, 2: WeChat Pay.
    int GetPayType() const;
    // The device id of the shop selected in the shop dropdown; none when there is no such shop.
    std::optional<std::string> GetPrintTargetDeviceId() const;

    // The estimate in single precision; none when it is not a finite number.
    static std::optional<int> EstimatePrice(int printSize, float printAccuracy, int optionPrice);

private:
    void TipError(Common::LocalizedType type);
    void ClearOptions();

    std::string _printSizeDesc, _printAccuracyDesc;
    int _printSizeStep = 0;
    float _printAccuracyStep = 0;
    int _printPrice = 0;
    bool _specReady = false;
    std::vector<ShopModel> _printShopModels;
};

// The order's upload: ShopController.MultipleFilesUpload with its arguments.
// The routine reads the print order form when it takes its first step; it
// runs `callback` whatever the outcome and `completable` with the response
// text on success.
struct PrintableUpload {
    std::string zipFile;
    std::string screenshot;
    bool exportStl = false;
    std::string targetDeviceId;
    std::function<void()> callback;
    std::function<void(const std::string&)> completable;
};

// Calls into controllers built elsewhere. Unset hooks use the scene's
// controllers, except multipleFilesUpload: unset, nothing can be uploaded and
// the order or export fails with its tip.
struct PrintOrderHooks {
    // Starts ShopController.MultipleFilesUpload as a routine of the shop.
    std::function<void(PrintableUpload)> multipleFilesUpload;
    std::function<host::Task<Gallery::TempCreationZip>()> generateTempCreationZip; // GalleryController
    std::function<int()> countInScene;                                              // GalleryController.CountInScene
    std::function<bool()> networkAvailable;                                         // NetEvent.NetworkAvailable
    std::function<bool()> isValid;                                                  // NetManager.IsValid
    std::function<int()> printableTimes;                                            // NetManager.PrintableTimes
    std::function<std::string()> deviceId;                                          // NetManager.DeviceId
    std::function<void()> showNicknamePanel;                                        // NetManager.nicknameSettingPanel
    std::function<bool(const std::string&)> isMobile;                               // AccountController.IsMobile
    std::function<void(const std::string&)> printAwakeAlipay, printAwakeWechat;     // PayController
    // MeshController.Export3DPrintFile: writes "model.stl" and shares it.
    std::function<void()> export3DPrintFile;
    std::function<void(const std::string&, std::function<void()>, std::function<void()>)> confirm; // TipsController
    std::function<void(Common::LocalizedType)> tipError;
    std::function<void(float)> loading;
    std::function<void()> stopLoading;
    std::function<host::Task<void>(Network::EventBusType, Network::Json)> send; // NetEvent.SendEvent
};

// ShopController's print order and STL export.
class PrintOrderService final : public host::Component {
public:
    static inline PrintOrderService* Instance = nullptr;

    host::Handle<PrintOrderForm> printOrderForm;
    PrintOrderHooks hooks;
    // Free STL exports left, from the server's count.
    int FreeTimesOfExportStl = 0;

    host::Task<void> ShowPrintOrderForm();
    host::Task<void> SubmitToPrint();
    host::Task<void> ExportStl();

    // The confirm question of the STL export for the counts of the moment.
    static std::string ExportStlQuestion(int freeTimes, int printableTimes);
    // The upload reply of a print order: {"out_trade_no", "price", "sign"};
    // none when a key is missing or mistyped or the body says "success" false.
    static std::optional<Network::Json> ParseOrderReply(const std::string& responseText);

    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind, const std::string& message);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override;

private:
    void PrintCompletion(const std::string& responseText);
    void StlCompletion(const std::string& responseText);
    host::Routine SendRoutine(Network::EventBusType kind, Network::Json body);
    host::Routine ConfirmedExport();
    void NetworkError(Network::EventBusType kind, const std::string& message);

    int countInScene() const;
    bool networkAvailable() const;
    bool isValid() const;
    int printableTimes() const;
    std::string deviceId() const;
    void showNicknamePanel();
    void TipError(Common::LocalizedType type);
    void Loading(float seconds);
    void StopLoading();
    host::Task<Gallery::TempCreationZip> GenerateTempCreationZip();

    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Shop
