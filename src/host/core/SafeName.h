#pragma once
// The one check for names that arrive from outside (a record's mesh names and
// ids, a server reply, a zip entry) before they become part of a path. A safe
// name is a single path component: it can never leave the folder it is put in.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Long enough for GUIDs and creation ids with their stems and endings, short
// enough that stem + "-" + name + ".dat" stays inside the usual 255-byte limit.
inline constexpr std::size_t MaxSafeNameLength = 200;

// Why the name may not be used as a file name component, or nullopt when it may.
// Refused: empty, "." and "..", any '/' or '\\', a drive prefix (':'), NUL and
// other control characters, the wildcards '*' and '?' (file deletion matches
// patterns), and names longer than MaxSafeNameLength bytes.
std::optional<std::string> UnsafeNameReason(std::string_view name);
inline bool IsSafeName(std::string_view name) { return !UnsafeNameReason(name).has_value(); }

// dir / name when the name is safe; otherwise logs "refused name ..." with the
// reason and gives nullopt.
std::optional<std::filesystem::path> SafeChildPath(const std::filesystem::path& dir, std::string_view name);

} // namespace host
