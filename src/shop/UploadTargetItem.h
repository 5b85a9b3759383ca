#pragma once
// The places a creation can be published or moved to, as the shop's forms
// offer them: the fixed targets the scene sets (the library's demand board),
// then one per main classification of the server's classification tree, each
// with its sub-classifications when it has any. This file also reads those
// targets straight from the tree reply, without the creation list's pages.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/JsonMessage.h"
#include "scene/GalleryType.h"

namespace Shop {

struct UploadTargetItem {
    Gallery::GalleryType type = Gallery::GalleryType::Component;
    std::string name;
    // For a sub target, the id of its main classification; otherwise 0.
    int ParentComponentId = 0;
    // The classification id; 0 for a fixed target.
    int ComponentId = 0;
    // The owner of a device-owned main classification; none for a public one
    // (owner "system"), for a sub target and for a fixed target.
    std::optional<std::string> OwnerDeviceId;

    bool operator==(const UploadTargetItem&) const = default;
};

// The targets one tree reply gives, after the fixed ones.
struct UploadTargets {
    // The fixed targets, then one per main classification, in reply order.
    std::vector<UploadTargetItem> items;
    // Sub-classification id -> its main classification's id.
    std::map<int, int> subToParent;
    // Main classification id -> its sub targets, in reply order; only mains with subs.
    std::map<int, std::vector<UploadTargetItem>> components;
};

// Reads the "data" list of a "query_classification_tree_new" reply. Each main
// entry needs an integer "id" and the strings "name" and "owner_device"; each
// sub entry an integer "id" and a string "name". The first entry that lacks
// one ends the reading there: the entries before it stand, it and every later
// one are left out. A later entry with an id already seen replaces the maps'
// entries of the earlier one; both stay in the list.
UploadTargets ParseUploadTargets(const Network::Json& data, const std::vector<UploadTargetItem>& fixedTargets);

// The names shown in a dropdown, in order.
std::vector<std::string> TargetNames(const std::vector<UploadTargetItem>& targets);

} // namespace Shop
