/*
 * Maps each request kind that has a row to its name, one of three event addresses and the request
 * text, all held in one constant table. Compile-time checks pin the table's size and order, and
 * the lookup relies on that order because it is a binary search. The name function goes through
 * the same lookup, after answering for the one kind it names without a row. Nothing here changes
 * at run time, so the functions share no mutable state, need no lock or set-up call, and may run
 * on the main thread and the I/O thread at once.
 */
#include "net/EventBusType.h"

#include <algorithm>
#include <array>

namespace Network {
namespace {

// These three short names keep the rows below readable. Each is a view of a constant from the
// header and holds no text of its own, so every row naming it refers to the same characters, and
// changing the header constant moves all of those rows together.
constexpr std::string_view kCore = kCoreEventAddress;
// The address cannot be told from the wording of a kind: GetPrintOrderPrice carries this one,
// while MarkPrintOrderShipped carries kStandard. Choose it row by row.
constexpr std::string_view kPay = kPayEventAddress;
// Related kinds can be split in the same way: PurchaseCreation is listed under this address, but
// FetchCreationPriceItems under kCore.
constexpr std::string_view kStandard = kStandardEventAddress;

// Rows must stay in ascending order of the enum's values, so a new row goes where its kind falls,
// not simply at the end. Enter each kind once, since a search would only ever return the first of
// two equal rows. The last text need not be unique: OpenLatestCompetition,
// FirstPageQueryCompetitionList and NextPageQueryCompetitionList all carry
// "page_query_question_list", so a kind cannot be recovered from it. Nor can it be derived from
// the name: DevicePavilionModeOn pairs with "activate_device_pavilion_mode". The first-page and
// next-page rows of one list share address and text, so change them together.
constexpr std::array kCatalogue = {
    EventBusKindInfo{EventBusType::DeviceAdd, "DeviceAdd", kCore, "device_add"},
    EventBusKindInfo{EventBusType::OpenLatestCompetition, "OpenLatestCompetition", kStandard, "page_query_question_list"},
    EventBusKindInfo{EventBusType::FirstPageQueryCompetitionList, "FirstPageQueryCompetitionList", kStandard, "page_query_question_list"},
    EventBusKindInfo{EventBusType::NextPageQueryCompetitionList, "NextPageQueryCompetitionList", kStandard, "page_query_question_list"},
    EventBusKindInfo{EventBusType::FirstPageQueryCompetitionCreationList, "FirstPageQueryCompetitionCreationList", kStandard, "page_query_competition_creation_list"},
    EventBusKindInfo{EventBusType::NextPageQueryCompetitionCreationList, "NextPageQueryCompetitionCreationList", kStandard, "page_query_competition_creation_list"},
    EventBusKindInfo{EventBusType::UpdateDeviceUsername, "UpdateDeviceUsername", kCore, "update_device_username"},
    EventBusKindInfo{EventBusType::FirstPageQueryCompetitionCreationOrderList, "FirstPageQueryCompetitionCreationOrderList", kStandard, "page_query_competition_creation_order_list"},
    EventBusKindInfo{EventBusType::NextPageQueryCompetitionCreationOrderList, "NextPageQueryCompetitionCreationOrderList", kStandard, "page_query_competition_creation_order_list"},
    EventBusKindInfo{EventBusType::FirstPageQueryLibraryCreationList, "FirstPageQueryLibraryCreationList", kStandard, "page_query_library_creation_list"},
    EventBusKindInfo{EventBusType::NextPageQueryLibraryCreationList, "NextPageQueryLibraryCreationList", kStandard, "page_query_library_creation_list"},
    EventBusKindInfo{EventBusType::DeleteUploadedLibraryCreation, "DeleteUploadedLibraryCreation", kStandard, "delete_uploaded_library_creation"},
    EventBusKindInfo{EventBusType::FindOwnAuth, "FindOwnAuth", kPay, "find_own_auth"},
    EventBusKindInfo{EventBusType::QueryClassificationTreeAndUpdateLayout, "QueryClassificationTreeAndUpdateLayout", kStandard, "query_classification_tree_new"},
    EventBusKindInfo{EventBusType::QueryClassificationTreeAndSelect, "QueryClassificationTreeAndSelect", kStandard, "query_classification_tree_new"},
    EventBusKindInfo{EventBusType::FirstPageQueryComponents, "FirstPageQueryComponents", kStandard, "page_query_components"},
    EventBusKindInfo{EventBusType::NextPageQueryComponents, "NextPageQueryComponents", kStandard, "page_query_components"},
    EventBusKindInfo{EventBusType::DeleteUploadedComponent, "DeleteUploadedComponent", kStandard, "delete_uploaded_component"},
    EventBusKindInfo{EventBusType::CreatePayOrder, "CreatePayOrder", kPay, "create_pay_order"},
    EventBusKindInfo{EventBusType::FetchAllPayItems, "FetchAllPayItems", kPay, "fetch_all_pay_items"},
    EventBusKindInfo{EventBusType::FetchDeviceInfo, "FetchDeviceInfo", kCore, "fetch_device_info"},
    EventBusKindInfo{EventBusType::FirstPageQueryShopList, "FirstPageQueryShopList", kStandard, "page_query_shop_list"},
    EventBusKindInfo{EventBusType::PersonalPrintQueryShopList, "PersonalPrintQueryShopList", kStandard, "page_query_shop_list"},
    EventBusKindInfo{EventBusType::NextPageQueryShopList, "NextPageQueryShopList", kStandard, "page_query_shop_list"},
    EventBusKindInfo{EventBusType::FirstPageQueryShopCreation, "FirstPageQueryShopCreation", kStandard, "page_query_shop_creation"},
    EventBusKindInfo{EventBusType::NextPageQueryShopCreation, "NextPageQueryShopCreation", kStandard, "page_query_shop_creation"},
    EventBusKindInfo{EventBusType::CheckShopCreationUploaded, "CheckShopCreationUploaded", kStandard, "check_shop_creation_uploaded"},
    EventBusKindInfo{EventBusType::BindDeviceReferrer, "BindDeviceReferrer", kCore, "bind_device_referrer"},
    EventBusKindInfo{EventBusType::UpdateDeviceExpressDelivery, "UpdateDeviceExpressDelivery", kCore, "update_device_express_delivery"},
    EventBusKindInfo{EventBusType::SupportDeviceReferrer, "SupportDeviceReferrer", kCore, "support_device_referrer"},
    EventBusKindInfo{EventBusType::FirstPageQueryShareCreation, "FirstPageQueryShareCreation", kStandard, "page_query_share_creation"},
    EventBusKindInfo{EventBusType::NextPageQueryShareCreation, "NextPageQueryShareCreation", kStandard, "page_query_share_creation"},
    EventBusKindInfo{EventBusType::FetchCreationPriceItems, "FetchCreationPriceItems", kCore, "fetch_creation_price_items"},
    EventBusKindInfo{EventBusType::PurchaseCreation, "PurchaseCreation", kStandard, "purchase_creation"},
    EventBusKindInfo{EventBusType::CheckCreationHasPurchased, "CheckCreationHasPurchased", kStandard, "check_creation_has_purchased"},
    EventBusKindInfo{EventBusType::MoveCreationToTarget, "MoveCreationToTarget", kStandard, "move_creation_to_target"},
    EventBusKindInfo{EventBusType::FetchCheckCode, "FetchCheckCode", kCore, "fetch_check_code_unchecked"},
    EventBusKindInfo{EventBusType::MobileLogin, "MobileLogin", kCore, "mobile_login_unchecked"},
    EventBusKindInfo{EventBusType::DeviceBindMobile, "DeviceBindMobile", kCore, "device_bind_mobile_unchecked"},
    EventBusKindInfo{EventBusType::ExchangeIncomeToLearningCoins, "ExchangeIncomeToLearningCoins", kCore, "exchange_income_to_learning_coins"},
    EventBusKindInfo{EventBusType::ModifyUploadedComponent, "ModifyUploadedComponent", kStandard, "modify_uploaded_component"},
    EventBusKindInfo{EventBusType::ModifyUploadedLibraryCreation, "ModifyUploadedLibraryCreation", kStandard, "modify_uploaded_library_creation"},
    EventBusKindInfo{EventBusType::DeleteSharedCreation, "DeleteSharedCreation", kStandard, "delete_shared_creation"},
    EventBusKindInfo{EventBusType::FirstPageQueryPurchaseCreationList, "FirstPageQueryPurchaseCreationList", kStandard, "page_query_purchase_creation_list"},
    EventBusKindInfo{EventBusType::NextPageQueryPurchaseCreationList, "NextPageQueryPurchaseCreationList", kStandard, "page_query_purchase_creation_list"},
    EventBusKindInfo{EventBusType::VerifyIOSReceipt, "VerifyIOSReceipt", kPay, "verify_ios_receipt"},
    EventBusKindInfo{EventBusType::FetchTimesOfExportStlFree, "FetchTimesOfExportStlFree", kStandard, "fetch_times_of_export_stl_free"},
    EventBusKindInfo{EventBusType::CommitDeviceFeedback, "CommitDeviceFeedback", kCore, "commit_device_feedback"},
    EventBusKindInfo{EventBusType::DevicePavilionModeOn, "DevicePavilionModeOn", kCore, "activate_device_pavilion_mode"},
    EventBusKindInfo{EventBusType::DevicePavilionModeOff, "DevicePavilionModeOff", kCore, "deactivate_device_pavilion_mode"},
    EventBusKindInfo{EventBusType::GetPrintOrderPrice, "GetPrintOrderPrice", kPay, "get_print_order_price"},
    EventBusKindInfo{EventBusType::AlipayFaceToFacePayQrCode, "AlipayFaceToFacePayQrCode", kPay, "alipay_face_to_face_pay_qrcode"},
    EventBusKindInfo{EventBusType::AlipayQueryOrderStatus, "AlipayQueryOrderStatus", kPay, "alipay_query_order_status"},
    EventBusKindInfo{EventBusType::AlipayCloseUnpaidOrder, "AlipayCloseUnpaidOrder", kPay, "alipay_close_unpaid_order"},
    EventBusKindInfo{EventBusType::GetAvailableExpressTypes, "GetAvailableExpressTypes", kStandard, "get_available_express_types"},
    EventBusKindInfo{EventBusType::MarkPrintOrderShipped, "MarkPrintOrderShipped", kStandard, "mark_print_order_shipped"},
    EventBusKindInfo{EventBusType::WithDrawCashToAlipay, "WithDrawCashToAlipay", kPay, "withdraw_cash_to_alipay"},
    EventBusKindInfo{EventBusType::CreatePrintAlipayOrder, "CreatePrintAlipayOrder", kPay, "create_print_alipay_order"},
    EventBusKindInfo{EventBusType::FirstPageQueryIncomeRecordList, "FirstPageQueryIncomeRecordList", kPay, "page_query_income_record_list"},
    EventBusKindInfo{EventBusType::NextPageQueryIncomeRecordList, "NextPageQueryIncomeRecordList", kPay, "page_query_income_record_list"},
    EventBusKindInfo{EventBusType::AddDemand, "AddDemand", kStandard, "add_demand"},
    EventBusKindInfo{EventBusType::FirstPageQueryDemandList, "FirstPageQueryDemandList", kStandard, "page_query_demand_list"},
    EventBusKindInfo{EventBusType::NextPageQueryDemandList, "NextPageQueryDemandList", kStandard, "page_query_demand_list"},
    EventBusKindInfo{EventBusType::FirstPageQueryDemandCreationList, "FirstPageQueryDemandCreationList", kStandard, "page_query_demand_creation_list"},
    EventBusKindInfo{EventBusType::NextPageQueryDemandCreationList, "NextPageQueryDemandCreationList", kStandard, "page_query_demand_creation_list"},
    EventBusKindInfo{EventBusType::DeleteUploadedDemandCreation, "DeleteUploadedDemandCreation", kStandard, "delete_uploaded_demand_creation"},
    EventBusKindInfo{EventBusType::ModifyUploadedDemandCreation, "ModifyUploadedDemandCreation", kStandard, "modify_uploaded_demand_creation"},
    EventBusKindInfo{EventBusType::GenerateComponentQrcode, "GenerateComponentQrcode", kCore, "generate_component_qrcode"},
    EventBusKindInfo{EventBusType::ShowComponentQrcode, "ShowComponentQrcode", kCore, "show_component_qrcode"},
    EventBusKindInfo{EventBusType::JoinInPrivateComponentByScanningQrcode, "JoinInPrivateComponentByScanningQrcode", kCore, "join_in_private_component_by_scanning_qrcode"},
    EventBusKindInfo{EventBusType::OnPavilionModeByScanningQrcode, "OnPavilionModeByScanningQrcode", kCore, "on_pavilion_mode_by_scanning_qrcode"},
    EventBusKindInfo{EventBusType::OffPavilionModeByAdministrator, "OffPavilionModeByAdministrator", kCore, "off_pavilion_mode_by_administrator"},
    EventBusKindInfo{EventBusType::FirstPageQueryPavilionModeDevices, "FirstPageQueryPavilionModeDevices", kCore, "page_query_pavilion_mode_devices"},
    EventBusKindInfo{EventBusType::NextPageQueryPavilionModeDevices, "NextPageQueryPavilionModeDevices", kCore, "page_query_pavilion_mode_devices"},
    EventBusKindInfo{EventBusType::ShowPavilionModeInvitationQrcode, "ShowPavilionModeInvitationQrcode", kCore, "show_pavilion_mode_invitation_qrcode"},
    EventBusKindInfo{EventBusType::GeneratePavilionModeInvitationQrcode, "GeneratePavilionModeInvitationQrcode", kCore, "generate_pavilion_mode_invitation_qrcode"},
    EventBusKindInfo{EventBusType::AllowToShowPublishCreationButton, "AllowToShowPublishCreationButton", kCore, "allow_to_show_publish_creation_button"},
    EventBusKindInfo{EventBusType::GenerateExclusiveComponentAccessWeblink, "GenerateExclusiveComponentAccessWeblink", kCore, "generate_exclusive_component_access_weblink"},
    EventBusKindInfo{EventBusType::QueryPrintSpecList, "QueryPrintSpecList", kPay, "query_print_spec_list"},
    EventBusKindInfo{EventBusType::ShowBlessingModeInvitationQrcode, "ShowBlessingModeInvitationQrcode", kCore, "show_blessing_mode_invitation_qrcode"},
    EventBusKindInfo{EventBusType::GenerateBlessingModeInvitationQrcode, "GenerateBlessingModeInvitationQrcode", kCore, "generate_blessing_mode_invitation_qrcode"},
    EventBusKindInfo{EventBusType::FirstPageQueryBlessingModeDevices, "FirstPageQueryBlessingModeDevices", kCore, "page_query_blessing_mode_devices"},
    EventBusKindInfo{EventBusType::NextPageQueryBlessingModeDevices, "NextPageQueryBlessingModeDevices", kCore, "page_query_blessing_mode_devices"},
    EventBusKindInfo{EventBusType::OffBlessingModeByAdministrator, "OffBlessingModeByAdministrator", kCore, "off_blessing_mode_by_administrator"},
    EventBusKindInfo{EventBusType::OnBlessingModeByScanningQrcode, "OnBlessingModeByScanningQrcode", kCore, "on_blessing_mode_by_scanning_qrcode"},
    EventBusKindInfo{EventBusType::DeltaQueryBlessingOrderList, "DeltaQueryBlessingOrderList", kStandard, "delta_query_blessing_order_list"},
    EventBusKindInfo{EventBusType::DeltaQueryBlessingCreationList, "DeltaQueryBlessingCreationList", kStandard, "delta_query_blessing_creation_list"},
    EventBusKindInfo{EventBusType::ModifyDemand, "ModifyDemand", kStandard, "modify_demand"},
    EventBusKindInfo{EventBusType::FetchOneRandomCreation, "FetchOneRandomCreation", kStandard, "fetch_one_random_creation"},
    EventBusKindInfo{EventBusType::AllowToShowMirrorCreationQrcode, "AllowToShowMirrorCreationQrcode", kCore, "allow_to_show_mirror_creation_qrcode"},
    EventBusKindInfo{EventBusType::DeltaQueryPavilionCreationList, "DeltaQueryPavilionCreationList", kStandard, "delta_query_pavilion_creation_list"},
    EventBusKindInfo{EventBusType::SelectInvalidIDListFromIDList, "SelectInvalidIDListFromIDList", kStandard, "select_invalid_id_list_from_id_list"},
    EventBusKindInfo{EventBusType::OnMysteryBoxModeByScanningQrcode, "OnMysteryBoxModeByScanningQrcode", kCore, "on_mystery_box_mode_by_scanning_qrcode"},
    EventBusKindInfo{EventBusType::OffMysteryModeByAdministrator, "OffMysteryModeByAdministrator", kCore, "off_mystery_mode_by_administrator"},
    EventBusKindInfo{EventBusType::FirstPageQueryMysteryModeDevices, "FirstPageQueryMysteryModeDevices", kCore, "page_query_mystery_mode_devices"},
    EventBusKindInfo{EventBusType::NextPageQueryMysteryModeDevices, "NextPageQueryMysteryModeDevices", kCore, "page_query_mystery_mode_devices"},
    EventBusKindInfo{EventBusType::ShowMysteryModeInvitationQrcode, "ShowMysteryModeInvitationQrcode", kCore, "show_mystery_mode_invitation_qrcode"},
    EventBusKindInfo{EventBusType::GenerateMysteryBoxInvitationQrcode, "GenerateMysteryBoxInvitationQrcode", kCore, "generate_mystery_box_invitation_qrcode"},
    EventBusKindInfo{EventBusType::DeltaQueryMysteryCreationList, "DeltaQueryMysteryCreationList", kStandard, "delta_query_mystery_creation_list"},
    EventBusKindInfo{EventBusType::DeleteAccount, "DeleteAccount", kCore, "delete_account"},
    EventBusKindInfo{EventBusType::AllowToShowDeviceIdentityQrcode, "AllowToShowDeviceIdentityQrcode", kCore, "allow_to_show_device_identity_qrcode"},
    EventBusKindInfo{EventBusType::ShowDeviceIdentityQrcode, "ShowDeviceIdentityQrcode", kCore, "show_device_identity_qrcode"},
    EventBusKindInfo{EventBusType::OnPavilionModeByManager, "OnPavilionModeByManager", kCore, "on_pavilion_mode_by_manager"},
    EventBusKindInfo{EventBusType::OnBlessingModeByManager, "OnBlessingModeByManager", kCore, "on_blessing_mode_by_manager"},
    EventBusKindInfo{EventBusType::OnMysteryBoxModeByManager, "OnMysteryBoxModeByManager", kCore, "on_mystery_box_mode_by_manager"},
    EventBusKindInfo{EventBusType::FirstPageQueryDemandListToSelect, "FirstPageQueryDemandListToSelect", kStandard, "page_query_demand_list"},
    EventBusKindInfo{EventBusType::NextPageQueryDemandListToSelect, "NextPageQueryDemandListToSelect", kStandard, "page_query_demand_list"},
};

// The array takes its length from the rows, so a row lost or added by accident would otherwise go
// unnoticed; change this number together with the table. It counts rows, not enumerators: a kind
// declared in the enum but given no row still compiles, and shows up only at run time as an empty
// lookup.
static_assert(kCatalogue.size() == 107);
// The binary search gives correct answers only on a sorted table; with two rows swapped it could
// miss a kind that is present. Checking here turns that into a build error and costs nothing at
// run time. The comparison has to be the same ordering by kind that the search uses. Equal
// neighbours also count as sorted, so this line does not enforce one row per kind. If it fails
// after an enum change, move the rows to match the new values.
static_assert(std::is_sorted(kCatalogue.begin(), kCatalogue.end(),
                             [](const EventBusKindInfo& a, const EventBusKindInfo& b) { return a.kind < b.kind; }));

} // namespace

// The span refers to the table itself and copies nothing. The table has static storage and is
// built at compile time, so the span stays valid for the whole run and can be used even while
// other globals are being initialised. Iterating it yields rows in enum order, and the elements
// are const, so callers cannot alter them.
std::span<const EventBusKindInfo> EventBusCatalogue() { return kCatalogue; }

// Gives the row for a kind, or no value when the table has none. That covers LocalType, which has
// no row, and a number cast to the enum that matches no enumerator. Callers must therefore test
// the result before using it. For example, FindOwnAuth has twelve rows before it, so the search
// stops at the thirteenth and returns the kPay address with "find_own_auth".
std::optional<EventBusKindInfo> LookUpEventBusType(EventBusType kind) {
    // Finds the first row whose kind is not less than the one asked for, in about seven
    // comparisons for 107 rows. The comparator takes a row on the left and a bare kind on the
    // right, the argument order lower_bound calls it with, so no dummy row has to be built for the
    // search.
    auto it = std::lower_bound(kCatalogue.begin(), kCatalogue.end(), kind,
                               [](const EventBusKindInfo& e, EventBusType k) { return e.kind < k; });
    // A lower bound is only the place where the kind would belong, so it still has to be compared.
    // For a kind above the last row the result is end(), which must not be dereferenced; the end
    // test therefore stands on the left, where the short circuit protects the second half.
    if (it == kCatalogue.end() || it->kind != kind) return std::nullopt;
    // The caller receives its own copy of the row, so changing it leaves the table untouched. The
    // texts behind the copy are still the constants of the program and are not duplicated.
    return *it;
}

// Gives the enumerator's spelling as text, for instance "DeviceAdd" for EventBusType::DeviceAdd.
// It does not return the request text, which for the same kind is "device_add". An unknown kind
// yields an empty view rather than an exception, so a caller that needs to tell the cases apart
// can test for empty.
std::string_view EventBusTypeName(EventBusType kind) {
    // LocalType has to be answered before the lookup: it has no row in the table, so without this
    // line its name would come out empty, just like that of an unknown value.
    if (kind == EventBusType::LocalType) return "LocalType";
    // Using the shared search keeps the names in one place: a new row is enough to give its kind a
    // name here.
    auto info = LookUpEventBusType(kind);
    // The view outlives the local copy it is read from, because the name is a string literal in
    // the table and not storage inside info. Keep the names as literals: a row owning its text
    // would leave this view dangling on return. The explicit empty view gives both branches a
    // common type.
    return info ? info->name : std::string_view{};
}

} // namespace Network
