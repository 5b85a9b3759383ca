/*
 * Drives the panel that describes one selected creation and lets the user view, import or buy it.
 * An Init overload records the tile, its kind and its details; Show then either opens a purchased
 * creation directly or slides the panel in with the purchase button. Type says which of the tile
 * handles counts, and Hide empties them all. A purchase runs through a confirmation, a network
 * request and an event that answers it later, with _pending linking the answer to the creation.
 * After a successful answer the device record is fetched again, and the creation opens only if the
 * panel still shows it.
 */
#include "store/CreationInfoShowArea.h"

#include <charconv>
#include <cstdio>

#include "account/AccountText.h"
#include "collections/ComponentCreationItem.h"
#include "collections/PurchaseCreationItem.h"
#include "collections/ShareCreationItem.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/tween/Tween.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "pay/PayController.h"
#include "store/GalleryController.h"
#include "store/GalleryItem.h"

namespace Gallery {

using Network::EventBusType;
using Network::Json;

namespace {
void ShowText(const host::Handle<host::ui::Text>& t, const std::string& text) {
    if (!t) return;
    t->text = text;
    t->gameObject().SetActive(true);
}
void HideText(const host::Handle<host::ui::Text>& t) {
    if (!t) return;
    t->text.clear();
    t->gameObject().SetActive(false);
}
// Shown with the text, or switched off when the text is blank.
void ShowUnlessBlank(const host::Handle<host::ui::Text>& t, const std::string& text) {
    if (!t) return;
    t->text = text;
    t->gameObject().SetActive(!Account::IsBlank(text));
}
void SetActive(const host::Handle<host::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
// A single-precision number in its shortest plain form: 2.5, 10, 0.29.
std::string Shortest(float v) {
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same float. An
    // int price divided by 100 always fits the 64 characters; the fallback covers values too long
    // for them.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, end);
}
host::Task<void> SendThroughNetEvent(EventBusType kind, Json body) {
    auto* net = Network::NetEvent::Instance;
    if (!net) co_return;
    auto task = net->SendEvent(kind, std::move(body));
    co_await task;
}
host::Task<void> FetchThroughNetManager() {
    auto* m = Network::NetManager::Instance;
    if (!m) co_return;
    auto task = m->FetchDeviceInfo();
    co_await task;
}
} // namespace

void CreationInfoShowArea::Awake() {
    using Network::NetEvent;
    // Subscribed for the panel's whole life: the answer to a purchase must
    // refresh the balance even when the list was closed meanwhile (it then
    // opens nothing).
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    // Three different failure events lead to the same handler, which drops their message text and
    // looks only at the kind of request.
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([this](EventBusType k, const std::optional<std::string>&) { OnError(k); });
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([this](EventBusType k, const std::string&) { OnError(k); });
}

void CreationInfoShowArea::OnDestroy() {
    using Network::NetEvent;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    if (Instance == this) Instance = nullptr;
}

std::string CreationInfoShowArea::LocalDateText(const std::string& id) {
    // The first eight characters are cut as 4, 2 and 2 without a check that they are digits:
    // "12345678" shows 1234, 56 and 78. A shorter id has no date, and the empty result makes Init
    // hide the field.
    if (id.size() < 8) return "";
    return id.substr(0, 4) + "年" + id.substr(4, 2) + "月" + id.substr(6, 2) + "日";
}

std::string CreationInfoShowArea::DateText(std::time_t when) {
    std::tm local{};
    if (!localtime_r(&when, &local)) return "";
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. With a four-digit
    // year the UTF-8 text takes 17 bytes plus the terminator, well within the buffer.
    std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buf;
}

std::string CreationInfoShowArea::PriceText(int price) {
    // Prices are whole hundredths of the shown currency, and zero gets its own wording. The label
    // keeps one decimal: 250 shows 2.5 and 29 shows 0.3.
    if (price == 0) return "免费获取";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f 学习币", static_cast<double>(static_cast<float>(price) / 100.0f));
    return buf;
}

std::string CreationInfoShowArea::ConfirmText(int price, int balance) {
    // Unlike the price label, the question does not round to one decimal: a price of 29 and a
    // balance of 1000 read 0.29 and 10.
    return "您将花费" + Shortest(static_cast<float>(price) / 100.0f) + "<size=40>学习币</size>购买当前作品，可用余额" +
           Shortest(static_cast<float>(balance) / 100.0f) + "<size=40>学习币</size>？";
}

// The number goes to the server as "creation_from" in a purchase. Kinds other than Library and
// Component give 0.
int CreationInfoShowArea::CreationFrom(GalleryType type) {
    if (type == GalleryType::Library) return 3;
    if (type == GalleryType::Component) return 2;
    return 0;
}

// Returns the address of the handle, so callers can fill it as well as read it. Null means the
// kind has no network slot; Local is among these because its tile has a handle of its own.
host::Handle<host::Component>* CreationInfoShowArea::TileOf(GalleryType kind) {
    switch (kind) {
    case GalleryType::Library: return &_libraryCreationItem;
    case GalleryType::Component: return &_componentCreationItem;
    case GalleryType::Share: return &_shareCreationItem;
    case GalleryType::Purchase: return &_purchaseCreationItem;
    default: return nullptr;
    }
}

const host::Handle<host::Component>* CreationInfoShowArea::TileOf(GalleryType kind) const {
    // Casting const away does no harm here, as the other overload only picks an address and the
    // result is const again for the caller.
    return const_cast<CreationInfoShowArea*>(this)->TileOf(kind);
}

void CreationInfoShowArea::Init(GalleryItem& tile) {
    _localCreationItem = &tile;
    Type = GalleryType::Local;
    // For a local creation the name comes from the username callback, not from the tile; without a
    // callback the field is shown empty.
    ShowText(usernameText, username ? username() : std::string());
    HideText(subjectText);
    HideText(infoText);
    const std::string date = LocalDateText(tile.Id);
    if (date.empty()) HideText(dateText);
    else ShowText(dateText, date);
}

void CreationInfoShowArea::InitNetworkTile(GalleryType kind, host::Component& tile, const NetworkTileInfo& info) {
    auto* slot = TileOf(kind);
    // Checked before anything is assigned, so an unsupported kind leaves the panel on its former
    // tile.
    if (!slot) {
        host::Debug::LogError("CreationInfoShowArea: no network tile of kind " + std::to_string(static_cast<int>(kind)));
        return;
    }
    *slot = &tile;
    Type = kind;
    Id = info.id;
    // Only these two kinds set Price and its label; for Share and Purchase both keep their earlier
    // values.
    const bool priced = kind == GalleryType::Library || kind == GalleryType::Component;
    if (priced) {
        Price = info.price;
        ShowText(priceText, PriceText(Price));
    }
    ShowText(usernameText, info.username);
    if (kind == GalleryType::Share) {
        HideText(subjectText);
        HideText(infoText);
    } else {
        ShowUnlessBlank(subjectText, info.subject);
        ShowUnlessBlank(infoText, info.info);
    }
    if (info.submitTime) ShowText(dateText, DateText(*info.submitTime));
    else HideText(dateText);
}

bool CreationInfoShowArea::Same(const GalleryItem& tile) const {
    // Type is compared as well as the address, because handles of other kinds may still be filled
    // from earlier tiles until Hide clears them.
    return Type == GalleryType::Local && _localCreationItem.Get() == &tile;
}

bool CreationInfoShowArea::Same(GalleryType kind, const host::Component& tile) const {
    const auto* slot = TileOf(kind);
    return slot && Type == kind && slot->Get() == &tile;
}

bool CreationInfoShowArea::Holds(GalleryType kind, std::int64_t id) const {
    const auto* slot = TileOf(kind);
    // Matches by creation id instead of tile address, and only while the recorded tile still
    // exists.
    return slot && Type == kind && Id == id && slot->Get();
}

bool CreationInfoShowArea::Shown() const {
    auto* area = viewableArea.Get();
    // The hidden position is -height / 2. At a height of 200 that is -100, so anything above -99.5
    // counts as shown, including a panel that is still sliding in; the half unit absorbs rounding.
    return area && area->anchoredPosition.y > -area->rect().height / 2 + 0.5f;
}

void CreationInfoShowArea::SettleLayout(bool animate) {
    auto* area = viewableArea.Get();
    if (!area) return;
    // The layout is rebuilt before the height is read, because changed texts or a folded info area
    // alter it and both end positions depend on it.
    host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*area);
    host::ui::Canvas::ForceUpdateCanvases();
    const float h = area->rect().height;
    // A tween still running would go on writing the position and undo the one set below.
    host::tween::Kill(*area);
    if (animate) {
        // The slide starts fully hidden whatever the position was before: at a height of 200 it
        // goes from -100 to 100.
        area->anchoredPosition = {0, -h / 2};
        host::tween::DOAnchorPos(*area, {0, h / 2}, duration);
    } else {
        area->anchoredPosition = {0, h / 2};
    }
}

void CreationInfoShowArea::Show(bool hasPurchased) {
    if (hasPurchased) {
        // An unset onlyViewCreation counts as true, so viewing is the default. On this path the
        // panel is not slid in.
        if (!onlyViewCreation || onlyViewCreation()) ViewCreation();
        else ImportCreation();
        return;
    }
    SetActive(purchaseButton, true);
    SetActive(viewCreationButton, false);
    SetActive(importCreationButton, false);
    SettleLayout(true);
}

void CreationInfoShowArea::Hide() {
    if (auto* area = viewableArea.Get()) {
        host::tween::Kill(*area);
        area->anchoredPosition = {0, -area->rect().height / 2};
    }
    // With the handles empty, Same and Holds answer false although Type and Id keep their values,
    // and a purchase answered later opens nothing.
    _localCreationItem.Reset();
    _libraryCreationItem.Reset();
    _componentCreationItem.Reset();
    _shareCreationItem.Reset();
    _purchaseCreationItem.Reset();
}

void CreationInfoShowArea::Collapse() {
    auto* go = creationInfoArea.Get();
    if (!go) return;
    go->SetActive(!go->activeSelf());
    // Folding changes the height, so the panel is placed anew at once, without the slide used by
    // Show.
    SettleLayout(false);
}

void CreationInfoShowArea::Minimize() {
    auto* go = creationInfoArea.Get();
    // An area already folded is left alone, which also spares a running slide from being cut
    // short.
    if (!go || !go->activeSelf()) return;
    go->SetActive(false);
    SettleLayout(false);
}

void CreationInfoShowArea::Maximize() {
    auto* go = creationInfoArea.Get();
    if (!go || go->activeSelf()) return;
    go->SetActive(true);
    SettleLayout(false);
}

void CreationInfoShowArea::ViewCreation() { OpenCreation(true); }
void CreationInfoShowArea::ImportCreation() { OpenCreation(false); }

void CreationInfoShowArea::OpenCreation(bool view) {
    // Set before the tile is told to load, so that code run by the load already finds the user's
    // choice between view and import.
    if (auto* gallery = GalleryController::Instance)
        gallery->ClickEvent = view ? GalleryClickEvent::LoadCreationInScene : GalleryClickEvent::ImportCreationInScene;
    if (Type == GalleryType::Local) {
        // A tile whose list was rebuilt meanwhile opens nothing; the panel stays.
        GalleryItem* tile = _localCreationItem.Get();
        if (!tile) return;
        tile->LoadCreationInScene();
        Hide();
        return;
    }
    auto* slot = TileOf(Type);
    if (!slot || !slot->Get()) return;
    // Run by the gallery: the load hides the list, and this panel with it,
    // which would end a routine of its own halfway through the download.
    host::Component* runner = GalleryController::Instance;
    if (!runner) runner = this;
    runner->StartCoroutine(OpenNetworkCreation(*slot));
}

// The handle is passed by value because Hide, or an Init for another tile, may change the panel's
// slot while the load is under way.
host::Routine CreationInfoShowArea::OpenNetworkCreation(host::Handle<host::Component> tile) {
    host::Handle<CreationInfoShowArea> self(this);
    // A tile that is gone or does not implement NetworkCreationTile gives null here, and the panel
    // stays as it is.
    auto* opener = dynamic_cast<NetworkCreationTile*>(tile.Get());
    if (!opener) co_return;
    auto load = opener->LoadCreationInScene();
    co_await load;
    if (self) self->Hide();
}

void CreationInfoShowArea::TipError(Common::LocalizedType type) {
    // A hook that is set replaces the controller completely; the same order applies to the other
    // hooks in this class.
    if (hooks.tipError) return hooks.tipError(type);
    if (auto* tips = Common::TipsController::Instance) tips->TipError(type);
}

void CreationInfoShowArea::StopLoading() {
    if (hooks.stopLoading) return hooks.stopLoading();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

void CreationInfoShowArea::Purchase() {
    int balance = 0;
    if (hooks.balance) balance = hooks.balance();
    else if (auto* m = Network::NetManager::Instance) balance = m->Balance;
    // Both amounts are in hundredths, and a balance equal to the price is enough. With less, the
    // panel closes and the top-up is offered in place of the question.
    if (balance < Price) {
        Hide();
        if (hooks.showTopUp) hooks.showTopUp();
        else if (auto* pay = Network::PayController::Instance) pay->StartCoroutine(pay->ShowPrintService(2));
        return;
    }
    const int from = CreationFrom(Type);
    host::Handle<CreationInfoShowArea> self(this);
    // The question may be answered after the panel is gone, so the callback holds a handle and
    // does nothing then.
    auto yes = [self, from] {
        auto* s = self.Get();
        if (!s) return;
        Json body = Json::object();
        if (s->hooks.deviceId) body["device_id"] = s->hooks.deviceId();
        else if (auto* m = Network::NetManager::Instance) body["device_id"] = m->DeviceId();
        body["device_name"] = s->username ? s->username() : std::string();
        body["id"] = s->Id;
        body["creation_from"] = from;
        s->StartCoroutine(s->SendPurchase(std::move(body)));
    };
    const std::string text = ConfirmText(Price, balance);
    if (hooks.confirm) hooks.confirm(text, yes, {});
    else if (auto* tips = Common::TipsController::Instance) tips->Confirm(text, yes);
}

host::Routine CreationInfoShowArea::SendPurchase(Json body) {
    host::Handle<CreationInfoShowArea> self(this);
    // The reply names no creation: remember what this purchase is for.
    const auto* slot = TileOf(Type);
    // Recorded before sending, so that an answer arriving while the send is still awaited already
    // finds it.
    _pending = PendingPurchase{Type, slot ? *slot : host::Handle<host::Component>(), Id};
    try {
        auto task = hooks.send ? hooks.send(EventBusType::PurchaseCreation, std::move(body))
                               : SendThroughNetEvent(EventBusType::PurchaseCreation, std::move(body));
        co_await task;
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("CreationInfoShowArea: the purchase could not be sent: ") + e.what());
        co_return;
    }
    // The panel may have been destroyed during the send, so members are touched again only after
    // this test.
    if (!self) co_return;
    if (hooks.loading) hooks.loading(0.8f);
    else if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
}

void CreationInfoShowArea::OnCompleted(EventBusType kind, const Json&) {
    // The events report all kinds of requests, so others are skipped, as is a purchase answer that
    // this panel is not waiting for.
    if (kind != EventBusType::PurchaseCreation || !_pending) return;
    // Copied out and cleared before the follow-up starts, so a repeated event finds nothing
    // pending and cannot open the creation twice.
    PendingPurchase bought = *_pending;
    _pending.reset();
    StopLoading();
    StartCoroutine(AfterPurchase(bought.kind, bought.tile, bought.id));
}

host::Routine CreationInfoShowArea::AfterPurchase(GalleryType kind, host::Handle<host::Component> tile, std::int64_t id) {
    host::Handle<CreationInfoShowArea> self(this);
    try {
        auto fetch = hooks.fetchDeviceInfo ? hooks.fetchDeviceInfo() : FetchThroughNetManager();
        co_await fetch;
    } catch (const std::exception& e) {
        // A failed refresh is only logged: the purchase itself has gone through, so the creation
        // may still be opened.
        host::Debug::Log(std::string("CreationInfoShowArea: the device record was not fetched: ") + e.what());
    }
    if (!self) co_return;
    SetActive(purchaseButton, false);
    // Opened only while the panel still shows the tile that was bought.
    const auto* slot = TileOf(kind);
    // The id and the tile are both compared. The id catches a tile since filled with another
    // creation, the handle a selection moved to a different tile.
    if (!isActiveAndEnabled() || Type != kind || Id != id || !slot || !slot->Get() || slot->Get() != tile.Get()) co_return;
    if (!onlyViewCreation || onlyViewCreation()) ViewCreation();
    else ImportCreation();
}

void CreationInfoShowArea::OnError(EventBusType kind) {
    if (kind != EventBusType::PurchaseCreation || !_pending) return;
    // Clearing this first means that a second failure event for the same request shows no second
    // message.
    _pending.reset();
    StopLoading();
    TipError(Common::LocalizedType::NetConnectError);
}

namespace {
// A row's time is already local; a row without one shows no date.
std::optional<std::time_t> InstantOf(const Collections::LocalDateTime& t) {
    // A year of zero or less marks a row without a time; the empty result makes InitNetworkTile
    // hide the date.
    if (t.year <= 0) return std::nullopt;
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // -1 lets mktime decide whether daylight saving applied at that time. DateText later converts
    // back with the same local rules, so the row's own date is shown.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}
// Reads the name off the tile's own text widget, for the tiles whose name is taken from what they
// display.
std::string ShownText(const host::Handle<host::ui::Text>& t) { return t ? t->text : std::string(); }
} // namespace

void CreationInfoShowArea::Init(Collections::ComponentCreationItem& tile, bool) {
    NetworkTileInfo info;
    info.id = tile.Id;
    info.price = tile.Price;
    info.username = tile.Username;
    // A missing subject or info becomes an empty string, which ShowUnlessBlank then switches off.
    info.subject = tile.Subject.value_or("");
    info.info = tile.Info.value_or("");
    info.submitTime = InstantOf(tile.SubmitTime);
    InitNetworkTile(GalleryType::Component, tile, info);
}

void CreationInfoShowArea::Init(Collections::ShareCreationItem& tile) {
    // Subject, info and price are left unset, since InitNetworkTile hides the two texts for a
    // shared creation and ignores the price.
    NetworkTileInfo info;
    info.id = tile.Id;
    info.username = ShownText(tile.usernameText);
    info.submitTime = InstantOf(tile.SubmitTime);
    InitNetworkTile(GalleryType::Share, tile, info);
}

void CreationInfoShowArea::Init(Collections::PurchaseCreationItem& tile) {
    NetworkTileInfo info;
    info.id = tile.Id;
    info.username = ShownText(tile.usernameText);
    info.subject = tile.Subject.value_or("");
    info.info = tile.Info.value_or("");
    info.submitTime = InstantOf(tile.SubmitTime);
    InitNetworkTile(GalleryType::Purchase, tile, info);
}

bool CreationInfoShowArea::Same(const Collections::ShareCreationItem& tile) const {
    // The overload fixes the kind that belongs to the tile's class, so a caller cannot pair a tile
    // with the wrong slot.
    return Same(GalleryType::Share, tile);
}

bool CreationInfoShowArea::Same(const Collections::PurchaseCreationItem& tile) const {
    return Same(GalleryType::Purchase, tile);
}

bool CreationInfoShowArea::Same(const Collections::ComponentCreationItem& tile) const {
    return Same(GalleryType::Component, tile);
}

} // namespace Gallery
