#pragma once
// The tip messages, each shown through a phrase of the localisation table,
// and the positions of the tip line.
#include <array>
#include <optional>
#include <string_view>

namespace Common {

enum class LocalizedType : int {
    NoRecordVideo = 0,
    NetConnectError = 1,
    InputError = 2,
    DuplicateNickname = 3,
    SubtractInstruction = 4,
    GroupInstruction = 5,
    TransformerInstruction = 6,
    ShareCreationSuccessfully = 7,
    ShareCreationFailed = 8,
    UploadSuccessfully = 9,
    UploadFailed = 10,
    ExportStlSuccessfully = 11,
    ExportStlFailed = 12,
    EmptyCreation = 13,
    QQCopyTextToClipboard = 14,
    SearchNoContent = 15,
    LearningCoinsTips = 16,
    DisablePurchasedTips = 17,
    CreationSubjectRequired = 18,
    CreationHasSavedToDraft = 19,
    CreationHasDeleted = 20,
    MoveCreationSuccessfully = 21,
    InvalidMobile = 22,
    SendCheckCodeSuccessfully = 23,
    SendCheckCodeFailed = 24,
    CheckCodeIsEmpty = 25,
    InvalidCheckCode = 26,
    MobileBoundOtherDevice = 27,
    NoAvailableMoveTarget = 28,
    NotSupportWithdraw = 29,
    CopySelectedObjects = 30,
    ExchangeLearningCoinsFailed = 31,
    DeleteSelectedObjects = 32,
    ModifyPublicCreationFailed = 33,
    ModifyPublishSuccessfully = 34,
    ExchangeLearningCoinsSuccessfully = 35,
    ExportStlTimesLimited = 36,
    ThankYouForYourKindFeedback = 37,
    NoOptionalShop = 38,
    PavilionModeOnSuccessfully = 39,
    PavilionModeOffSuccessfully = 40,
    InvalidIncomeAccount = 41,
    IncompleteFormInput = 42,
    NoOptionalExpressType = 43,
    TextContentHasCopied = 44,
    WithdrawAmountIsInvalid = 45,
    DeviceHasNotBoundMobile = 46,
    AlipayPayeeNotExist = 47,
    AlipayWithdrawNotInstant = 48,
    AlipayWithdrawSuccessfully = 49,
    InvalidRequest = 50,
    QrCodeHasSavedToGallery = 51,
    BlessingModeOnSuccessfully = 52,
    OnViewCreationMode = 53,
    ClickTooFast = 54,
    MysteryBoxModeOnSuccessfully = 55,
    DeleteAccountSuccessfully = 56,
};

inline constexpr int kLocalizedTypeCount = 57;

// The member's own name ("NetConnectError"); empty for a value outside the enum.
std::string_view LocalizedTypeName(LocalizedType type);
std::optional<LocalizedType> LocalizedTypeFromName(std::string_view name);

// Where the tip line stands: stretched over the parent's width at its top, middle or bottom.
enum class Align : int { Top = 0, Center = 1, Bottom = 2 };

} // namespace Common
