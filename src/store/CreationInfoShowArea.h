#pragma once
// The creation-info panel of the creation list. It is filled from the tile
// the user tapped, then either opens that tile's creation at once (a creation
// the device may open) or slides in from the bottom edge with the maker, the
// subject, the info, the upload date and the price, offering to buy the
// creation for learning coins. It sends one request itself, the purchase.
//
// The network tiles (component, library, share and purchase tiles) fill it
// through InitNetworkTile with their kind and values; each implements
// NetworkCreationTile so the panel can open its creation.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "frame/LocalizedType.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "scene/GalleryType.h"

namespace Collections {
class ComponentCreationItem;
class ShareCreationItem;
class PurchaseCreationItem;
}

namespace Gallery {

class GalleryItem;

// What the panel needs of a network creation's tile: loading its creation
// into the scene (by the gallery's click event).
class NetworkCreationTile {
public:
    virtual ~NetworkCreationTile() = default;
    virtual host::Task<void> LoadCreationInScene() = 0;
};

// The values a network tile shows in the panel.
struct NetworkTileInfo {
    std::int64_t id = 0;
    int price = 0; // hundredths of a learning coin (component and library tiles)
    std::string username;
    std::string subject, info;
    // When it was uploaded; none shows no date.
    std::optional<std::time_t> submitTime;
};

// Calls into controllers built elsewhere; unset ones use the scene's
// controllers (or do nothing where there is none).
struct CreationInfoHooks {
    std::function<int()> balance;                                // NetManager.Balance
    std::function<std::string()> deviceId;                       // NetManager.DeviceId
    std::function<host::Task<void>()> fetchDeviceInfo;           // NetManager.FetchDeviceInfo
    std::function<void()> showTopUp;                             // PayController.ShowPrintService(2)
    std::function<void(const std::string&, std::function<void()>, std::function<void()>)> confirm; // TipsController
    std::function<void(Common::LocalizedType)> tipError;
    std::function<void(float)> loading;
    std::function<void()> stopLoading;
    std::function<host::Task<void>(Network::EventBusType, Network::Json)> send; // NetEvent.SendEvent
};

class CreationInfoShowArea final : public host::Component {
public:
    static inline CreationInfoShowArea* Instance = nullptr;

    // The part that slides in: at anchored y = -height / 2 it is just out of
    // view, at +height / 2 it shows whole.
    host::Handle<host::ui::RectTransform> viewableArea;
    float duration = 0.5f;
    host::Handle<host::ui::Text> usernameText, subjectText, infoText, dateText, priceText;
    // The collapsible part (subject, info and the like).
    host::Handle<host::GameObject> creationInfoArea;
    host::Handle<host::GameObject> purchaseButton, viewCreationButton, importCreationButton;

    // ToolsManager.OnlyViewCreation: true opens a creation in place of the
    // scene, false adds it to the scene. Unset: true.
    std::function<bool()> onlyViewCreation;
    // NetManager.Username. Unset: no name.
    std::function<std::string()> username;
    CreationInfoHooks hooks;

    GalleryType Type = GalleryType::Local;
    int Price = 0;
    std::int64_t Id = 0;

    void Init(GalleryItem& tile);
    // A component-library tile (`view` changes nothing the panel shows).
    void Init(Collections::ComponentCreationItem& tile, bool view = false);
    bool Same(const Collections::ComponentCreationItem& tile) const;
    // A shared creation: its device's name and date; no subject, info or price.
    void Init(Collections::ShareCreationItem& tile);
    bool Same(const Collections::ShareCreationItem& tile) const;
    // A bought creation: its subject, info and date; the price stays as it was.
    void Init(Collections::PurchaseCreationItem& tile);
    bool Same(const Collections::PurchaseCreationItem& tile) const;
    // The network tiles' fill, by kind (Component, Library, Share or Purchase):
    // what each kind sets and leaves follows the kind.
    void InitNetworkTile(GalleryType kind, host::Component& tile, const NetworkTileInfo& info);
    bool Same(const GalleryItem& tile) const;
    bool Same(GalleryType kind, const host::Component& tile) const;
    // true: opens the remembered creation (viewed or imported); false: offers the purchase.
    void Show(bool hasPurchased = false);
    // Out of sight at once; forgets the tiles it showed.
    void Hide();
    void ViewCreation();
    void ImportCreation();
    // The purchase button: checks the balance, asks, then buys.
    void Purchase();
    // The size buttons: switch the info part over, off or on.
    void Collapse();
    void Minimize();
    void Maximize();

    // The panel still holds a tile of this kind filled with this id: an
    // answer about that creation (the purchase check's) still applies.
    bool Holds(GalleryType kind, std::int64_t id) const;
    // Shown in view (slid in); false once hidden.
    bool Shown() const;
    // A purchase was sent and its reply has not come.
    bool PurchasePending() const { return _pending.has_value(); }

    // "yyyy年MM月dd日" from the first eight characters of a local creation id; "" for a shorter id.
    static std::string LocalDateText(const std::string& id);
    // The same date form for an instant, in local time.
    static std::string DateText(std::time_t when);
    // "免费获取" for 0, else the price in learning coins with one decimal.
    static std::string PriceText(int price);
    // The purchase question for a price and a balance, both in hundredths.
    static std::string ConfirmText(int price, int balance);
    // "creation_from" of the purchase for a kind: 3 library, 2 component, 0 otherwise.
    static int CreationFrom(GalleryType type);

    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override;

private:
    void OpenCreation(bool view);
    host::Routine OpenNetworkCreation(host::Handle<host::Component> tile);
    host::Routine SendPurchase(Network::Json body);
    host::Routine AfterPurchase(GalleryType kind, host::Handle<host::Component> tile, std::int64_t id);
    host::Handle<host::Component>* TileOf(GalleryType kind);
    const host::Handle<host::Component>* TileOf(GalleryType kind) const;
    void SettleLayout(bool animate);
    void TipError(Common::LocalizedType type);
    void StopLoading();

    host::Handle<GalleryItem> _localCreationItem;
    host::Handle<host::Component> _libraryCreationItem, _componentCreationItem, _shareCreationItem, _purchaseCreationItem;

    // The purchase in flight: the kind, tile and id it was for, remembered at
    // the send, since its reply names none of them.
    struct PendingPurchase {
        GalleryType kind;
        host::Handle<host::Component> tile;
        std::int64_t id;
    };
    std::optional<PendingPurchase> _pending;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
};

} // namespace Gallery
