/*
 * Keeps a grid of models in step with the server through two kinds of request: a poll that brings
 * new creations and a query that names shown ones to remove. HandleReply routes the answers, and
 * both parsers finish by laying out the grid. The id vector and the view-model map describe the
 * same models, so additions and removals must touch both.
 */
#include "modes/PavilionManager.h"

#include <algorithm>
#include <functional>

#include "frame/SettingController.h"
#include "host/core/Log.h"
#include "net/NetManager.h"

namespace Modes {

using Network::EventBusType;
using Network::Json;

bool PavilionManager::ModeFlag() const {
    auto* net = Network::NetManager::Instance;
    return net && net->PavilionMode();
}

bool PavilionManager::OwnKind(EventBusType kind) const {
    return kind == EventBusType::DeltaQueryPavilionCreationList || kind == EventBusType::SelectInvalidIDListFromIDList;
}

// The interval comes from the blessing mode's setting; without a SettingController it is 10.
float PavilionManager::PollInterval() const {
    return Config::SettingController::Instance ? Config::SettingController::Instance->blessingDeltaQueryTimeInterval : 10.0f;
}

host::Task<void> PavilionManager::DeltaQueryPavilionCreationList(bool init) {
    co_await SendPoll(EventBusType::DeltaQueryPavilionCreationList, init);
}

// Ids 12 and 7 are sent as "12,7". With nothing shown, the request still goes out with an empty
// list.
host::Task<void> PavilionManager::SelectInvalidIDListFromIDList() {
    std::string ids;
    for (std::size_t i = 0; i < _pavilionCreations.size(); ++i) {
        if (i) ids += ",";
        ids += std::to_string(_pavilionCreations[i]);
    }
    Json body = Json::object();
    body["ids"] = ids;
    co_await Send(EventBusType::SelectInvalidIDListFromIDList, std::move(body));
}

host::Task<void> PavilionManager::SendQueries(bool init) {
    // The manager may be destroyed while the poll is being sent, so the handle is tested before
    // the second request uses it.
    host::Handle<PavilionManager> self(this);
    co_await DeltaQueryPavilionCreationList(init);
    // After the poll has been written: the ids its reply will add are not asked about.
    if (!init && self) co_await SelectInvalidIDListFromIDList();
}

// OwnKind admits two kinds, so whatever is not the poll is taken as the invalid-id answer. A third
// kind would need its own branch here.
host::Task<void> PavilionManager::HandleReply(EventBusType kind, Json body, std::uint64_t run) {
    if (kind == EventBusType::DeltaQueryPavilionCreationList) co_await ParsePavilionCreationList(std::move(body), run);
    else ParseInvalidCreationIds(body);
}

host::Task<void> PavilionManager::ParsePavilionCreationList(Json body, std::uint64_t run) {
    host::Handle<PavilionManager> self(this);
    auto data = body.find("data");
    if (data == body.end() || !data->is_array()) co_return;
    for (const Json& element : *data) {
        auto row = ReadCreationRow(element);
        if (!row) co_return; // a malformed row ends the reply; no layout
        // A creation shown already is passed over: a second copy would never be laid out or removed.
        if (_pavilionViewModels.count(row->id)) continue;
        auto record = co_await LoadCreation(*row);
        // Both awaits are followed by this test: a reply from an ended run must not add models to
        // the current one.
        if (!self || run != Run()) co_return;
        if (!record) continue;
        // The size passed here has to match the initial Size of PavilionViewModel, because
        // PlaceGrid computes its first scale factor from that value.
        auto imported = co_await ImportModel(std::move(*record), 1.0f, run);
        if (!self || run != Run()) co_return;
        if (!imported) continue;
        if (_pavilionViewModels.count(row->id)) {
            // Listed twice in one reply, or by an overlapping one: the later copy goes.
            if (auto* t = imported->model.Get()) scene().Destroy(&t->gameObject());
            continue;
        }
        // Recorded only once the model exists, so a failed import leaves nothing to undo and a
        // later listing tries again. No await separates the two insertions, so other replies see
        // both or neither.
        PavilionViewModel vm;
        vm.CreationId = row->id;
        Adopt(vm, *imported);
        _pavilionCreations.push_back(row->id);
        _pavilionViewModels[row->id] = vm;
    }
    if (!data->empty()) UpdateLayout();
}

// Ids that are not shown are passed over without effect. A value that is no id stops the work:
// removals made before it stand, but the grid is not laid out again.
void PavilionManager::ParseInvalidCreationIds(const Json& body) {
    auto data = body.find("data");
    if (data == body.end() || !data->is_array()) return;
    for (const Json& element : *data) {
        auto id = ReadId(element);
        if (!id) {
            host::Debug::LogWarning("pavilion mode: an invalid-id reply holds a value that is no id");
            return;
        }
        if (auto it = _pavilionViewModels.find(*id); it != _pavilionViewModels.end()) {
            // The object goes before the map entry, which holds the handle needed to reach it.
            if (auto* t = it->second.ModelTransform.Get()) scene().Destroy(&t->gameObject());
            _pavilionViewModels.erase(it);
        }
        if (auto it = std::find(_pavilionCreations.begin(), _pavilionCreations.end(), *id); it != _pavilionCreations.end())
            _pavilionCreations.erase(it);
    }
    if (!data->empty()) UpdateLayout();
}

void PavilionManager::UpdateLayout() {
    // Sorting a copy leaves the member in import order, the order in which the ids are sent to the
    // server. Ids 3, 9, 5 are placed as 9, 5, 3, with 9 at the top left.
    std::vector<std::int64_t> ids = _pavilionCreations;
    std::sort(ids.begin(), ids.end(), std::greater<>());
    std::vector<GridItem> items;
    for (std::int64_t id : ids) {
        auto it = _pavilionViewModels.find(id);
        if (it == _pavilionViewModels.end()) continue;
        // The pointer leads into the map entry, so PlaceGrid's new size is stored there. The map
        // must not change before that call returns.
        items.push_back({it->second.ModelTransform.Get(), &it->second.Size});
    }
    PlaceGrid(items, static_cast<int>(ids.size()));
}

void PavilionManager::ClearCollections() {
    _pavilionCreations.clear();
    _pavilionViewModels.clear();
}

} // namespace Modes
