/*
 * Checks a name rule by rule, stopping at the first one broken, and joins it to a folder only when
 * none is; a refusal is logged with that rule's reason.
 */
#include "host/core/SafeName.h"

#include "host/core/Log.h"

namespace host {

std::optional<std::string> UnsafeNameReason(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name == "." || name == "..") return "names the folder itself or its parent";
    if (name.size() > MaxSafeNameLength) return "longer than " + std::to_string(MaxSafeNameLength) + " bytes";
    for (const char ch : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return "holds a control character";
        switch (c) {
        case '/':
        case '\\': return "holds a path separator";
        case ':': return "holds a drive or stream separator";
        case '*':
        case '?': return "holds a wildcard";
        default: break;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> SafeChildPath(const std::filesystem::path& dir, std::string_view name) {
    if (auto why = UnsafeNameReason(name)) {
        // The log shows at most 64 bytes, with control characters masked so the name can't break
        // the line.
        std::string shown(name.substr(0, 64));
        for (auto& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        Debug::LogWarning("refused name \"" + shown + "\": " + *why);
        return std::nullopt;
    }
    return dir / std::filesystem::path(std::string(name));
}

} // namespace host
