/*
 * Fills the demand board in use with rows from the server and passes the replies of the shared
 * event bus on to whoever waits for them. A page request sets _isLoading and requestBoard_, goes
 * out through SendPage and comes back later as an event: OnCompleted hands it to TakePage, which
 * builds the rows, while OnError only ends the loading. Strip replies go to their row through the
 * map from demand id to row. Update reads the scroll position and starts the first or next page,
 * and the rows call back here for the mode, the board's scrolling and the upload.
 */
#include "collections/DemandController.h"

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryController.h"

namespace Collections {

using Network::EventBusType;
using Network::Json;
using Network::NetEvent;

namespace {

// No event object counts as offline. SendPage and the delete use NetEvent::Instance without a
// check of their own, so their callers have to pass this test first.
bool NetworkAvailable() {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

std::string DeviceId() {
    auto* net = Network::NetManager::Instance;
    return net ? net->DeviceId() : std::string();
}

bool IsPageKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryDemandList || kind == EventBusType::NextPageQueryDemandList;
}

bool IsStripKind(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryDemandCreationList || kind == EventBusType::NextPageQueryDemandCreationList;
}

// One demand row of a reply; nullopt when a key is missing or of the wrong type.
struct DemandRow {
    std::int64_t id = 0;
    LocalDateTime createTime;
    std::string summary, detail, deviceId;
    bool own = false;
    int scene = 0;
};

// All seven keys must be there with the right type, so a null in one of them fails the row as a
// missing key does. The time must also parse, because it later serves as the paging position.
std::optional<DemandRow> ReadDemandRow(const Json& row) {
    if (!row.is_object()) return std::nullopt;
    auto id = row.find("id"), time = row.find("create_time"), summary = row.find("summary"), detail = row.find("detail"),
         device = row.find("device_id"), own = row.find("own"), scene = row.find("scene");
    const auto end = row.end();
    if (id == end || time == end || summary == end || detail == end || device == end || own == end || scene == end)
        return std::nullopt;
    if (!id->is_number_integer() || !time->is_string() || !summary->is_string() || !detail->is_string() ||
        !device->is_string() || !own->is_boolean() || !scene->is_number_integer())
        return std::nullopt;
    auto when = ParseSubmitTime(time->get<std::string>());
    if (!when) return std::nullopt;
    DemandRow r;
    r.id = id->get<std::int64_t>();
    r.createTime = *when;
    r.summary = summary->get<std::string>();
    r.detail = detail->get<std::string>();
    r.deviceId = device->get<std::string>();
    r.own = own->get<bool>();
    r.scene = scene->get<int>();
    return r;
}

// The scroll rect on the same object as the gallery's page snap, or null while any link to it is
// missing. The two mode methods use it to allow or stop sideways paging.
host::ui::ScrollRect* PageSnapScroll() {
    auto* g = Gallery::GalleryController::Instance;
    auto* snap = g ? g->creationPageSnap.Get() : nullptr;
    return snap ? snap->gameObject().GetComponent<host::ui::ScrollRect>() : nullptr;
}

} // namespace

void DemandController::Awake() {
    // The listeners keep a handle instead of a bare this, so an event that arrives after the
    // controller is gone does nothing. The four returned ids are what OnDestroy needs to
    // unsubscribe.
    host::Handle<DemandController> self(this);
    // The board hears every reply for the whole run.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([self](EventBusType kind, const Json& body) {
        if (self) self->OnCompleted(kind, body);
    });
    subError_ = NetEvent::onErrorEvent.AddListener([self](EventBusType kind, const std::string&) {
        if (self) self->OnError(kind);
    });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener([self](EventBusType kind, const std::optional<std::string>&) {
        if (self) self->OnError(kind);
    });
    // A request that never went out or got no reply ends as its error would.
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener([self](EventBusType kind, const std::string&) {
        if (self) self->OnError(kind);
    });
    // One static slot serves every page. After a page is destroyed no page is current, and Board
    // and AddButton fall back to the library's own.
    DemandComponent::onAnyDestroyed = [self] {
        if (self) self->current_.Reset();
    };
}

void DemandController::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    DemandComponent::onAnyDestroyed = nullptr;
    // Cleared only while it still points here, so a controller registered later keeps its place.
    if (Instance == this) Instance = nullptr;
}

