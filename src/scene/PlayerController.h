#pragma once
// Owns the current model root: makes, shows, hides and height-corrects it.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "scene/MainPlayer.h"

namespace Creation::Model {
class SaveModel;
}
namespace Animation {
class KeyframeItem;
}

namespace Basic {

class PlayerController final : public host::Component {
public:
    static inline PlayerController* Instance = nullptr;

    // Template of an empty model root (scene data).
    host::GameObject* mainPlayerTemplate = nullptr;
    host::Color dataColor{1, 1, 1, 1};
    host::Color emptyColor{0.5f, 0.5f, 0.5f, 1};
    float scaleTimes = 1.5f;

    host::Transform* ModelTransform() const { return modelTransform_.Get(); }
    MainPlayer* ModelMainPlayer() const { return mainPlayer_.Get(); }
    // Setting the model root also sets ModelTransform; nothing else does.
    void SetModelMainPlayer(MainPlayer* player);

    int LastActiveItemId = 0;
    std::map<int, host::Handle<MainPlayer>> _playerDictionary;
    std::map<std::string, std::array<int, 2>> _animationLinkDict;

    // ---- keyframe snapshots (PlayerControllerSnapshots.cpp) ----
    // A snapshot is an inactive top-level copy of the model root named by its
    // timeline slot; only slots of the strip (0 .. SlotCount() - 1) count for playback.
    int SlotCount() const;
    // At least `count` snapshots of slots on the strip exist.
    bool CanPlay(int count) const;
    std::vector<int> Keys() const;
    bool HasPlayer(int itemId) const;
    void SavePlayer(int itemId, MainPlayer* mainPlayer);
    MainPlayer* LoadPlayer(int itemId) const;
    // Forgets the slot's snapshot; the object stays.
    void RemovePlayer(int itemId);
    // Throw std::logic_error ("illegal access exception", "invalid item id") when no slot qualifies.
    MainPlayer* FindFirstPlayer(int& index) const;
    MainPlayer* FindLastPlayer(int& index) const;
    MainPlayer* FindNextPlayer(int itemId, int& nextItemId) const;
    bool TryGetAnimationLinkInterval(const std::string& modelName, std::array<int, 2>& interval) const;
    void SaveAnimationLinkInterval(const std::string& modelName, int min, int max);
    void RemoveAnimationLinkInterval(const std::string& modelName);
    // Drops the slot's snapshot, if it has one.
    void DeleteScrollItem(Animation::KeyframeItem& item);
    // A tap on a timeline slot: store a snapshot, switch the model to it, or drop it.
    void OnScrollClick(Animation::KeyframeItem& item);

    void InstantiateModelPlayer();
    void MarkWhetherShouldCorrectPositionY(int version) { shouldCorrectPositionY_ = version == 2; }
    bool ShouldCorrectPositionY() const { return shouldCorrectPositionY_; }
    void CorrectPlayerPositionY(host::Transform* correctedPlayerTransform);
    float CameraPositionYOffset() const { return cameraPositionYOffset_; }

    void RestoreMainPlayer();
    void HideMainPlayer();
    static void MakeActive(host::GameObject* player);
    static void MakeInActive(host::GameObject* player);
    void DestroyPlayer(host::GameObject* tempPlayer);
    host::Routine DestroyObjectRoutine(host::Handle<host::GameObject> obj);

    // Writes the model root, the keyframe snapshots and the link intervals into the record.
    host::Task<void> Serialize(Creation::Model::SaveModel& saveModel);
    void SerializeOnApplicationQuit(Creation::Model::SaveModel& saveModel);
    // Replaces the model, the snapshots and the links with the record's. The
    // new model is built before the old one is removed: a record that cannot
    // be rebuilt fails the task and leaves the open scene as it was.
    host::Task<void> Deserialize(const Creation::Model::SaveModel* saveModel);
    // Adds the record's model to the open scene as one selected group, one unit across at the origin.
    host::Task<void> ImportMainPlayer(Creation::Model::SaveModel saveModel);
    // Rebuilds the record's model for a display mode; null for an empty creation.
    host::Task<MainPlayer*> ImportBlessingCreation(Creation::Model::SaveModel saveModel);

    void RegisterInstance() override { Instance = this; }
    void Awake() override { cameraPositionYOffset_ = 0.6f; }

private:
    MainPlayer* EnsureModelRoot();
    void DropSnapshot(Animation::KeyframeItem& item);

    host::Handle<MainPlayer> mainPlayer_;
    host::Handle<host::Transform> modelTransform_;
    float cameraPositionYOffset_ = 0.6f;
    bool shouldCorrectPositionY_ = false;
};

} // namespace Basic
