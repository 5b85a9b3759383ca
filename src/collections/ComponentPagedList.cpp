/*
 * Keeps a scrolling list of component creations filled from the server, a page at a time, and
 * deletes single entries from it. One request slot is shared by all such lists: a call marks its
 * list as loading, waits for the slot, subscribes to the reply events and sends. A page reply goes
 * through OnCompleted to TakePage and Parse, which makes the tiles, and EndLoading then frees the
 * slot. PerFrame starts page requests from the scroll position. Coroutines and listeners can
 * outlast the list, so they hold a weak pointer to alive_ and test it before they touch members
 * again.
 */
#include "collections/ComponentPagedList.h"

#include <limits>

#include "collections/CreationComponentController.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/input/Input.h"
#include "host/math/Math.h"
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

bool IsListKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryComponents || kind == EventBusType::NextPageQueryComponents ||
           kind == EventBusType::DeleteUploadedComponent;
}

// Used both for the size a request asks for and for the full-page test in Parse, which only works
// while the two agree.
int PageSize() {
    auto* c = CreationComponentController::Instance;
    return c ? c->creationPageSize : 4;
}

int LoadCountAndRefresh() {
    auto* s = Config::SettingController::Instance;
    // At least 1, because Parse takes a remainder by this number.
    return std::max(1, s ? s->loadCountAndRefresh : 3);
}

std::string DeviceId() {
    auto* net = Network::NetManager::Instance;
    return net ? net->DeviceId() : std::string();
}

std::string TextOrEmpty(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::optional<CreationRow> ReadCreationRow(const Json& row) {
    auto fail = [](const std::string& why) -> std::optional<CreationRow> {
        host::Debug::LogWarning("a creation row is refused: " + why);
        return std::nullopt;
    };
    if (!row.is_object()) return fail("not an object");
    // Presence is checked before anything is read: row is const, so row[key] cannot add a missing
    // key and must not be asked for one.
    for (const char* key : {"id", "submit_time", "creation_name", "screenshot", "meshFiles", "path", "device_name"})
        if (!row.contains(key)) return fail(std::string("no \"") + key + "\"");
    CreationRow r;
    if (!row["id"].is_number_integer()) return fail("\"id\" is not an integer");
    r.id = row["id"].get<std::int64_t>();
    if (!row["submit_time"].is_string()) return fail("\"submit_time\" is not text");
    auto time = ParseSubmitTime(row["submit_time"].get<std::string>());
    if (!time) return fail("\"submit_time\" is not a date and time");
    r.submitTime = *time;
    if (!row["meshFiles"].is_array()) return fail("\"meshFiles\" is not an array");
    for (auto& m : row["meshFiles"]) {
        if (!m.is_string()) return fail("a mesh file name is not text");
        r.meshFiles.push_back(m.get<std::string>());
    }
    r.creationName = TextOrEmpty(row, "creation_name");
    r.screenshot = TextOrEmpty(row, "screenshot");
    r.path = TextOrEmpty(row, "path");
    r.deviceName = TextOrEmpty(row, "device_name");
    // The names become cache paths and address segments.
    if (!Cache::CacheController::PackageName(r.creationName)) return fail("refused creation name");
    // No picture name leaves the tile without a thumbnail; a refused one skips the row.
    if (!r.screenshot.empty() && !host::IsSafeName(r.screenshot)) return fail("refused screenshot name");
    if (auto* cache = Cache::CacheController::Instance; cache && (!cache->CreationFolder(r.path) || !cache->ImageFolder(r.path)))
        return fail("refused path");
    if (auto it = row.find("info"); it != row.end() && it->is_string()) r.info = it->get<std::string>();
    if (auto it = row.find("subject"); it != row.end() && it->is_string()) r.subject = it->get<std::string>();
    // A missing or null price keeps the default. The range is tested in 64 bits before the value
    // is narrowed to int, so 3000000000 refuses the row instead of wrapping.
    if (auto it = row.find("price"); it != row.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > std::numeric_limits<int>::max())
            return fail("\"price\" is not a price");
        r.price = it->get<int>();
    }
    if (auto it = row.find("own"); it != row.end() && it->is_boolean()) r.own = it->get<bool>();
    if (auto it = row.find("transparent"); it != row.end() && it->is_boolean()) r.transparent = it->get<bool>();
    return r;
}


// A dropped request's reply that never comes frees the slot after this long.
constexpr auto kDroppedHold = std::chrono::seconds(20);

