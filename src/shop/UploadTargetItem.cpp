/*
 * Turns the classification tree reply into a flat target list plus two maps linking mains and
 * subs. ParseUploadTargets checks an entry completely, children included, before it adds anything
 * of it to the result, so an early stop leaves whole entries only. The field readers report a
 * missing or wrongly typed field as empty, which lets the parser handle it as an ordinary stop.
 */
#include "shop/UploadTargetItem.h"

#include <limits>

#include "host/core/Log.h"

namespace Shop {

namespace {

constexpr const char* kSystemOwner = "system";

// A fraction, or a number in quotes, gives none. So does 2147483648, which fits the 64-bit read
// but is one past the largest int.
std::optional<int> IntField(const Network::Json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

// The result points into the entry itself, so it is valid only while the reply is alive and
// unchanged.
const std::string* StringField(const Network::Json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

} // namespace

UploadTargets ParseUploadTargets(const Network::Json& data, const std::vector<UploadTargetItem>& fixedTargets) {
    UploadTargets out;
    out.items = fixedTargets;
    if (!data.is_array()) return out;
    for (const auto& entry : data) {
        const auto id = entry.is_object() ? IntField(entry, "id") : std::nullopt;
        // Each lookup runs only if the one before it succeeded, so the single owner check below
        // also covers a non-object entry, a bad id and a bad name.
        const std::string* name = id ? StringField(entry, "name") : nullptr;
        const std::string* owner = name ? StringField(entry, "owner_device") : nullptr;
        if (!owner) {
            host::Debug::LogWarning("the classification tree stops at an entry without its id, name or owner");
            return out;
        }
        std::optional<std::vector<UploadTargetItem>> subs;
        // A missing key means no subs, whereas a null value is not a list and ends the reading.
        if (auto child = entry.find("child"); child != entry.end()) {
            if (!child->is_array()) {
                host::Debug::LogWarning("the classification tree stops at an entry whose children are not a list");
                return out;
            }
            subs.emplace();
            for (const auto& c : *child) {
                const auto subId = c.is_object() ? IntField(c, "id") : std::nullopt;
                const std::string* subName = subId ? StringField(c, "name") : nullptr;
                if (!subName) {
                    host::Debug::LogWarning("the classification tree stops at a sub-classification without its id or name");
                    return out;
                }
                UploadTargetItem sub;
                sub.type = Gallery::GalleryType::Component;
                sub.ParentComponentId = *id;
                sub.ComponentId = *subId;
                sub.name = *subName;
                subs->push_back(std::move(sub));
            }
        }
        // An empty child list offers nothing to choose: the main itself is the target.
        if (subs && !subs->empty()) {
            // Main 5 with subs 51 and 52 gives 51 -> 5 and 52 -> 5, and both subs under 5. This
            // loop must come before the move, which empties the list.
            for (const auto& sub : *subs) out.subToParent[sub.ComponentId] = *id;
            out.components[*id] = std::move(*subs);
        }
        UploadTargetItem main;
        main.type = Gallery::GalleryType::Component;
        main.ComponentId = *id;
        main.name = *name;
        if (*owner != kSystemOwner) main.OwnerDeviceId = *owner;
        out.items.push_back(std::move(main));
    }
    return out;
}

// Order and count are kept, so a dropdown position is also the index into the targets.
std::vector<std::string> TargetNames(const std::vector<UploadTargetItem>& targets) {
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const auto& t : targets) names.push_back(t.name);
    return names;
}

} // namespace Shop
