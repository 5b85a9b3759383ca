#pragma once
// JSON text for files and records: nlohmann's ordered_json (member order is
// kept as written), a parser that bounds nesting before it builds anything, and
// float numbers written in their shortest form ("0.1", not 0.10000000149011612).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/serial/Result.h"

namespace host::serial {

using Json = nlohmann::ordered_json;

// Deeper nesting than this is refused: every reader of records walks the tree
// recursively, and a hostile file must not exhaust the stack.
inline constexpr std::size_t MaxJsonDepth = 512;

// Parses one JSON document; trailing text, bad UTF-8 or too deep nesting fail.
Result<Json> ParseJson(std::string_view text, std::size_t maxDepth = MaxJsonDepth);

// The JSON utility's file form: the whole file is one JSON document.
Result<Json> ReadJsonFile(const std::filesystem::path& file, std::size_t maxDepth = MaxJsonDepth);

// Text of a document; invalid UTF-8 in strings is replaced rather than thrown on.
std::string DumpJson(const Json& value, int indent = 2);

// A float as the JSON number that reads back to exactly the same float and
// prints with the fewest digits.
Json FloatJson(float f);

} // namespace host::serial
