#pragma once
// The keyed object serialiser: values stored under string keys in JSON text
// files, with one default file in the persistent data directory.
//
// File layout (our own; stable, nothing else reads it):
//
//   {
//     "<key>": {
//       "__type": "<type name of the value, e.g. Creation.Model.SaveModel>",
//       "value": <the value's JSON>
//     },
//     ...
//   }
//
// One JSON object per file, keys in the order they were first saved, UTF-8,
// two-space indent. Every write replaces the whole file atomically, so a
// crash leaves either the old file or the new one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/serial/Json.h"
#include "host/serial/Result.h"

namespace host::serial {

class KeyedSerializer {
public:
    // The default file's name inside the persistent data directory. It must not
    // end in ".dat": the autosave clean-up removes every "*.dat" there.
    static constexpr std::string_view DefaultFileName = "keyed-default.json";
    static std::filesystem::path DefaultFile();

    // In every operation an empty file path means the default file.

    // Stores value under key, keeping the file's other keys. A file that exists
    // but cannot be read as a keyed file is left alone and the save fails.
    static Status Save(std::string_view key, std::string_view type, const Json& value,
                       const std::filesystem::path& file = {});
    // Writes a file that holds this key alone, replacing whatever was there.
    static Status SaveOnly(std::string_view key, std::string_view type, const Json& value,
                           const std::filesystem::path& file = {});
    // The value under key. Fails when the file is missing or unreadable, the key
    // is absent, or the stored type is not `type` (an empty `type` accepts any).
    static Result<Json> Load(std::string_view key, std::string_view type, const std::filesystem::path& file = {});
    // False when the file is missing or unreadable.
    static bool KeyExists(std::string_view key, const std::filesystem::path& file = {});
    // Removes one key; the file is rewritten without it (a missing key is no error).
    static Status DeleteKey(std::string_view key, const std::filesystem::path& file = {});
    static bool FileExists(const std::filesystem::path& file = {});
    // Removes the whole file; a missing file is no error.
    static Status DeleteFile(const std::filesystem::path& file = {});

    // Keyed files live in the data directory: only a regular file of at most
    // this size, not reached through a symbolic link, is read.
    static constexpr std::uintmax_t MaxFileBytes = std::uintmax_t(64) << 20;

    // The whole document, checked to have the layout above.
    static Result<Json> ReadDocument(const std::filesystem::path& file);
    static std::string Text(const Json& document) { return DumpJson(document, 2); }
    static Json Entry(std::string_view type, const Json& value);
};

} // namespace host::serial
