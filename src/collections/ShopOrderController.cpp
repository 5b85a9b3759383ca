/*
 * Fills a scroll view with a shop's print orders, one page at a time. Update watches the scroll
 * position and starts a first-page or next-page request, whose reply comes back through the
 * NetEvent listeners added in Awake. OnCompleted hands the reply to TakePage, which has
 * ParseShopOrderList check each row and make its tile over several frames. _isLoading spans the
 * time from request to last row and blocks further requests, while parsing_ covers only the row
 * making and shuts out other replies and errors. Coroutines that resume after a wait test alive_
 * before they touch the controller again.
 */
#include "collections/ShopOrderController.h"

#include <algorithm>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/input/Input.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "store/CacheController.h"
#include "store/GalleryController.h"

namespace Collections {

using Network::EventBusType;
using Network::Json;
using Network::NetEvent;

namespace {

// The device's id, in its place in the body (the request layer would add it last).
std::string DeviceId() {
    if (auto* m = Network::NetManager::Instance) return m->DeviceId();
    auto* net = NetEvent::Instance;
    return net && net->hooks.deviceId ? net->hooks.deviceId() : std::string();
}

// The NetEvent events carry replies of other request kinds too, so both handlers filter with this
// first.
bool IsOrderKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryShopCreation || kind == EventBusType::NextPageQueryShopCreation;
}

// The three delivery fields are optional because an order without them is still shown, with a
// substitute text; a row lacking one of the others is skipped.
struct Row {
    std::int64_t id = 0;
    ServerTime submitTime;
    std::string creationName, screenshot, path, subPath, deviceName;
    std::vector<std::string> meshFiles;
    std::optional<std::string> address, recipient, phone;
};

// A missing key, a JSON null and a value of another type all give nullopt, so callers need not
// tell them apart.
std::optional<std::string> OptionalText(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// One order row read whole before its row is made; nullopt (logged) for a
// malformed row or one whose names the shared check refuses.
std::optional<Row> ReadRow(const Json& row) {
    auto fail = [](const std::string& why) -> std::optional<Row> {
        host::Debug::LogWarning("a shop order row is skipped: " + why);
        return std::nullopt;
    };
    if (!row.is_object()) return fail("not an object");
    Row r;
    auto id = row.find("id");
    // Only a JSON integer passes: 12 is taken, while "12" in quotes or 12.0 skips the row.
    if (id == row.end() || !id->is_number_integer()) return fail("no integer \"id\"");
    r.id = id->get<std::int64_t>();
    auto time = OptionalText(row, "submit_time");
    auto parsed = time ? ParseServerTime(*time) : std::nullopt;
    if (!parsed) return fail("\"submit_time\" is not a date and time");
    r.submitTime = *parsed;
    // Pairs each required key with the field it fills. An empty text passes here; the name checks
    // further down decide whether it may stay.
    for (auto [key, out] : {std::pair{"creation_name", &r.creationName}, std::pair{"screenshot", &r.screenshot},
                            std::pair{"path", &r.path}, std::pair{"sub_path", &r.subPath},
                            std::pair{"device_name", &r.deviceName}}) {
        auto v = OptionalText(row, key);
        if (!v) return fail(std::string("no text \"") + key + "\"");
        *out = *v;
    }
    auto mesh = row.find("meshFiles");
    if (mesh == row.end() || !mesh->is_array()) return fail("\"meshFiles\" is not an array");
    for (auto& m : *mesh) {
        if (!m.is_string()) return fail("a mesh file name is not text");
        r.meshFiles.push_back(m.get<std::string>());
    }
    // The names become cache paths and address segments.
    if (!Cache::CacheController::PackageName(r.creationName)) return fail("refused creation name");
    // An empty screenshot name is allowed and gives a tile for which no picture is looked up or
    // downloaded.
    if (!r.screenshot.empty() && !host::IsSafeName(r.screenshot)) return fail("refused screenshot name");
    if (!host::IsSafeName(r.path)) return fail("refused path");
    if (auto* cache = Cache::CacheController::Instance;
        cache && (!cache->CreationFolder(r.subPath) || !cache->ImageFolder(r.subPath)))
        return fail("refused sub path");
    r.address = OptionalText(row, "express_address");
    r.recipient = OptionalText(row, "express_recipient");
    r.phone = OptionalText(row, "express_phone");
    return r;
}

} // namespace

// The listeners hold a weak pointer to the alive flag beside the raw self, so a call that arrives
// after destruction finds the flag false or gone and does not touch self.
void ShopOrderController::Awake() {
    std::weak_ptr<bool> alive = alive_;
    auto* self = this;
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([alive, self](EventBusType kind, const Json& body) {
        if (auto a = alive.lock(); a && *a) self->OnCompleted(kind, body);
    });
    subError_ = NetEvent::onErrorEvent.AddListener([alive, self](EventBusType kind, const std::string&) {
        if (auto a = alive.lock(); a && *a) self->OnError(kind);
    });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([alive, self](EventBusType kind, const std::optional<std::string>&) {
        if (auto a = alive.lock(); a && *a) self->OnError(kind);
    });
    // A request that never went out or never got a reply ends like an error reply.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([alive, self](EventBusType kind, const std::string&) {
        if (auto a = alive.lock(); a && *a) self->OnError(kind);
    });
}

