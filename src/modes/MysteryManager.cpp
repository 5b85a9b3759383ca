/*
 * Turns poll replies into a bounded set of shown models ordered by how recently they were listed.
 * A known id is moved to the front, while a new one is loaded and imported first; surplus models
 * go to a hidden queue, whose oldest entries are destroyed. The view-model map covers shown and
 * hidden models alike, and the list and the queue hold only ids into it.
 */
#include "modes/MysteryManager.h"

#include <algorithm>

#include "net/NetManager.h"

namespace Modes {

using Network::EventBusType;
using Network::Json;

bool MysteryManager::ModeFlag() const {
    auto* net = Network::NetManager::Instance;
    return net && net->MysteryBoxMode();
}

host::Task<void> MysteryManager::DeltaQueryMysteryCreationList(bool init) {
    co_await SendPoll(EventBusType::DeltaQueryMysteryCreationList, init);
}

// The body is taken by value because data and element point into it across the suspensions. After
// each await, self and run are tested before members are touched, since the manager may be gone or
// the run over by then.
host::Task<void> MysteryManager::ParseMysteryCreationList(Json body, std::uint64_t run) {
    host::Handle<MysteryManager> self(this);
    auto data = body.find("data");
    if (data == body.end() || !data->is_array()) co_return;
    for (const Json& element : *data) {
        auto row = ReadCreationRow(element);
        if (!row) co_return;
        if (_mysteryBoxViewModels.count(row->id)) {
            UpdateCreationsInScene(row->id);
            continue;
        }
        auto record = co_await LoadCreation(*row);
        if (!self || run != Run()) co_return;
        if (!record) continue;
        // Looked up again because an overlapping reply may have added the id during the load.
        if (_mysteryBoxViewModels.count(row->id)) {
            UpdateCreationsInScene(row->id);
            continue;
        }
        MysteryBoxViewModel vm;
        vm.CreationId = row->id;
        // Entered before the import to claim the id: a duplicate row meanwhile finds it and does
        // not import a second model. A failed import removes the claim, so a later listing can try
        // again.
        _mysteryBoxViewModels[row->id] = vm;
        auto imported = co_await ImportModel(std::move(*record), vm.Size, run);
        if (!self || run != Run()) co_return;
        if (!imported) {
            _mysteryBoxViewModels.erase(row->id);
            continue;
        }
        Adopt(_mysteryBoxViewModels[row->id], *imported);
        UpdateCreationsInScene(row->id);
    }
    if (!data->empty()) UpdateLayout();
}

void MysteryManager::UpdateCreationsInScene(std::int64_t c) {
    auto it = _mysteryBoxViewModels.find(c);
    if (it == _mysteryBoxViewModels.end()) return;
    host::Transform* node = it->second.ModelTransform.Get();
    if (!node) return;
    // An active model that is not in the list is a fresh import. It grows the list, as a
    // reactivated one does, so both go on to the limit below; a listed one only moves. Rows 5, 6,
    // 7 end up in the order 7, 6, 5.
    if (node->gameObject().activeSelf()) {
        auto at = std::find(_mysteryBoxCreations.begin(), _mysteryBoxCreations.end(), c);
        const bool listed = at != _mysteryBoxCreations.end();
        if (listed) _mysteryBoxCreations.erase(at);
        _mysteryBoxCreations.push_front(c);
        if (listed) return;
    } else {
        node->gameObject().SetActive(true);
        hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), c), hidden_.end());
        _mysteryBoxCreations.push_front(c);
    }
    // One call adds at most one id, so taking one off the back is enough: with maxCount 8, the
    // ninth creation hides the one listed longest ago.
    if (static_cast<int>(_mysteryBoxCreations.size()) > std::max(0, maxCount)) {
        const std::int64_t back = _mysteryBoxCreations.back();
        _mysteryBoxCreations.pop_back();
        Hide(back);
    }
}

void MysteryManager::Hide(std::int64_t id) {
    if (auto it = _mysteryBoxViewModels.find(id); it != _mysteryBoxViewModels.end())
        if (auto* t = it->second.ModelTransform.Get()) t->gameObject().SetActive(false);
    hidden_.push_back(id);
    // Clamped to zero because a negative limit would keep the loop running on an empty queue.
    // Destroying also drops the map entry, so the id counts as new when listed again.
    while (static_cast<int>(hidden_.size()) > std::max(0, maxHiddenModels)) {
        const std::int64_t oldest = hidden_.front();
        hidden_.pop_front();
        if (auto it = _mysteryBoxViewModels.find(oldest); it != _mysteryBoxViewModels.end()) {
            if (auto* t = it->second.ModelTransform.Get()) scene().Destroy(&t->gameObject());
            _mysteryBoxViewModels.erase(it);
        }
    }
}

void MysteryManager::UpdateLayout() {
    std::vector<GridItem> items;
    for (std::int64_t id : _mysteryBoxCreations) {
        auto it = _mysteryBoxViewModels.find(id);
        if (it == _mysteryBoxViewModels.end()) continue;
        items.push_back({it->second.ModelTransform.Get(), &it->second.Size});
    }
    PlaceGrid(items, static_cast<int>(_mysteryBoxCreations.size()));
}

} // namespace Modes