// Clears alive_ for coroutines and listeners that outlast the list. A slot it still holds passes
// to kDropped, because the request may still be answered and this address must not stay in the
// shared pointer.
ComponentPagedList::~ComponentPagedList() {
    *alive_ = false;
    Unsubscribe();
    if (outstanding_ == this) {
        outstanding_ = &kDropped;
        droppedAt_ = std::chrono::steady_clock::now();
    }
}

// The timeout is only noticed when someone asks: a slot dropped at second 0 is still taken at 20
// and is freed by the first call after that.
bool ComponentPagedList::SlotFree() {
    if (outstanding_ == &kDropped && std::chrono::steady_clock::now() - droppedAt_ > kDroppedHold) outstanding_ = nullptr;
    return outstanding_ == nullptr;
}

void ComponentPagedList::OnAnyReply(EventBusType kind) {
    if (IsListKind(kind) && outstanding_ == &kDropped) outstanding_ = nullptr;
}

// Gives true once the slot belongs to this list. While it waits, waiting_ stays set; EndLoading
// clears it, so a request dropped during the wait comes back false and is not sent.
host::Task<bool> ComponentPagedList::TakeSlot() {
    std::weak_ptr<bool> alive = alive_;
    waiting_ = true;
    if (!SlotFree()) {
        // Named first: g++ 12 destroys a capturing lambda written inside a co_await twice.
        std::function<bool()> free = [alive] {
            auto a = alive.lock();
            return !a || !*a || SlotFree();
        };
        co_await host::WaitUntil(free);
        auto a = alive.lock();
        if (!a || !*a) co_return false;
    }
    if (!waiting_) co_return false; // dropped while waiting
    waiting_ = false;
    outstanding_ = this;
    co_return true;
}

int ComponentPagedList::TileCount() const {
    auto* s = scroll.Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!content) return 0;
    int n = 0;
    for (auto* c : content->transform().Children())
        if (!c->gameObject().IsDestroyPending()) ++n;
    return n;
}

bool ComponentPagedList::Sendable() const {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

void ComponentPagedList::Subscribe() {
    Unsubscribe();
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
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([alive, self](EventBusType kind, const std::string&) {
        if (auto a = alive.lock(); a && *a) self->OnError(kind);
    });
    subscribed_ = true;
}

void ComponentPagedList::Unsubscribe() {
    if (!subscribed_) return;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    subscribed_ = false;
}

// The way back to idle for success, failure and Drop alike. It frees the slot only when this list
// holds it, so another list's request is not disturbed when this one was merely waiting.
void ComponentPagedList::EndLoading() {
    Unsubscribe();
    _isLoading = false;
    deleting_ = false;
    waiting_ = false;
    _deleted.Reset();
    if (outstanding_ == this) outstanding_ = nullptr;
}

void ComponentPagedList::Drop() {
    // A reply being made into tiles is already this list's own; a delete is
    // never dropped (the scene was reset for it).
    if (parsing_ || deleting_) return;
    // Read before EndLoading empties the slot. A request already sent may still get a reply, so
    // its slot is parked on kDropped; one that was only waiting leaves the slot alone.
    const bool sent = outstanding_ == this;
    EndLoading();
    if (sent) {
        outstanding_ = &kDropped;
        droppedAt_ = std::chrono::steady_clock::now();
    }
}

host::Task<void> ComponentPagedList::Send(EventBusType kind, Json body) {
    auto* net = NetEvent::Instance;
    std::weak_ptr<bool> alive = alive_;
    try {
        co_await net->SendEvent(kind, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a component list request could not be sent: ") + e.what());
        // The reply may have arrived before the send failed; once tiles are being made, TakePage
        // ends the loading itself.
        if (auto a = alive.lock(); a && *a && _isLoading && !parsing_) EndLoading();
    }
}

host::Task<void> ComponentPagedList::FirstPage() {
    if (!Sendable() || _isLoading) co_return;
    // Set before the wait for the slot, so a second call in the meantime returns at the guard
    // above.
    _isLoading = true;
    std::weak_ptr<bool> alive = alive_;
    const bool mine = co_await TakeSlot();
    if (auto a = alive.lock(); !a || !*a || !mine) co_return;
    Subscribe();
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(0.8f));
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["classification_id"] = classificationId;
    body["pageSize"] = PageSize();
    co_await Send(EventBusType::FirstPageQueryComponents, std::move(body));
}

// Works as FirstPage does, but adds the submit time of the last accepted row as the place to
// continue from, or empty text before any row was read.
host::Task<void> ComponentPagedList::NextPage() {
    if (!Sendable() || _isLoading || !_hasNextPage) co_return;
    _isLoading = true;
    std::weak_ptr<bool> alive = alive_;
    const bool mine = co_await TakeSlot();
    if (auto a = alive.lock(); !a || !*a || !mine) co_return;
    Subscribe();
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(0.8f));
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["classification_id"] = classificationId;
    body["pageSize"] = PageSize();
    body["last_submit_time"] = _lastTime.value_or("");
    co_await Send(EventBusType::NextPageQueryComponents, std::move(body));
}

