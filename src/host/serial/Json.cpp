#include "host/serial/Json.h"

#include <charconv>
#include <cmath>

#include "host/core/Files.h"

namespace host::serial {

namespace {

// Nesting depth of the text, counted outside strings; stops early once past the limit.
bool DepthWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false, escape = false;
    for (const char c : text) {
        if (inString) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > maxDepth) return false;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return true;
}

} // namespace

Result<Json> ParseJson(std::string_view text, std::size_t maxDepth) {
    if (!DepthWithin(text, maxDepth)) return Fail("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return Fail(std::string("not valid JSON: ") + e.what());
    }
}

Result<Json> ReadJsonFile(const std::filesystem::path& file, std::size_t maxDepth) {
    auto text = host::ReadFile(file);
    if (!text) return Fail("cannot read " + file.string());
    auto parsed = ParseJson(*text, maxDepth);
    if (!parsed) return Fail(file.filename().string() + ": " + parsed.error());
    return parsed;
}

std::string DumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json FloatJson(float f) {
    if (!std::isfinite(f)) return Json(nullptr);
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, written.ptr, d);
    // The shortest decimal of the float, held as a double, prints the same
    // digits; fall back to the exact widening in the rare case it does not
    // come back to the same float.
    if (static_cast<float>(d) == f) return Json(d);
    return Json(static_cast<double>(f));
}

} // namespace host::serial
