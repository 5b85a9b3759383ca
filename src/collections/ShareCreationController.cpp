/*
 * Fetches the share and purchase lists page by page and turns the rows into tiles. A scroll past
 * either end, or a direct call, leads to RequestPage; the reply comes back through the network
 * events to OnCompleted, and TakePage clears, sizes and fills the right panel. One loading flag
 * and one awaited kind serve both lists, so a single request runs at a time, while each list keeps
 * its own has-next flag and time cursor. The awaited kind is cleared when the reply is accepted,
 * but loading stays on until its tiles are built.
 */
#include "collections/ShareCreationController.h"

#include <algorithm>
#include <limits>
#include <regex>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/input/Input.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "store/CacheController.h"

namespace Collections {

using Gallery::GalleryType;
using Network::EventBusType;
using Network::Json;

namespace {

bool IsPageKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryShareCreation || kind == EventBusType::NextPageQueryShareCreation ||
           kind == EventBusType::FirstPageQueryPurchaseCreationList || kind == EventBusType::NextPageQueryPurchaseCreationList;
}
bool IsShareKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryShareCreation || kind == EventBusType::NextPageQueryShareCreation;
}
bool IsFirstKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryShareCreation || kind == EventBusType::FirstPageQueryPurchaseCreationList;
}

// At least 1, because the row counter is divided by it: a setting of 0 becomes 1, and no settings
// at all gives 3.
int LoadCountAndRefresh() {
    auto* s = Config::SettingController::Instance;
    return std::max(1, s ? s->loadCountAndRefresh : 3);
}

// A missing key, null or a number all read as empty text, so callers need no type test of their
// own.
std::string TextOrEmpty(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Pads to two digits: 7 becomes "07".
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The keys both rows share; the reason a row cannot be shown otherwise.
struct CommonRow {
    std::int64_t id = 0;
    LocalDateTime submitTime;
    std::string cursor, creationName, screenshot, path;
    std::vector<std::string> meshFiles;
};

// Returns nothing on success and the reason on failure. On failure the record may be half filled,
// so callers skip the row without using it.
std::optional<std::string> ReadCommon(const Json& row, CommonRow& r) {
    if (!row.is_object()) return "not an object";
    // Presence is tested up front because the lookups below index the row directly and need the
    // key to exist.
    for (const char* key : {"id", "submit_time", "creation_name", "screenshot", "meshFiles", "path"})
        if (!row.contains(key)) return std::string("no \"") + key + "\"";
    if (!row["id"].is_number_integer()) return "\"id\" is not an integer";
    r.id = row["id"].get<std::int64_t>();
    if (!row["submit_time"].is_string()) return "\"submit_time\" is not text";
    auto time = ParseSubmitTime(row["submit_time"].get<std::string>());
    // The time is read twice: as fields for display, and as text for the cursor sent back to the
    // server.
    auto cursor = ShareCreationController::CursorOf(row["submit_time"].get<std::string>());
    if (!time || !cursor) return "\"submit_time\" is not a date and time";
    r.submitTime = *time;
    r.cursor = *cursor;
    if (!row["meshFiles"].is_array()) return "\"meshFiles\" is not an array";
    for (auto& m : row["meshFiles"]) {
        if (!m.is_string()) return "a mesh file name is not text";
        r.meshFiles.push_back(m.get<std::string>());
    }
    r.creationName = TextOrEmpty(row, "creation_name");
    r.screenshot = TextOrEmpty(row, "screenshot");
    r.path = TextOrEmpty(row, "path");
    // The names become cache paths and address segments.
    if (!Cache::CacheController::PackageName(r.creationName)) return "refused creation name";
    // An empty screenshot name is accepted; the tile is then made without requesting a thumbnail.
    if (!r.screenshot.empty() && !host::IsSafeName(r.screenshot)) return "refused screenshot name";
    return std::nullopt;
}

// A folder of the row that becomes a cache folder or an address segment.
bool SafeFolder(const std::string& path) {
    auto* cache = Cache::CacheController::Instance;
    return cache ? cache->CreationFolder(path) && cache->ImageFolder(path) : !path.empty();
}

// Returns null when the template or the panel's content is gone, and the parsers then give up on
// the rest of the page. Activating the copy makes it visible even if the template is kept
// inactive, and moving it last keeps the tiles in row order.
template <typename Tile>
Tile* MakeTile(host::Scene& scene, const host::Handle<Tile>& tmpl, const host::Handle<host::ui::ScrollRect>& panel) {
    auto* t = tmpl.Get();
    auto* s = panel.Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!t || !content) return nullptr;
    host::GameObject* go = scene.Instantiate(t->gameObject(), &content->transform());
    go->SetActive(true);
    go->transform().SetAsLastSibling();
    return go->GetComponent<Tile>();
}