// While a page is current its panel is the answer even if that panel is null; there is no second
// fall-back to the library, so callers must test the result.
host::ui::ScrollRect* DemandController::Board() const {
    if (auto* page = current_.Get()) return page->demandPanel.Get();
    return libraryCreationShowArea.Get();
}

host::ui::Button* DemandController::AddButton() const {
    if (auto* page = current_.Get()) return page->addDemandButton.Get();
    return addDemandButton.Get();
}

// With no current page the library's board is shown and its button is allowed. A page allows it
// only when Own is set.
bool DemandController::ShowsAddButton() const {
    auto* page = current_.Get();
    return !page || page->Own;
}

// The map keeps handles of rows that were destroyed, so an entry alone proves nothing. A row
// already marked for destruction counts as absent too, or a reply could fill a row about to
// vanish.
DemandItem* DemandController::Row(std::int64_t demandId) const {
    auto it = _unloadedCreationDemandDict.find(demandId);
    if (it == _unloadedCreationDemandDict.end()) return nullptr;
    DemandItem* row = it->second.Get();
    return row && !row->gameObject().IsDestroyPending() ? row : nullptr;
}

// Walks the board's children and not the map, which gives display order and leaves out rows that
// belong to another board.
std::vector<DemandItem*> DemandController::Rows() const {
    std::vector<DemandItem*> rows;
    auto* board = Board();
    auto* content = board ? board->content.Get() : nullptr;
    if (!content) return rows;
    for (auto* child : content->transform().Children()) {
        if (child->gameObject().IsDestroyPending()) continue;
        if (auto* row = child->gameObject().GetComponent<DemandItem>()) rows.push_back(row);
    }
    return rows;
}

LibraryCreationItem* DemandController::MakeTile(host::Transform& parent) {
    auto* tmpl = creationItemTemplate.Get();
    if (!tmpl) return nullptr;
    host::GameObject* go = scene().Instantiate(tmpl->gameObject(), &parent);
    go->SetActive(true);
    go->transform().SetAsLastSibling();
    return go->GetComponent<LibraryCreationItem>();
}

// ---- modes ----

void DemandController::SetToggleIsCollapsed(bool collapsed) {
    // The order matters. SetToggleToSelect ends in SwitchToggle(false), which folds the strip only
    // while the stored mode is still collapse. Were the new mode stored first, that call would
    // return early and an open strip would stay open.
    if (collapsed)
        SetAllToggleToCollapse();
    else
        SetAllToggleToSelect();
    _toggleIsCollapsed = collapsed;
}

void DemandController::SetAllToggleToCollapse() {
    for (auto* row : Rows()) row->SetToggleToCollapse();
    if (auto* add = AddButton()) add->gameObject().SetActive(ShowsAddButton());
    if (auto* mask = demandUploadMask.Get()) mask->SetActive(false);
    if (auto* pages = PageSnapScroll()) pages->horizontal = true;
}

void DemandController::SetAllToggleToSelect() {
    // The rows go first because folding them runs HideDemandCreationPanel, which can switch the
    // add button back on; the button is hidden after that.
    for (auto* row : Rows()) row->SetToggleToSelect();
    if (auto* add = AddButton()) add->gameObject().SetActive(false);
    if (auto* pages = PageSnapScroll()) pages->horizontal = false;
    if (auto* mask = demandUploadMask.Get()) mask->SetActive(true);
}

void DemandController::ShowDemandCreationPanel() {
    if (auto* info = Gallery::CreationInfoShowArea::Instance) info->Hide();
    auto* board = Board();
    // Saved before Expand calls ScrollToChild, which overwrites the content's position.
    // HideDemandCreationPanel puts this value back.
    if (board && board->content) _posBeforeDemandCollapsed = board->content->anchoredPosition;
    if (board) board->vertical = false;
    if (auto* add = AddButton()) add->gameObject().SetActive(false);
}

void DemandController::HideDemandCreationPanel() {
    auto* board = Board();
    if (board && board->content) board->content->anchoredPosition = _posBeforeDemandCollapsed;
    if (board) board->vertical = true;
    if (auto* add = AddButton()) add->gameObject().SetActive(ShowsAddButton());
}

