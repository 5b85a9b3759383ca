// The keyframe snapshot store of PlayerController.
#include <stdexcept>

#include "animation/KeyframeController.h"
#include "animation/KeyframeItem.h"
#include "animation/VideoController.h"
#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "input/BasicInputController.h"
#include "scene/MainPlayer.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

using Animation::KeyframeController;
using Animation::KeyframeItem;

// Without a timeline there are no slots, so CanPlay(1) is false and the Find methods throw.
int PlayerController::SlotCount() const {
    auto* timeline = KeyframeController::Instance;
    return timeline ? static_cast<int>(timeline->ScrollList.size()) : 0;
}

bool PlayerController::CanPlay(int count) const {
    // Snapshots of slots beyond the strip (a record may hold some) are never played, so they do not count.
    const int slots = SlotCount();
    // With 5 slots and snapshots in 0, 3 and 7, n is 2: CanPlay(2) holds and CanPlay(3) does not.
    int n = 0;
    for (auto& [id, p] : _playerDictionary)
        if (p && id >= 0 && id < slots) ++n;
    return n >= count;
}

// Unlike CanPlay, this also lists snapshots of slots beyond the strip.
std::vector<int> PlayerController::Keys() const {
    std::vector<int> out;
    for (auto& [id, p] : _playerDictionary)
        if (p) out.push_back(id); // the map keeps its keys ascending
    return out;
}

bool PlayerController::HasPlayer(int itemId) const { return LoadPlayer(itemId) != nullptr; }

// Replaces any earlier entry of the slot; the object that entry pointed to is not destroyed here.
void PlayerController::SavePlayer(int itemId, MainPlayer* mainPlayer) { _playerDictionary[itemId] = mainPlayer; }

// Null both for a slot without an entry and for one whose object has been destroyed, so callers
// can treat the two alike.
MainPlayer* PlayerController::LoadPlayer(int itemId) const {
    auto it = _playerDictionary.find(itemId);
    return it == _playerDictionary.end() ? nullptr : it->second.Get();
}

void PlayerController::RemovePlayer(int itemId) { _playerDictionary.erase(itemId); }

// Scans upward and skips empty slots. The index is written only on success, so it keeps its old
// value when this throws.
MainPlayer* PlayerController::FindFirstPlayer(int& index) const {
    const int slots = SlotCount();
    for (int i = 0; i < slots; ++i)
        if (auto* p = LoadPlayer(i)) {
            index = i;
            return p;
        }
    throw std::logic_error("illegal access exception");
}

// The same scan from the top end; with no slots it starts at -1 and goes straight to the throw.
MainPlayer* PlayerController::FindLastPlayer(int& index) const {
    for (int i = SlotCount() - 1; i >= 0; --i)
        if (auto* p = LoadPlayer(i)) {
            index = i;
            return p;
        }
    throw std::logic_error("illegal access exception");
}

// Looks strictly after itemId and does not wrap round. With snapshots in 0 and 3, starting from 0
// gives 3, and starting from 3 throws; passing -1 searches from slot 0.
MainPlayer* PlayerController::FindNextPlayer(int itemId, int& nextItemId) const {
    const int slots = SlotCount();
    for (int i = itemId + 1; i < slots; ++i)
        if (auto* p = LoadPlayer(i)) {
            nextItemId = i;
            return p;
        }
    throw std::logic_error("invalid item id");
}

// The interval is left untouched when the model has no link.
bool PlayerController::TryGetAnimationLinkInterval(const std::string& modelName, std::array<int, 2>& interval) const {
    auto it = _animationLinkDict.find(modelName);
    if (it == _animationLinkDict.end()) return false;
    interval = it->second;
    return true;
}

// Overwrites an earlier interval of the same name. The order min, max matters: Serialize writes
// element 0 as min and element 1 as max.
void PlayerController::SaveAnimationLinkInterval(const std::string& modelName, int min, int max) {
    _animationLinkDict[modelName] = {min, max};
}

