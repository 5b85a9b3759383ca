/*
 * Moves creation records between SaveModel and disk by way of JSON. A creation file is stored
 * under the record's own id and the autosave under a fixed key, so the two differ in naming and
 * checks but share the conversion. Failures come back as a Result or Status with a text.
 */
#include "scene/CreationFile.h"

#include "host/core/SafeName.h"
#include "host/serial/KeyedSerializer.h"

namespace Creation::Model {

namespace fs = std::filesystem;
using host::serial::Fail;
using host::serial::KeyedSerializer;

std::optional<std::string> CreationFileName(std::string_view id) {
    // Used purely as a test of the id, which becomes part of a path; the resulting path is
    // dropped.
    if (!host::SafeChildPath({}, id)) return std::nullopt;
    return std::string(id) + std::string(CreationFileEnding);
}

std::optional<std::string> KeyOfCreationFile(std::string_view fileName) {
    // "abc.es.creation" gives "abc", while "abc.creation" has no marker and counts as legacy.
    const auto at = fileName.find(KeyedMarker);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(fileName.substr(0, at));
}

host::serial::Result<SaveModel> ReadCreationFile(const fs::path& file) {
    const std::string name = file.filename().string();
    // Only a placeholder, since a Result needs a value or an error; one of the two branches below
    // replaces it.
    host::serial::Result<host::serial::Json> json = Fail("");
    const auto key = KeyOfCreationFile(name);
    if (key) json = KeyedSerializer::Load(*key, SaveModelTypeName, file);
    else json = host::serial::ReadJsonFile(file);
    if (!json) return Fail(json.error());
    auto record = SaveModelFromJson(json.value());
    if (!record) return Fail(name + ": " + record.error());
    // A legacy file has no key to compare with, so its id is taken as read.
    if (key) {
        // The id names the creation's side files: one that is not the file's own
        // key would read or overwrite another creation's, and "temp" the autosave's.
        if (record->id.empty() || record->id == AutosaveId)
            return Fail(name + ": the record's id \"" + record->id + "\" cannot be a creation's");
        if (record->id != *key)
            return Fail(name + ": the record's id \"" + record->id + "\" is not the file's key \"" + *key + "\"");
    }
    // Set from the file's form, whatever the JSON said.
    record->ESCreation = key.has_value();
    return record;
}

host::serial::Result<fs::path> WriteCreationFile(const SaveModel& record, const fs::path& dir) {
    // The id is both file name and key, which is what lets ReadCreationFile match them again
    // later.
    const auto name = CreationFileName(record.id);
    if (!name) return Fail("the creation id \"" + record.id + "\" cannot name a file");
    const fs::path path = dir / *name;
    if (auto st = KeyedSerializer::SaveOnly(record.id, SaveModelTypeName, ToJson(record), path); !st)
        return Fail(st.error());
    return path;
}

host::serial::Status WriteAutosave(const SaveModel& record, const fs::path& file) {
    return KeyedSerializer::Save(AutosaveId, SaveModelTypeName, ToJson(record), file);
}

bool HasAutosave(const fs::path& file) { return KeyedSerializer::KeyExists(AutosaveId, file); }

// Needs no comparison of id and key: the record keeps its creation's id while the key is the fixed
// one.
host::serial::Result<SaveModel> ReadAutosave(const fs::path& file) {
    auto json = KeyedSerializer::Load(AutosaveId, SaveModelTypeName, file);
    if (!json) return Fail(json.error());
    auto record = SaveModelFromJson(json.value());
    if (!record) return Fail("autosave: " + record.error());
    return record;
}

host::serial::Status DeleteAutosave(const fs::path& file) { return KeyedSerializer::DeleteFile(file); }

} // namespace Creation::Model
