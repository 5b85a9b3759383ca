// The move panel of the shop: the network creation open in the scene moves
// from its classification (or the library) to another one.
#include "frame/TipsController.h"
#include "shop/ShopController.h"
#include "store/GalleryController.h"

namespace Shop {

using Network::EventBusType;
using Network::Json;

namespace {

// Empties the list first, so options of an earlier build do not pile up. Selecting entry 0 raises
// no change event, so the callers in this code set CurrentMoveTarget themselves. A null dropdown
// is skipped and the caller still picks its target.
void Fill(host::ui::Dropdown* dropdown, const std::vector<std::string>& names) {
    if (!dropdown) return;
    dropdown->ClearOptions();
    dropdown->AddOptions(names);
    dropdown->SetValueWithoutNotify(0);
}

// The creation_from / creation_to codes of the server.
constexpr int kFromComponentLibrary = 2;
constexpr int kFromLibrary = 3;

} // namespace

// The controller can be destroyed while the tree request is awaited. The handle is tested before a
// member is read again, because this would then dangle.
host::Task<void> ShopController::ShowMoveCreationPanel() {
    host::Handle<ShopController> self(this);
    auto init = InitMainClassification();
    co_await init;
    if (!self) co_return;
    // Shown at once with what the lists hold; the tree reply refills them.
    if (auto* panel = moveCreationPanel.Get()) panel->gameObject().SetActive(true);
}

bool ShopController::MoveCreationPanelShown() const {
    auto* panel = moveCreationPanel.Get();
    return panel && panel->gameObject().activeSelf();
}

// Rebuilds both target lists for the creation that is open now and picks the first target. If the
// outcome is not Built, the lists and CurrentMoveTarget stay empty, and MoveCreationToTarget then
// sends nothing.
void ShopController::InitMovableClassification() {
    _movableTargetItems.clear();
    _movableComponentDict.clear();
    // A target of an earlier build may be a place the new lists no longer offer.
    CurrentMoveTarget.reset();
    if (auto* d = moveMainClassificationDropdown.Get()) d->ClearOptions();

    MoveSource source;
    // The library is asked before the component here and in MoveCreationToTarget. Keep both in the
    // same order, or the offered places and the sent creation_from could describe different
    // sources.
    if (OpenLibraryCreation()) {
        source.kind = MoveSource::Kind::Library;
    } else if (auto component = OpenComponentCreation()) {
        source.kind = MoveSource::Kind::Component;
        source.componentId = component->ComponentId;
    }
    MovableTargets movable = BuildMovableTargets(_uploadTargetItems, _subToParentIdDict, _componentDict,
                                                 fixedUploadTargetItems.size(), source);
    // Only a library creation without a tree gets the tip. A component creation in that state, or
    // no open creation, ends at the next check without a message.
    if (movable.outcome == MovableTargets::Outcome::NoTree && source.kind == MoveSource::Kind::Library) {
        if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::NoAvailableMoveTarget);
        return;
    }
    if (movable.outcome != MovableTargets::Outcome::Built) return;
    _movableTargetItems = std::move(movable.items);
    _movableComponentDict = std::move(movable.components);
    Fill(moveMainClassificationDropdown.Get(), TargetNames(_movableTargetItems));
    ChangeMoveMainClassification(0);
}

// The index is a position in _movableTargetItems, which Fill put into the dropdown in the same
// order. A main without a sub list becomes the target itself, one with subs yields its first sub,
// and one with an emptied sub list yields none.
void ShopController::ChangeMoveMainClassification(int index) {
    if (index < 0 || index >= static_cast<int>(_movableTargetItems.size())) return;
    auto* subDropdown = moveChildClassificationDropdown.Get();
    const UploadTargetItem t = _movableTargetItems[static_cast<std::size_t>(index)];
    // Only a Component target is looked up, so the ComponentId of another kind cannot match a key
    // of the map by chance.
    auto subs = t.type == Gallery::GalleryType::Component ? _movableComponentDict.find(t.ComponentId)
                                                          : _movableComponentDict.end();
    if (subs == _movableComponentDict.end()) {
        if (subDropdown) subDropdown->gameObject().SetActive(false);
        CurrentMoveTarget = t;
        return;
    }
    // A main whose only sub-classification is the creation's own place offers
    // nothing: no target is chosen and confirming sends nothing.
    if (subs->second.empty()) {
        if (subDropdown) {
            subDropdown->ClearOptions();
            subDropdown->gameObject().SetActive(false);
        }
        CurrentMoveTarget.reset();
        return;
    }
    if (subDropdown) subDropdown->gameObject().SetActive(true);
    Fill(subDropdown, TargetNames(subs->second));
    CurrentMoveTarget = subs->second.front();
}

// Finds the sub list through the parent of the current target, so ChangeMoveMainClassification
// must have chosen a sub before. An index outside that list leaves the target as it was.
void ShopController::ChangeMoveChildClassification(int index) {
    if (!CurrentMoveTarget) return;
    auto subs = _movableComponentDict.find(CurrentMoveTarget->ParentComponentId);
    if (subs == _movableComponentDict.end() || index < 0 || index >= static_cast<int>(subs->second.size())) return;
    CurrentMoveTarget = subs->second[static_cast<std::size_t>(index)];
}

// Source and target are read when the move is confirmed. Component creation 41 going to
// classification 7 sends id 41, creation_from 2, creation_to 2 and classification_id_to 7; from
// the library, creation_from would be 3.
host::Task<void> ShopController::MoveCreationToTarget() {
    int from = 0;
    std::int64_t id = 0;
    if (auto library = OpenLibraryCreation()) {
        from = kFromLibrary;
        id = library->Id;
    } else if (auto component = OpenComponentCreation()) {
        from = kFromComponentLibrary;
        id = component->Id;
    } else {
        co_return;
    }
    if (!CurrentMoveTarget) co_return;
    int to = 0;
    if (CurrentMoveTarget->type == Gallery::GalleryType::Library) to = kFromLibrary;
    else if (CurrentMoveTarget->type == Gallery::GalleryType::Component) to = kFromComponentLibrary;
    else co_return;
    Json body = Json::object();
    body["id"] = id;
    body["creation_from"] = from;
    body["creation_to"] = to;
    body["classification_id_to"] = static_cast<std::int64_t>(CurrentMoveTarget->ComponentId);
    auto sent = Send(EventBusType::MoveCreationToTarget, std::move(body));
    co_await sent;
}

void ShopController::HideMoveCreationPanel() {
    if (auto* panel = moveCreationPanel.Get()) panel->gameObject().SetActive(false);
    for (auto* d : {moveMainClassificationDropdown.Get(), moveChildClassificationDropdown.Get()})
        if (d) d->ClearOptions();
}

} // namespace Shop
