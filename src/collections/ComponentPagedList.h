#pragma once
// The paging of one component list (a one-level page or a sub-classification
// tab): first and next page requests, the delete of a tile, the replies, the
// parse into tiles a few per frame, and the per-frame pull-down and
// end-of-list tests.
//
// Replies carry only their kind, so one component request is outstanding at a
// time over all lists: the list that sent it is the one that takes its reply,
// and a request waits its turn (loading meanwhile). A list that drops its
// request (a tab switched off, a page removed) leaves the slot held until that
// request's reply or failure has come and gone, so no other list can take it
// for its own. A request that fails to go out or never gets a reply
// (NetEvent's failed event) ends like an error reply.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collections/ComponentCreationItem.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Collections {

// One creation row of a list reply, read whole before any tile is made.
struct CreationRow {
    std::int64_t id = 0;
    LocalDateTime submitTime;
    std::string creationName, screenshot, path, deviceName;
    std::vector<std::string> meshFiles;
    std::optional<std::string> info, subject;
    int price = 0;
    bool own = false, transparent = false;
};
// nullopt (logged) for a malformed row or one whose names the shared check refuses.
std::optional<CreationRow> ReadCreationRow(const Network::Json& row);

class ComponentPagedList {
public:
    // owner runs the list's routines and is the list's life: a destroyed
    // owner's list hears nothing.
    explicit ComponentPagedList(host::Component& owner) : owner_(&owner) {}
    ComponentPagedList(const ComponentPagedList&) = delete;
    ComponentPagedList& operator=(const ComponentPagedList&) = delete;
    ~ComponentPagedList();

    // The scroll view whose content receives the tiles, and the classification id sent.
    host::Handle<host::ui::ScrollRect> scroll;
    int classificationId = 0;

    host::Task<void> FirstPage();
    host::Task<void> NextPage();
    host::Task<void> Delete(ComponentCreationItem* creationItem);
    // Forgets a request in flight as an error reply would (its reply is not heard).
    void Drop();
    // The pull-down and end-of-list tests of one frame; `shown` says the list's page is the shown one.
    void PerFrame(bool shown);
    host::Task<void> Parse(Network::Json body);

    void OnCompleted(Network::EventBusType kind, const Network::Json& body);
    void OnError(Network::EventBusType kind);

    bool HasNextPage() const { return _hasNextPage; }
    bool IsLoading() const { return _isLoading; }
    const std::optional<std::string>& LastTime() const { return _lastTime; }
    bool Subscribed() const { return subscribed_; }
    int TileCount() const;
    // Some list (or a dropped request) waits for a component reply.
    static bool AnyOutstanding() { return outstanding_ != nullptr; }
    // Every component reply kind that arrives: a dropped request's reply frees the slot.
    static void OnAnyReply(Network::EventBusType kind);
    // The scene that held the lists is gone.
    static void ResetSlot() { outstanding_ = nullptr; }

private:
    bool Sendable() const;
    // Waits for the slot; false when the list went or its request was dropped meanwhile.
    host::Task<bool> TakeSlot();
    static bool SlotFree();
    void Subscribe();
    void Unsubscribe();
    void EndLoading();
    host::Task<void> Send(Network::EventBusType kind, Network::Json body);
    host::Routine EndOfList();
    host::Routine TakePage(Network::EventBusType kind, Network::Json body);

    host::Component* owner_;
    bool _hasNextPage = false;
    std::optional<std::string> _lastTime;
    bool _isLoading = false;
    host::Handle<ComponentCreationItem> _deleted;
    bool deleting_ = false;
    bool subscribed_ = false;
    bool parsing_ = false;
    bool waiting_ = false; // loading, but not sent yet
    bool measured_ = false; // the content's layout holds the tiles made
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    static inline const void* outstanding_ = nullptr;
    static inline const char kDropped = 0; // the slot's holder while a dropped request is answered
    static inline std::chrono::steady_clock::time_point droppedAt_;
};

} // namespace Collections
