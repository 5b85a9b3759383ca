#pragma once
// The paged lists of the devices that joined one of this device's display
// modes, one design for the three modes. A reload asks for every page in
// turn and lays them out once, when the server says there are no more; a
// server that repeats a cursor, or never stops giving one, ends the chain at
// that cursor or at `maxPages` and what came is laid out. The list hears
// replies only while it is shown.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Qrcode {

using Json = Network::Json;

// A date and time on the device's clock.
struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
};
// A server date-time "yyyy-MM-ddTHH:mm:ss[.fff][Z|±hh:mm]" (a space may stand
// for the "T"). A text that names its zone is converted to local time; one
// that does not is taken as it stands. None when it does not parse.
std::optional<LocalDateTime> ParseServerDateTime(const std::string& text);
// "yy年MM月dd日 HH:mm", the join time of a row.
std::string FormatJoinTime(const LocalDateTime& t);
// "yyyy-MM-ddTHH:mm:ss", the paging cursors of the lists.
std::string FormatCursorTime(const LocalDateTime& t);

// The reply subscription of a panel that hears replies only while shown:
// completed replies to one handler; errors, system errors and requests that
// will get no reply to the other.
class ReplySubscription {
public:
    ReplySubscription() = default;
    ReplySubscription(const ReplySubscription&) = delete;
    ReplySubscription& operator=(const ReplySubscription&) = delete;
    ~ReplySubscription() { Unsubscribe(); }
    // Replaces any earlier subscription, so the panel is subscribed exactly once.
    void Subscribe(std::function<void(Network::EventBusType, const Json&)> onCompleted,
                   std::function<void(Network::EventBusType, const std::string&)> onError);
    void Unsubscribe();

private:
    bool subscribed_ = false;
    std::uint64_t completed_ = 0, error_ = 0, sysError_ = 0, failed_ = 0;
};

// Sends one request on the request layer; a send that fails at once calls
// `notSent` (the request layer reports it to the reply handlers as well).
host::Routine SendRequest(Network::EventBusType kind, Json body, std::string who, std::function<void()> notSent = {});

// One joined device.
struct ModeDevice {
    std::string DeviceId; // "device", sent back as "target_device_id"
    std::string Username; // "username"
    LocalDateTime JoinTime; // "join_time"
};
using BlessingModeDevice = ModeDevice;
using MysteryBoxModeDevice = ModeDevice;
using PavilionModeDevice = ModeDevice;

class ModeDeviceList;

// One row slot of a page.
class ModeDeviceItem : public host::Component {
public:
    host::Handle<host::ui::Text> usernameText;
    host::Handle<host::ui::Text> joinTimeText;
    host::Handle<host::ui::Button> switchOffButton;
    std::string DeviceId;
    // The list that laid the row out.
    host::Handle<ModeDeviceList> list;

    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& name);
    const LocalDateTime& JoinTime() const { return joinTime_; }
    void SetJoinTime(const LocalDateTime& t);

    void OnCloned(const host::CloneMap& map) override;

protected:
    // Asks to confirm, then hands the row's device to the list's switch-off.
    void OffMode();

private:
    std::string username_;
    LocalDateTime joinTime_;
};

class BlessingDeviceItem final : public host::Cloneable<BlessingDeviceItem, ModeDeviceItem> {
public:
    void OffBlessingMode() { OffMode(); }
};
class MysteryBoxDeviceItem final : public host::Cloneable<MysteryBoxDeviceItem, ModeDeviceItem> {
public:
    void OffMysteryBoxMode() { OffMode(); }
};
class PavilionDeviceItem final : public host::Cloneable<PavilionDeviceItem, ModeDeviceItem> {
public:
    void OffPavilionMode() { OffMode(); }
};

// One page; its first children are its row slots.
class ModeDevicePage : public host::Component {
public:
    std::vector<ModeDeviceItem*> Rows() const;
};
class BlessingDevicePage final : public host::Cloneable<BlessingDevicePage, ModeDevicePage> {};
class MysteryBoxDevicePage final : public host::Cloneable<MysteryBoxDevicePage, ModeDevicePage> {};
class PavilionDevicePage final : public host::Cloneable<PavilionDevicePage, ModeDevicePage> {};