// The flag is cleared first, so that a coroutine still waiting sees it on resuming. Instance is
// cleared only if it still points here, which leaves a newer controller registered.
void ShopOrderController::OnDestroy() {
    *alive_ = false;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    if (Instance == this) Instance = nullptr;
}

// Rows already marked for destruction are left out, because they can remain children of the
// content for a while after Destroy.
int ShopOrderController::RowCount() const {
    auto* s = shopOrderCreationShowArea.Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!content) return 0;
    int n = 0;
    for (auto* c : content->transform().Children())
        if (!c->gameObject().IsDestroyPending()) ++n;
    return n;
}

// Send uses NetEvent::Instance without a null check, so its callers must have passed this test
// first.
bool ShopOrderController::Sendable() const {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

host::Task<void> ShopOrderController::Init() { co_await FirstPageShopOrder(); }

// Waits for the sending, not for the reply. If sending throws, the loading flag is released here
// so that a later request can go out, unless a page is being parsed, in which case TakePage
// releases it.
host::Task<void> ShopOrderController::Send(EventBusType kind, Json body) {
    auto* net = NetEvent::Instance;
    std::weak_ptr<bool> alive = alive_;
    try {
        co_await net->SendEvent(kind, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a shop order request could not be sent: ") + e.what());
        if (auto a = alive.lock(); a && *a && !parsing_) _isLoading = false;
    }
}

namespace {
Json OrderBody() {
    auto* net = Network::NetManager::Instance;
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["has_shop"] = net && net->HasShop;
    return body;
}
} // namespace

// _isLoading stays set when this task ends; TakePage clears it after the reply's rows are made, or
// OnError does on a failure.
host::Task<void> ShopOrderController::FirstPageShopOrder() {
    if (!Sendable() || _isLoading) co_return;
    _isLoading = true;
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(0.8f));
    Json body = OrderBody();
    body["pageSize"] = creationPageSize;
    co_await Send(EventBusType::FirstPageQueryShopCreation, std::move(body));
}

host::Task<void> ShopOrderController::NextPageShopOrder() {
    if (!Sendable() || _isLoading || !_hasNextPage) co_return;
    _isLoading = true;
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(0.8f));
    Json body = OrderBody();
    // The cursor is the submit time of the last row accepted so far, in the form the server wrote
    // it.
    body["last_submit_time"] = _lastTime.value_or("");
    body["pageSize"] = creationPageSize;
    co_await Send(EventBusType::NextPageQueryShopCreation, std::move(body));
}

// A reply that arrives while rows are being made is dropped, so that the rows of two pages do not
// mix.
void ShopOrderController::OnCompleted(EventBusType kind, const Json& data) {
    if (!IsOrderKind(kind) || parsing_) return;
    StartCoroutine(TakePage(kind, data));
}

void ShopOrderController::OnError(EventBusType kind) {
    if (!IsOrderKind(kind) || parsing_) return;
    _isLoading = false;
}

