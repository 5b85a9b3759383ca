#pragma once
// The Order page of the creation list: the shop orders the server returns for
// this device, a page at a time (pull-down refresh, scroll-end paging, rows
// built a few per frame). Every switch to the Order tab reloads the first page.
#include <cstdint>
#include <optional>
#include <string>

#include "collections/ShopOrderItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Collections {

class ShopOrderController final : public host::Component {
public:
    static inline ShopOrderController* Instance = nullptr;

    // Scene values.
    host::Handle<host::ui::ScrollRect> shopOrderCreationShowArea;
    host::Handle<ShopOrderItem> itemTemplate;
    int creationPageSize = 4;

    host::Task<void> Init();
    host::Task<void> FirstPageShopOrder();
    host::Task<void> NextPageShopOrder();
    void OnCompleted(Network::EventBusType kind, const Network::Json& data);
    void OnError(Network::EventBusType kind);
    host::Task<void> ParseShopOrderList(Network::Json data);

    bool IsLoading() const { return _isLoading; }
    bool HasNextPage() const { return _hasNextPage; }
    const std::optional<std::string>& LastTime() const { return _lastTime; }
    int RowCount() const;

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool Sendable() const;
    host::Task<void> Send(Network::EventBusType kind, Network::Json body);
    host::Routine TakePage(Network::EventBusType kind, Network::Json data);
    host::Routine EndOfList();

    bool _hasNextPage = false;
    std::optional<std::string> _lastTime;
    bool _isLoading = false;
    bool parsing_ = false;
    bool measured_ = false;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Collections