void DemandController::ScrollToChild(host::Transform& child) {
    // Expand has just changed the strip's height, so pending layout is applied before any rect is
    // read.
    host::ui::Canvas::ForceUpdateCanvases();
    auto* board = Board();
    auto* content = board ? board->content.Get() : nullptr;
    auto* childRect = child.gameObject().GetComponent<host::ui::RectTransform>();
    if (!content || !childRect) return;
    // The content's top is its pivot: the child's top then meets the viewport's top.
    const float childTop = childRect->anchoredPosition.y + childRect->rect().height * (1 - childRect->pivot.y);
    // For example, a child at y -300 with height 100 and pivot 0.5 has its top at -250, so the
    // content moves to y 250.
    content->anchoredPosition = {0, -childTop};
}

// ---- paging ----

host::Task<void> DemandController::Init(bool force) {
    auto* board = Board();
    auto* content = board ? board->content.Get() : nullptr;
    bool empty = true;
    // Children marked for destruction do not count, so a board cleared in this frame is loaded
    // again even without force.
    if (content)
        for (auto* c : content->transform().Children())
            if (!c->gameObject().IsDestroyPending()) empty = false;
    if (force || empty) co_await FirstPageDemand();
}

// Finishing here does not mean that the rows are there: the reply arrives as an event. A send that
// throws ends the loading at once, since _isLoading left set would block all further paging. The
// controller is checked again because it may have gone during the wait.
host::Task<void> DemandController::SendPage(EventBusType kind, Json body) {
    host::Handle<DemandController> self(this);
    try {
        co_await NetEvent::Instance->SendEvent(kind, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a demand list request could not be sent: ") + e.what());
        if (self) EndLoading();
    }
}

void DemandController::EndLoading() {
    _isLoading = false;
    requestBoard_.Reset();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

host::Task<void> DemandController::FirstPageDemand() {
    if (!NetworkAvailable() || _isLoading) co_return;
    // The board is looked up before the flag is set; leaving with _isLoading set and no request
    // out would stop paging for good.
    auto* board = Board();
    if (!board) co_return;
    _isLoading = true;
    // The current page can change before the reply comes, so the asking board is remembered here.
    requestBoard_ = host::Handle<host::ui::ScrollRect>(board);
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    auto* page = current_.Get();
    Json body = Json::object();
    body["device_id"] = DeviceId();
    // Without a current page the request asks for the library's demands, whose owner is sent as
    // "system".
    body["owner_device"] = page ? page->OwnerDeviceId : std::string("system");
    body["pageSize"] = demandPageSize;
    co_await SendPage(EventBusType::FirstPageQueryDemandList, std::move(body));
}

host::Task<void> DemandController::NextPageDemand() {
    // One request runs at a time, and none goes out after a short page. _hasNextPage and _lastTime
    // exist once per controller and describe the last page parsed, whichever board took it.
    if (!NetworkAvailable() || _isLoading || !_hasNextPage) co_return;
    auto* board = Board();
    if (!board) co_return;
    _isLoading = true;
    requestBoard_ = host::Handle<host::ui::ScrollRect>(board);
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    auto* page = current_.Get();
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["owner_device"] = page ? page->OwnerDeviceId : std::string("system");
    // The create time of the last row that was built, which tells the server where the next page
    // begins.
    body["last_create_time"] = _lastTime;
    body["pageSize"] = demandPageSize;
    co_await SendPage(EventBusType::NextPageQueryDemandList, std::move(body));
}

host::Task<void> DemandController::DeleteNetworkDemandCreation(LibraryCreationItem* creationItem) {
    if (!NetworkAvailable() || !creationItem) co_return;
    // OnCompleted takes no id from the delete reply; it destroys the tile remembered here. The
    // handle turns empty if the tile goes away first.
    _deleted = host::Handle<LibraryCreationItem>(creationItem);
    Json body = Json::object();
    body["device_id"] = DeviceId();
    body["id"] = creationItem->Id;
    try {
        co_await NetEvent::Instance->SendEvent(EventBusType::DeleteUploadedDemandCreation, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a demand creation delete could not be sent: ") + e.what());
    }
}

void DemandController::ForceToRefreshCreation(std::int64_t demandId) {
    // The 3 applies only to a folded row in portrait. InitRoutine chooses its own size for an
    // expanded row or in landscape.
    if (auto* row = Row(demandId)) row->Init(3);
}

void DemandController::ClearDict(std::int64_t demandId) {
    _unloadedCreationDemandDict.erase(demandId);
}

void DemandController::MultipleFilesUpload(std::string zipFile, std::string screenshot, std::int64_t demandId,
                                           std::function<void()> callback, std::function<void()> completable) {
    auto upload = Gallery::Components::DemandUpload(std::move(zipFile), std::move(screenshot), demandId,
                                                    std::move(callback), std::move(completable));
    // The hook replaces the form source only when it is set; assigning an empty one would be no
    // different from the upload's default.
    if (hooks.readUploadForm) upload.readUploadForm = hooks.readUploadForm;
    StartCoroutine(Gallery::Components::CreationUpload::Run(std::move(upload)));
}

// ---- replies ----

void DemandController::OnCompleted(EventBusType kind, const Json& body) {
    if (IsPageKind(kind)) {
        // The reply fills the board that asked; a board gone meanwhile takes nothing.
        host::Handle<host::ui::ScrollRect> board = requestBoard_;
        if (!board) board = host::Handle<host::ui::ScrollRect>(Board());
        if (!board) {
            // No board can take the rows, but the request is over, so the flag and the loading tip
            // still have to be cleared.
            EndLoading();
            return;
        }
        StartCoroutine(TakePage(kind, body, board));
        return;
    }
    if (IsStripKind(kind)) {
        auto data = body.find("data");
        if (data == body.end() || !data->is_array() || data->empty()) return;
        // The first element is a header and not a creation. Its demand_id names the row, and the
        // row's parser therefore starts at index 1.
        const Json& head = (*data)[0];
        auto id = head.is_object() ? head.find("demand_id") : head.end();
        if (!head.is_object() || id == head.end() || !id->is_number_integer()) return;
        if (auto* row = Row(id->get<std::int64_t>()))
            row->StartCoroutine(row->ParseDemandCreationList(*data, kind == EventBusType::NextPageQueryDemandCreationList));
        return;
    }
    if (kind == EventBusType::DeleteUploadedDemandCreation) {
        // If the tile was destroyed while the delete was under way, there is nothing to remove and
        // no tip is shown.
        if (auto* tile = _deleted.Get()) {
            scene().Destroy(&tile->gameObject());
            _deleted.Reset();
            if (auto* tips = Common::TipsController::Instance)
                tips->TipOk(Common::LocalizedType::CreationHasDeleted, Common::Align::Top, 1);
        }
        _deleted.Reset();
    }
}

// The body comes in by value because this routine outlives the event that delivered it. Only a
// first page clears the board; a next page adds to what is there.
host::Routine DemandController::TakePage(EventBusType kind, Json body, host::Handle<host::ui::ScrollRect> board) {
    host::Handle<DemandController> self(this);
    if (kind == EventBusType::FirstPageQueryDemandList)
        if (auto* content = board->content.Get())
            for (auto* c : content->transform().Children()) scene().Destroy(&c->gameObject());
    ParseDemandList(body, *board.Get());
    // Destroyed rows are still children until the destruction takes effect, so the layout is
    // rebuilt after the frame ends. The board and the controller may both have gone by then, hence
    // the checks.
    co_await host::EndOfFrame();
    if (!self) co_return;
    if (auto* b = board.Get(); b && b->content) host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*b->content);
    // Kept set until the layout is rebuilt. Update does nothing while it is set, so it cannot
    // judge the end of the list by an outdated content height and ask for another page.
    _isLoading = false;
    requestBoard_.Reset();
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

void DemandController::ParseDemandList(const Json& body, host::ui::ScrollRect& board) {
    auto data = body.find("data");
    if (data == body.end()) return;
    if (!data->is_array()) {
        host::Debug::LogWarning("a demand list reply whose \"data\" is not an array is dropped");
        return;
    }
    // A full page suggests that more follow. With a page size of 5, five rows give true and four
    // give false; if exactly five exist, the next request returns an empty array and sets it to
    // false.
    _hasNextPage = static_cast<int>(data->size()) >= demandPageSize;
    auto* content = board.content.Get();
    auto* tmpl = demandItemTemplate.Get();
    if (!content || !tmpl) return;
    for (const Json& element : *data) {
        auto r = ReadDemandRow(element);
        if (!r) {
            host::Debug::LogWarning("a demand row without its keys ends the page there");
            // Rows built before the broken one stay, and _lastTime stays at the last good row.
            return;
        }
        host::GameObject* go = scene().Instantiate(tmpl->gameObject(), &content->transform());
        go->SetActive(true);
        go->transform().SetAsLastSibling();
        auto* row = go->GetComponent<DemandItem>();
        if (!row) return;
        // These fields must be set before the calls below: Init sends Id as the demand id, and
        // SetToggleToCollapse reads Own to show the edit button.
        row->Id = r->id;
        row->CreateTime = r->createTime;
        row->SetSummary(r->summary);
        row->Detail = r->detail;
        row->DeviceId = r->deviceId;
        row->Own = r->own;
        row->DemandScene = r->scene;
        // Copies keep no listeners: the row's toggle is wired on the copy.
        host::Handle<DemandItem> h(row);
        if (auto* toggle = row->collapseOrSelectToggle.Get())
            toggle->onValueChanged.AddListener([h](bool on) {
                if (h) h->SwitchToggle(on);
            });
        // After a reload this replaces the old row's handle under the same id, so later strip
        // replies reach the new row.
        _unloadedCreationDemandDict[r->id] = h;
        row->Init(3);
        // A page that arrives during select mode has to look like the rows already on the board.
        if (_toggleIsCollapsed)
            row->SetToggleToCollapse();
        else
            row->SetToggleToSelect();
        _lastTime = r->createTime.IsoText();
    }
}

void DemandController::OnError(EventBusType kind) {
    if (IsPageKind(kind)) {
        // The rows use the same loading tip, so an error that matches no open page request leaves
        // it alone.
        if (_isLoading) EndLoading();
        return;
    }
    // Strip errors carry no demand id: every waiting strip is freed.
    if (IsStripKind(kind))
        for (auto& [id, handle] : _unloadedCreationDemandDict)
            if (auto* row = handle.Get()) row->EndLoading();
}

// ---- per frame ----

void DemandController::Update() {
    auto* g = Gallery::GalleryController::Instance;
    if (!g || !g->AllowDetectCreationRefreshEvent()) return;
    // On a gallery tab other than the library the board is watched only while a demand page is
    // current.
    if (auto* tab = g->CurrentPageType.Get(); tab && tab->type != Gallery::GalleryType::Library && !current_) return;
    auto* s = Board();
    if (!s || !s->isActiveAndEnabled() || _isLoading) return;
    // Nothing is requested while the mouse button or a finger is down; the position counts once it
    // is released.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0) return;
    auto* content = s->content.Get();
    if (!content) return;
    const float y = content->anchoredPosition.y;
    const host::Rect view = s->ViewBounds();
    const float contentHeight = content->rect().height;
    auto* settings = Config::SettingController::Instance;
    const float nextPageOn = settings ? settings->nextPageOnAnchoredPosition : host::math::SmallestFloat;
    // A negative y means the content is pulled down below its top. At -250 the board reloads from
    // the first page; at -150 it does not.
    if (y < 0 && -y > 200) {
        StartCoroutine(FirstPageDemand());
    } else if (view.height > contentHeight && y < nextPageOn) {
        // A list shorter than the view cannot be scrolled to an end, so its position is compared
        // with the configured threshold instead.
        StartCoroutine(EndOfList());
    } else if (contentHeight >= view.height && s->verticalNormalizedPosition() < host::math::SmallestFloat) {
        // A list at least as tall as the view is at its end when the normalized position has
        // dropped to about 0, its bottom.
        StartCoroutine(EndOfList());
    }
}

host::Routine DemandController::EndOfList() {
    // The board is held by handle because another one may be current after the waits; the one that
    // lost its inertia must be the one that gets it back. The pause also runs when NextPageDemand
    // sent nothing.
    host::Handle<host::ui::ScrollRect> view(Board());
    if (auto* s = view.Get()) s->inertia = false;
    co_await NextPageDemand();
    auto* settings = Config::SettingController::Instance;
    co_await host::WaitSeconds(settings ? settings->fixedRefreshInterval : 2.0f);
    if (auto* s = view.Get()) s->inertia = true;
}

} // namespace Collections
