#pragma once
// The Mine page's Share and Purchase lists: pages of the creations this
// device shared ("page_query_share_creation") and bought
// ("page_query_purchase_creation_list"), each row a tile that opens its
// creation as the device's own. On a print shop's device the share action
// answers with the shop's received print orders, whose rows another part
// makes (hooks.parsePrintOrderList).
//
// One page request of either list is in flight at a time. Each list keeps its
// own cursor and has-next flag, and a reply is taken only as the answer to
// the request its list has outstanding: a late or unasked page changes
// nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "collections/PurchaseCreationItem.h"
#include "collections/ShareCreationItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "scene/GalleryType.h"

namespace Collections {

struct ShareHooks {
    // ToolsManager.ViewCreation(tile): filled into the info panel and opened as owned.
    std::function<void(ShareCreationItem&)> viewShare;
    std::function<void(PurchaseCreationItem&)> viewPurchase;
    // The print order rows of a shop device's page (its tiles are not made here).
    std::function<host::Task<void>(Network::Json)> parsePrintOrderList;
    // NetManager.HasShop; unset reads the scene's NetManager.
    std::function<bool()> hasShop;
};

class ShareCreationController final : public host::Component {
public:
    static inline ShareCreationController* Instance = nullptr;

    // Scene values.
    host::Handle<host::ui::ScrollRect> shareCreationPanel, purchaseCreationPanel;
    int creationPageSize = 15;
    int printOrderPageSize = 10;
    host::Vector2 orderCellSize{940, 280};
    host::Vector2 creationCellSize{280, 280};
    host::Handle<ShareCreationItem> shareItemTemplate;
    host::Handle<PurchaseCreationItem> purchaseItemTemplate;

    ShareHooks hooks;

    // Each ends once its request is written, or at once when refused (no
    // network, a page request in flight, or no next page).
    host::Task<void> FirstPageShareCreation();
    host::Task<void> NextPageShareCreation();
    host::Task<void> FirstPagePurchaseCreation();
    host::Task<void> NextPagePurchaseCreation();

    // Each ends after the last row's tile is made (shares one a frame,
    // purchases loadCountAndRefresh a frame).
    host::Task<void> ParseShareCreationList(Network::Json body);
    host::Task<void> ParsePurchaseCreationList(Network::Json body);

    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind);

    // The pull-down and end-of-list tests of one frame for the Share or
    // Purchase tab; `shown` says the tab is the current one of the shown page.
    void PerFrame(Gallery::GalleryType list, bool shown);

    bool IsLoading() const { return _isLoading; }
    bool HasNextPage(Gallery::GalleryType list) const;
    const std::optional<std::string>& LastTime(Gallery::GalleryType list) const;
    // The kind of the page request waiting for its reply, if any.
    std::optional<Network::EventBusType> Outstanding() const { return outstanding_; }

    // "yyyy-MM-ddTHH:mm:ss" of a row's submit time as the server wrote it (no zone conversion); nullopt when it is no date.
    static std::optional<std::string> CursorOf(const std::string& submitTime);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override;

private:
    struct ListState {
        bool hasNextPage = false;
        std::optional<std::string> lastTime;
    };
    ListState& StateOf(Gallery::GalleryType list);
    bool HasShop() const;
    host::Task<void> RequestPage(Network::EventBusType kind, bool next);
    host::Routine TakePage(Network::EventBusType kind, Network::Json body);
    host::Routine EndOfList(Gallery::GalleryType list);
    void EndLoading();

    ListState share_, purchase_;
    bool _isLoading = false;
    std::optional<Network::EventBusType> outstanding_;
    bool measured_ = false;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Collections
