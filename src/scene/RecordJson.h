#pragma once
// Reading and writing the creation record's JSON members. Shared by the record
// types; not meant for other code.
//
// Reading rules: an absent member keeps its default; a member that is present
// must have its form (a number for a float, an integer in range for an int,
// {"x","y","z"} for a vector, and so on), or the whole record is refused with
// the member's path in the message. Null entries of lists are left out.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/serial/Json.h"

namespace Creation::Model::json {

using host::serial::Json;

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a value sits in the record, built on the stack and formatted only for errors.
struct Where {
    const Where* parent = nullptr;
    const char* member = nullptr; // or an index when null
    std::size_t index = 0;
    std::string Text() const;
};

[[noreturn]] void Refuse(const Where& at, const std::string& why);

// The member of obj, or nullptr when absent or null.
const Json* Member(const Json& obj, const char* name);
void RequireObject(const Json& j, const Where& at);

float ReadFloat(const Json& j, const Where& at);
std::int32_t ReadInt(const Json& j, const Where& at);
bool ReadBool(const Json& j, const Where& at);
std::string ReadString(const Json& j, const Where& at);
host::Vector3 ReadVector3(const Json& j, const Where& at);
host::Quaternion ReadQuaternion(const Json& j, const Where& at);
host::Color ReadColor(const Json& j, const Where& at);
// A name that will become part of a file name: empty, or safe.
std::string ReadFileNamePart(const Json& j, const Where& at);

// Reads an array member with fn(entry, where) per non-null entry; nullopt when absent.
template <class T, class F>
std::optional<std::vector<T>> ReadList(const Json& obj, const char* name, const Where& at, F fn) {
    const Json* list = Member(obj, name);
    const Where here{&at, name};
    if (!list) return std::nullopt;
    if (!list->is_array()) Refuse(here, "is not a list");
    std::vector<T> out;
    out.reserve(list->size());
    std::size_t i = 0;
    for (const Json& e : *list) {
        const Where item{&here, nullptr, i++};
        if (e.is_null()) continue;
        out.push_back(fn(e, item));
    }
    return out;
}

// Non-finite values cannot be written as JSON numbers; they are written as 0.
Json WriteFloat(float f);
Json WriteVector3(host::Vector3 v);
Json WriteQuaternion(host::Quaternion q);
Json WriteColor(host::Color c);

} // namespace Creation::Model::json
