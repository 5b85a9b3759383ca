#pragma once
// The request kinds of the event bus and their catalogue: each kind is one
// server request bound to one bus address and one action name. Several kinds
// share an action (the first-page and next-page kinds of one list, and a few
// related kinds): the server sees only the action and the body, while the kind
// decides which handler takes the reply. Values are on the wire and never change.
#include <optional>
#include <span>
#include <string_view>

namespace Network {

enum class EventBusType : int {
    DeviceAdd = 0,
    OpenLatestCompetition = 1,
    FirstPageQueryCompetitionList = 2,
    NextPageQueryCompetitionList = 3,
    FirstPageQueryCompetitionCreationList = 4,
    NextPageQueryCompetitionCreationList = 5,
    UpdateDeviceUsername = 6,
    FirstPageQueryCompetitionCreationOrderList = 7,
    NextPageQueryCompetitionCreationOrderList = 8,
    FirstPageQueryLibraryCreationList = 9,
    NextPageQueryLibraryCreationList = 10,
    DeleteUploadedLibraryCreation = 11,
    FindOwnAuth = 12,
    QueryClassificationTreeAndUpdateLayout = 13,
    QueryClassificationTreeAndSelect = 14,
    FirstPageQueryComponents = 15,
    NextPageQueryComponents = 16,
    DeleteUploadedComponent = 17,
    CreatePayOrder = 18,
    FetchAllPayItems = 19,
    FetchDeviceInfo = 20,
    FirstPageQueryShopList = 21,
    PersonalPrintQueryShopList = 22,
    NextPageQueryShopList = 23,
    FirstPageQueryShopCreation = 24,
    NextPageQueryShopCreation = 25,
    CheckShopCreationUploaded = 26,
    BindDeviceReferrer = 27,
    UpdateDeviceExpressDelivery = 28,
    SupportDeviceReferrer = 29,
    FirstPageQueryShareCreation = 30,
    NextPageQueryShareCreation = 31,
    FetchCreationPriceItems = 32,
    PurchaseCreation = 33,
    CheckCreationHasPurchased = 34,
    MoveCreationToTarget = 35,
    FetchCheckCode = 36,
    MobileLogin = 37,
    DeviceBindMobile = 38,
    ExchangeIncomeToLearningCoins = 39,
    ModifyUploadedComponent = 40,
    ModifyUploadedLibraryCreation = 41,
    DeleteSharedCreation = 42,
    FirstPageQueryPurchaseCreationList = 43,
    NextPageQueryPurchaseCreationList = 44,
    VerifyIOSReceipt = 45,
    FetchTimesOfExportStlFree = 46,
    CommitDeviceFeedback = 47,
    DevicePavilionModeOn = 48,
    DevicePavilionModeOff = 49,
    GetPrintOrderPrice = 50,
    AlipayFaceToFacePayQrCode = 51,
    AlipayQueryOrderStatus = 52,
    AlipayCloseUnpaidOrder = 53,
    GetAvailableExpressTypes = 54,
    MarkPrintOrderShipped = 55,
    WithDrawCashToAlipay = 56,
    CreatePrintAlipayOrder = 57,
    FirstPageQueryIncomeRecordList = 58,
    NextPageQueryIncomeRecordList = 59,
    AddDemand = 63,
    FirstPageQueryDemandList = 64,
    NextPageQueryDemandList = 65,
    FirstPageQueryDemandCreationList = 66,
    NextPageQueryDemandCreationList = 67,
    DeleteUploadedDemandCreation = 68,
    ModifyUploadedDemandCreation = 69,
    GenerateComponentQrcode = 70,
    ShowComponentQrcode = 71,
    JoinInPrivateComponentByScanningQrcode = 72,
    OnPavilionModeByScanningQrcode = 73,
    OffPavilionModeByAdministrator = 74,
    FirstPageQueryPavilionModeDevices = 75,
    NextPageQueryPavilionModeDevices = 76,
    ShowPavilionModeInvitationQrcode = 77,
    GeneratePavilionModeInvitationQrcode = 78,
    AllowToShowPublishCreationButton = 79,
    GenerateExclusiveComponentAccessWeblink = 80,
    QueryPrintSpecList = 81,
    ShowBlessingModeInvitationQrcode = 82,
    GenerateBlessingModeInvitationQrcode = 83,
    FirstPageQueryBlessingModeDevices = 84,
    NextPageQueryBlessingModeDevices = 85,
    OffBlessingModeByAdministrator = 86,
    OnBlessingModeByScanningQrcode = 87,
    DeltaQueryBlessingOrderList = 88,
    DeltaQueryBlessingCreationList = 89,
    ModifyDemand = 90,
    FetchOneRandomCreation = 91,
    AllowToShowMirrorCreationQrcode = 92,
    DeltaQueryPavilionCreationList = 93,
    SelectInvalidIDListFromIDList = 94,
    OnMysteryBoxModeByScanningQrcode = 95,
    OffMysteryModeByAdministrator = 96,
    FirstPageQueryMysteryModeDevices = 97,
    NextPageQueryMysteryModeDevices = 98,
    ShowMysteryModeInvitationQrcode = 99,
    GenerateMysteryBoxInvitationQrcode = 100,
    DeltaQueryMysteryCreationList = 101,
    DeleteAccount = 102,
    AllowToShowDeviceIdentityQrcode = 103,
    ShowDeviceIdentityQrcode = 104,
    OnPavilionModeByManager = 105,
    OnBlessingModeByManager = 106,
    OnMysteryBoxModeByManager = 107,
    FirstPageQueryDemandListToSelect = 108,
    NextPageQueryDemandListToSelect = 109,
    // Closes the enumeration; no request. Values 60 to 62 are unused.
    LocalType = 110,
};

inline constexpr std::string_view kCoreEventAddress = "core-event-address";
inline constexpr std::string_view kPayEventAddress = "pay-event-address";
inline constexpr std::string_view kStandardEventAddress = "standard-event-address";

struct EventBusKindInfo {
    EventBusType kind;
    std::string_view name;
    std::string_view address;
    std::string_view action;
};

// Every request kind, in ascending value.
std::span<const EventBusKindInfo> EventBusCatalogue();
// The catalogue entry of a kind; empty for LocalType, the unused values and
// anything outside the enumeration.
std::optional<EventBusKindInfo> LookUpEventBusType(EventBusType kind);
// The member's name ("DeviceAdd"), "LocalType" for 110, or empty.
std::string_view EventBusTypeName(EventBusType kind);

} // namespace Network
