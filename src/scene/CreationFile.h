#pragma once
// The files a creation record lives in:
// - the creation file, id + ".es.creation": a keyed-serialiser file with the
//   one key id holding the record;
// - the legacy creation file, id + ".creation": the record's members as one
//   plain JSON object (read only, never written);
// - the autosave: key "temp" in the keyed serialiser's default file.
#include <filesystem>
#include <string>
#include <string_view>

#include "host/serial/Result.h"
#include "scene/SaveModel.h"

namespace Creation::Model {

inline constexpr std::string_view CreationFileEnding = ".es.creation";
inline constexpr std::string_view KeyedMarker = ".es";

// id + ".es.creation"; nullopt (logged) when the id could not be a file name.
std::optional<std::string> CreationFileName(std::string_view id);

// The key of a keyed creation file: its name up to the first ".es"; nullopt
// for a name without ".es" (a legacy file).
std::optional<std::string> KeyOfCreationFile(std::string_view fileName);

// Reads either form by the file's name: one containing ".es" is keyed (the
// record gets ESCreation true), any other is legacy JSON (ESCreation false).
// A keyed record whose "id" is not its key, or is empty or "temp", is refused.
host::serial::Result<SaveModel> ReadCreationFile(const std::filesystem::path& file);

// Writes dir / (id + ".es.creation") holding exactly the key id; gives the path.
host::serial::Result<std::filesystem::path> WriteCreationFile(const SaveModel& record, const std::filesystem::path& dir);

// The autosave in the keyed serialiser's default file (empty path) or in `file`.
host::serial::Status WriteAutosave(const SaveModel& record, const std::filesystem::path& file = {});
bool HasAutosave(const std::filesystem::path& file = {});
host::serial::Result<SaveModel> ReadAutosave(const std::filesystem::path& file = {});
// Removes the whole default file, which holds nothing but the autosave.
host::serial::Status DeleteAutosave(const std::filesystem::path& file = {});

} // namespace Creation::Model
