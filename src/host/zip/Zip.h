#pragma once
// Flat zip archives: a set of files packed under their bare names at the
// archive's root, and the strict reverse. Unpacking is all or nothing: an
// archive with any entry that is not a root-level regular file with a safe
// name, or that goes over the caps, is refused before anything is written,
// and a failure half-way removes what was written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/serial/Result.h"

namespace host::zip {

struct Limits {
    // A creation has one creation file, a voice track and a side file per custom mesh.
    std::size_t maxEntries = 4096;
    std::uint64_t maxEntryBytes = 256ull << 20;
    std::uint64_t maxTotalBytes = 1ull << 30;
};

// Packs the files into `archive`, each under its file name, deflated. Written
// beside the archive and renamed over it only when whole. Two files of one
// name, or a name that is not safe, fail the call.
serial::Status PackFlat(const std::vector<std::filesystem::path>& files, const std::filesystem::path& archive);

// The names of the archive's entries, in their order.
serial::Result<std::vector<std::string>> EntryNames(const std::filesystem::path& archive);

// Unpacks the archive into `dir` (an existing folder that holds none of its
// names) and gives the names written.
serial::Result<std::vector<std::string>> UnpackFlat(const std::filesystem::path& archive, const std::filesystem::path& dir,
                                                    const Limits& limits = {});

} // namespace host::zip
