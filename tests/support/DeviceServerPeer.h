#pragma once
// An event-bus peer that plays the server's side of the device state: it
// answers "device_add", "fetch_device_info", "update_device_username",
// "find_own_auth", the three allow-to-show requests and
// "fetch_one_random_creation" from a state the test changes as it goes, and
// keeps the order in which the actions came.
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/EventBusPeer.h"

namespace tuvo::test {

class DeviceServerPeer {
public:
    // How the peer answers an action.
    enum class Answer {
        Normal,   // a success reply
        Error,    // "message" with {"success": false, "msg": ...}
        SysError, // "err" with a message
        Close,    // closes the connection without a reply
    };

    DeviceServerPeer();
    DeviceServerPeer(const DeviceServerPeer&) = delete;
    DeviceServerPeer& operator=(const DeviceServerPeer&) = delete;

    int port() const { return peer_.port(); }
    EventBusPeer& peer() { return peer_; }

    // The device record sent as "data" of "fetch_device_info": every key, with
    // "use_scene_type" as last set (left out when unset).
    nlohmann::ordered_json Record() const;
    // Replaces the whole record (a test leaves keys out or breaks them).
    void SetRecord(nlohmann::ordered_json record);
    void SetUseSceneType(std::optional<int> type);
    void SetValid(bool valid);
    // Without "data" at all.
    void SetRecordWithoutData(bool on);

    // The rights codes of "find_own_auth"; a non-array value is sent as it is.
    void SetRights(nlohmann::ordered_json codes);
    // "allow" of one of the allow-to-show actions.
    void SetAllow(const std::string& action, bool allow);
    // Nicknames already taken: renaming to one of them is refused.
    void TakeNickname(const std::string& name);

    void SetAnswer(const std::string& action, Answer answer);
    // "data" of "fetch_one_random_creation"; nullopt sends the reply without "data".
    void SetRandomCreation(std::optional<nlohmann::ordered_json> data);

    // Actions in the order they arrived, and the bodies of one action.
    std::vector<std::string> Actions() const;
    std::vector<nlohmann::ordered_json> Bodies(const std::string& action) const;
    std::size_t Count(const std::string& action) const;

    static constexpr const char* kRefusedNicknameMessage = "昵称已被使用";

    // ---- the account actions ----
    // The one check code the peer sends to every mobile.
    static constexpr const char* kCheckCode = "246810";
    // A mobile that logs in (login and binding answer with its token).
    void RegisterMobile(const std::string& mobile);
    // A mobile bound to another device: binding it answers code 1.
    void BindElsewhere(const std::string& mobile);
    // Forces the "code" of a failed reply to "mobile_login_unchecked",
    // "device_bind_mobile_unchecked" or "withdraw_cash_to_alipay"; nullopt ends it.
    void ForceCode(const std::string& action, std::optional<int> code);
    // The income records, newest first; each an object with "record_value",
    // "origin_income" and "record_time" (or whatever a test breaks).
    void SetIncomeRecords(std::vector<nlohmann::ordered_json> rows);
    // The token of a mobile that logged in or bound, or "".
    std::string TokenOf(const std::string& mobile) const;