void ShowThumbnail(host::ui::Image* image, const host::Handle<host::ui::Image>& target, const std::string& prefix,
                   const std::string& name, const std::string& subPath) {
    auto* cache = Cache::CacheController::Instance;
    if (!cache || name.empty()) return;
    // A cached image is set at once. Otherwise the download gets a handle rather than the pointer,
    // since a refresh can destroy the tile before the image arrives, and it runs on the cache
    // controller, not on the tile.
    if (!cache->TryGetImageFromCache(image, name, subPath))
        cache->StartCoroutine(cache->DownloadImageFromNetwork(prefix, name, subPath, target));
}

void ClearContent(host::Scene& scene, const host::Handle<host::ui::ScrollRect>& panel) {
    auto* s = panel.Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!content) return;
    for (auto* child : content->transform().Children()) scene.Destroy(&child->gameObject());
}

} // namespace

// Builds the paging cursor from the server's own text: "2024-03-05 14:07:09" becomes
// "2024-03-05T14:07:09". The pattern is tied to the start alone, so anything after the seconds is
// left out. Text that does not parse as a time gives no cursor.
std::optional<std::string> ShareCreationController::CursorOf(const std::string& submitTime) {
    static const std::regex head(R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2}))");
    std::smatch m;
    if (!ParseSubmitTime(submitTime) || !std::regex_search(submitTime, m, head)) return std::nullopt;
    return m[1].str() + "T" + m[2].str();
}

void ShareCreationController::Awake() {
    using Network::NetEvent;
    // The listeners hold a handle instead of the raw pointer, so an event that reaches them after
    // destruction does nothing.
    host::Handle<ShareCreationController> self(this);
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([self](EventBusType k, const Json& body) {
        if (auto* s = self.Get()) s->OnCompleted(k, body);
    });
    subError_ = NetEvent::onErrorEvent.AddListener([self](EventBusType k, const std::string&) {
        if (auto* s = self.Get()) s->OnError(k);
    });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([self](EventBusType k, const std::optional<std::string>&) {
        if (auto* s = self.Get()) s->OnError(k);
    });
    // A request that never gets a reply must not keep both lists loading for good.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([self](EventBusType k, const std::string&) {
        if (auto* s = self.Get()) s->OnError(k);
    });
}

void ShareCreationController::OnDestroy() {
    using Network::NetEvent;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    // Cleared only if it still points here, so a controller that has taken over the role keeps it.
    if (Instance == this) Instance = nullptr;
}

// Any type other than Purchase falls to the share list.
ShareCreationController::ListState& ShareCreationController::StateOf(GalleryType list) {
    return list == GalleryType::Purchase ? purchase_ : share_;
}

bool ShareCreationController::HasNextPage(GalleryType list) const {
    // The cast is sound because StateOf just picks a member and changes nothing.
    return const_cast<ShareCreationController*>(this)->StateOf(list).hasNextPage;
}

const std::optional<std::string>& ShareCreationController::LastTime(GalleryType list) const {
    return const_cast<ShareCreationController*>(this)->StateOf(list).lastTime;
}

bool ShareCreationController::HasShop() const {
    // The hook, when set, overrides the network manager; with neither there is no shop.
    if (hooks.hasShop) return hooks.hasShop();
    auto* m = Network::NetManager::Instance;
    return m && m->HasShop;
}

host::Task<void> ShareCreationController::FirstPageShareCreation() {
    co_await RequestPage(EventBusType::FirstPageQueryShareCreation, false);
}
host::Task<void> ShareCreationController::NextPageShareCreation() {
    co_await RequestPage(EventBusType::NextPageQueryShareCreation, true);
}
host::Task<void> ShareCreationController::FirstPagePurchaseCreation() {
    co_await RequestPage(EventBusType::FirstPageQueryPurchaseCreationList, false);
}
host::Task<void> ShareCreationController::NextPagePurchaseCreation() {
    co_await RequestPage(EventBusType::NextPageQueryPurchaseCreationList, true);
}