// Unlike the page calls, a delete waits for a running load rather than giving up. The id is copied
// and the tile kept as a handle, since the tile can vanish during that wait; the delete is then
// still sent.
host::Task<void> ComponentPagedList::Delete(ComponentCreationItem* creationItem) {
    if (!Sendable() || !creationItem) co_return;
    host::Handle<ComponentCreationItem> tile(creationItem);
    const std::int64_t id = creationItem->Id;
    std::weak_ptr<bool> alive = alive_;
    // One component request at a time: a page request in flight gets its reply first.
    std::function<bool()> idle = [alive, this] {
        auto a = alive.lock();
        return !a || !*a || (!_isLoading && SlotFree());
    };
    co_await host::WaitUntil(idle);
    if (auto a = alive.lock(); !a || !*a) co_return;
    _isLoading = true;
    // Keeps Drop from cancelling this request and makes OnCompleted ignore page replies until the
    // delete is answered.
    deleting_ = true;
    _deleted = tile;
    const bool mine = co_await TakeSlot();
    if (auto a = alive.lock(); !a || !*a || !mine) co_return;
    Subscribe();
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["id"] = id;
    co_await Send(EventBusType::DeleteUploadedComponent, std::move(body));
}

void ComponentPagedList::OnCompleted(EventBusType kind, const Json& body) {
    // The events reach every subscribed list, so only the one holding the slot reacts; parsing_
    // bars a second reply while the first becomes tiles.
    if (!_isLoading || outstanding_ != this || parsing_) return;
    if (kind == EventBusType::DeleteUploadedComponent) {
        if (!deleting_) return;
        if (auto* tile = _deleted.Get()) owner_->scene().Destroy(&tile->gameObject());
        // The content has lost a tile, so PerFrame must lay it out again before measuring.
        measured_ = false;
        EndLoading();
        if (auto* tips = Common::TipsController::Instance) tips->TipOk(Common::LocalizedType::CreationHasDeleted);
        return;
    }
    if (kind != EventBusType::FirstPageQueryComponents && kind != EventBusType::NextPageQueryComponents) return;
    if (deleting_) return; // the delete's own reply is awaited
    // The listeners go now, but _isLoading and the slot stay until TakePage has made the tiles, so
    // no other list request starts in between.
    Unsubscribe();
    owner_->StartCoroutine(TakePage(kind, body));
}

