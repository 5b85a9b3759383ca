#pragma once
// The creation record: everything a creation file, an upload package or the
// autosave holds of a creation. The saved members keep the names and order
// below in the JSON form; the last four members live in memory only.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/math/Math.h"
#include "host/serial/Json.h"
#include "host/serial/Result.h"
#include "scene/GalleryType.h"
#include "scene/ModelRecords.h"

namespace Creation::Model {

// One animation link interval per shape name.
struct AnimationLinkInfo {
    std::string modelName;
    int min = 0;
    int max = 0;
    bool operator==(const AnimationLinkInfo&) const = default;
};

// A timeline slot.
struct ItemModel {
    std::string name;
    std::string seq;
    bool hasData = false;
    bool operator==(const ItemModel&) const = default;
};

// A timeline gap: its text ("0.50s", or the breaker "∞") and object name.
struct DurationModel {
    std::string duration;
    std::string name;
    bool operator==(const DurationModel&) const = default;
};

// The id of the autosaved record, which is also its side-file stem.
inline constexpr std::string_view AutosaveId = "temp";
// The type name the keyed serialiser stores beside the record.
inline constexpr std::string_view SaveModelTypeName = "Creation.Model.SaveModel";
// Version read from a record without one, and from one whose text is not an integer.
inline constexpr int VersionWhenAbsent = 1;
inline constexpr int VersionWhenNotAnInteger = 2;

class SaveModel {
public:
    // Saved members, in their saved order.
    std::string id;
    std::optional<Basic::PlayerModel> modelPlayer;
    // Keyframe snapshots; each one's name is its timeline item id in decimal.
    std::vector<Basic::PlayerModel> players;
    int lastSelectedItemId = 0;
    host::Vector3 panelPosition{0};
    float width = 0;
    std::vector<ItemModel> itemModels;
    std::vector<DurationModel> durationModels;
    std::vector<AnimationLinkInfo> animationLinkInfos;
    std::string fullFileName;
    std::string version;

    // Memory only.
    std::string location; // read through Location()
    Gallery::GalleryType Type = Gallery::GalleryType::Local;
    // Read from the keyed form (true) or from a legacy plain JSON file (false).
    bool ESCreation = true;
    std::string ImageCachePath;

    // Empty or null text reads 1, an integer text reads that integer, any other text reads 2.
    int Version() const;
    void SetVersion(int v) { version = std::to_string(v); }

    // The directory of the record's side files: `location`, or the creations
    // directory when that is empty.
    std::string Location() const;
    void SetLocation(std::string dir) { location = std::move(dir); }
    // The creations directory the gallery owns; until it says otherwise, the
    // persistent data directory joined with "Creations".
    static void SetDefaultLocation(std::string dir);
    static std::string DefaultLocation();

    // id followed by ".es" for a keyed record, the id alone for a legacy one.
    std::string CreationStem() const { return ESCreation ? id + ".es" : id; }
    // The stem of the side files a rebuild reads: "temp" for the autosave, else CreationStem().
    std::string SideFileStem() const { return id == AutosaveId ? std::string(AutosaveId) : CreationStem(); }

    // Saved members only.
    bool SameSavedMembers(const SaveModel& o) const;
};

// A new creation id: local time "yyyyMMddHHmmss" followed by a random integer
// from 0 to 999 without leading zeros (15 to 17 characters).
std::string NewCreationId();
std::string FormatCreationId(const std::tm& localTime, int random);

// JSON form of the saved members.
host::serial::Json ToJson(const SaveModel& m);
// Refuses a record whose members do not have their form, whose shape types are
// out of range, or whose id or mesh names could not be file names.
host::serial::Result<SaveModel> SaveModelFromJson(const host::serial::Json& j);

} // namespace Creation::Model
