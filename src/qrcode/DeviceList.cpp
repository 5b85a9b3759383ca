/*
 * Fetches a paged list of devices from the server and lays it out as pages of reusable rows. Show
 * subscribes to the replies and asks for the first page; OnCompleted gathers rows and follows the
 * cursor until it is 0, repeats or a limit is reached, and only then does Layout draw everything
 * at once. Layout can pause for a frame, so a run counter shared with Hide tells an outdated run
 * to stop. The listeners hold a raw pointer to the list, so Hide and OnDestroy both unsubscribe.
 * Each row's switch-off goes back to its list, which asks the user first.
 */
#include "qrcode/DeviceList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "account/AccountText.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"

namespace Qrcode {

using Network::EventBusType;
using Network::NetEvent;

// ---- times ----

std::optional<LocalDateTime> ParseServerDateTime(const std::string& text) {
    // Text without an offset is taken as local wall time unchanged; with one, the moment is
    // converted to the device's time zone.
    const auto parsed = Account::ParseRecordTime(text);
    if (!parsed) return std::nullopt;
    LocalDateTime t{parsed->year, parsed->month, parsed->day, parsed->hour, parsed->minute, parsed->second};
    if (!parsed->offsetMinutes) return t;
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    // timegm reads the fields as if they were UTC, so the offset is subtracted to get the real
    // moment: 10:00 at +08:00 has an offset of 480 minutes and becomes 02:00 UTC.
    const std::time_t instant = timegm(&fields) - static_cast<std::time_t>(*parsed->offsetMinutes) * 60;
    std::tm local{};
    localtime_r(&instant, &local);
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string FormatJoinTime(const LocalDateTime& t) {
    char buf[48];
    // The doubled remainder keeps the two-digit year from going negative: 2024 gives 24 and -1
    // gives 99.
    std::snprintf(buf, sizeof buf, "%02d年%02d月%02d日 %02d:%02d", ((t.year % 100) + 100) % 100, t.month, t.day, t.hour,
                  t.minute);
    return buf;
}

std::string FormatCursorTime(const LocalDateTime& t) {
    // The empty last field is the offset: a LocalDateTime carries none.
    return Account::FormatCursor({t.year, t.month, t.day, t.hour, t.minute, t.second, std::nullopt});
}

// ---- replies and requests ----

void ReplySubscription::Subscribe(std::function<void(EventBusType, const Json&)> onCompleted,
                                  std::function<void(EventBusType, const std::string&)> onError) {
    // Drops any earlier set first, so subscribing twice does not handle each reply twice or lose
    // the old ids.
    Unsubscribe();
    completed_ = NetEvent::onCompletedEvent.AddListener(std::move(onCompleted));
    // Passed by copy and not moved, because the two registrations below need the same callback.
    error_ = NetEvent::onErrorEvent.AddListener(onError);
    sysError_ = NetEvent::onSysErrorEvent.AddListener(
        [onError](EventBusType k, const std::optional<std::string>& text) { onError(k, text.value_or("")); });
    // A request that will get no reply ends like one that got an error.
    failed_ = NetEvent::onRequestFailedEvent.AddListener(onError);
    subscribed_ = true;
}

void ReplySubscription::Unsubscribe() {
    if (!subscribed_) return;
    NetEvent::onCompletedEvent.RemoveListener(completed_);
    NetEvent::onErrorEvent.RemoveListener(error_);
    NetEvent::onSysErrorEvent.RemoveListener(sysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(failed_);
    subscribed_ = false;
}

// The parameters are taken by value because the routine outlives the call that starts it, and
// references to the caller's temporaries would dangle.
host::Routine SendRequest(EventBusType kind, Json body, std::string who, std::function<void()> notSent) {
    NetEvent* net = NetEvent::Instance;
    if (!net) co_return;
    // The failure is only noted inside the handler; notSent runs after it has ended and may go as
    // far as hiding the list.
    bool failed = false;
    try {
        auto send = net->SendEvent(kind, std::move(body));
        co_await send;
    } catch (const std::exception& e) {
        // The body is never logged.
        host::Debug::LogError(who + ": " + std::string(Network::EventBusTypeName(kind)) + " could not be sent: " + e.what());
        failed = true;
    }
    if (failed && notSent) notSent();
}

// ---- rows and pages ----

void ModeDeviceItem::SetUsername(const std::string& name) {
    username_ = name;
    if (auto* t = usernameText.Get()) t->text = name;
}

void ModeDeviceItem::SetJoinTime(const LocalDateTime& t) {
    joinTime_ = t;
    if (auto* text = joinTimeText.Get()) text->text = FormatJoinTime(t);
}

void ModeDeviceItem::OnCloned(const host::CloneMap& map) {
    usernameText = map.Remap(usernameText);
    joinTimeText = map.Remap(joinTimeText);
    switchOffButton = map.Remap(switchOffButton);
}

void ModeDeviceItem::OffMode() {
    // The owner is set when Layout fills the row; a row not filled yet has none and does nothing.
    if (auto* l = list.Get()) l->ConfirmSwitchOff(*this);
}

std::vector<ModeDeviceItem*> ModeDevicePage::Rows() const {
    std::vector<ModeDeviceItem*> rows;
    // Children without a ModeDeviceItem, such as decoration, are passed over, so a row's index
    // counts rows and not children.
    for (auto* child : transform().Children())
        if (auto* row = child->gameObject().GetComponent<ModeDeviceItem>()) rows.push_back(row);
    return rows;
}

// ---- the list ----

BlessingModeDevices::BlessingModeDevices()
    : ModeDeviceList({EventBusType::FirstPageQueryBlessingModeDevices, EventBusType::NextPageQueryBlessingModeDevices, "祈福"}) {}
// These lists differ only in their two request kinds and in the mode name used in the confirmation
// question.
MysteryBoxModeDevices::MysteryBoxModeDevices()
    : ModeDeviceList({EventBusType::FirstPageQueryMysteryModeDevices, EventBusType::NextPageQueryMysteryModeDevices, "盲盒"}) {}
PavilionModeDevices::PavilionModeDevices()
    : ModeDeviceList({EventBusType::FirstPageQueryPavilionModeDevices, EventBusType::NextPageQueryPavilionModeDevices, "展馆"}) {}

// The listeners capture this list, so they must not outlive it, even when it is destroyed without
// being hidden.
void ModeDeviceList::OnDestroy() { replies_.Unsubscribe(); }

bool ModeDeviceList::NetworkAvailable() const {
    auto* net = NetEvent::Instance;
    return net && net->NetworkAvailable();
}

void ModeDeviceList::StartLoading(float seconds) {
    // Run on the list, so a hidden list leaves no spinner behind.
    if (auto* tips = Common::TipsController::Instance) StartCoroutine(tips->Loading(seconds));
}

void ModeDeviceList::StopLoading() {
    if (auto* tips = Common::TipsController::Instance) tips->StopLoading();
}

bool ModeDeviceList::IsShown() const { return gameObject().activeSelf(); }

void ModeDeviceList::Show() {
    // Without a network the list is not even opened.
    if (!NetworkAvailable()) return;
    // Subscribed before Refresh sends anything, so the reply cannot arrive unheard.
    replies_.Subscribe([this](EventBusType k, const Json& body) { OnCompleted(k, body); },
                       [this](EventBusType k, const std::string& why) { OnError(k, why); });
    gameObject().SetActive(true);
    // The pages move only by the pager's own operations.
    if (auto* pager = pageList.Get())
        if (auto* scroll = pager->scrollRect()) scroll->horizontal = false;
    Refresh();
}

void ModeDeviceList::Hide() {
    // Unsubscribing first means that a reply still on its way cannot refill or lay out a hidden
    // list.
    replies_.Unsubscribe();
    StopLoading();
    _devices.clear();
    cursorsSeen_.clear();
    // Makes a Layout that is waiting for the end of the frame give up, as its rows have just been
    // cleared.
    ++layoutRun_;
    gameObject().SetActive(false);
}

void ModeDeviceList::Refresh() {
    if (!NetworkAvailable()) return;
    _devices.clear();
    cursorsSeen_.clear();
    // The first page counts as one, so maxPages limits all requests of a refresh together.
    pagesAsked_ = 1;
    StartLoading(2);
    Json body = Json::object();
    body["device_id"] = Network::NetManager::Instance ? Network::NetManager::Instance->DeviceId() : std::string();
    body["pageSIze"] = pageSize; // spelled so by the server
    Send(kinds_.firstPage, std::move(body));
}

void ModeDeviceList::NextPage() {
    if (!NetworkAvailable()) return;
    ++pagesAsked_;
    Json body = Json::object();
    body["device_id"] = Network::NetManager::Instance ? Network::NetManager::Instance->DeviceId() : std::string();
    // OnCompleted stores the cursor just before it calls this; the method is not meant to start a
    // list by itself.
    body["cursor"] = _nextCursor;
    body["pageSIze"] = pageSize;
    Send(kinds_.nextPage, std::move(body));
}

void ModeDeviceList::Send(EventBusType kind, Json body) {
    // A request that could not be sent is reported to OnError like a server error. The handle
    // covers a list destroyed in the meantime.
    StartCoroutine(SendRequest(kind, std::move(body), "device list", [self = host::Handle<ModeDeviceList>(this), kind] {
        if (self) self->OnError(kind, "not sent");
    }));
}

bool ModeDeviceList::ParseModeDevicesJson(const Json& rows, std::vector<ModeDevice>& out) const {
    if (!rows.is_array()) return false;
    // Rows are collected aside and appended only once all have parsed, so one bad row rejects the
    // page and leaves out untouched.
    std::vector<ModeDevice> read;
    for (const Json& row : rows) {
        if (!row.is_object()) return false;
        auto device = row.find("device"), username = row.find("username"), joined = row.find("join_time");
        if (device == row.end() || username == row.end() || joined == row.end() || !device->is_string() ||
            !username->is_string() || !joined->is_string())
            return false;
        auto time = ParseServerDateTime(joined->get<std::string>());
        if (!time) return false;
        read.push_back({device->get<std::string>(), username->get<std::string>(), *time});
    }
    out.insert(out.end(), read.begin(), read.end());
    return true;
}

void ModeDeviceList::OnCompleted(EventBusType kind, const Json& body) {
    // The events are shared by all requests, and another mode's list may be listening too, so each
    // list reacts only to its own two kinds.
    if (kind != kinds_.firstPage && kind != kinds_.nextPage) return;
    if (!body.is_object()) return;
    auto it = body.find("data");
    if (it == body.end() || !it->is_object()) return;
    const Json& data = *it;
    auto success = data.find("success");
    // A reply that does not report success skips the paging and goes on to Layout, which shows the
    // rows gathered so far and stops the spinner.
    if (success != data.end() && success->is_boolean() && success->get<bool>()) {
        auto cursor = data.find("cursor");
        auto rows = data.find("data");
        std::vector<ModeDevice> page;
        if (cursor == data.end() || !cursor->is_number_integer() || rows == data.end() ||
            !ParseModeDevicesJson(*rows, page)) {
            host::Debug::LogError("device list: a malformed page of devices is dropped");
            return;
        }
        const std::int64_t next = cursor->get<std::int64_t>();
        // A cursor of 0 marks the last page and is never a repeat. One already followed would lead
        // round the same pages endlessly.
        const bool repeated = next != 0 && cursorsSeen_.count(next) > 0;
        for (auto& d : page) {
            // A page the server sent again under the same cursor adds no device twice.
            if (repeated && std::any_of(_devices.begin(), _devices.end(),
                                        [&](const ModeDevice& m) { return m.DeviceId == d.DeviceId; }))
                continue;
            _devices.push_back(std::move(d));
        }
        // Cursors 7, 9 and 0 give three requests and then one layout. The cursor must also fit an
        // int, the type of _nextCursor; one outside that range ends the paging.
        if (next != 0 && !repeated && pagesAsked_ < maxPages && next >= INT32_MIN && next <= INT32_MAX) {
            cursorsSeen_.insert(next);
            _nextCursor = static_cast<int>(next);
            NextPage();
            // No layout yet: rows appear only after the last page has arrived.
            return;
        }
        if (repeated) host::Debug::LogWarning("device list: the server repeated a cursor; the pages so far are shown");
        else if (next != 0) host::Debug::LogWarning("device list: stopped after " + std::to_string(pagesAsked_) + " pages");
    }
    StartCoroutine(Layout());
}

void ModeDeviceList::OnError(EventBusType kind, const std::string&) {
    // A failed next page leaves the gathered rows unshown; the spinner ends by its limit.
    if (kind == kinds_.firstPage && IsShown()) Hide();
}

host::Routine ModeDeviceList::Layout() {
    // Takes a new number, so an earlier run still waiting below sees that it has been replaced.
    const int run = ++layoutRun_;
    host::Handle<ModeDeviceList> self(this);
    auto* pager = pageList.Get();
    auto* scroll = pager ? pager->scrollRect() : nullptr;
    auto* content = scroll ? scroll->content.Get() : nullptr;
    auto* templ = pageTemplate.Get();
    if (!content || !templ) co_return;
    const int count = static_cast<int>(_devices.size());
    const int size = std::max(1, pageSize);
    // Rounds up: 21 devices at 10 a page give (21 + 9) / 10 = 3 pages. An empty list still gets
    // one page, and the minimum size of 1 rules out dividing by zero.
    const int pages = std::max(1, (count + size - 1) / size);
    auto& holder = content->transform();
    // Pages from an earlier layout are used again; only the missing ones are created and only the
    // surplus is removed.
    int have = holder.childCount();
    for (; have < pages; ++have) {
        host::GameObject* copy = scene().Instantiate(templ->gameObject(), &holder);
        copy->SetActive(true);
        // Copies keep no listeners: each row's switch-off is bound here.
        if (auto* page = copy->GetComponent<ModeDevicePage>())
            for (auto* row : page->Rows())
                if (auto* button = row->switchOffButton.Get())
                    button->onClick.AddListener([r = host::Handle<ModeDeviceItem>(row)] {
                        if (auto* item = r.Get())
                            if (auto* owner = item->list.Get()) owner->ConfirmSwitchOff(*item);
                    });
    }
    if (have > pages) {
        // Goes from the end, so the indexes still to be visited stay valid whether or not a child
        // leaves at once.
        for (int i = have - 1; i >= pages; --i) {
            auto& extra = holder.GetChild(i)->gameObject();
            extra.SetActive(false);
            scene().Destroy(&extra);
        }
        // Waits until the surplus pages are really gone, as the loop below and the pager go by the
        // child count.
        co_await host::EndOfFrame();
        // The list may have been destroyed, hidden or laid out anew during the wait; self is
        // tested first because layoutRun_ is a member.
        if (!self || run != layoutRun_) co_return;
    }
    // Fetched again, because raw pointers taken before the wait may no longer be valid.
    pager = pageList.Get();
    scroll = pager ? pager->scrollRect() : nullptr;
    content = scroll ? scroll->content.Get() : nullptr;
    if (!content) co_return;
    pager->Start();
    host::ui::Canvas::ForceUpdateCanvases();
    for (int k = 0; k < content->transform().childCount(); ++k) {
        auto* page = content->transform().GetChild(k)->gameObject().GetComponent<ModeDevicePage>();
        if (!page) continue;
        auto rows = page->Rows();
        for (int r = 0; r < static_cast<int>(rows.size()) && r < size; ++r) {
            // Page 2, row 0 at 10 a page is index 20, the 21st device. Rows past the page size are
            // not touched, so the template should hold exactly pageSize rows.
            const int index = k * size + r;
            ModeDeviceItem* row = rows[r];
            const bool filled = index < count;
            if (filled) {
                const ModeDevice& d = _devices[index];
                row->DeviceId = d.DeviceId;
                row->SetUsername(d.Username);
                row->SetJoinTime(d.JoinTime);
                row->list = this;
            }
            // Rows beyond the last device are hidden and not removed, so a later and longer list
            // can fill them again.
            row->gameObject().SetActive(filled);
        }
    }
    pager->GoToScreen(0);
    pager->UpdateLayout();
    host::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
    OnPageNumberChanged();
    StopLoading();
    ++layouts_;
}

void ModeDeviceList::OnPageNumberChanged() {
    auto* pager = pageList.Get();
    // The pager counts from 0 and the label from 1; without a pager it reads 1.
    if (auto* label = pageNumber.Get()) label->text = std::to_string((pager ? pager->CurrentPage() : 0) + 1);
}

std::string ModeDeviceList::ConfirmText(const std::string& nickname) const {
    return std::string("确认关闭设备【") + nickname + "】" + kinds_.modeName + "模式？";
}

void ModeDeviceList::ConfirmSwitchOff(const ModeDeviceItem& row) {
    auto* tips = Common::TipsController::Instance;
    if (!tips) return;
    // The id is copied now, since the row may be refilled with another device or destroyed before
    // the user answers.
    const std::string target = row.DeviceId;
    tips->Confirm(ConfirmText(row.Username()), [self = host::Handle<ModeDeviceList>(this), target] {
        // Both the list and the hook are checked when the answer comes, not when the question is
        // asked.
        if (self && self->hooks.switchOff) self->hooks.switchOff(target);
    });
}

} // namespace Qrcode