void PlayerController::RemoveAnimationLinkInterval(const std::string& modelName) { _animationLinkDict.erase(modelName); }

// Empties the slot at once and leaves the object's destruction to a coroutine. The handle is taken
// before RemovePlayer, since LoadPlayer finds nothing for the slot afterwards.
void PlayerController::DropSnapshot(KeyframeItem& item) {
    const int id = item.ItemId;
    item.SetLabelColor(emptyColor);
    if (auto* timeline = KeyframeController::Instance) timeline->ZoomOut(id);
    host::Handle<host::GameObject> obj;
    if (auto* s = LoadPlayer(id)) obj = &s->gameObject();
    RemovePlayer(id);
    if (obj) StartCoroutine(DestroyObjectRoutine(obj));
}

void PlayerController::DeleteScrollItem(KeyframeItem& item) {
    if (HasPlayer(item.ItemId)) DropSnapshot(item);
}

// The slot's state decides the outcome: an enlarged slot loses its snapshot, an empty one receives
// a copy of the model, and a filled one replaces the model. An empty scene stops all three with a
// tip.
void PlayerController::OnScrollClick(KeyframeItem& item) {
    auto* gallery = Gallery::GalleryController::Instance;
    const auto* root = ModelTransform();
    // The gallery's count is preferred; the root's children are counted only when there is no
    // gallery.
    const int shapes = gallery ? gallery->CountInScene() : (root ? root->childCount() : 0);
    if (shapes == 0) {
        if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::EmptyCreation);
        return;
    }
    // Playback ends before any snapshot or the model changes under it.
    if (auto* video = Animation::VideoController::Instance) video->StopPlay(true);
    const int id = item.ItemId;
    MainPlayer* stored = LoadPlayer(id);
    auto* input = BasicInputController::Instance;

    // The slot's own scale serves as the marker for "currently enlarged"; no separate flag is
    // kept, so other code that scales a slot above 1 would change what a tap does.
    if (item.transform().localScale().x > 1) {
        // The enlarged slot shows its snapshot: a tap on it drops the snapshot; the model stays.
        DropSnapshot(item);
        return;
    }
    MainPlayer* model = ModelMainPlayer();
    if (!model) return;
    if (!stored) {
        if (input) input->RevertPlayer();
        item.SetLabelColor(dataColor);
        host::GameObject* copy = scene().Instantiate(model->gameObject());
        // The number as a name is what ties the object to its slot in a saved record: Deserialize
        // parses it back and refuses names that are not numbers.
        copy->SetName(std::to_string(id));
        // Highlighting is turned off on the copy, so a later switch to this snapshot does not
        // bring back an old selection's look.
        Common::ExtensionHelper::DisableHighlight(copy->transform());
        copy->SetActive(false);
        SavePlayer(id, copy->GetComponent<MainPlayer>());
        return;
    }

    // Switch the editable model to the snapshot. This replaces the scene the
    // edit history was recorded on, as a load does, so the history starts over.
    if (auto* timeline = KeyframeController::Instance) timeline->ZoomIn(id, LastActiveItemId, scaleTimes);
    // Set only after ZoomIn, which needs the previous slot's id as its second argument.
    LastActiveItemId = id;
    if (input) {
        input->ReCalcRotateCenter();
        input->RevertPlayer();
    }
    const std::string name = model->gameObject().name();
    // The old root leaves before the copy takes its name: nothing may find it by that name again.
    host::GameObject& old = model->gameObject();
    old.SetActive(false);
    old.SetName(name + " (replaced)");
    scene().Destroy(&old);
    // The model becomes a copy of the snapshot, never the snapshot itself, so later edits leave
    // the stored one unchanged and the slot can be loaded again.
    host::GameObject* copy = scene().Instantiate(stored->gameObject());
    copy->SetName(name);
    // Moves both handles to the new root; until here they still refer to the old one.
    SetModelMainPlayer(copy->GetComponent<MainPlayer>());
    copy->SetActive(true);
    if (auto* history = SceneHistoryManager::Instance) history->Reset();
}

} // namespace Basic
