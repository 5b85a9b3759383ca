// The creation-level write, rebuild and import of PlayerController.
#include <charconv>
#include <set>
#include <stdexcept>

#include "history/SceneHistoryManager.h"
#include "history/ToolCommands.h"
#include "host/core/Guid.h"
#include "input/BasicInputController.h"
#include "scene/MainPlayer.h"
#include "scene/ModelRecords.h"
#include "scene/PlayerController.h"
#include "scene/SaveModel.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

using Common::ExtensionHelper;
using Creation::Model::SaveModel;

namespace {

// Entries whose object has been destroyed are skipped; the rest come out in ascending slot order,
// as the map holds them.
std::vector<MainPlayer*> Snapshots(const PlayerController& pc) {
    std::vector<MainPlayer*> out;
    for (auto& [id, p] : pc._playerDictionary)
        if (p) out.push_back(p.Get());
    return out;
}

// The whole name must be a number: "12" gives 12, while "12a" stops at the letter and gives
// nothing. An empty name and one too large for an int give nothing as well.
std::optional<int> ParseItemId(const std::string& name) {
    int v = 0;
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
    if (ec != std::errc() || p != name.data() + name.size() || name.empty()) return std::nullopt;
    return v;
}

void Destroy(host::GameObject* go) {
    if (go) go->scene()->DestroyImmediate(go);
}

// Walks the whole subtree below t; the name of t itself is not collected.
void CollectNames(const host::Transform& t, std::set<std::string>& names) {
    for (auto* c : t.Children()) {
        names.insert(c->name());
        CollectNames(*c, names);
    }
}

// Depth-first, ending at the first match. Like CollectNames it leaves out t itself, so a caller
// that keeps t's own name has to test that separately.
bool AnyNameTaken(const host::Transform& t, const std::set<std::string>& taken) {
    for (auto* c : t.Children())
        if (taken.count(c->name()) || AnyNameTaken(*c, taken)) return true;
    return false;
}

} // namespace

// Without a model root, saveModel.modelPlayer keeps whatever it held before. The link list is
// emptied first, so writing into the same record twice does not double its entries.
host::Task<void> PlayerController::Serialize(SaveModel& saveModel) {
    saveModel.lastSelectedItemId = LastActiveItemId;
    saveModel.players = co_await PlayerModel::SerializeList(Snapshots(*this), saveModel.id);
    if (auto* root = ModelMainPlayer()) saveModel.modelPlayer = co_await PlayerModel::Serialize(*root, saveModel.id);
    saveModel.animationLinkInfos.clear();
    for (auto& [name, range] : _animationLinkDict) saveModel.animationLinkInfos.push_back({name, range[0], range[1]});
}

// The counterpart of Serialize without any co_await: everything is written by the time it returns,
// with no later frame needed to finish it.
void PlayerController::SerializeOnApplicationQuit(SaveModel& saveModel) {
    saveModel.lastSelectedItemId = LastActiveItemId;
    if (auto* root = ModelMainPlayer()) saveModel.modelPlayer = PlayerModel::SerializeOnApplicationQuit(*root, saveModel.id);
    saveModel.players = PlayerModel::SerializeListOnApplicationQuit(Snapshots(*this), saveModel.id);
    saveModel.animationLinkInfos.clear();
    for (auto& [name, range] : _animationLinkDict) saveModel.animationLinkInfos.push_back({name, range[0], range[1]});
}

// A null record, or one without a model, ends with a fresh root from the template, slot 0 as the
// last active one, and no snapshots or links, even if the record lists some.
host::Task<void> PlayerController::Deserialize(const SaveModel* record) {
    // Tested after the frame wait below, during which this component may have been destroyed.
    host::Handle<PlayerController> self(this);
    // Build everything new first, inactive; only then take the old away.
    host::Handle<MainPlayer> newRoot;
    std::vector<std::pair<int, host::Handle<MainPlayer>>> newSnapshots;
    std::map<std::string, std::array<int, 2>> newLinks;
    if (record) {
        // Names are checked before anything is built, so a bad one throws with nothing to clean
        // up. It also lets the names of the built snapshots be parsed further down without testing
        // the result.
        for (auto& p : record->players)
            if (!ParseItemId(p.name)) throw std::invalid_argument("a keyframe snapshot is not named by its item id: " + p.name);
        const std::string stem = record->SideFileStem();
        const std::string dir = record->Location();
        if (record->modelPlayer) {
            // A copy, because the record is const and the active flag has to be changed for the
            // build.
            PlayerModel model = *record->modelPlayer;
            const bool active = model.active;
            model.active = false;
            newRoot = co_await PlayerModel::Deserialize(model, stem, dir); // activated once it replaces the old
            co_await host::NextFrame();
            if (!self) co_return;
            std::vector<MainPlayer*> built;
            try {
                built = co_await PlayerModel::DeserializeList(record->players, stem, dir);
            } catch (...) {
                // The new root is not yet held by any member, so it has to be removed here, or a
                // failed load would leave it beside the old model.
                if (newRoot) Destroy(&newRoot->gameObject());
                throw;
            }
            for (auto* b : built) newSnapshots.emplace_back(*ParseItemId(b->gameObject().name()), b);
            if (newRoot && active) newRoot->gameObject().SetActive(true);
        }
        for (auto& link : record->animationLinkInfos) newLinks[link.modelName] = {link.min, link.max};
    }

    // Snapshots are top-level objects, so destroying the old root would not take them along.
    for (auto& [id, p] : _playerDictionary)
        if (p) Destroy(&p->gameObject());
    _playerDictionary.clear();
    _animationLinkDict.clear();
    if (auto* old = ModelMainPlayer()) Destroy(&old->gameObject());
    // Both handles are cleared before the template is used: InstantiateModelPlayer returns early
    // when there is no template, and then no root is set.
    SetModelMainPlayer(nullptr);
    // Selected objects hang under the input controller's pivot instead of the root, so they must
    // be removed separately or they would survive into the loaded scene.
    if (auto* input = BasicInputController::Instance; input && input->auxiliaryObject)
        for (auto* c : input->auxiliaryObject->Children()) Destroy(&c->gameObject());

    if (!record || !record->modelPlayer) {
        InstantiateModelPlayer();
        LastActiveItemId = 0;
        co_return;
    }
    SetModelMainPlayer(newRoot.Get());
    LastActiveItemId = record->lastSelectedItemId;
    for (auto& [id, p] : newSnapshots) _playerDictionary[id] = p;
    _animationLinkDict = std::move(newLinks);
}