// Sends one page request for either list. It returns quietly when offline or while a page of
// either list is loading, so a purchase page in progress also holds back a share page. First pages
// ignore the list's state; next pages start after its cursor.
host::Task<void> ShareCreationController::RequestPage(EventBusType kind, bool next) {
    auto* net = Network::NetEvent::Instance;
    auto* manager = Network::NetManager::Instance;
    if (!net || !net->NetworkAvailable() || _isLoading) co_return;
    const bool share = IsShareKind(kind);
    ListState& state = StateOf(share ? GalleryType::Share : GalleryType::Purchase);
    // A next page needs both a promise of more rows and a cursor to start from; before the first
    // page has filled a tile there is no cursor.
    if (next && (!state.hasNextPage || !state.lastTime)) co_return;
    Json body = Json::object();
    body["device_id"] = manager ? manager->DeviceId() : std::string();
    if (next) body["last_submit_time"] = *state.lastTime;
    // With a shop the share list holds print orders, which have their own page size.
    body["pageSize"] = share && HasShop() ? printOrderPageSize : creationPageSize;
    // Flag and awaited kind are set before sending, so a reply or error raised during the send is
    // recognised.
    _isLoading = true;
    outstanding_ = kind;
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    host::Handle<ShareCreationController> self(this);
    try {
        auto send = net->SendEvent(kind, std::move(body));
        co_await send;
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a share or purchase page was not sent: ") + e.what());
        // An error event may already have ended this request during the send, and the controller
        // may be gone; the test covers both.
        if (self && outstanding_ == kind) EndLoading();
    }
}

