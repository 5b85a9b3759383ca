/*
 * Sends paged requests for competitions and their entries, and turns the replies into rows and
 * tiles. A page method checks and raises _isLoading, then sends; the reply arrives as a net event,
 * and OnCompleted starts TakeReply, which builds the page and lowers the flag. Error and failure
 * events lower it through OnError. Update polls both scroll views and asks for a first page on a
 * pull down, or a next page at the end. Coroutines that use members after a wait first check
 * alive_, since the component can be destroyed meanwhile.
 */
#include "collections/CompetitionController.h"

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
    // NetManager's id wins. The hook on NetEvent is asked when there is no NetManager, and with
    // neither the id is an empty string.
    if (auto* m = Network::NetManager::Instance) return m->DeviceId();
    auto* net = NetEvent::Instance;
    return net && net->hooks.deviceId ? net->hooks.deviceId() : std::string();
}

// The listeners hear every kind the net events carry. This list picks out the board's seven, so a
// new board request must be added here or its replies are ignored.
bool IsBoardKind(EventBusType k) {
    switch (k) {
    case EventBusType::OpenLatestCompetition:
    case EventBusType::FirstPageQueryCompetitionList:
    case EventBusType::NextPageQueryCompetitionList:
    case EventBusType::FirstPageQueryCompetitionCreationList:
    case EventBusType::NextPageQueryCompetitionCreationList:
    case EventBusType::FirstPageQueryCompetitionCreationOrderList:
    case EventBusType::NextPageQueryCompetitionCreationOrderList: return true;
    default: return false;
    }
}

// One checked row of an entry reply. It is filled completely before a tile is created, so a bad
// row never leaves a half-filled tile behind.
struct Entry {
    bool transparent = false, own = false;
    ServerTime answerTime;
    std::string creationName, screenshot, path, deviceName;
    std::vector<std::string> meshFiles;
    std::int64_t competitionId = 0;
    int weights = 0;
};

