/*
 * Filters the upload targets down to the places the open creation can move to, working on copies
 * so the caller's lists stay whole. The kind of source decides whether main entries or one
 * sub-classification are dropped.
 */
#include "shop/MoveTargets.h"

#include <algorithm>

namespace Shop {

MovableTargets BuildMovableTargets(const std::vector<UploadTargetItem>& uploadTargets,
                                   const std::map<int, int>& subToParent,
                                   const std::map<int, std::vector<UploadTargetItem>>& components,
                                   std::size_t fixedCount, const MoveSource& source) {
    MovableTargets out;
    if (source.kind == MoveSource::Kind::None) return out;
    // The first fixedCount entries are there without a tree, so with 2 fixed entries a list of 2
    // means no tree and a list of 3 has one classification.
    if (uploadTargets.size() <= fixedCount) {
        out.outcome = MovableTargets::Outcome::NoTree;
        return out;
    }
    out.outcome = MovableTargets::Outcome::Built;
    out.components = components;
    if (source.kind == MoveSource::Kind::Library) {
        for (const auto& t : uploadTargets)
            if (t.type != Gallery::GalleryType::Library) out.items.push_back(t);
        return out;
    }
    const int key = source.componentId;
    // A key found here is a sub-classification: the mains stay and only its entry under the parent
    // goes. Otherwise it is a main and is dropped itself.
    if (auto parent = subToParent.find(key); parent != subToParent.end()) {
        out.items = uploadTargets;
        if (auto list = out.components.find(parent->second); list != out.components.end())
            std::erase_if(list->second, [key](const UploadTargetItem& t) { return t.ComponentId == key; });
    } else {
        for (const auto& t : uploadTargets)
            if (t.ComponentId != key) out.items.push_back(t);
    }
    return out;
}

} // namespace Shop