void ShareCreationController::EndLoading() {
    outstanding_.reset();
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

void ShareCreationController::OnCompleted(EventBusType kind, const Json& body) {
    if (!IsPageKind(kind)) return;
    // Replies name no request: only the one this list is waiting for counts.
    if (outstanding_ != kind) {
        host::Debug::Log("a share or purchase page nobody asked for is dropped");
        return;
    }
    // Cleared before parsing, so a second reply of the same kind is dropped instead of adding its
    // rows twice. The loading flag stays set and keeps new requests out until TakePage finishes.
    outstanding_.reset();
    StartCoroutine(TakePage(kind, body));
}

// Takes the body by value because the event's reference need not outlive the first suspension.
host::Routine ShareCreationController::TakePage(EventBusType kind, Json body) {
    host::Handle<ShareCreationController> self(this);
    const bool share = IsShareKind(kind);
    const auto& panel = share ? shareCreationPanel : purchaseCreationPanel;
    // Old tiles go only now that a reply is here, so the list is not emptied while a refresh is
    // waiting. Next pages append.
    if (IsFirstKind(kind)) ClearContent(scene(), panel);
    // New tiles change the content's height, so PerFrame must lay it out again before comparing
    // heights. It stays idle while loading, so that happens after the page is built.
    measured_ = false;
    if (share && HasShop()) {
        // Orders and creations share one panel with different cell sizes, so each first page sets
        // the size for its kind.
        if (IsFirstKind(kind))
            if (auto* s = panel.Get(); s && s->content)
                if (auto* grid = s->content->gameObject().GetComponent<host::ui::GridLayoutGroup>()) grid->cellSize = orderCellSize;
        // The orders' has-next test goes by their own page size.
        if (body.is_object() && body.contains("data") && body["data"].is_array())
            share_.hasNextPage = static_cast<int>(body["data"].size()) >= printOrderPageSize;
        if (hooks.parsePrintOrderList) {
            auto parse = hooks.parsePrintOrderList(body);
            co_await parse;
        }
    } else if (share) {
        if (IsFirstKind(kind))
            if (auto* s = panel.Get(); s && s->content)
                if (auto* grid = s->content->gameObject().GetComponent<host::ui::GridLayoutGroup>())
                    grid->cellSize = creationCellSize;
        auto parse = ParseShareCreationList(body);
        co_await parse;
    } else {
        auto parse = ParsePurchaseCreationList(body);
        co_await parse;
    }
    // The controller may have been destroyed while tiles were being built; the flag must not be
    // written then.
    if (!self) co_return;
    _isLoading = false;
}

// Builds one tile per valid row, in the server's order. The body is the coroutine's own copy,
// which keeps the row references valid across the frame waits.
host::Task<void> ShareCreationController::ParseShareCreationList(Json body) {
    host::Handle<ShareCreationController> self(this);
    if (!body.is_object() || !body.contains("data")) co_return;
    const Json& data = body["data"];
    if (!data.is_array()) {
        host::Debug::LogWarning("a share page whose \"data\" is not an array is dropped");
        co_return;
    }
    // Counts the rows received, not those shown, so skipped rows do not end the list early. With a
    // page size of 20, 20 rows promise another page and 19 do not; a full last page costs one more
    // request, whose empty reply ends the list.
    share_.hasNextPage = static_cast<int>(data.size()) >= creationPageSize;
    for (const Json& row : data) {
        CommonRow r;
        // The first problem found is kept and the later tests are passed over, so the log names a
        // single reason per row.
        auto problem = ReadCommon(row, r);
        if (!problem && !row.contains("sub_path")) problem = "no \"sub_path\"";
        if (!problem && !row.contains("device_name")) problem = "no \"device_name\"";
        const std::string subPath = problem ? std::string() : TextOrEmpty(row, "sub_path");
        // A share row carries two folders, and both must pass before either is used.
        if (!problem && (!SafeFolder(subPath) || !SafeFolder(r.path))) problem = "refused path";
        if (problem) {
            host::Debug::LogWarning("a share row is skipped: " + *problem);
            continue;
        }
        auto* tile = MakeTile(scene(), shareItemTemplate, shareCreationPanel);
        if (!tile) co_return;
        tile->Id = r.id;
        tile->SubmitTime = r.submitTime;
        tile->SharePath = r.path;
        tile->SubPath = subPath;
        tile->CreationName = r.creationName;
        tile->ScreenShot = r.screenshot;
        tile->MeshFiles = r.meshFiles;
        if (auto* t = tile->usernameText.Get()) {
            t->color = tile->otherInfoColor;
            t->text = TextOrEmpty(row, "device_name");
        }
        if (auto* t = tile->timeText.Get()) {
            t->color = tile->otherInfoColor;
            // Shown as month-day hour:minute, for example "03-05 14:07".
            t->text = Two(r.submitTime.month) + "-" + Two(r.submitTime.day) + " " + Two(r.submitTime.hour) + ":" +
                      Two(r.submitTime.minute);
        }
        ShowThumbnail(tile->screenShot.Get(), tile->screenShot, tile->DownloadPrefix(), r.screenshot, subPath);
        // Moves on only with rows that got a tile, so after the page it names the last one shown.
        share_.lastTime = r.cursor;
        // One tile per frame spreads the cost of instantiation; the controller is tested after
        // each wait because it may be destroyed meanwhile.
        co_await host::EndOfFrame();
        if (!self) co_return;
    }
}

// Works like the share parser, but the rows have optional origin and price fields, and tiles are
// made in batches per frame.
host::Task<void> ShareCreationController::ParsePurchaseCreationList(Json body) {
    host::Handle<ShareCreationController> self(this);
    if (!body.is_object() || !body.contains("data")) co_return;
    const Json& data = body["data"];
    if (!data.is_array()) {
        host::Debug::LogWarning("a purchase page whose \"data\" is not an array is dropped");
        co_return;
    }
    purchase_.hasNextPage = static_cast<int>(data.size()) >= creationPageSize;
    const int batch = LoadCountAndRefresh();
    int k = 0;
    for (const Json& row : data) {
        CommonRow r;
        auto problem = ReadCommon(row, r);
        // 0 stands for an absent or null value, so a row without a classification or demand is
        // still accepted.
        int componentId = 0;
        std::int64_t demandId = 0;
        int price = 0;
        if (!problem && !SafeFolder(r.path)) problem = "refused path";
        if (!problem)
            if (auto it = row.find("classification_id"); it != row.end() && !it->is_null()) {
                // Read as 64 bits and range-tested before narrowing: 3000000000 is refused rather
                // than wrapped into another classification.
                if (!it->is_number_integer() || it->get<std::int64_t>() < std::numeric_limits<int>::min() ||
                    it->get<std::int64_t>() > std::numeric_limits<int>::max())
                    problem = "\"classification_id\" is not a 32-bit integer";
                else componentId = it->get<int>();
            }
        if (!problem)
            if (auto it = row.find("demand_id"); it != row.end() && !it->is_null()) {
                // Kept at 64 bits like the tile's field, so no range test is needed.
                if (!it->is_number_integer()) problem = "\"demand_id\" is not an integer";
                else demandId = it->get<std::int64_t>();
            }
        if (!problem)
            if (auto it = row.find("price"); it != row.end() && !it->is_null()) {
                // Negative prices are refused along with those too large for an int; a missing
                // price counts as 0.
                if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
                    it->get<std::int64_t>() > std::numeric_limits<int>::max())
                    problem = "\"price\" is not a price";
                else price = it->get<int>();
            }
        if (problem) {
            host::Debug::LogWarning("a purchase row is skipped: " + *problem);
            continue;
        }
        auto* tile = MakeTile(scene(), purchaseItemTemplate, purchaseCreationPanel);
        if (!tile) co_return;
        tile->Id = r.id;
        tile->ComponentId = componentId;
        tile->DemandId = demandId;
        tile->SubPath = r.path;
        tile->CreationName = r.creationName;
        tile->ScreenShot = r.screenshot;
        tile->MeshFiles = r.meshFiles;
        tile->SubmitTime = r.submitTime;
        // Info and subject may be missing or not text; the tile is still made, and a missing
        // subject leaves its first line blank.
        if (auto it = row.find("info"); it != row.end() && it->is_string()) tile->Info = it->get<std::string>();
        if (auto it = row.find("subject"); it != row.end() && it->is_string()) tile->Subject = it->get<std::string>();
        tile->Price = price;
        if (auto* t = tile->usernameText.Get()) {
            t->color = tile->otherInfoColor;
            t->text = tile->Subject.value_or("");
        }
        if (auto* t = tile->timeText.Get()) t->color = tile->otherInfoColor;
        // Must follow the component and demand ids, since the tile's download prefix is built from
        // them.
        ShowThumbnail(tile->screenShot.Get(), tile->screenShot, tile->DownloadPrefix(), r.screenshot, r.path);
        purchase_.lastTime = r.cursor;
        ++k;
        // With a batch of 3 the wait comes after tiles 3, 6 and 9; skipped rows are not counted.
        if (k % batch == 0) {
            co_await host::EndOfFrame();
            if (!self) co_return;
        }
    }
}

