/*
 * Converts tip messages to their names and back through one table, in which a message's number is
 * its index. Both directions read that table, so the name of a valid value leads back to the same
 * value.
 */
#include "frame/LocalizedType.h"

namespace Common {
namespace {
// The order must follow the enum's numbers: NetConnectError stands at index 1 because its value is
// 1. The fixed size rejects a name too many when compiling, but not a missing one, which leaves an
// empty name at the end, nor two that are swapped.
constexpr std::array<std::string_view, kLocalizedTypeCount> kNames = {
    "NoRecordVideo",
    "NetConnectError",
    "InputError",
    "DuplicateNickname",
    "SubtractInstruction",
    "GroupInstruction",
    "TransformerInstruction",
    "ShareCreationSuccessfully",
    "ShareCreationFailed",
    "UploadSuccessfully",
    "UploadFailed",
    "ExportStlSuccessfully",
    "ExportStlFailed",
    "EmptyCreation",
    "QQCopyTextToClipboard",
    "SearchNoContent",
    "LearningCoinsTips",
    "DisablePurchasedTips",
    "CreationSubjectRequired",
    "CreationHasSavedToDraft",
    "CreationHasDeleted",
    "MoveCreationSuccessfully",
    "InvalidMobile",
    "SendCheckCodeSuccessfully",
    "SendCheckCodeFailed",
    "CheckCodeIsEmpty",
    "InvalidCheckCode",
    "MobileBoundOtherDevice",
    "NoAvailableMoveTarget",
    "NotSupportWithdraw",
    "CopySelectedObjects",
    "ExchangeLearningCoinsFailed",
    "DeleteSelectedObjects",
    "ModifyPublicCreationFailed",
    "ModifyPublishSuccessfully",
    "ExchangeLearningCoinsSuccessfully",
    "ExportStlTimesLimited",
    "ThankYouForYourKindFeedback",
    "NoOptionalShop",
    "PavilionModeOnSuccessfully",
    "PavilionModeOffSuccessfully",
    "InvalidIncomeAccount",
    "IncompleteFormInput",
    "NoOptionalExpressType",
    "TextContentHasCopied",
    "WithdrawAmountIsInvalid",
    "DeviceHasNotBoundMobile",
    "AlipayPayeeNotExist",
    "AlipayWithdrawNotInstant",
    "AlipayWithdrawSuccessfully",
    "InvalidRequest",
    "QrCodeHasSavedToGallery",
    "BlessingModeOnSuccessfully",
    "OnViewCreationMode",
    "ClickTooFast",
    "MysteryBoxModeOnSuccessfully",
    "DeleteAccountSuccessfully",
};
} // namespace

std::string_view LocalizedTypeName(LocalizedType type) {
    const int i = static_cast<int>(type);
    // A cast can put any int into the enum, so both ends are checked: 56 is the last valid index,
    // while -1 and 57 give an empty view.
    if (i < 0 || i >= kLocalizedTypeCount) return {};
    return kNames[static_cast<std::size_t>(i)];
}

// The match is exact and case-sensitive: "InputError" gives value 2, "inputerror" gives none.
std::optional<LocalizedType> LocalizedTypeFromName(std::string_view name) {
    for (int i = 0; i < kLocalizedTypeCount; ++i)
        if (kNames[static_cast<std::size_t>(i)] == name) return static_cast<LocalizedType>(i);
    return std::nullopt;
}

} // namespace Common
