/*
 * Fills a scrolling list with themes page by page and hands the ids of the picked ones to a hook.
 * Show subscribes to replies and asks for the first page. A completed reply is parsed into rows,
 * and a routine at the end of the frame rebuilds the layout and reopens the list for requests.
 * Update watches the scroll position and asks for a reload or for the next page. `_isLoading` lets
 * one request run at a time, and `_lastTime` carries the paging cursor from one page to the next.
 */
#include "qrcode/MysteryBoxThemesSelectable.h"

#include <limits>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"

namespace Qrcode {

using Network::EventBusType;
using Network::Json;
using Network::NetEvent;

namespace {

// How far past its top the list is pulled for a reload.
constexpr float kPullDownDistance = 200;

bool NetworkAvailable() {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

// Replies to other requests can reach the same handlers, so both of them drop whatever fails this
// test.
bool Ours(EventBusType kind) {
    return kind == EventBusType::FirstPageQueryDemandListToSelect || kind == EventBusType::NextPageQueryDemandListToSelect;
}

// A text key that may be null ("" then); false when it is missing or of another type.
bool ReadText(const Json& row, const char* key, std::string& out) {
    auto it = row.find(key);
    if (it == row.end()) return false;
    if (it->is_null()) {
        out.clear();
        return true;
    }
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

void MysteryBoxThemesSelectable::OnDestroy() { replies_.Unsubscribe(); }

void MysteryBoxThemesSelectable::Show() {
    // A flag left over from an earlier showing would make Request refuse the first page.
    _isLoading = false;
    // Subscribing comes before the request, so that even an immediate reply or failure is heard.
    replies_.Subscribe([this](EventBusType k, const Json& body) { OnCompleted(k, body); },
                       [this](EventBusType k, const std::string& why) { OnError(k, why); });
    gameObject().SetActive(true);
    FirstPageThemeList();
}

void MysteryBoxThemesSelectable::Hide() {
    replies_.Unsubscribe();
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
    // Ends a pause begun by Update, so the list opens next time with inertia on and no restore
    // pending.
    if (auto* s = scrollRect.Get()) s->inertia = true;
    inertiaBackAt_ = -1;
    gameObject().SetActive(false);
}

bool MysteryBoxThemesSelectable::IsShown() const { return gameObject().activeSelf(); }

// The one gate for both kinds of request. False means nothing was asked and no state changed; true
// means the loading flag is up until Finish, OnError or Hide lowers it.
bool MysteryBoxThemesSelectable::Request(EventBusType kind) {
    if (!NetworkAvailable() || _isLoading) return false;
    auto* manager = Network::NetManager::Instance;
    // The board owner is this device's id in the server's records; before the
    // device record has named it there is no board to ask for.
    if (!manager || !manager->DBDeviceId || manager->DBDeviceId->empty()) {
        host::Debug::LogWarning("theme picker: the device record has not named this device yet; nothing is asked");
        return false;
    }
    _isLoading = true;
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(0.8f));
    Json body = Json::object();
    body["device_id"] = manager->DeviceId();
    body["owner_device"] = *manager->DBDeviceId;
    // Only a following page needs the cursor, which is the creation time of the last row laid out.
    if (kind == EventBusType::NextPageQueryDemandListToSelect) body["last_create_time"] = _lastTime;
    body["pageSize"] = pageSize;
    // The callback holds a handle because the picker may be gone by the time a send fails. Going
    // through OnError lowers the loading flag, without which no later request would pass.
    StartCoroutine(SendRequest(kind, std::move(body), "theme picker", [self = host::Handle<MysteryBoxThemesSelectable>(this), kind] {
        if (self) self->OnError(kind, "not sent");
    }));
    return true;
}

// The old rows stay on screen until the reply arrives; OnCompleted clears them, so a failed reload
// keeps the list.
void MysteryBoxThemesSelectable::FirstPageThemeList() { Request(EventBusType::FirstPageQueryDemandListToSelect); }

void MysteryBoxThemesSelectable::NextPageThemeList() {
    if (!_hasNextPage) return;
    Request(EventBusType::NextPageQueryDemandListToSelect);
}

std::vector<DemandItemToSelect*> MysteryBoxThemesSelectable::Rows() const {
    std::vector<DemandItemToSelect*> rows;
    auto* scroll = scrollRect.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    if (!content) return rows;
    for (auto* child : content->transform().Children()) {
        // Rows on their way out are hidden first.
        if (!child->gameObject().activeSelf()) continue;
        if (auto* row = child->gameObject().GetComponent<DemandItemToSelect>()) rows.push_back(row);
    }
    return rows;
}

void MysteryBoxThemesSelectable::ClearRows() {
    auto* scroll = scrollRect.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    if (!content) return;
    auto& t = content->transform();
    // Going from the last child to the first keeps the remaining indexes valid if a removal shifts
    // the children.
    for (int i = t.childCount() - 1; i >= 0; --i) {
        auto& row = t.GetChild(i)->gameObject();
        row.SetActive(false);
        scene().Destroy(&row);
    }
}

void MysteryBoxThemesSelectable::OnCompleted(EventBusType kind, const Json& body) {
    if (!Ours(kind)) return;
    // A first page replaces the list, while a next page is added below the rows already there.
    if (kind == EventBusType::FirstPageQueryDemandListToSelect) ClearRows();
    ParseDemandList(body);
    StartCoroutine(Finish(host::Handle<MysteryBoxThemesSelectable>(this)));
}

host::Routine MysteryBoxThemesSelectable::Finish(host::Handle<MysteryBoxThemesSelectable> self) {
    co_await host::EndOfFrame();
    // The picker may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self) co_return;
    if (auto* scroll = scrollRect.Get())
        if (auto* content = scroll->content.Get()) host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
    // Lowered only after the rebuild, so that Update does not judge the end of the list by a
    // height that lacks the new rows.
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

// The cursor and `_hasNextPage` are kept, so the same page can be asked for again.
void MysteryBoxThemesSelectable::OnError(EventBusType kind, const std::string&) {
    if (!Ours(kind)) return;
    _isLoading = false;
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

void MysteryBoxThemesSelectable::ParseDemandList(const Json& body) {
    if (!body.is_object()) return;
    auto it = body.find("data");
    if (it == body.end()) return;
    if (!it->is_array()) {
        host::Debug::LogError("theme picker: the demand list's \"data\" is not a list");
        return;
    }
    const Json& rows = *it;
    // A full page suggests that more follow. With a pageSize of 10, ten rows give true and nine
    // give false; a list of exactly twenty costs a third request, whose empty page ends the
    // paging.
    _hasNextPage = static_cast<int>(rows.size()) >= pageSize;
    auto* scroll = scrollRect.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    auto* templ = rowTemplate.Get();
    for (const Json& row : rows) {
        std::int64_t id = 0;
        std::string summary, detail, device;
        std::optional<LocalDateTime> created;
        bool own = false;
        int mask = 0;
        bool good = row.is_object() && ReadText(row, "summary", summary) && ReadText(row, "detail", detail) &&
                    ReadText(row, "device_id", device);
        if (good) {
            auto idIt = row.find("id"), timeIt = row.find("create_time"), ownIt = row.find("own"), sceneIt = row.find("scene");
            // Types are checked here, before any of these values is read.
            good = idIt != row.end() && idIt->is_number_integer() && timeIt != row.end() && timeIt->is_string() &&
                   ownIt != row.end() && ownIt->is_boolean() && sceneIt != row.end() && sceneIt->is_number_integer();
            if (good) {
                id = idIt->get<std::int64_t>();
                created = ParseServerDateTime(timeIt->get<std::string>());
                own = ownIt->get<bool>();
                const auto wide = sceneIt->get<std::int64_t>();
                // The number is read as 64 bits and must fit an int: 2147483648 is refused rather
                // than wrapped to a negative mask.
                good = created && wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max();
                mask = static_cast<int>(wide);
            }
        }
        // Rows laid out before the bad one stay, and the cursor remains at the last of them.
        if (!good) {
            host::Debug::LogError("theme picker: a demand without its keys ends the page there");
            return;
        }
        if (!templ || !content) return;
        host::GameObject* copy = scene().Instantiate(templ->gameObject(), &content->transform());
        copy->SetActive(true);
        auto* item = copy->GetComponent<DemandItemToSelect>();
        if (!item) return;
        // The copy starts unpicked whatever the template's state, and no change event fires for
        // it.
        if (auto* toggle = item->selectToggle.Get()) toggle->SetIsOnWithoutNotify(false);
        item->Id = id;
        item->SetSummary(summary);
        item->Detail = detail;
        item->CreateTime = *created;
        item->DeviceId = device;
        item->Own = own;
        item->DemandScene = mask;
        // Moved on with each row, so after the loop it names the last row laid out.
        _lastTime = FormatCursorTime(*created);
    }
}

// Joins the ids in list order: picked rows 3 and 7 give "3,7", and no pick gives an empty text,
// which Confirm takes as nothing to do.
std::string MysteryBoxThemesSelectable::PickedIds() const {
    std::string ids;
    for (auto* row : Rows()) {
        if (!row->HasSelected()) continue;
        if (!ids.empty()) ids += ",";
        ids += std::to_string(row->Id);
    }
    return ids;
}

void MysteryBoxThemesSelectable::Confirm() {
    const std::string ids = PickedIds();
    if (ids.empty()) return;
    if (hooks.selectThemeAndConfirm) hooks.selectThemeAndConfirm(ids);
}

void MysteryBoxThemesSelectable::Update() {
    auto* scroll = scrollRect.Get();
    const double now = scene().time().time;
    // Stands before the early returns, so inertia comes back on time even during a touch or a
    // load.
    if (scroll && inertiaBackAt_ >= 0 && now >= inertiaBackAt_) {
        scroll->inertia = true;
        inertiaBackAt_ = -1;
    }
    if (!scroll || !scroll->gameObject().activeInHierarchy()) return;
    // A pull counts only once it is released, and nothing is asked while a page is still loading.
    if (host::Input::GetMouseButton(0) || host::Input::touchCount() > 0 || _isLoading) return;
    auto* content = scroll->content.Get();
    if (!content) return;
    const float y = content->anchoredPosition.y;
    // Content pulled to y = -250 reloads, as 250 exceeds 200; at -150 it does not. The return
    // keeps the same pull from also asking for a next page.
    if (y < 0 && -y > kPullDownDistance) {
        FirstPageThemeList();
        return;
    }
    const auto view = scroll->ViewBounds();
    const float threshold = Config::SettingController::Instance
                                ? Config::SettingController::Instance->nextPageOnAnchoredPosition
                                : std::numeric_limits<float>::denorm_min();
    // Content shorter than the view has no real scroll range, so its offset is compared with the
    // threshold instead. Longer content is at its end when the normalized position is 0 or less,
    // since `denorm_min` is the smallest positive float.
    const bool atEnd = view.height > content->rect().height
                           ? y < threshold
                           : scroll->verticalNormalizedPosition() < std::numeric_limits<float>::denorm_min();
    if (!atEnd) return;
    // The end of the list: inertia rests until a while after the last frame that met the test.
    scroll->inertia = false;
    NextPageThemeList();
    const float pause = Config::SettingController::Instance ? Config::SettingController::Instance->fixedRefreshInterval : 2.0f;
    // Each frame at the end pushes the time forward: with a pause of 2 seconds, a last match at 10
    // restores inertia at 12.
    inertiaBackAt_ = now + pause;
}

} // namespace Qrcode