// Returns the current root, or makes a bare one with no template behind it, so imports also work
// in a scene that has no model yet.
MainPlayer* PlayerController::EnsureModelRoot() {
    if (auto* root = ModelMainPlayer()) return root;
    host::GameObject* go = scene().CreateGameObject("Player");
    auto* player = go->AddComponent<MainPlayer>();
    SetModelMainPlayer(player);
    go->SetActive(true);
    return player;
}

// Builds the record's model apart from the scene, swaps it in as the selection, scales and centres
// it through the pivot, and then records one command. The record is taken by value, so the
// coroutine owns it across the wait.
host::Task<void> PlayerController::ImportMainPlayer(SaveModel record) {
    if (!record.modelPlayer) co_return;
    host::Handle<MainPlayer> built = co_await PlayerModel::Import(*record.modelPlayer, record.CreationStem(), record.Location());
    if (!built) co_return;
    host::Transform& r = built->transform();
    MainPlayer* root = EnsureModelRoot();
    auto* input = BasicInputController::Instance;
    host::Transform* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    if (!pivot) {
        Destroy(&r.gameObject());
        throw std::runtime_error("no selection pivot in the scene");
    }
    // The previous selection goes back under the root first. Otherwise the pivot changes below
    // would move and scale it together with the import.
    for (auto* c : pivot->Children()) {
        c->SetParent(&root->transform(), true);
        ExtensionHelper::DisableHighlight(*c);
    }
    if (r.childCount() == 0) {
        Destroy(&r.gameObject());
        co_return;
    }
    // With rotation and scale reset, the factor applied below is the pivot's final scale.
    pivot->SetRotation(host::math::Identity());
    pivot->SetLocalScale(host::Vector3(1));
    const host::Bounds b = BasicInputController::Bounds(BasicInputController::RenderersOf(r));
    const host::Vector3 size = b.size();
    const float s = std::max({size.x, size.y, size.z});
    // The pivot sits at the centre of the bounds before the import is attached, so shrinking works
    // about that centre. Bounds of 4 x 2 x 1 around (5, 1, 0) give s = 4 and a factor of 0.25: the
    // result is 1 x 0.5 x 0.25, and moving the pivot to zero brings its centre to the origin.
    pivot->SetPosition(b.center);

    // Saved names stay unless the open scene already uses one of them (the
    // same creation imported twice): then the import gets fresh names.
    std::set<std::string> taken;
    CollectNames(root->transform(), taken);
    CollectNames(*pivot, taken);
    if (input->recycleBin) CollectNames(*input->recycleBin, taken);
    const std::string g = host::NewGuid();
    host::Transform* imported = &r;
    // A single child becomes the group itself and its wrapper is dropped, which avoids a needless
    // level. With several children the wrapper stays as the group, but loses its MainPlayer so
    // that it no longer counts as a model root.
    if (r.childCount() == 1) {
        host::Transform* only = r.GetChild(0);
        imported = only;
        if (AnyNameTaken(*only, taken)) ExtensionHelper::RenameChildren(*only);
        only->gameObject().SetName(g);
        only->SetParent(pivot, true);
        Destroy(&r.gameObject());
        only->gameObject().SetActive(true);
    } else {
        scene().DestroyImmediate(r.gameObject().GetComponent<MainPlayer>());
        ExtensionHelper::RenameChildren(r);
        r.gameObject().SetName(g);
        r.SetParent(pivot, true);
        r.gameObject().SetActive(true);
    }
    // A model without extent has s = 0; the test avoids dividing by it and leaves the scale at 1.
    if (s > 0) pivot->SetLocalScale(pivot->localScale() * (1.0f / s));
    pivot->SetPosition(host::Vector3(0));
    ExtensionHelper::EnableHighlight(*pivot);
    // Recorded last, when the group has its final name, parent and place.
    auto cmd = std::make_unique<Cmd::ImportCommand>();
    cmd->SetGroup(*imported);
    if (auto* history = SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

// Gives null for a record without a model, a build that yields nothing, and a model without
// children; the last is destroyed first so no empty object remains. The root is reset to the
// origin, unrotated and unscaled, but the built model is not attached to it here.
host::Task<MainPlayer*> PlayerController::ImportBlessingCreation(SaveModel record) {
    if (!record.modelPlayer) co_return nullptr;
    MainPlayer* built = co_await PlayerModel::Import(*record.modelPlayer, record.CreationStem(), record.Location());
    if (!built) co_return nullptr;
    if (built->transform().childCount() == 0) {
        Destroy(&built->gameObject());
        co_return nullptr;
    }
    MainPlayer* root = EnsureModelRoot();
    root->transform().SetPosition(host::Vector3(0));
    root->transform().SetRotation(host::math::Identity());
    root->transform().SetLocalScale(host::Vector3(1));
    co_return built;
}

} // namespace Basic