    // ---- display modes (DeviceServerPeerModes.cpp) ----
    // The display-mode queries: "delta_query_blessing_creation_list",
    // "delta_query_blessing_order_list", "delta_query_pavilion_creation_list",
    // "select_invalid_id_list_from_id_list" and "delta_query_mystery_creation_list".
    // Each takes the next queued reply of its action, else {"success": true, "data": []}.
    static bool IsDisplayModeAction(const std::string& action);
    // Queues {"success": true, "data": data}, sent after `delay`.
    void QueueModeReply(const std::string& action, nlohmann::ordered_json data,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Queues a whole reply body (one without "data", say).
    void QueueModeReplyBody(const std::string& action, nlohmann::ordered_json body,
                            std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    std::size_t QueuedModeReplies(const std::string& action) const;

    // ---- payments (DeviceServerPay.cpp) ----
    // The items of "fetch_all_pay_items" for one exchange type (1: print
    // credits, 2: learning coins); each as the server sends it.
    void SetPayItems(int exchangeType, std::vector<nlohmann::ordered_json> items);
    static std::vector<nlohmann::ordered_json> DefaultPayItems(int exchangeType);
    // Receipts "verify_ios_receipt" accepted, in order.
    std::vector<std::string> VerifiedReceipts() const;

    // ---- QR codes (DeviceServerQrcode.cpp) ----
    // Replaces the "data" of one QR action's replies (nullopt: the reply has no
    // "data"); without it the peer answers from its own state.
    void SetQrcodeData(const std::string& action, std::optional<nlohmann::ordered_json> data);


    // ---- QR administration (DeviceServerAdmin.cpp) ----
    // The devices that joined a mode ("pavilion", "blessing", "mystery"), each
    // {"device", "username", "join_time"}, paged by "pageSIze" with the next
    // row's position as the cursor (0 after the last page).
    void SetModeDevices(const std::string& mode, std::vector<nlohmann::ordered_json> rows);
    // A whole "data" object the mode's next device-list reply sends instead
    // (a cursor that repeats, "success" false, a bad row).
    void QueueModeDevicesPage(const std::string& mode, nlohmann::ordered_json data);
    // A demand row of the board `owner` (a device's server id, or "system"),
    // newest first: {"id", "create_time", "summary", "detail", "device_id", "own", "scene"}.
    void AddDemand(const std::string& owner, nlohmann::ordered_json row);
    // A device hash the manager requests may switch on.
    void AddKnownDevice(const std::string& deviceIdHash);

    // ---- print orders, STL export counts and purchases (DeviceServerPrint.cpp) ----
    // "page_query_shop_list", "query_print_spec_list", "create_print_alipay_order"
    // (refused unless "sign" covers "out_trade_no" and "price"),
    // "fetch_times_of_export_stl_free", "purchase_creation" (debits the
    // record's balance) and "check_creation_has_purchased".
    void SetShops(nlohmann::ordered_json rows);
    static nlohmann::ordered_json DefaultShops();
    // "data" of "query_print_spec_list", sent as it is.
    void SetPrintSpec(nlohmann::ordered_json data);
    static nlohmann::ordered_json DefaultPrintSpec();
    void SetFreeStlExports(int count);
    // A creation's price in hundredths of a learning coin (unlisted ones are free).
    void SetCreationPrice(std::int64_t id, int price);
    std::vector<std::int64_t> Purchased() const;
    // The server's signature over an order's number and price.
    static std::string PrintOrderSign(const std::string& outTradeNo, int price);
    // The replies of one of these actions come after `delay`.
    void SetPrintDelay(const std::string& action, std::chrono::milliseconds delay);
    // ---- the shop (DeviceServerShop.cpp) ----
    // "data" of "query_classification_tree_new"; nullopt sends the reply
    // without "data". At first an empty tree; DefaultClassificationTree is a
    // public main 7 with subs 8 and 9, a public main 10 without subs and main
    // 11 owned by another device.
    void SetClassificationTree(std::optional<nlohmann::ordered_json> data);
    static nlohmann::ordered_json DefaultClassificationTree();
    // "data" of "fetch_creation_price_items" (learning coins); nullopt: no "data".
    void SetCreationPrices(std::optional<nlohmann::ordered_json> data);
    // The shop's replies ("query_classification_tree_new", "fetch_creation_price_items",
    // "move_creation_to_target", "modify_uploaded_component",
    // "modify_uploaded_demand_creation", "delete_shared_creation") wait this long.
    void SetShopDelay(const std::string& action, std::chrono::milliseconds delay);

    // ---- the component library (DeviceServerCollections.cpp) ----
    // The tree the pages read is the shop's, set with SetClassificationTree.
    // The rows of one classification for "page_query_components", any order:
    // pages go newest first by "submit_time", after "last_submit_time" when given.
    void SetComponents(int classificationId, std::vector<nlohmann::ordered_json> rows);
    // Every reply of "page_query_components" waits this long first.
    void SetComponentDelay(std::chrono::milliseconds delay);
    // The ids "delete_uploaded_component" removed, in order.
    std::vector<std::int64_t> DeletedComponents() const;
    // A small tree: a one-level classification 7 and a tabbed one 8 with subs 81 and 82.
    static nlohmann::ordered_json SampleClassificationTree();

    // ---- demand strips (DeviceServerDemand.cpp) ----
    // The creations submitted to one demand for "page_query_demand_creation_list",
    // any order: pages go newest first by "submit_time", after "last_submit_time"
    // when given, behind the header row {"demand_id"}.
    void SetDemandCreations(std::int64_t demandId, std::vector<nlohmann::ordered_json> rows);
    // The ids "delete_uploaded_demand_creation" removed, in order.
    std::vector<std::int64_t> DeletedDemandCreations() const;

    // ---- competitions (DeviceServerCompetition.cpp) ----
    // The competitions of "page_query_question_list", each a row as sent
    // ({"id", "rank", "rank_show", "summary", "detail", "limits", ...}), listed
    // by falling "id", after "last_id" when given.
    void AddCompetition(nlohmann::ordered_json row);
    // The entries of one competition: "page_query_competition_creation_list"
    // pages them by falling "answer_time" (after "last_answer_time"),
    // "page_query_competition_creation_order_list" by rising "weights" (after
    // "last_weights").
    void SetCompetitionEntries(std::int64_t competitionId, std::vector<nlohmann::ordered_json> rows);
    // Every competition reply waits this long first.
    void SetCompetitionDelay(std::chrono::milliseconds delay);

    // ---- shop orders (DeviceServerCompetition.cpp) ----
    // An order of "page_query_shop_creation", placed by the device `ownerDeviceId`
    // (as sent in "device_id"; "*" places it for every device). A shop device (SetShopDevice) is sent every
    // order, any other device its own; pages go newest first by "submit_time",
    // after "last_submit_time" when given. The body's "has_shop" decides nothing.
    void AddShopOrder(const std::string& ownerDeviceId, nlohmann::ordered_json row);
    void SetShopDevice(const std::string& deviceId);
    // Every order-list reply waits this long first.
    void SetShopOrderDelay(std::chrono::milliseconds delay);
    // ---- shares and purchases (DeviceServerShares.cpp) ----
    // The rows of "page_query_share_creation" and "page_query_purchase_creation_list",
    // any order: pages go newest first, after "last_submit_time" when given.
    void SetShares(std::vector<nlohmann::ordered_json> rows);
    void SetPurchases(std::vector<nlohmann::ordered_json> rows);
    // Every reply of one of the two actions waits this long first.
    void SetShareDelay(const std::string& action, std::chrono::milliseconds delay);
    static nlohmann::ordered_json ShareRow(std::int64_t id, const std::string& time, const std::string& path = "share1");
    static nlohmann::ordered_json PurchaseRow(std::int64_t id, const std::string& time, const std::string& path = "p1");


private:
    // Called with the lock held; nullopt for an action outside the demand strips.
    std::optional<PeerScript> RespondDemand(const std::string& action, const nlohmann::ordered_json& body);
    std::map<std::int64_t, std::vector<nlohmann::ordered_json>> demandCreations_;
    std::vector<std::int64_t> deletedDemandCreations_;
    // Called with the lock held; nullopt for an action that is not a QR one.
    std::optional<nlohmann::ordered_json> RespondQrcode(const std::string& action, const nlohmann::ordered_json& body);
    std::map<std::string, std::optional<nlohmann::ordered_json>> qrcodeData_;
    std::set<std::string> invitations_; // the modes whose invitation codes were made
    // Called with the lock held; nullopt for any other action.
    std::optional<PeerScript> RespondPrint(const std::string& action, const nlohmann::ordered_json& body);
    nlohmann::ordered_json shops_ = DefaultShops();
    nlohmann::ordered_json printSpec_ = DefaultPrintSpec();
    int freeStlExports_ = 3;
    std::map<std::int64_t, int> creationPrices_;
    std::vector<std::int64_t> purchased_;
    std::map<std::string, std::chrono::milliseconds> printDelays_;
    int printOrders_ = 0;
    // Called with the lock held; nullopt for an action outside the component library.
    std::optional<PeerScript> RespondCollections(const std::string& action, const nlohmann::ordered_json& body);
    std::map<int, std::vector<nlohmann::ordered_json>> components_;
    std::chrono::milliseconds componentDelay_{0};
    std::vector<std::int64_t> deletedComponents_;
    // Called with the lock held; nullopt for any other action.
    std::optional<PeerScript> RespondShares(const std::string& action, const nlohmann::ordered_json& body);
    std::vector<nlohmann::ordered_json> shares_, purchases_;
    std::map<std::string, std::chrono::milliseconds> shareDelays_;

    // Called with the lock held; nullopt for an action outside the order and competition lists.
    std::optional<PeerScript> RespondCompetition(const std::string& action, const nlohmann::ordered_json& body);
    std::vector<std::pair<std::string, nlohmann::ordered_json>> shopOrders_;
    std::set<std::string> shopDevices_;
    std::chrono::milliseconds shopOrderDelay_{0};
    std::vector<nlohmann::ordered_json> competitions_;
    std::map<std::int64_t, std::vector<nlohmann::ordered_json>> competitionEntries_;
    std::chrono::milliseconds competitionDelay_{0};
    // Called with the lock held; nullopt for an action that is not a payment.
    std::optional<nlohmann::ordered_json> RespondPay(const std::string& action, const nlohmann::ordered_json& body);
    std::map<int, std::vector<nlohmann::ordered_json>> payItems_ = {{1, DefaultPayItems(1)}, {2, DefaultPayItems(2)}};
    std::vector<std::string> verifiedReceipts_;
    int orders_ = 0;

    // Called with the lock held; nullopt for an action that is not one of the QR administration's.
    std::optional<nlohmann::ordered_json> RespondAdmin(const std::string& action, const nlohmann::ordered_json& body);
    std::map<std::string, std::vector<nlohmann::ordered_json>> modeDevices_;
    std::map<std::string, std::deque<nlohmann::ordered_json>> modeDevicePages_;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> demands_;
    std::set<std::string> knownDevices_;
    // Called with the lock held; nullopt for an action that is not the shop's.
    std::optional<PeerScript> RespondShop(const std::string& action, const nlohmann::ordered_json& body);
    std::optional<nlohmann::ordered_json> classificationTree_ = nlohmann::ordered_json::array();
    std::optional<nlohmann::ordered_json> priceItems_ = nlohmann::ordered_json::array({0, 0.5, 2});
    std::map<std::string, std::chrono::milliseconds> shopDelays_;

    PeerScript Respond(const ReceivedRequest& request);
    // The account actions' reply; nullopt for an action that is not one of them.
    std::optional<nlohmann::ordered_json> RespondAccount(const std::string& action, const nlohmann::ordered_json& body,
                                                        const std::string& token);
    std::string IssueToken(const std::string& mobile);
    // Called with the lock held; nullopt for any other action.
    std::optional<PeerScript> RespondDisplayMode(const std::string& action);
    std::map<std::string, std::deque<std::pair<nlohmann::ordered_json, std::chrono::milliseconds>>> modeReplies_;

    mutable std::mutex mutex_;
    nlohmann::ordered_json record_;
    bool withoutData_ = false;
    nlohmann::ordered_json rights_ = nlohmann::ordered_json::array();
    std::map<std::string, bool> allow_;
    std::set<std::string> taken_;
    std::map<std::string, Answer> answers_;
    std::optional<nlohmann::ordered_json> randomCreation_ =
        nlohmann::ordered_json{{"classification_id", 7}, {"creation_name", "c0ffee.es.creation"}, {"path", "a1b2c3"}};
    std::map<std::string, std::string> tokens_; // mobile -> token
    std::set<std::string> registered_, boundElsewhere_;
    std::map<std::string, int> forcedCodes_;
    std::vector<nlohmann::ordered_json> incomeRecords_;
    int issued_ = 0;
    EventBusPeer peer_; // last: its thread is stopped before the state above goes
};

} // namespace tuvo::test
