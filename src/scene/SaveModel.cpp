/*
 * Converts a creation record to and from JSON, reads its version text as a number, finds its
 * side-file directory and makes new creation ids. ToJson writes the saved members;
 * SaveModelFromJson looks each one up by name, leaves absent ones at their defaults and turns a
 * FormatError thrown by a nested reader into a failed Result. The default directory is shared by
 * all records, so a mutex guards it, and a record's own location takes precedence over it.
 */
#include "scene/SaveModel.h"

#include <cctype>
#include <charconv>
#include <mutex>
#include <random>

#include "host/core/Files.h"
#include "scene/RecordJson.h"

namespace Creation::Model {

using host::serial::Json;
using namespace json;

namespace {
// Guards g_defaultLocation; hold it for each read or write of that string.
std::mutex g_locationMutex;
std::string g_defaultLocation;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

// Blanks are trimmed, one sign is taken off, and the rest must be digits alone. So " -7 " reads
// -7, while "1.5" stops at the dot and reads 2.
int SaveModel::Version() const {
    if (version.empty()) return VersionWhenAbsent;
    // An integer as .NET reads one: optional blanks, an optional sign, digits, blanks.
    std::size_t b = 0, e = version.size();
    while (b < e && IsBlank(version[b])) ++b;
    while (e > b && IsBlank(version[e - 1])) --e;
    std::string_view digits(version.data() + b, e - b);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Text of blanks alone or a lone sign ends here and reads 2, unlike empty text, which read 1
    // above.
    if (digits.empty()) return VersionWhenNotAnInteger;
    // from_chars accepts a minus itself, so without this check "+-5" would pass as -5.
    for (char c : digits)
        if (c < '0' || c > '9') return VersionWhenNotAnInteger;
    // The wide type lets the magnitude of "-2147483648" fit before it is negated. "2147483648"
    // parses too but fails the int32 range test below, and text too long even for long long fails
    // through ec; both read 2.
    long long value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return VersionWhenNotAnInteger;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return VersionWhenNotAnInteger;
    return static_cast<int>(value);
}

std::string SaveModel::Location() const { return location.empty() ? DefaultLocation() : location; }

void SaveModel::SetDefaultLocation(std::string dir) {
    std::lock_guard lock(g_locationMutex);
    g_defaultLocation = std::move(dir);
}

std::string SaveModel::DefaultLocation() {
    {
        std::lock_guard lock(g_locationMutex);
        // The string is copied out while the lock is held, so a concurrent SetDefaultLocation
        // cannot change it halfway through the copy.
        if (!g_defaultLocation.empty()) return g_defaultLocation;
    }
    return (host::Paths::PersistentDataPath() / "Creations").string();
}

// Records that differ only in location, Type, ESCreation or ImageCachePath compare equal. A new
// saved member must be added here as well as in ToJson and SaveModelFromJson.
bool SaveModel::SameSavedMembers(const SaveModel& o) const {
    return id == o.id && modelPlayer == o.modelPlayer && players == o.players &&
           lastSelectedItemId == o.lastSelectedItemId && panelPosition == o.panelPosition && width == o.width &&
           itemModels == o.itemModels && durationModels == o.durationModels &&
           animationLinkInfos == o.animationLinkInfos && fullFileName == o.fullFileName && version == o.version;
}

std::string FormatCreationId(const std::tm& t, int random) {
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0. 5 March 2024, 07:08:09 with random 42 gives
    // "2024030507080942": 14 padded digits, then the number unpadded.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, random);
    return buf;
}

std::string NewCreationId() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // One generator per thread, seeded on that thread's first call, so concurrent callers share no
    // generator state.
    static thread_local std::mt19937 rng{std::random_device{}()};
    return FormatCreationId(local, std::uniform_int_distribution<int>(0, 999)(rng));
}

Json ToJson(const SaveModel& m) {
    Json j = Json::object();
    j["id"] = m.id;
    j["modelPlayer"] = m.modelPlayer ? Basic::ToJson(*m.modelPlayer) : Json(nullptr);
    // Starting from an array makes an empty list write as [] instead of null; the lists below do
    // the same.
    Json players = Json::array();
    for (auto& p : m.players) players.push_back(Basic::ToJson(p));
    j["players"] = std::move(players);
    j["lastSelectedItemId"] = m.lastSelectedItemId;
    j["panelPosition"] = WriteVector3(m.panelPosition);
    j["width"] = WriteFloat(m.width);
    Json items = Json::array();
    for (auto& i : m.itemModels) items.push_back(Json{{"name", i.name}, {"seq", i.seq}, {"hasData", i.hasData}});
    j["itemModels"] = std::move(items);
    Json durations = Json::array();
    for (auto& d : m.durationModels) durations.push_back(Json{{"duration", d.duration}, {"name", d.name}});
    j["durationModels"] = std::move(durations);
    Json links = Json::array();
    for (auto& l : m.animationLinkInfos) links.push_back(Json{{"modelName", l.modelName}, {"min", l.min}, {"max", l.max}});
    j["animationLinkInfos"] = std::move(links);
    j["fullFileName"] = m.fullFileName;
    // The raw text is written, not Version(), so an empty version stays empty and still reads as 1
    // after a round trip.
    j["version"] = m.version;
    return j;
}

namespace {

// Each nested Where points to its parent in the caller's frame, so it must not be kept after the
// call returns.
ItemModel ReadItemModel(const Json& j, const Where& at) {
    RequireObject(j, at);
    ItemModel m;
    if (const Json* v = Member(j, "name")) m.name = ReadString(*v, {&at, "name"});
    if (const Json* v = Member(j, "seq")) m.seq = ReadString(*v, {&at, "seq"});
    if (const Json* v = Member(j, "hasData")) m.hasData = ReadBool(*v, {&at, "hasData"});
    return m;
}

DurationModel ReadDurationModel(const Json& j, const Where& at) {
    RequireObject(j, at);
    DurationModel m;
    if (const Json* v = Member(j, "duration")) m.duration = ReadString(*v, {&at, "duration"});
    if (const Json* v = Member(j, "name")) m.name = ReadString(*v, {&at, "name"});
    return m;
}

AnimationLinkInfo ReadLink(const Json& j, const Where& at) {
    RequireObject(j, at);
    AnimationLinkInfo l;
    if (const Json* v = Member(j, "modelName")) l.modelName = ReadString(*v, {&at, "modelName"});
    if (const Json* v = Member(j, "min")) l.min = ReadInt(*v, {&at, "min"});
    if (const Json* v = Member(j, "max")) l.max = ReadInt(*v, {&at, "max"});
    return l;
}

// A list that ReadList reports as nullopt becomes an empty vector, so the record does not tell the
// two apart.
template <class T>
std::vector<T> OrEmpty(std::optional<std::vector<T>> v) {
    return v ? std::move(*v) : std::vector<T>{};
}

} // namespace

host::serial::Result<SaveModel> SaveModelFromJson(const Json& j) {
    try {
        const Where root{nullptr, ""};
        RequireObject(j, root);
        SaveModel m;
        // The id becomes the stem of side-file names, so it goes through the file-name reader
        // instead of plain ReadString.
        if (const Json* v = Member(j, "id")) m.id = ReadFileNamePart(*v, {&root, "id"});
        if (const Json* v = Member(j, "modelPlayer")) m.modelPlayer = Basic::ReadPlayerModel(*v, {&root, "modelPlayer"});
        m.players = OrEmpty(ReadList<Basic::PlayerModel>(j, "players", root, Basic::ReadPlayerModel));
        if (const Json* v = Member(j, "lastSelectedItemId"))
            m.lastSelectedItemId = ReadInt(*v, {&root, "lastSelectedItemId"});
        if (const Json* v = Member(j, "panelPosition")) m.panelPosition = ReadVector3(*v, {&root, "panelPosition"});
        if (const Json* v = Member(j, "width")) m.width = ReadFloat(*v, {&root, "width"});
        m.itemModels = OrEmpty(ReadList<ItemModel>(j, "itemModels", root, ReadItemModel));
        m.durationModels = OrEmpty(ReadList<DurationModel>(j, "durationModels", root, ReadDurationModel));
        m.animationLinkInfos = OrEmpty(ReadList<AnimationLinkInfo>(j, "animationLinkInfos", root, ReadLink));
        if (const Json* v = Member(j, "fullFileName")) m.fullFileName = ReadString(*v, {&root, "fullFileName"});
        if (const Json* v = Member(j, "version")) m.version = ReadString(*v, {&root, "version"});
        return m;
    } catch (const FormatError& e) {
        // Only FormatError becomes a failed Result; other exceptions pass through to the caller.
        // The partly filled record is dropped.
        return host::serial::Fail(e.what());
    }
}

} // namespace Creation::Model
