// The request catalogue: every kind's value, bus address and action, the unused
// values, and the first-page and next-page kinds that share one action.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "net/EventBusType.h"

namespace Network {
namespace {

// One row of the expected table. It uses plain integers and text and not the enum's own names, so
// a renumbered or renamed kind shows up as a mismatch instead of changing both sides at once.
struct Expected {
    // The number behind the enum constant. Rows ascend by value but skip 60 to 62, so a row's
    // position equals its value only up to 59: value 63 is the row at index 60.
    int value;
    const char* name;
    const char* bus; // core, pay or standard
    const char* action;
};

// The server's published catalogue, kept here as data so that a slip in the
// code's table shows as a difference.
const Expected kExpected[] = {
        {0, "DeviceAdd", "core", "device_add"},
        {1, "OpenLatestCompetition", "standard", "page_query_question_list"},
        {2, "FirstPageQueryCompetitionList", "standard", "page_query_question_list"},
        {3, "NextPageQueryCompetitionList", "standard", "page_query_question_list"},
        {4, "FirstPageQueryCompetitionCreationList", "standard", "page_query_competition_creation_list"},
        {5, "NextPageQueryCompetitionCreationList", "standard", "page_query_competition_creation_list"},
        {6, "UpdateDeviceUsername", "core", "update_device_username"},
        {7, "FirstPageQueryCompetitionCreationOrderList", "standard", "page_query_competition_creation_order_list"},
        {8, "NextPageQueryCompetitionCreationOrderList", "standard", "page_query_competition_creation_order_list"},
        {9, "FirstPageQueryLibraryCreationList", "standard", "page_query_library_creation_list"},
        {10, "NextPageQueryLibraryCreationList", "standard", "page_query_library_creation_list"},
        {11, "DeleteUploadedLibraryCreation", "standard", "delete_uploaded_library_creation"},
        {12, "FindOwnAuth", "pay", "find_own_auth"},
        {13, "QueryClassificationTreeAndUpdateLayout", "standard", "query_classification_tree_new"},
        {14, "QueryClassificationTreeAndSelect", "standard", "query_classification_tree_new"},
        {15, "FirstPageQueryComponents", "standard", "page_query_components"},
        {16, "NextPageQueryComponents", "standard", "page_query_components"},
        {17, "DeleteUploadedComponent", "standard", "delete_uploaded_component"},
        {18, "CreatePayOrder", "pay", "create_pay_order"},
        {19, "FetchAllPayItems", "pay", "fetch_all_pay_items"},
        {20, "FetchDeviceInfo", "core", "fetch_device_info"},
        {21, "FirstPageQueryShopList", "standard", "page_query_shop_list"},
        {22, "PersonalPrintQueryShopList", "standard", "page_query_shop_list"},
        {23, "NextPageQueryShopList", "standard", "page_query_shop_list"},
        {24, "FirstPageQueryShopCreation", "standard", "page_query_shop_creation"},
        {25, "NextPageQueryShopCreation", "standard", "page_query_shop_creation"},
        {26, "CheckShopCreationUploaded", "standard", "check_shop_creation_uploaded"},
        {27, "BindDeviceReferrer", "core", "bind_device_referrer"},
        {28, "UpdateDeviceExpressDelivery", "core", "update_device_express_delivery"},
        {29, "SupportDeviceReferrer", "core", "support_device_referrer"},
        {30, "FirstPageQueryShareCreation", "standard", "page_query_share_creation"},
        {31, "NextPageQueryShareCreation", "standard", "page_query_share_creation"},
        {32, "FetchCreationPriceItems", "core", "fetch_creation_price_items"},
        {33, "PurchaseCreation", "standard", "purchase_creation"},
        {34, "CheckCreationHasPurchased", "standard", "check_creation_has_purchased"},
        {35, "MoveCreationToTarget", "standard", "move_creation_to_target"},
        {36, "FetchCheckCode", "core", "fetch_check_code_unchecked"},
        {37, "MobileLogin", "core", "mobile_login_unchecked"},
        {38, "DeviceBindMobile", "core", "device_bind_mobile_unchecked"},
        {39, "ExchangeIncomeToLearningCoins", "core", "exchange_income_to_learning_coins"},
        {40, "ModifyUploadedComponent", "standard", "modify_uploaded_component"},
        {41, "ModifyUploadedLibraryCreation", "standard", "modify_uploaded_library_creation"},
        {42, "DeleteSharedCreation", "standard", "delete_shared_creation"},
        {43, "FirstPageQueryPurchaseCreationList", "standard", "page_query_purchase_creation_list"},
        {44, "NextPageQueryPurchaseCreationList", "standard", "page_query_purchase_creation_list"},
        {45, "VerifyIOSReceipt", "pay", "verify_ios_receipt"},
        {46, "FetchTimesOfExportStlFree", "standard", "fetch_times_of_export_stl_free"},
        {47, "CommitDeviceFeedback", "core", "commit_device_feedback"},
        {48, "DevicePavilionModeOn", "core", "activate_device_pavilion_mode"},
        {49, "DevicePavilionModeOff", "core", "deactivate_device_pavilion_mode"},
        {50, "GetPrintOrderPrice", "pay", "get_print_order_price"},
        {51, "AlipayFaceToFacePayQrCode", "pay", "alipay_face_to_face_pay_qrcode"},
        {52, "AlipayQueryOrderStatus", "pay", "alipay_query_order_status"},
        {53, "AlipayCloseUnpaidOrder", "pay", "alipay_close_unpaid_order"},
        {54, "GetAvailableExpressTypes", "standard", "get_available_express_types"},
        {55, "MarkPrintOrderShipped", "standard", "mark_print_order_shipped"},
        {56, "WithDrawCashToAlipay", "pay", "withdraw_cash_to_alipay"},
        {57, "CreatePrintAlipayOrder", "pay", "create_print_alipay_order"},
        {58, "FirstPageQueryIncomeRecordList", "pay", "page_query_income_record_list"},
        {59, "NextPageQueryIncomeRecordList", "pay", "page_query_income_record_list"},
        {63, "AddDemand", "standard", "add_demand"},
        {64, "FirstPageQueryDemandList", "standard", "page_query_demand_list"},
        {65, "NextPageQueryDemandList", "standard", "page_query_demand_list"},
        {66, "FirstPageQueryDemandCreationList", "standard", "page_query_demand_creation_list"},
        {67, "NextPageQueryDemandCreationList", "standard", "page_query_demand_creation_list"},
        {68, "DeleteUploadedDemandCreation", "standard", "delete_uploaded_demand_creation"},
        {69, "ModifyUploadedDemandCreation", "standard", "modify_uploaded_demand_creation"},
        {70, "GenerateComponentQrcode", "core", "generate_component_qrcode"},
        {71, "ShowComponentQrcode", "core", "show_component_qrcode"},
        {72, "JoinInPrivateComponentByScanningQrcode", "core", "join_in_private_component_by_scanning_qrcode"},
        {73, "OnPavilionModeByScanningQrcode", "core", "on_pavilion_mode_by_scanning_qrcode"},
        {74, "OffPavilionModeByAdministrator", "core", "off_pavilion_mode_by_administrator"},
        {75, "FirstPageQueryPavilionModeDevices", "core", "page_query_pavilion_mode_devices"},
        {76, "NextPageQueryPavilionModeDevices", "core", "page_query_pavilion_mode_devices"},
        {77, "ShowPavilionModeInvitationQrcode", "core", "show_pavilion_mode_invitation_qrcode"},
        {78, "GeneratePavilionModeInvitationQrcode", "core", "generate_pavilion_mode_invitation_qrcode"},
        {79, "AllowToShowPublishCreationButton", "core", "allow_to_show_publish_creation_button"},
        {80, "GenerateExclusiveComponentAccessWeblink", "core", "generate_exclusive_component_access_weblink"},
        {81, "QueryPrintSpecList", "pay", "query_print_spec_list"},
        {82, "ShowBlessingModeInvitationQrcode", "core", "show_blessing_mode_invitation_qrcode"},
        {83, "GenerateBlessingModeInvitationQrcode", "core", "generate_blessing_mode_invitation_qrcode"},
        {84, "FirstPageQueryBlessingModeDevices", "core", "page_query_blessing_mode_devices"},
        {85, "NextPageQueryBlessingModeDevices", "core", "page_query_blessing_mode_devices"},
        {86, "OffBlessingModeByAdministrator", "core", "off_blessing_mode_by_administrator"},
        {87, "OnBlessingModeByScanningQrcode", "core", "on_blessing_mode_by_scanning_qrcode"},
        {88, "DeltaQueryBlessingOrderList", "standard", "delta_query_blessing_order_list"},
        {89, "DeltaQueryBlessingCreationList", "standard", "delta_query_blessing_creation_list"},
        {90, "ModifyDemand", "standard", "modify_demand"},
        {91, "FetchOneRandomCreation", "standard", "fetch_one_random_creation"},
        {92, "AllowToShowMirrorCreationQrcode", "core", "allow_to_show_mirror_creation_qrcode"},
        {93, "DeltaQueryPavilionCreationList", "standard", "delta_query_pavilion_creation_list"},
        {94, "SelectInvalidIDListFromIDList", "standard", "select_invalid_id_list_from_id_list"},
        {95, "OnMysteryBoxModeByScanningQrcode", "core", "on_mystery_box_mode_by_scanning_qrcode"},
        {96, "OffMysteryModeByAdministrator", "core", "off_mystery_mode_by_administrator"},
        {97, "FirstPageQueryMysteryModeDevices", "core", "page_query_mystery_mode_devices"},
        {98, "NextPageQueryMysteryModeDevices", "core", "page_query_mystery_mode_devices"},
        {99, "ShowMysteryModeInvitationQrcode", "core", "show_mystery_mode_invitation_qrcode"},
        {100, "GenerateMysteryBoxInvitationQrcode", "core", "generate_mystery_box_invitation_qrcode"},
        {101, "DeltaQueryMysteryCreationList", "standard", "delta_query_mystery_creation_list"},
        {102, "DeleteAccount", "core", "delete_account"},
        {103, "AllowToShowDeviceIdentityQrcode", "core", "allow_to_show_device_identity_qrcode"},
        {104, "ShowDeviceIdentityQrcode", "core", "show_device_identity_qrcode"},
        {105, "OnPavilionModeByManager", "core", "on_pavilion_mode_by_manager"},
        {106, "OnBlessingModeByManager", "core", "on_blessing_mode_by_manager"},
        {107, "OnMysteryBoxModeByManager", "core", "on_mystery_box_mode_by_manager"},
        {108, "FirstPageQueryDemandListToSelect", "standard", "page_query_demand_list"},
        {109, "NextPageQueryDemandListToSelect", "standard", "page_query_demand_list"},
};

// Expands the short bus name of a row, so "pay" becomes "pay-event-address". An unknown name is
// not caught here; it would show as an address mismatch in the test.
std::string AddressOf(const std::string& bus) { return bus + "-event-address"; }

TEST(EventBusCatalogue, EveryKindHasItsAddressAndAction) {
    // Equal sizes close the gap the loop leaves. The loop proves that each expected row is in the
    // catalogue, and with 107 distinct values on this side, the equal size leaves no room for an
    // entry the table doesn't list.
    ASSERT_EQ(EventBusCatalogue().size(), std::size(kExpected));
    for (const auto& e : kExpected) {
        SCOPED_TRACE(e.name);
        // The cast turns the row's number into a kind, so the lookup is tested by value and not by
        // an enum name that might have moved.
        auto info = LookUpEventBusType(static_cast<EventBusType>(e.value));
        // ASSERT and not EXPECT, because the lines below dereference the optional. It ends the
        // whole test at the first missing kind, and the trace names the row.
        ASSERT_TRUE(info.has_value());
        // Checks that the entry found carries the value asked for, which would expose a lookup
        // that lands on a neighbouring row.
        EXPECT_EQ(static_cast<int>(info->kind), e.value);
        EXPECT_EQ(info->name, e.name);
        EXPECT_EQ(info->address, AddressOf(e.bus));
        EXPECT_EQ(info->action, e.action);
        // The name is also available through a function of its own, and the two sources must
        // agree.
        EXPECT_EQ(EventBusTypeName(info->kind), e.name);
    }
    // A second check that doesn't go through the rows of kExpected: it tallies the catalogue's own
    // addresses. The three totals add up to 107, the size of the table, so moving a kind to
    // another bus changes two of them.
    std::map<std::string, int> perAddress;
    for (const auto& info : EventBusCatalogue()) ++perAddress[std::string(info.address)];
    EXPECT_EQ(perAddress["core-event-address"], 44);
    EXPECT_EQ(perAddress["pay-event-address"], 13);
    EXPECT_EQ(perAddress["standard-event-address"], 50);
    // Reading with [] has by now inserted any of the three keys that was absent, so the size can't
    // be below three here. What this line catches is a fourth address, such as a misspelt one.
    EXPECT_EQ(perAddress.size(), 3u);
}

TEST(EventBusCatalogue, GapsAndTheClosingValueAreNoRequests) {
    std::set<int> present;
    // Gathers the values from the catalogue itself, so the gaps are found by elimination and not
    // taken from the expected table.
    for (const auto& info : EventBusCatalogue()) present.insert(static_cast<int>(info.kind));
    std::set<int> missing;
    // 109 is the highest request value. Going on to 110 would add the closing value to the missing
    // set.
    for (int v = 0; v <= 109; ++v)
        if (!present.count(v)) missing.insert(v);
    // Comparing the whole set works in both directions: a value newly missing and a gap newly
    // filled both fail here.
    EXPECT_EQ(missing, (std::set<int>{60, 61, 62}));
    // The three gaps, the closing value, one past it and a negative number. With 107 entries for
    // values up to 109, a value can't serve as an index into the catalogue, so each of these has
    // to come back as an empty optional and not as some other kind's entry.
    for (int v : {60, 61, 62, 110, 111, -1}) {
        EXPECT_FALSE(LookUpEventBusType(static_cast<EventBusType>(v)).has_value()) << v;
    }
    EXPECT_EQ(static_cast<int>(EventBusType::LocalType), 110);
    // The closing value has a name although it has no catalogue entry, so a non-empty name does
    // not prove that a kind can be sent.
    EXPECT_EQ(EventBusTypeName(EventBusType::LocalType), "LocalType");
    // A value inside a gap gives an empty name and no failure, which callers that print a kind can
    // rely on.
    EXPECT_EQ(EventBusTypeName(static_cast<EventBusType>(61)), "");
}

TEST(EventBusCatalogue, FirstAndNextPageKindsShareAddressAndAction) {
    // Keyed by name so that a partner can be found from its spelling. The entries are copied into
    // the map.
    std::map<std::string, EventBusKindInfo> byName;
    for (const auto& info : EventBusCatalogue()) byName.emplace(std::string(info.name), info);
    int pairs = 0;
    for (const auto& [name, info] : byName) {
        // Only kinds that start with the prefix open a pair. Their NextPage partners are reached
        // through the lookup below and are not visited as starting points.
        if (name.rfind("FirstPage", 0) != 0) continue;
        // 9 is the length of "FirstPage", so "FirstPageQueryShopList" becomes
        // "NextPageQueryShopList". Pairing by name is needed because partners are not always
        // neighbours: these two have the values 21 and 23, with PersonalPrintQueryShopList between
        // them.
        const std::string next = "NextPage" + name.substr(9);
        auto it = byName.find(next);
        // Ends the test when the partner is missing, since the next lines read through the
        // iterator.
        ASSERT_NE(it, byName.end()) << name << " has no " << next;
        EXPECT_EQ(it->second.action, info.action) << name;
        EXPECT_EQ(it->second.address, info.address) << name;
        ++pairs;
    }
    // Guards against a loop that checks nothing. If the prefix changed, no name would match and
    // the test would pass empty without this count. A new paged list has to raise the number.
    EXPECT_EQ(pairs, 16);
    // The related kinds that share an action with a paged list.
    auto same = [&](const char* a, const char* b) {
        // at() throws for an unknown name, so a renamed kind fails the test instead of comparing
        // two empty entries.
        EXPECT_EQ(byName.at(a).action, byName.at(b).action) << a << " / " << b;
        EXPECT_EQ(byName.at(a).address, byName.at(b).address) << a << " / " << b;
    };
    // With its NextPage partner this makes three kinds, values 1 to 3, that all send
    // page_query_question_list. The action therefore can't tell their replies apart; only the kind
    // can.
    same("OpenLatestCompetition", "FirstPageQueryCompetitionList");
    same("PersonalPrintQueryShopList", "FirstPageQueryShopList");
    // Neither name has a page prefix, so the loop above does not reach this pair.
    same("QueryClassificationTreeAndUpdateLayout", "QueryClassificationTreeAndSelect");
    // Both are FirstPage kinds, and the loop has matched each with its own partner. This line
    // joins the two pairs, so the values 64, 65, 108 and 109 all share one action and address.
    same("FirstPageQueryDemandListToSelect", "FirstPageQueryDemandList");
}

} // namespace
} // namespace Network