// Old rows are removed only once a first page has arrived, so a failed refresh leaves the list as
// it was. The loading flag is held through the parse because Update would otherwise ask for more
// while the content is still growing.
host::Routine ShopOrderController::TakePage(EventBusType kind, Json data) {
    std::weak_ptr<bool> alive = alive_;
    parsing_ = true;
    _isLoading = true;
    if (kind == EventBusType::FirstPageQueryShopCreation)
        if (auto* s = shopOrderCreationShowArea.Get(); s && s->content)
            for (auto* c : s->content->transform().Children()) scene().Destroy(&c->gameObject());
    co_await ParseShopOrderList(std::move(data));
    // The controller may have been destroyed while rows were being made, so no member is touched
    // before this check.
    auto a = alive.lock();
    if (!a || !*a) co_return;
    parsing_ = false;
    // The new rows change the content's height, so Update must lay it out again before comparing
    // sizes.
    measured_ = false;
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

host::Task<void> ShopOrderController::ParseShopOrderList(Json data) {
    std::weak_ptr<bool> alive = alive_;
    if (!data.is_object() || !data.contains("data")) co_return;
    const Json rows = data["data"];
    if (!rows.is_array()) {
        host::Debug::LogWarning("a shop order reply whose \"data\" is not an array is dropped");
        co_return;
    }
    // A full page is taken to mean that more may follow. With a page size of 10, 10 rows set the
    // flag and 9 clear it; a list of exactly 10 costs one more request, whose empty page ends it.
    // Rows are counted before they are checked, so a skipped row does not end the list early.
    _hasNextPage = static_cast<int>(rows.size()) >= creationPageSize;
    auto* settings = Config::SettingController::Instance;
    // At least 1, because the batch is a divisor below.
    const int batch = std::max(1, settings ? settings->loadCountAndRefresh : 3);
    int k = 0;
    for (const Json& row : rows) {
        auto r = ReadRow(row);
        if (!r) continue;
        // Looked up afresh for each row, since the view or the template can be destroyed while the
        // loop waits for a frame.
        auto* s = shopOrderCreationShowArea.Get();
        auto* content = s ? s->content.Get() : nullptr;
        auto* tmpl = itemTemplate.Get();
        if (!content || !tmpl) co_return;
        host::GameObject* go = scene().Instantiate(tmpl->gameObject(), &content->transform());
        go->SetActive(true);
        go->transform().SetAsLastSibling();
        if (auto* item = go->GetComponent<ShopOrderItem>()) {
            if (auto* t = item->usernameText.Get()) t->color = item->otherInfoColor;
            if (auto* t = item->timeText.Get()) t->color = item->otherInfoColor;
            item->Id = r->id;
            item->ShopPath = r->path;
            item->SubPath = r->subPath;
            item->CreationName = r->creationName;
            item->ScreenShot = r->screenshot;
            item->MeshFiles = r->meshFiles;
            item->SubmitTime = r->submitTime.written;
            // The mark shows only when both paths are equal: "a1" with "a1" shows it, "a1" with
            // "b2" hides it.
            if (auto* m = item->mark.Get()) m->gameObject().SetActive(r->path == r->subPath);
            if (auto* t = item->usernameText.Get()) t->text = r->deviceName;
            if (auto* t = item->expressAddress.Get()) t->text = DeliveryText(r->address, ShopOrderItem::kNoAddress);
            if (auto* t = item->expressRecipient.Get()) t->text = DeliveryText(r->recipient, ShopOrderItem::kNoRecipient);
            if (auto* t = item->expressPhone.Get()) t->text = DeliveryText(r->phone, ShopOrderItem::kNoPhone);
            if (auto* t = item->timeText.Get()) t->text = MonthDayTime(r->submitTime.local);
            if (auto* cache = Cache::CacheController::Instance; cache && !r->screenshot.empty()) {
                // A picture missing from the cache is fetched on the cache controller's coroutine,
                // so the rows do not wait for it. The image goes along as a handle because a
                // refresh may destroy the row meanwhile.
                if (!cache->TryGetImageFromCache(item->screenShot.Get(), r->screenshot, r->subPath))
                    cache->StartCoroutine(cache->DownloadImageFromNetwork(item->DownloadPrefix(), r->screenshot,
                                                                          r->subPath, item->screenShot));
            }
        }
        // Moves with every accepted row, so a page cut short still leaves the cursor at the last
        // row reached.
        _lastTime = r->submitTime.written.IsoText();
        ++k;
        // With a batch of 3 the loop waits a frame after rows 3, 6, 9 and so on; skipped rows do
        // not count.
        if (k % batch == 0) {
            co_await host::EndOfFrame();
            auto a = alive.lock();
            if (!a || !*a) co_return;
        }
    }
}

void ShopOrderController::Update() {
    auto* g = Gallery::GalleryController::Instance;
    if (!g || !g->AllowDetectCreationRefreshEvent() || _isLoading) return;
    auto* s = shopOrderCreationShowArea.Get();
    if (!s || !s->gameObject().activeInHierarchy()) return;
    // Nothing is requested while a finger or button is down, so a pull takes effect on release.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0) return;
    auto* content = s->content.Get();
    if (!content) return;
    // The layout is forced once after each page rather than every frame, so that the height read
    // below includes the new rows.
    if (!measured_) {
        host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
        measured_ = true;
    }
    const float y = content->anchoredPosition.y;
    const host::Rect view = s->ViewBounds();
    const float contentHeight = content->rect().height;
    auto* settings = Config::SettingController::Instance;
    const float nextPageOn = settings ? settings->nextPageOnAnchoredPosition : host::math::SmallestFloat;
    // The pull-down is tested first because a short list pulled far down could also meet the
    // end-of-list test. An offset of -250 refreshes, -200 does not. Content shorter than the view
    // cannot scroll to an end, so its offset is compared with the setting; longer content is
    // judged by its normalized position, which is 0 at the bottom.
    if (y < 0 && -y > 200) {
        StartCoroutine(FirstPageShopOrder());
    } else if ((view.height > contentHeight && y < nextPageOn) ||
               (contentHeight >= view.height && s->verticalNormalizedPosition() < host::math::SmallestFloat)) {
        StartCoroutine(EndOfList());
    }
}

// Inertia is off during the request and the pause after it, and comes back even when the request
// was refused. The view is kept in a local handle, so restoring it reads no member of the
// controller after the waits.
host::Routine ShopOrderController::EndOfList() {
    host::Handle<host::ui::ScrollRect> view = shopOrderCreationShowArea;
    if (auto* s = view.Get()) s->inertia = false;
    co_await NextPageShopOrder();
    auto* settings = Config::SettingController::Instance;
    co_await host::WaitSeconds(settings ? settings->fixedRefreshInterval : 2.0f);
    if (auto* s = view.Get()) s->inertia = true;
}

} // namespace Collections
