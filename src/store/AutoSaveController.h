#pragma once
// Keeps the open scene across the program being paused and ended: on pause
// the scene is written as the record "temp" (its custom meshes as loose side
// files), and the next start rebuilds it and removes the autosave.
#include <filesystem>
#include <functional>

#include "host/core/Task.h"
#include "host/scene/Scene.h"

namespace Creation::Model {
class SaveModel;
}

namespace Common {

class AutoSaveController final : public host::Component {
public:
    static inline AutoSaveController* Instance = nullptr;

    // Calls into the timeline and playback, joined by the program.
    struct Hooks {
        std::function<void(bool reset)> stopPlay;
        std::function<void(Creation::Model::SaveModel&)> keyframeSerialize;
        std::function<void(const Creation::Model::SaveModel*)> keyframeDeserialize;
    } hooks;

    // Writes the autosave now; false (and the previous autosave kept) when it could not be written.
    bool Save();
    // Rebuilds the scene from the autosave, or makes a fresh model root when there is none.
    host::Task<void> Restore();
    bool Restored() const { return restored_; }

    void RegisterInstance() override { Instance = this; }
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    host::Routine RestoreRoutine();
    bool restored_ = false;
};

} // namespace Common
