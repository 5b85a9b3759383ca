#pragma once
// File helpers. Writes are whole or not at all: the bytes go to a temporary
// file beside the target, which is then renamed over it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

namespace fs = std::filesystem;

// Returns false (and logs) when the file could not be written; the old file then stays as it was.
bool WriteFileAtomic(const fs::path& path, std::string_view bytes);
std::optional<std::string> ReadFile(const fs::path& path);

// Reads a file the program keeps in its data directory, where anything may
// have been put: only a regular file reached without following a symbolic
// link, and at most maxBytes long. Otherwise nullopt, with a log line naming
// the reason (a missing file is silent); a FIFO or device never blocks the read.
std::optional<std::string> ReadDataFile(const fs::path& path, std::uintmax_t maxBytes);

// The persistent data directory: --data-dir, else $TUVO_DATA_DIR, else
// $XDG_DATA_HOME/tuvo, else ~/.local/share/tuvo. Created on first use.
class Paths {
public:
    static fs::path PersistentDataPath();
    static void SetPersistentDataPath(const fs::path& dir);
    // Read-only assets shipped with the program: $TUVO_ASSET_DIR or the build's asset folder.
    static fs::path StreamingAssetsPath();
    static void SetStreamingAssetsPath(const fs::path& dir);
};

} // namespace host
