#include "store/AutoSaveController.h"

#include <exception>

#include "frame/SettingController.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/serial/KeyedSerializer.h"
#include "scene/CreationFile.h"
#include "scene/MeshUtil.h"
#include "scene/PlayerController.h"
#include "scene/SaveModel.h"

namespace Common {

using Creation::Model::SaveModel;

void AutoSaveController::Start() { StartCoroutine(RestoreRoutine()); }

host::Routine AutoSaveController::RestoreRoutine() { co_await Restore(); }

void AutoSaveController::OnApplicationPause(bool paused) {
    if (paused) Save();
}

bool AutoSaveController::Save() {
    auto* player = Basic::PlayerController::Instance;
    if (!player || !player->ModelMainPlayer()) return false;
    if (hooks.stopPlay) hooks.stopPlay(false);
    SaveModel record;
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
    // The default file holds nothing but the autosave; it is replaced whole or not at all.
    auto saved = host::serial::KeyedSerializer::SaveOnly(Creation::Model::AutosaveId, Creation::Model::SaveModelTypeName,
                                                         Creation::Model::ToJson(record));
    if (!saved) {
        host::Debug::LogError("autosave: " + saved.error());
        return false;
    }
    return true;
}

host::Task<void> AutoSaveController::Restore() {
    host::Handle<AutoSaveController> self(this);
    auto* player = Basic::PlayerController::Instance;
    if (!player) co_return;
    if (!Creation::Model::HasAutosave()) {
        // A damaged file is left for the next pause to replace.
        if (host::serial::KeyedSerializer::FileExists())
            host::Debug::LogWarning("autosave: the saved file holds no readable scene; starting with a new one");
        if (!player->ModelMainPlayer()) player->InstantiateModelPlayer();
        co_return;
    }
    auto record = Creation::Model::ReadAutosave();
    if (!record) {
        // Left in place (the next pause replaces it); the program starts with what it has.
        host::Debug::LogError("autosave: cannot be read: " + record.error());
        if (!player->ModelMainPlayer()) player->InstantiateModelPlayer();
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
        // The autosave stays for a later look; the open scene is as it was.
        host::Debug::LogError(std::string("autosave: cannot be rebuilt: ") + e.what());
        if (!player->ModelMainPlayer()) player->InstantiateModelPlayer();
        co_return;
    }
    if (!self) co_return;
    if (hooks.keyframeDeserialize) hooks.keyframeDeserialize(&saved);
    Creation::Model::DeleteAutosave();
    Common::Mesh::MeshUtil::Delete("", "");
    restored_ = true;
}

} // namespace Common