void ShareCreationController::OnError(EventBusType kind) {
    // All three failure events lead here. Whichever comes first ends the request; a later one
    // finds no awaited kind and is ignored, as is one that arrives while an accepted reply is
    // being parsed.
    if (!IsPageKind(kind) || outstanding_ != kind) return;
    // Tiles already shown stay; no tip.
    EndLoading();
}

// Turns the scroll position into requests: a pull past the top reloads the first page, and
// reaching the end asks for the next one.
void ShareCreationController::PerFrame(GalleryType list, bool shown) {
    if (!shown || _isLoading) return;
    // Waits for release, so a drag still in progress does not trigger a request.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0) return;
    auto* s = (list == GalleryType::Purchase ? purchaseCreationPanel : shareCreationPanel).Get();
    auto* content = s ? s->content.Get() : nullptr;
    if (!content) return;
    // The rebuild is forced once after a page, not each frame, so the heights compared below
    // include the new tiles.
    if (!measured_) {
        host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
        measured_ = true;
    }
    const float y = content->anchoredPosition.y;
    const host::Rect view = s->ViewBounds();
    const float contentHeight = content->rect().height;
    auto* settings = Config::SettingController::Instance;
    const float nextPageOn = settings ? settings->nextPageOnAnchoredPosition : host::math::SmallestFloat;
    // An offset of -250 reloads, -150 does not. Otherwise, if more rows are promised, content
    // shorter than the view is judged by its offset against the setting, and taller content by its
    // normalized scroll position.
    if (y < 0 && -y > 200) {
        StartCoroutine(list == GalleryType::Purchase ? FirstPagePurchaseCreation() : FirstPageShareCreation());
    } else if (StateOf(list).hasNextPage &&
               ((view.height > contentHeight && y < nextPageOn) ||
                (contentHeight >= view.height && s->verticalNormalizedPosition() < host::math::SmallestFloat))) {
        StartCoroutine(EndOfList(list));
    }
}

host::Routine ShareCreationController::EndOfList(GalleryType list) {
    host::Handle<ShareCreationController> self(this);
    // A copy of the handle, so inertia can be restored after the waits without touching the
    // controller, which may be gone by then.
    auto view = list == GalleryType::Purchase ? purchaseCreationPanel : shareCreationPanel;
    // Inertia is off during the request and the pause after it, so leftover scroll speed does not
    // carry the list on.
    if (auto* s = view.Get()) s->inertia = false;
    auto next = list == GalleryType::Purchase ? NextPagePurchaseCreation() : NextPageShareCreation();
    co_await next;
    auto* settings = Config::SettingController::Instance;
    // The pause also follows a request that was turned away at once; without settings it lasts 2
    // seconds.
    co_await host::WaitSeconds(settings ? settings->fixedRefreshInterval : 2.0f);
    if (auto* s = view.Get()) s->inertia = true;
}

} // namespace Collections
