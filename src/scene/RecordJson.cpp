/*
 * Turns JSON values into checked C++ values and back. Each reader tests the form first and reports
 * a mismatch through Refuse, which throws a FormatError carrying the path that the linked Where
 * objects spell out. Vectors, quaternions and colours are read component by component through the
 * same float check, and the writers use the same member names.
 */
#include "scene/RecordJson.h"

#include <cmath>
#include <limits>

#include "host/core/SafeName.h"

namespace Creation::Model::json {

// The links run from the value up to the record, so they are collected and then walked backwards.
// A member "players", index 2 and member "name" give "players[2].name". An empty member name adds
// nothing, which lets a root stay out of the path; if nothing is left, the text is "record".
std::string Where::Text() const {
    std::vector<const Where*> chain;
    for (const Where* w = this; w; w = w->parent) chain.push_back(w);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Where* w = *it;
        if (w->member) {
            if (!*w->member) continue;
            if (!out.empty()) out += '.';
            out += w->member;
        } else {
            out += '[' + std::to_string(w->index) + ']';
        }
    }
    return out.empty() ? "record" : out;
}

void Refuse(const Where& at, const std::string& why) { throw FormatError(at.Text() + " " + why); }

const Json* Member(const Json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

void RequireObject(const Json& j, const Where& at) {
    if (!j.is_object()) Refuse(at, "is not an object");
}

float ReadFloat(const Json& j, const Where& at) {
    if (!j.is_number()) Refuse(at, "is not a number");
    // Checked as a double before narrowing: 1e39 is a valid double but has no float value, so it
    // is refused.
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Refuse(at, "is out of the float range");
    return static_cast<float>(d);
}

std::int32_t ReadInt(const Json& j, const Where& at) {
    // Unsigned values are compared as such first, because one above the signed 64-bit range could
    // turn negative in the read below and pass the test. 3000000000 is refused here.
    if (j.is_number_unsigned()) {
        if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            Refuse(at, "is out of the int range");
        return static_cast<std::int32_t>(j.get<std::uint64_t>());
    }
    // A number held as floating point is refused, not rounded.
    if (!j.is_number_integer()) Refuse(at, "is not an integer");
    const std::int64_t v = j.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        Refuse(at, "is out of the int range");
    return static_cast<std::int32_t>(v);
}

bool ReadBool(const Json& j, const Where& at) {
    if (!j.is_boolean()) Refuse(at, "is not true or false");
    return j.get<bool>();
}

std::string ReadString(const Json& j, const Where& at) {
    if (j.is_null()) return {};
    if (!j.is_string()) Refuse(at, "is not a text");
    return j.get<std::string>();
}

std::string ReadFileNamePart(const Json& j, const Where& at) {
    std::string s = ReadString(j, at);
    // The empty name means "no file" to this check and passes untested.
    if (!s.empty())
        if (auto why = host::UnsafeNameReason(s)) Refuse(at, "is refused as a file name: " + *why);
    return s;
}

namespace {
// Components have no default: one that is absent or null refuses the record, with a path such as
// "position.y".
float Component(const Json& j, const char* name, const Where& at) {
    const Where here{&at, name};
    const Json* c = Member(j, name);
    if (!c) Refuse(here, "is missing");
    return ReadFloat(*c, here);
}
} // namespace

host::Vector3 ReadVector3(const Json& j, const Where& at) {
    RequireObject(j, at);
    return {Component(j, "x", at), Component(j, "y", at), Component(j, "z", at)};
}

host::Quaternion ReadQuaternion(const Json& j, const Where& at) {
    RequireObject(j, at);
    // glm's constructor takes w first.
    return host::Quaternion(Component(j, "w", at), Component(j, "x", at), Component(j, "y", at), Component(j, "z", at));
}

host::Color ReadColor(const Json& j, const Where& at) {
    RequireObject(j, at);
    return {Component(j, "r", at), Component(j, "g", at), Component(j, "b", at), Component(j, "a", at)};
}

Json WriteFloat(float f) { return host::serial::FloatJson(std::isfinite(f) ? f : 0.0f); }

Json WriteVector3(host::Vector3 v) {
    Json j = Json::object();
    j["x"] = WriteFloat(v.x);
    j["y"] = WriteFloat(v.y);
    j["z"] = WriteFloat(v.z);
    return j;
}

// The order here differs from the constructor's, which is harmless because ReadQuaternion fetches
// each component by name.
Json WriteQuaternion(host::Quaternion q) {
    Json j = Json::object();
    j["x"] = WriteFloat(q.x);
    j["y"] = WriteFloat(q.y);
    j["z"] = WriteFloat(q.z);
    j["w"] = WriteFloat(q.w);
    return j;
}

// Components are not clamped, here or in ReadColor, so values above 1 survive a round trip.
Json WriteColor(host::Color c) {
    Json j = Json::object();
    j["r"] = WriteFloat(c.r);
    j["g"] = WriteFloat(c.g);
    j["b"] = WriteFloat(c.b);
    j["a"] = WriteFloat(c.a);
    return j;
}

} // namespace Creation::Model::json
