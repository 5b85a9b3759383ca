#pragma once
// The move panel's targets: the upload targets of the last tree reply minus
// the open creation's own place. A library creation may go to any
// classification (not to the library); a component creation anywhere but the
// classification it is listed in.
#include <cstddef>
#include <map>
#include <vector>

#include "shop/UploadTargetItem.h"

namespace Shop {

// Where the open network creation is listed now.
struct MoveSource {
    enum class Kind { None, Library, Component };
    Kind kind = Kind::None;
    int componentId = 0; // the classification of a component creation
};

struct MovableTargets {
    enum class Outcome {
        Built,        // the lists below are the panel's
        NoTree,       // the tree gave no classification: nothing to offer
        NothingOpen,  // no network creation is open
    };
    Outcome outcome = Outcome::NothingOpen;
    std::vector<UploadTargetItem> items;
    std::map<int, std::vector<UploadTargetItem>> components;
};

MovableTargets BuildMovableTargets(const std::vector<UploadTargetItem>& uploadTargets,
                                   const std::map<int, int>& subToParent,
                                   const std::map<int, std::vector<UploadTargetItem>>& components,
                                   std::size_t fixedCount, const MoveSource& source);

} // namespace Shop
