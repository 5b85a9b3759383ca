#pragma once
// Keeps the open scene safe from a crash, a kill or the program being ended:
// the scene is written as the record "temp" (its custom meshes as loose side
// files) a short while after every edit the history records, and at once when
// the program is paused. The next start rebuilds it. The autosave stays on
// disk until a newer one replaces it, so a crash at any moment leaves the last
// one written; only then are the side files that no autosave refers to any
// more removed, never other files of the data directory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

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
        // True while playback moves the model through in-between poses: the
        // background write waits, so no autosave holds a mid-playback pose.
        std::function<bool()> isPlaying;
    } hooks;

    // Real seconds from the first edit not yet written until the autosave is
    // written again: a crash loses at most about this much work.
    double writeDelay = 2.0;

    // Writes the autosave now; false (and the previous autosave kept) when it could not be written.
    bool Save();
    // Rebuilds the scene from the autosave, or makes a new, empty model root
    // when there is none. An autosave that cannot be read or rebuilt is set
    // aside (SetAsideFile, one copy kept) and the start goes on with an empty root.
    host::Task<void> Restore();
    bool Restored() const { return restored_; }
    // The start-up's restore has ended, whatever its outcome; saves wait for it.
    bool RestoreEnded() const { return restoreDone_; }
    static std::filesystem::path SetAsideFile();
    // The scene changed (an edit, undo or redo): the autosave is written again
    // in the background once writeDelay has passed.
    void SceneEdited();
    // An edit waits to be written, or a background write is under way.
    bool Pending() const { return dueSince_.has_value() || writing_; }

    void RegisterInstance() override { Instance = this; }
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

    struct Writer;

private:
    host::Routine RestoreRoutine();
    host::Routine WriteInBackground();
    // Builds the record of the open scene; false (logged) when it cannot.
    bool Record(Creation::Model::SaveModel& record);
    // Moves a damaged autosave out of the way, with one log line saying why.
    void SetAside(const std::string& why);
    // A save numbered `seq` reached the disk and referred to these side files.
    void Landed(std::uint64_t seq, std::set<std::string> sideFiles);

    bool restored_ = false;
    bool restoreDone_ = false; // the start-up's restore has ended, whatever its outcome
    bool writing_ = false;
    std::optional<double> dueSince_;
    std::uint64_t issued_ = 0, landed_ = 0;
    std::set<std::string> sideFiles_; // of the autosave on disk
    std::shared_ptr<Writer> writer_;
};

} // namespace Common