// Takes the body by value because it runs on after the event's reference has expired. parsing_
// covers the whole conversion: during it Drop, OnError and a failed Send leave the state alone.
host::Routine ComponentPagedList::TakePage(EventBusType kind, Json body) {
    std::weak_ptr<bool> alive = alive_;
    parsing_ = true;
    if (kind == EventBusType::FirstPageQueryComponents) {
        if (auto* s = scroll.Get(); s && s->content)
            for (auto* c : s->content->transform().Children()) owner_->scene().Destroy(&c->gameObject());
    }
    co_await Parse(std::move(body));
    auto a = alive.lock();
    if (!a || !*a) co_return;
    parsing_ = false;
    measured_ = false;
    EndLoading();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

// A failure leaves the tiles, _lastTime and _hasNextPage as they were, so the same page can be
// asked for again.
void ComponentPagedList::OnError(EventBusType kind) {
    if (!IsListKind(kind) || !_isLoading || outstanding_ != this || parsing_) return;
    EndLoading();
}

host::Task<void> ComponentPagedList::Parse(Json body) {
    std::weak_ptr<bool> alive = alive_;
    if (!body.is_object() || !body.contains("data")) co_return;
    const Json& data = body["data"];
    if (!data.is_array()) {
        host::Debug::LogWarning("a component list reply whose \"data\" is not an array is dropped");
        co_return;
    }
    // A full page means there may be more: with a page size of 4, four rows give true and three
    // give false. Refused rows count too, so one bad row in a full page does not end the list.
    _hasNextPage = static_cast<int>(data.size()) >= PageSize();
    auto* controller = CreationComponentController::Instance;
    const int batch = LoadCountAndRefresh();
    int k = 0;
    for (const Json& row : data) {
        auto r = ReadCreationRow(row);
        if (!r) continue;
        auto* s = scroll.Get();
        auto* content = s ? s->content.Get() : nullptr;
        controller = CreationComponentController::Instance;
        if (!content || !controller) co_return;
        ComponentCreationItem* tile = controller->MakeTile(r->transparent, content->transform());
        if (tile) {
            tile->Own = r->own;
            tile->Id = r->id;
            const host::Color color = r->own ? tile->ownInfoColor : tile->otherInfoColor;
            if (auto* t = tile->usernameText.Get()) t->color = color;
            if (auto* t = tile->timeText.Get()) t->color = color;
            tile->SubmitTime = r->submitTime;
            tile->Username = r->deviceName;
            tile->Info = r->info;
            tile->Subject = r->subject;
            tile->Price = r->price;
            tile->SubPath = r->path;
            tile->CreationName = r->creationName;
            tile->ScreenShot = r->screenshot;
            tile->MeshFiles = r->meshFiles;
            tile->ComponentId = classificationId;
            if (auto* t = tile->usernameText.Get()) t->text = r->subject.value_or("");
            if (auto* t = tile->timeText.Get()) t->text = ComponentCreationItem::PriceText(r->price, tile->fixedSuffix);
            if (auto* cache = Cache::CacheController::Instance; cache && !r->screenshot.empty()) {
                if (!cache->TryGetImageFromCache(tile->screenShot.Get(), r->screenshot, r->path))
                    cache->StartCoroutine(cache->DownloadImageFromNetwork(tile->DownloadPrefix(), r->screenshot, r->path,
                                                                          tile->screenShot));
            }
        }
        // Moves on with each accepted row, so after the page it holds the time of the last one; a
        // refused row does not move it.
        _lastTime = r->submitTime.IsoText();
        ++k;
        // Spreads tile making over frames: with a batch of 3 the loop pauses after accepted rows
        // 3, 6 and so on, and the list may be gone when it resumes.
        if (k % batch == 0) {
            co_await host::EndOfFrame();
            auto a = alive.lock();
            if (!a || !*a) co_return;
        }
    }
}

void ComponentPagedList::PerFrame(bool shown) {
    if (!shown || _isLoading) return;
    // Nothing loads while the pointer is held, so a pull takes effect on release.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0) return;
    auto* s = scroll.Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!content) return;
    // The end test measures the content: lay it out once after tiles came or went.
    if (!measured_) {
        host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
        measured_ = true;
    }
    const float y = content->anchoredPosition.y;
    const host::Rect view = s->ViewBounds();
    const float contentHeight = content->rect().height;
    auto* settings = Config::SettingController::Instance;
    const float nextPageOn = settings ? settings->nextPageOnAnchoredPosition : host::math::SmallestFloat;
    // Pulling the content past 200 units reloads the list: a y of -250 does, -150 does not.
    // Content shorter than the view, say 300 in 500, is judged by y, since it has no scroll range;
    // longer content is judged by its normalized position reaching the end.
    if (y < 0 && -y > 200) {
        owner_->StartCoroutine(FirstPage());
    } else if (view.height > contentHeight && y < nextPageOn) {
        owner_->StartCoroutine(EndOfList());
    } else if (contentHeight >= view.height && s->verticalNormalizedPosition() < host::math::SmallestFloat) {
        owner_->StartCoroutine(EndOfList());
    }
}

host::Routine ComponentPagedList::EndOfList() {
    std::weak_ptr<bool> alive = alive_;
    // A copy of the handle, because the list may be gone after the waits below and its members
    // must not be read then.
    host::Handle<host::ui::ScrollRect> view = scroll;
    if (auto* s = view.Get()) s->inertia = false;
    // With no further page this returns at once; inertia still stays off for the refresh interval.
    co_await NextPage();
    auto* settings = Config::SettingController::Instance;
    co_await host::WaitSeconds(settings ? settings->fixedRefreshInterval : 2.0f);
    if (auto* s = view.Get()) s->inertia = true;
}

} // namespace Collections