// Returns nothing, with a logged reason, at the first field that is missing or of the wrong type.
// Weights are required for ranked pages and otherwise stay 0, because the unranked list pages by
// time.
std::optional<Entry> ReadEntry(const Json& row, bool ranked) {
    auto fail = [](const std::string& why) -> std::optional<Entry> {
        host::Debug::LogWarning("a competition entry is skipped: " + why);
        return std::nullopt;
    };
    if (!row.is_object()) return fail("not an object");
    Entry e;
    auto text = [&row](const char* key) -> std::optional<std::string> {
        auto it = row.find(key);
        if (it == row.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto time = text("answer_time");
    auto parsed = time ? ParseServerTime(*time) : std::nullopt;
    if (!parsed) return fail("\"answer_time\" is not a date and time");
    e.answerTime = *parsed;
    // Each key is paired with the member it fills, and all four must be present as text. An empty
    // text passes here; the name and path checks further down decide whether it is acceptable.
    for (auto [key, out] : {std::pair{"creation_name", &e.creationName}, std::pair{"screenshot", &e.screenshot},
                            std::pair{"path", &e.path}, std::pair{"device_name", &e.deviceName}}) {
        auto v = text(key);
        if (!v) return fail(std::string("no text \"") + key + "\"");
        *out = *v;
    }
    auto mesh = row.find("meshFiles");
    if (mesh == row.end() || !mesh->is_array()) return fail("\"meshFiles\" is not an array");
    for (auto& m : *mesh) {
        if (!m.is_string()) return fail("a mesh file name is not text");
        e.meshFiles.push_back(m.get<std::string>());
    }
    auto id = row.find("competition_id");
    if (id == row.end() || !id->is_number_integer()) return fail("no integer \"competition_id\"");
    e.competitionId = id->get<std::int64_t>();
    if (ranked) {
        auto w = row.find("weights");
        if (w == row.end() || !w->is_number_integer()) return fail("no integer \"weights\"");
        e.weights = static_cast<int>(w->get<std::int64_t>());
    }
    // These two flags are optional: a missing or non-boolean value leaves false, which selects the
    // opaque template and the colour for other people's entries.
    if (auto it = row.find("transparent"); it != row.end() && it->is_boolean()) e.transparent = it->get<bool>();
    if (auto it = row.find("own"); it != row.end() && it->is_boolean()) e.own = it->get<bool>();
    // The names become cache paths and address segments.
    if (!Cache::CacheController::PackageName(e.creationName)) return fail("refused creation name");
    // An empty screenshot name is allowed and means no picture is loaded. The path can be checked
    // just while a CacheController exists, since that class works out the folders.
    if (!e.screenshot.empty() && !host::IsSafeName(e.screenshot)) return fail("refused screenshot name");
    if (auto* cache = Cache::CacheController::Instance; cache && (!cache->CreationFolder(e.path) || !cache->ImageFolder(e.path)))
        return fail("refused path");
    return e;
}

// Does nothing when the panel or its content is gone, so callers pass handles' results unchecked.
void DestroyChildren(host::Scene& scene, host::ui::ScrollRect* scroll) {
    if (!scroll || !scroll->content) return;
    for (auto* c : scroll->content->transform().Children()) scene.Destroy(&c->gameObject());
}

// The spinner's coroutine is started on the TipsController, so it belongs to that component and
// not to the board.
void StartSpinner() {
    if (auto* tips = Common::TipsController::Instance) tips->StartCoroutine(tips->Loading(0.8f));
}

// The pull-down and scroll-end tests of one list: 1 pulled down, 2 at the end, 0 neither.
int PullOrEnd(host::ui::ScrollRect& s, bool& measured) {
    auto* content = s.content.Get();
    if (!content) return 0;
    // The heights below need a current layout, but rebuilding on each frame would be wasteful. The
    // caller clears the flag when the list's content changes, and the next test rebuilds once.
    if (!measured) {
        host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
        measured = true;
    }
    const float y = content->anchoredPosition.y;
    auto* own = host::ui::RectOf(s.gameObject());
    const float view = own ? own->rect().height : 0;
    const float height = content->rect().height;
    auto* settings = Config::SettingController::Instance;
    const float nextPageOn = settings ? settings->nextPageOnAnchoredPosition : host::math::SmallestFloat;
    // The pull test comes first, because a short list that is pulled down could also pass the end
    // test. At y = -250 the result is 1; at exactly -200 it is not a pull.
    if (y < 0 && -y > 200) return 1;
    // A list shorter than its view has no scroll range to judge by, so its offset is compared with
    // the configured threshold. A longer list is at its end when the normalized position reaches
    // the bottom.
    if (view > height ? y < nextPageOn : s.verticalNormalizedPosition() < host::math::SmallestFloat) return 2;
    return 0;
}

} // namespace

// Each listener holds a weak reference to alive_ beside the raw pointer. The pointer is used just
// when the flag still exists and is true, so an event raised during or after destruction does not
// reach a dead controller.
void CompetitionController::Awake() {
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

// The flag is lowered first, so coroutines and listeners still pending stop at their next check.
// Instance is cleared just when it still points here, because a newer controller may have
// registered itself.
void CompetitionController::OnDestroy() {
    *alive_ = false;
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    if (Instance == this) Instance = nullptr;
}

// The page methods test this before raising _isLoading; a request refused for lack of network
// therefore leaves the flag down.
bool CompetitionController::Sendable() const {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

// An exception means no reply event can be relied on, so the flag is lowered here. The weak
// reference is taken before the wait, since the controller may be gone when the exception arrives.
// OpenLatestCompetition is left out because it never raised the flag, which may belong to a page
// request.
host::Task<void> CompetitionController::Send(EventBusType kind, Json body) {
    auto* net = NetEvent::Instance;
    if (!net) co_return;
    std::weak_ptr<bool> alive = alive_;
    try {
        co_await net->SendEvent(kind, std::move(body));
    } catch (const std::exception& e) {
        host::Debug::LogWarning(std::string("a competition request could not be sent: ") + e.what());
        if (auto a = alive.lock(); a && *a && kind != EventBusType::OpenLatestCompetition) _isLoading = false;
    }
}

// Fetches just when no competition is chosen, so calling it again keeps the user's choice.
host::Task<void> CompetitionController::Init() {
    if (_currentCompetition) co_return;
    co_await OpenLatestCompetition();
}

// Asks for a single row and leaves _isLoading alone. This matters later: TakeReply answers it by
// calling FirstPageCreation, which would return at once if the flag were up.
host::Task<void> CompetitionController::OpenLatestCompetition() {
    StartSpinner();
    Json body = Json::object();
    body["pageSize"] = 1;
    co_await Send(EventBusType::OpenLatestCompetition, std::move(body));
}

host::Task<void> CompetitionController::FirstPageCompetition() {
    if (!Sendable() || _isLoading) co_return;
    _isLoading = true;
    StartSpinner();
    Json body = Json::object();
    body["pageSize"] = pageSize;
    co_await Send(EventBusType::FirstPageQueryCompetitionList, std::move(body));
}

// Continues after the last row shown: if its Id was 57, the body carries last_id 57 and the page
// size. Nothing is sent when the previous page came back short.
host::Task<void> CompetitionController::NextPageCompetition() {
    if (!Sendable() || _isLoading || !_hasNextPageCompetition) co_return;
    _isLoading = true;
    StartSpinner();
    Json body = Json::object();
    body["pageSize"] = pageSize;
    body["last_id"] = _lastId;
    co_await Send(EventBusType::NextPageQueryCompetitionList, std::move(body));
}

// Dereferences _currentCompetition without a test, so callers must check it first, as both
// creation page methods do.
Json CompetitionController::EntryBody() const {
    Json body = Json::object();
    body["competition_id"] = _currentCompetition->Id;
    body["device_id"] = DeviceId();
    return body;
}

// AutoRank decides the request kind, and the kind later tells TakeReply whether the rows carry
// weights. The two must agree, or ReadEntry refuses each row without them.
host::Task<void> CompetitionController::FirstPageCreation() {
    if (!Sendable() || _isLoading || !_currentCompetition) co_return;
    _isLoading = true;
    StartSpinner();
    Json body = EntryBody();
    body["pageSize"] = creationPageSize;
    co_await Send(_currentCompetition->AutoRank ? EventBusType::FirstPageQueryCompetitionCreationOrderList
                                                : EventBusType::FirstPageQueryCompetitionCreationList,
                  std::move(body));
}

host::Task<void> CompetitionController::NextPageCreation() {
    if (!Sendable() || _isLoading || !_currentCompetition || !_hasNextPageCreation) co_return;
    _isLoading = true;
    StartSpinner();
    Json body = EntryBody();
    // Read once, so the cursor in the body and the request kind cannot disagree. A ranked list
    // continues from a weight, the other from an answer time.
    const bool ranked = _currentCompetition->AutoRank;
    if (ranked)
        body["last_weights"] = _lastWeights;
    else
        body["last_answer_time"] = _lastTime.value_or("");
    body["pageSize"] = creationPageSize;
    co_await Send(ranked ? EventBusType::NextPageQueryCompetitionCreationOrderList
                         : EventBusType::NextPageQueryCompetitionCreationList,
                  std::move(body));
}

// The panel is activated even when no request can go out, for example while another page is
// loading.
void CompetitionController::ShowCompetitionSwitchPanel() {
    if (auto* p = competitionSwitchPanel.Get()) p->gameObject().SetActive(true);
    rowsMeasured_ = false;
    StartCoroutine(FirstPageCompetition());
}

// The rows are destroyed, so the selection that refers to one of them is reset too. The current
// competition is kept.
void CompetitionController::CloseCompetitionSwitchPanel() {
    auto* p = competitionSwitchPanel.Get();
    if (!p) return;
    p->gameObject().SetActive(false);
    DestroyChildren(scene(), p);
    _selectedCompetition.Reset();
}

host::Task<void> CompetitionController::SwitchCompetition(CompetitionItem* clicked) {
    if (!clicked) co_return;
    host::Handle<CompetitionItem> row(clicked);
    // The old row is deselected before the new one is selected, so clicking the row already
    // selected leaves it selected.
    if (auto* old = _selectedCompetition.Get()) old->SetSelected(false);
    clicked->SetSelected(true);
    _selectedCompetition = row;
    // The info is held by value in the controller, so it outlives the row, which is destroyed when
    // the panel closes.
    _currentCompetition = clicked->DataModel;
    ShowCompetitionInfo(*_currentCompetition);
    std::weak_ptr<bool> alive = alive_;
    co_await FirstPageCreation();
    // The panel closes after the request has been awaited, and closing touches members, so the
    // controller must still be alive.
    if (auto a = alive.lock(); !a || !*a) co_return;
    CloseCompetitionSwitchPanel();
}

// Widgets that are not set are skipped one by one. The submit button is hidden for automatically
// ranked competitions.
void CompetitionController::ShowCompetitionInfo(const CompetitionInfo& info) {
    if (auto* a = infoShowArea.Get()) a->SetActive(true);
    if (auto* a = operationArea.Get()) a->SetActive(true);
    if (auto* t = titleShowArea.Get()) t->text = info.Title;
    if (auto* t = subTitleShowArea.Get()) t->text = info.SubTitle;
    if (auto* t = descShowArea.Get()) t->text = info.Description;
    if (auto* b = submit.Get()) b->gameObject().SetActive(!info.AutoRank);
}

// Sends nothing itself: it opens the nickname panel when NetManager's IsValid is false.
void CompetitionController::Submit() {
    auto* net = Network::NetManager::Instance;
    if (!net || net->IsValid) return;
    if (auto* panel = net->nicknameSettingPanel.Get()) panel->gameObject().SetActive(true);
}

void CompetitionController::ShowAllSubmit() {
    if (auto* b = submit.Get()) b->gameObject().SetActive(true);
}

void CompetitionController::HideAllSubmit() {
    if (auto* b = submit.Get()) b->gameObject().SetActive(false);
}

// Building a page spans several frames, so the work moves into a coroutine instead of holding up
// the event.
void CompetitionController::OnCompleted(EventBusType kind, const Json& data) {
    if (!IsBoardKind(kind)) return;
    StartCoroutine(TakeReply(kind, data));
}

// Lowers the flag so the scroll tests can ask again. The latest-competition request is passed over
// because it did not raise it.
void CompetitionController::OnError(EventBusType kind) {
    if (!IsBoardKind(kind) || kind == EventBusType::OpenLatestCompetition) return;
    _isLoading = false;
}

// The reply is taken by value because the coroutine goes on after the event has returned, when a
// reference to the sender's data could dangle. Each case that took the loading flag lowers it on
// its way out.
host::Routine CompetitionController::TakeReply(EventBusType kind, Json data) {
    std::weak_ptr<bool> alive = alive_;
    switch (kind) {
    case EventBusType::OpenLatestCompetition: {
        // An empty list is a normal answer here, so it ends quietly and the board stays as it was.
        if (!data.is_object() || !data.contains("data") || !data["data"].is_array() || data["data"].empty()) co_return;
        std::string why;
        auto info = CompetitionInfo::Parse(data["data"][0], &why);
        if (!info) {
            host::Debug::LogWarning("the latest competition is not shown: " + why);
            co_return;
        }
        _currentCompetition = *info;
        ShowCompetitionInfo(*info);
        co_await FirstPageCreation();
        co_return;
    }
    case EventBusType::FirstPageQueryCompetitionList: {
        // A first page replaces the list, so old rows and the selection go first. A frame end
        // passes before the new rows are made, which is why alive_ is checked again.
        DestroyChildren(scene(), competitionSwitchPanel.Get());
        _selectedCompetition.Reset();
        co_await host::EndOfFrame();
        if (auto a = alive.lock(); !a || !*a) co_return;
        ParseCompetitionList(data);
        if (auto* p = competitionSwitchPanel.Get(); p && p->content)
            host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*p->content);
        rowsMeasured_ = false;
        _isLoading = false;
        co_return;
    }
    // A next page appends to the rows already there, and no wait is needed because nothing was
    // destroyed.
    case EventBusType::NextPageQueryCompetitionList:
        ParseCompetitionList(data);
        rowsMeasured_ = false;
        _isLoading = false;
        co_return;
    default: break;
    }
    // The kind answers two questions. For example, the next page of the order list is ranked but
    // not first, so its tiles are read with weights and added below the existing ones.
    const bool ranked = kind == EventBusType::FirstPageQueryCompetitionCreationOrderList ||
                        kind == EventBusType::NextPageQueryCompetitionCreationOrderList;
    const bool first = kind == EventBusType::FirstPageQueryCompetitionCreationOrderList ||
                       kind == EventBusType::FirstPageQueryCompetitionCreationList;
    _isLoading = true; // the page is being built
    if (first) DestroyChildren(scene(), competitionCreationShowPanel.Get());
    if (ranked)
        co_await ParseCompetitionCreationOrderList(std::move(data));
    else
        co_await ParseCompetitionCreationList(std::move(data));
    // The parse above waits between tiles, so the controller may be gone. The flag drops after the
    // last tile, which keeps the scroll tests from requesting another page while this one is half
    // built.
    if (auto a = alive.lock(); !a || !*a) co_return;
    entriesMeasured_ = false;
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

void CompetitionController::ParseCompetitionList(const Json& data) {
    if (!data.is_object() || !data.contains("data") || !data["data"].is_array()) return;
    const Json& rows = data["data"];
    // A full page suggests more: with a page size of 10, 10 rows give true and 9 give false. If
    // the total is exactly 10, one further request returns no rows and ends the paging. Rows
    // skipped as invalid still count, since the server sent them.
    _hasNextPageCompetition = static_cast<int>(rows.size()) >= pageSize;
    auto* p = competitionSwitchPanel.Get();
    auto* tmpl = competitionItemTemplate.Get();
    if (!p || !p->content || !tmpl) return;
    for (const Json& row : rows) {
        std::string why;
        auto info = CompetitionInfo::Parse(row, &why);
        if (!info) {
            host::Debug::LogWarning("a competition row is skipped: " + why);
            continue;
        }
        host::GameObject* go = scene().Instantiate(tmpl->gameObject(), &p->content->transform());
        go->SetActive(true);
        go->transform().SetAsLastSibling();
        auto* item = go->GetComponent<CompetitionItem>();
        if (!item) continue;
        item->DataModel = *info;
        if (auto* t = item->competitionTitleShowArea.Get()) t->text = info->Title;
        // Rows are new objects after each load, so the selection is restored by comparing Ids with
        // the current competition.
        const bool current = _currentCompetition && _currentCompetition->Id == info->Id;
        item->SetSelected(current);
        if (current) _selectedCompetition = item;
        _lastId = info->Id;
    }
}

host::Task<void> CompetitionController::ParseCompetitionCreationOrderList(Json data) {
    co_await ParseEntries(std::move(data), true);
}

host::Task<void> CompetitionController::ParseCompetitionCreationList(Json data) {
    co_await ParseEntries(std::move(data), false);
}

// Builds one tile per frame, so a page of 4 valid entries spreads over 4 frame ends instead of
// causing one long pause. Skipped rows cost no frame. A malformed reply changes neither the cursor
// nor the next-page flag.
host::Task<void> CompetitionController::ParseEntries(Json data, bool ranked) {
    std::weak_ptr<bool> alive = alive_;
    if (!data.is_object() || !data.contains("data") || !data["data"].is_array()) co_return;
    const Json rows = data["data"];
    _hasNextPageCreation = static_cast<int>(rows.size()) >= creationPageSize;
    // Read before the loop, so all tiles of a page agree even if the user switches competition
    // during the waits.
    const bool rankShow = _currentCompetition && _currentCompetition->RankShow;
    for (const Json& row : rows) {
        auto e = ReadEntry(row, ranked);
        if (!e) continue;
        // Looked up again for each tile, because the panel may have been destroyed during the last
        // frame wait. Without a panel or template the rest of the page is dropped.
        auto* s = competitionCreationShowPanel.Get();
        auto* tmpl = e->transparent ? transparentItemTemplate.Get() : opaqueItemTemplate.Get();
        if (!s || !s->content || !tmpl) co_return;
        host::GameObject* go = scene().Instantiate(tmpl->gameObject(), &s->content->transform());
        go->SetActive(true);
        go->transform().SetAsLastSibling();
        if (auto* tile = go->GetComponent<CompetitionCreationItem>()) {
            const host::Color color = e->own ? tile->ownInfoColor : tile->otherInfoColor;
            if (auto* t = tile->usernameText.Get()) t->color = color;
            if (auto* t = tile->timeText.Get()) t->color = color;
            tile->CompetitionId = e->competitionId;
            tile->SubPath = e->path;
            tile->CreationName = e->creationName;
            tile->ScreenShot = e->screenshot;
            tile->MeshFiles = e->meshFiles;
            tile->AnswerTime = e->answerTime.written;
            // Tiles come from a shared template, so the rank panel is set both ways. RankShow
            // governs the number's parent object, while the coloured panel stays visible on ranked
            // tiles.
            if (auto* panel = tile->rankPanel.Get()) {
                if (ranked) {
                    tile->Weights = e->weights;
                    panel->gameObject().SetActive(true);
                    panel->color = tile->RankColor(e->weights);
                    if (auto* t = tile->rankText.Get()) {
                        t->text = std::to_string(e->weights);
                        if (auto* parent = t->transform().parent()) parent->gameObject().SetActive(rankShow);
                    }
                } else {
                    panel->gameObject().SetActive(false);
                }
            }
            if (auto* t = tile->usernameText.Get()) t->text = e->deviceName;
            if (auto* t = tile->timeText.Get()) t->text = MonthDay(e->answerTime.local);
            if (auto* cache = Cache::CacheController::Instance; cache && !e->screenshot.empty()) {
                // A cached picture is set at once. Otherwise the download runs on the
                // CacheController and is given the tile's handle, not a raw pointer, because the
                // tile may be destroyed before the picture arrives.
                if (!cache->TryGetImageFromCache(tile->screenShot.Get(), e->screenshot, e->path))
                    cache->StartCoroutine(
                        cache->DownloadImageFromNetwork(tile->DownloadPrefix(), e->screenshot, e->path, tile->screenShot));
            }
        }
        // The cursor follows the last tile built. Weights of 12, 9, 7 and 5 leave 5 for the next
        // request. For times, the written form goes back to the server, while the tile shows the
        // local month and day.
        if (ranked)
            _lastWeights = e->weights;
        else
            _lastTime = e->answerTime.written.IsoText();
        co_await host::EndOfFrame();
        if (auto a = alive.lock(); !a || !*a) co_return;
    }
}

// The gallery decides whether refresh gestures count at present; without it neither list is
// polled.
void CompetitionController::Update() {
    auto* g = Gallery::GalleryController::Instance;
    if (!g || !g->AllowDetectCreationRefreshEvent()) return;
    ListenToCompetitionListRefreshEvent();
    ListenToCompetitionCreationRefreshEvent();
}

void CompetitionController::ListenToCompetitionListRefreshEvent() {
    // Tests wait until the mouse button or finger is up, so a drag triggers a request on release,
    // while the list is still displaced. An idle list resting at its end also qualifies.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0 || _isLoading) return;
    auto* s = competitionSwitchPanel.Get();
    if (!s || !s->gameObject().activeInHierarchy()) return;
    const int r = PullOrEnd(*s, rowsMeasured_);
    if (r == 1)
        StartCoroutine(FirstPageCompetition());
    else if (r == 2)
        StartCoroutine(NextPageCompetition());
}

// The entries are one page of the gallery, so they are tested just while that page is the current
// one.
void CompetitionController::ListenToCompetitionCreationRefreshEvent() {
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0 || _isLoading || !_currentCompetition) return;
    auto* g = Gallery::GalleryController::Instance;
    auto* page = g ? g->CurrentPageType.Get() : nullptr;
    if (!page || page->type != Gallery::GalleryType::Competition) return;
    auto* s = competitionCreationShowPanel.Get();
    if (!s) return;
    const int r = PullOrEnd(*s, entriesMeasured_);
    if (r == 1)
        StartCoroutine(FirstPageCreation());
    else if (r == 2)
        StartCoroutine(EndOfEntries());
}

// Inertia is off while the next page is requested and for the refresh interval, 2 seconds without
// settings, so momentum does not carry the list on. When no next page exists the request returns
// at once, but the pause still applies. After the waits it uses its own copy of the handle and no
// members, so it needs no alive_ check.
host::Routine CompetitionController::EndOfEntries() {
    host::Handle<host::ui::ScrollRect> view = competitionCreationShowPanel;
    if (auto* s = view.Get()) s->inertia = false;
    co_await NextPageCreation();
    auto* settings = Config::SettingController::Instance;
    co_await host::WaitSeconds(settings ? settings->fixedRefreshInterval : 2.0f);
    if (auto* s = view.Get()) s->inertia = true;
}

} // namespace Collections
