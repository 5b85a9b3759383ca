#include "store/AutoSaveController.h"

#include <exception>
#include <mutex>

#include "frame/SettingController.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/serial/KeyedSerializer.h"
#include "input/BasicInputController.h"
#include "scene/CreationFile.h"
#include "scene/MeshUtil.h"
#include "scene/PlayerController.h"
#include "scene/SaveModel.h"

namespace Common {

using Creation::Model::SaveModel;
namespace fs = std::filesystem;

// Shared with the worker that writes: writes one at a time, and never lets an
// older record replace a newer one that reached the disk first.
struct AutoSaveController::Writer {
    enum class Outcome { Written, Stale, Failed };
    struct Result {
        Outcome outcome;
        std::string error;
    };
    std::mutex mutex;
    std::uint64_t written = 0;

    Result Write(std::uint64_t seq, const host::serial::Json& record, const fs::path& file) {
        std::lock_guard lock(mutex);
        if (seq <= written) return {Outcome::Stale, {}};
        // The default file holds nothing but the autosave; it is replaced whole or not at all.
        auto saved = host::serial::KeyedSerializer::SaveOnly(Creation::Model::AutosaveId,
                                                             Creation::Model::SaveModelTypeName, record, file);
        if (!saved) return {Outcome::Failed, saved.error()};
        written = seq;
        return {Outcome::Written, {}};
    }
};

namespace {

void CollectSideFiles(const std::optional<std::vector<Basic::BasicShapeModel>>& shapes, std::set<std::string>& out) {
    if (!shapes) return;
    for (auto& s : *shapes)
        if (s.Type() == Basic::BasicShapeType::Customize && !s.customizedMesh.empty()) out.insert(s.customizedMesh);
}

void CollectSideFiles(const std::optional<std::vector<Basic::Shape3DGroupTree>>& groups, std::set<std::string>& out) {
    if (!groups) return;
    for (auto& g : *groups) {
        CollectSideFiles(g.childShape3Ds, out);
        CollectSideFiles(g.childGroup, out);
    }
}

void CollectSideFiles(const Basic::PlayerModel& p, std::set<std::string>& out) {
    CollectSideFiles(p.child, out);
    CollectSideFiles(p.childGroup, out);
}

// The mesh names whose loose side files the record refers to.
std::set<std::string> SideFilesOf(const SaveModel& record) {
    std::set<std::string> out;
    if (record.modelPlayer) CollectSideFiles(*record.modelPlayer, out);
    for (auto& p : record.players) CollectSideFiles(p, out);
    return out;
}

// The selection belongs to the model. Writing the record puts it back into the
// model root; a write in the middle of editing must change nothing the user
// sees, so the selection is lent to the root and then put back as it was:
// same holder, same order, same local pose.
class LentSelection {
public:
    LentSelection() {
        auto* input = Basic::BasicInputController::Instance;
        auto* player = Basic::PlayerController::Instance;
        host::Transform* root = player ? player->ModelTransform() : nullptr;
        pivot_ = input ? input->auxiliaryObject.Get() : nullptr;
        if (!root || !pivot_) return;
        for (auto* c : pivot_->Children()) {
            items_.push_back({c, c->localPosition(), c->localRotation(), c->localScale()});
            c->SetParent(root, true);
        }
    }
    ~LentSelection() {
        host::Transform* pivot = pivot_.Get();
        if (!pivot) return;
        for (auto& i : items_) {
            host::Transform* t = i.t.Get();
            if (!t) continue;
            t->SetParent(pivot, false);
            t->SetLocalPosition(i.position);
            t->SetLocalRotation(i.rotation);
            t->SetLocalScale(i.scale);
        }
    }
    LentSelection(const LentSelection&) = delete;
    LentSelection& operator=(const LentSelection&) = delete;

private:
    struct Item {
        host::Handle<host::Transform> t;
        host::Vector3 position;
        host::Quaternion rotation;
        host::Vector3 scale;
    };
    host::Handle<host::Transform> pivot_;
    std::vector<Item> items_;
};

} // namespace

void AutoSaveController::Start() {
    writer_ = std::make_shared<Writer>();
    StartCoroutine(RestoreRoutine());
}

host::Routine AutoSaveController::RestoreRoutine() {
    co_await Restore();
}

void AutoSaveController::OnApplicationPause(bool paused) {
    if (paused) Save();
}

void AutoSaveController::SceneEdited() {
    if (!dueSince_) dueSince_ = scene().time().realtimeSinceStartup;
}

void AutoSaveController::Update() {
    // Nothing is written before the start-up's restore has finished: the
    // autosave on disk is the scene still to come.
    if (!dueSince_ || writing_ || !restoreDone_) return;
    if (hooks.isPlaying && hooks.isPlaying()) return;
    if (scene().time().realtimeSinceStartup - *dueSince_ < writeDelay) return;
    dueSince_.reset();
    StartCoroutine(WriteInBackground());
}

bool AutoSaveController::Record(SaveModel& record) {
    auto* player = Basic::PlayerController::Instance;
    if (!player || !player->ModelMainPlayer()) return false;
    record.id = std::string(Creation::Model::AutosaveId);
    record.SetVersion(Config::SettingController::Instance ? Config::SettingController::Instance->version
                                                           : Config::kRecordVersionWritten);
    try {
        player->SerializeOnApplicationQuit(record);
        if (hooks.keyframeSerialize) hooks.keyframeSerialize(record);
    } catch (const std::exception& e) {
        // The previous autosave stays as it was: it is only ever replaced whole.
        host::Debug::LogError(std::string("autosave: the scene could not be written: ") + e.what());
        return false;
    }
    return true;
}

void AutoSaveController::Landed(std::uint64_t seq, std::set<std::string> sideFiles) {
    if (seq <= landed_) return;
    landed_ = seq;
    // Only the replaced autosave's own side files that the new one no longer needs.
    for (auto& name : sideFiles_)
        if (!sideFiles.count(name)) Common::Mesh::MeshUtil::Delete(name, "");
    sideFiles_ = std::move(sideFiles);
}

bool AutoSaveController::Save() {
    if (!writer_) writer_ = std::make_shared<Writer>();
    // Until the start-up's restore has ended, the autosave on disk is the
    // scene still to come: a pause or quit now must not write over it.
    if (!restoreDone_) {
        host::Debug::Log("autosave: kept as it is, the restore has not ended yet");
        return false;
    }
    if (hooks.stopPlay) hooks.stopPlay(false);
    SaveModel record;
    if (!Record(record)) return false;
    const std::uint64_t seq = ++issued_;
    auto result = writer_->Write(seq, Creation::Model::ToJson(record), host::serial::KeyedSerializer::DefaultFile());
    if (result.outcome == Writer::Outcome::Failed) {
        host::Debug::LogError("autosave: " + result.error);
        return false;
    }
    dueSince_.reset();
    Landed(seq, SideFilesOf(record));
    return true;
}

host::Routine AutoSaveController::WriteInBackground() {
    SaveModel record;
    {
        LentSelection lent;
        if (!Record(record)) co_return;
    }
    writing_ = true;
    const std::uint64_t seq = ++issued_;
    auto sideFiles = SideFilesOf(record);
    // The record is taken in this frame; turning it into text and writing it is the worker's.
    auto work = host::RunOnWorker([writer = writer_, seq, json = Creation::Model::ToJson(record),
                                   file = host::serial::KeyedSerializer::DefaultFile()] {
        return writer->Write(seq, json, file);
    });
    auto result = co_await work;
    writing_ = false;
    if (result.outcome == Writer::Outcome::Failed) {
        host::Debug::LogError("autosave: " + result.error);
        co_return;
    }
    if (result.outcome == Writer::Outcome::Written) Landed(seq, std::move(sideFiles));
}

fs::path AutoSaveController::SetAsideFile() {
    auto file = host::serial::KeyedSerializer::DefaultFile();
    file += ".bad";
    return file;
}

void AutoSaveController::SetAside(const std::string& why) {
    const fs::path file = host::serial::KeyedSerializer::DefaultFile();
    const fs::path aside = SetAsideFile();
    std::error_code ec;
    // One copy is kept: the latest damaged autosave replaces an earlier one.
    fs::remove(aside, ec);
    fs::rename(file, aside, ec);
    if (ec)
        host::Debug::LogError("autosave: " + why + "; it could not be set aside (" + ec.message() +
                              "); starting with a new scene");
    else
        host::Debug::LogWarning("autosave: " + why + "; set aside as " + aside.filename().string() +
                                "; starting with a new scene");
}

host::Task<void> AutoSaveController::Restore() {
    host::Handle<AutoSaveController> self(this);
    struct Done {
        host::Handle<AutoSaveController> self;
        ~Done() {
            if (self) self->restoreDone_ = true;
        }
    } done{self};
    auto* player = Basic::PlayerController::Instance;
    if (!player) co_return;
    auto freshRoot = [player] {
        if (!player->ModelMainPlayer()) player->InstantiateModelPlayer();
    };
    if (!Creation::Model::HasAutosave()) {
        // Set aside, so no later save replaces it unseen.
        if (host::serial::KeyedSerializer::FileExists()) SetAside("the saved file holds no readable scene");
        freshRoot();
        co_return;
    }
    auto record = Creation::Model::ReadAutosave();
    if (!record) {
        SetAside("cannot be read: " + record.error());
        freshRoot();
        co_return;
    }
    SaveModel saved = std::move(record).value();
    player->MarkWhetherShouldCorrectPositionY(saved.Version());
    co_await host::EndOfFrame();
    if (!self) co_return;
    saved.SetLocation(host::Paths::PersistentDataPath().string());
    try {
        co_await player->Deserialize(&saved);
    } catch (const std::exception& e) {
        // The rebuild replaces the scene only once it is whole: the fresh root stays.
        if (self) self->SetAside(std::string("cannot be rebuilt: ") + e.what());
        freshRoot();
        co_return;
    }
    if (!self) co_return;
    if (hooks.keyframeDeserialize) hooks.keyframeDeserialize(&saved);
    // The autosave stays until a newer one replaces it: a crash from now on
    // still finds it. Its side files are its own and stay with it.
    sideFiles_ = SideFilesOf(saved);
    restored_ = true;
}

} // namespace Common