// What differs between the three lists.
struct ModeDeviceKinds {
    Network::EventBusType firstPage;
    Network::EventBusType nextPage;
    const char* modeName; // in the confirm text: "祈福", "盲盒", "展馆"
};

// Calls into the QR hub; the program connects them.
struct ModeDeviceListHooks {
    // QrcodeManager.OffBlessingMode or its twin: the switch-off request for a
    // confirmed row (its success reloads the list through Refresh). Unset: nothing is sent.
    std::function<void(const std::string& targetDeviceId)> switchOff;
};

class ModeDeviceList : public host::Component {
public:
    host::Handle<host::ui::PageView> pageList;
    host::Handle<host::ui::Text> pageNumber;
    // A hidden page kept beside the pager, copied for each page.
    host::Handle<ModeDevicePage> pageTemplate;
    // Rows per page and per request.
    int pageSize = 10;
    // Pages one reload asks for at most; a cursor still open after them is
    // not followed. A setting (`<List>.maxPages`).
    int maxPages = 50;
    ModeDeviceListHooks hooks;

    // Opens the list and reloads it; offline nothing happens.
    void Show();
    // Bound to the close control: stops hearing replies, stops the spinner, forgets the rows.
    void Hide();
    bool IsShown() const;
    // Reloads from the first page; offline nothing happens.
    void Refresh();
    // The next page after `_nextCursor`, when the network is available.
    void NextPage();
    void OnCompleted(Network::EventBusType kind, const Json& body);
    void OnError(Network::EventBusType kind, const std::string& message);
    // Bound to the pager's page-changed event.
    void OnPageNumberChanged();

    // The switch-off of a row: the confirm window, then the hub's request.
    void ConfirmSwitchOff(const ModeDeviceItem& row);
    std::string ConfirmText(const std::string& nickname) const;

    const std::vector<ModeDevice>& Devices() const { return _devices; }
    const ModeDeviceKinds& Kinds() const { return kinds_; }
    // Layouts done since the list was made.
    int Layouts() const { return layouts_; }

    void OnDestroy() override;

protected:
    explicit ModeDeviceList(ModeDeviceKinds kinds) : kinds_(kinds) {}
    // Reads one page of a reply; false, with nothing kept, when a row is bad.
    bool ParseModeDevicesJson(const Json& rows, std::vector<ModeDevice>& out) const;

private:
    void StartLoading(float seconds);
    void StopLoading();
    bool NetworkAvailable() const;
    void Send(Network::EventBusType kind, Json body);
    host::Routine Layout();

    ModeDeviceKinds kinds_;
    int _nextCursor = 0;
    std::vector<ModeDevice> _devices;
    std::set<std::int64_t> cursorsSeen_;
    int pagesAsked_ = 0;
    int layoutRun_ = 0;
    int layouts_ = 0;
    ReplySubscription replies_;
};

class BlessingModeDevices final : public ModeDeviceList {
public:
    BlessingModeDevices();
    void NextPageBlessingDevices() { NextPage(); }
    bool ParseBlessingModeDevicesJson(const Json& rows, std::vector<BlessingModeDevice>& out) const {
        return ParseModeDevicesJson(rows, out);
    }
};
class MysteryBoxModeDevices final : public ModeDeviceList {
public:
    MysteryBoxModeDevices();
    void NextPageMysteryBoxDevices() { NextPage(); }
    bool ParseMysteryBoxModeDevicesJson(const Json& rows, std::vector<MysteryBoxModeDevice>& out) const {
        return ParseModeDevicesJson(rows, out);
    }
};
class PavilionModeDevices final : public ModeDeviceList {
public:
    PavilionModeDevices();
    void NextPagePavilionDevices() { NextPage(); }
    bool ParsePavilionModeDevicesJson(const Json& rows, std::vector<PavilionModeDevice>& out) const {
        return ParseModeDevicesJson(rows, out);
    }
};

} // namespace Qrcode
