/*
 * Stores the pose of a root and its children in parallel arrays, indexed by the slots of a name
 * table, and writes them back onto a transform tree. The keyframe constructor fills table and
 * arrays together from the live children; the in-between constructor only sizes the arrays, which
 * SetChildPose or the Add methods fill later. Playback, lookup and counting treat a slot as
 * present by its position bit alone. Since frames can share a table, SlotFor copies it before
 * adding a name.
 */
#include "animation/VideoModel.h"

#include "scene/MainPlayer.h"

namespace Animation {

namespace {
constexpr unsigned char kPosition = 1, kRotation = 2, kScale = 4;
}

// A known name returns its existing slot and the passed child is ignored, so the first handle
// stored for a name stays.
int VideoChildTable::Add(const std::string& name, host::Transform* child) {
    auto [it, added] = index.try_emplace(name, static_cast<int>(names.size()));
    if (added) {
        names.push_back(name);
        children.emplace_back(child);
    }
    return it->second;
}

VideoModel::VideoModel(Basic::MainPlayer& mainPlayer)
    : ShowPlayer(true), MainPlayerObject(&mainPlayer), table_(std::make_shared<VideoChildTable>()) {
    host::Transform& root = mainPlayer.transform();
    PlayerPosition = root.localPosition();
    PlayerRotation = root.localRotation();
    PlayerScale = root.localScale();
    const auto children = root.Children();
    table_->names.reserve(children.size());
    table_->children.reserve(children.size());
    for (auto* c : children) {
        const int slot = table_->Add(c->name(), c);
        Grow();
        SetChildPose(slot, c->localPosition(), c->localRotation(), c->localScale());
    }
}

VideoModel::VideoModel(int childCount, Basic::MainPlayer& mainPlayer, std::shared_ptr<VideoChildTable> table)
    : ShowPlayer(false), MainPlayerObject(&mainPlayer),
      table_(table ? std::move(table) : std::make_shared<VideoChildTable>()) {
    // The larger count wins: 3 names with childCount 5 give 5 slots, and a negative childCount
    // counts as 0. The flags start at 0, so playing the frame unfilled moves only the root.
    const std::size_t n = std::max<std::size_t>(table_->names.size(), childCount > 0 ? childCount : 0);
    positions_.resize(n, host::Vector3(0));
    scales_.resize(n, host::Vector3(1));
    rotations_.resize(n, host::Quaternion(1, 0, 0, 0));
    has_.resize(n, 0);
}

void VideoModel::Grow() {
    const std::size_t n = table_->names.size();
    // The four arrays keep one common length, so has_ stands for all of them; they never shrink
    // here.
    if (has_.size() >= n) return;
    positions_.resize(n, host::Vector3(0));
    scales_.resize(n, host::Vector3(1));
    rotations_.resize(n, host::Quaternion(1, 0, 0, 0));
    has_.resize(n, 0);
}

// The copied table keeps its slot numbers, so poses already stored stay matched to their names,
// and the other frames never see the new name.
int VideoModel::SlotFor(const std::string& name) {
    int slot = table_->Find(name);
    if (slot < 0) {
        // A name the shared table lacks: this frame gets a table of its own.
        if (table_.use_count() > 1) table_ = std::make_shared<VideoChildTable>(*table_);
        slot = table_->Add(name);
    }
    Grow();
    return slot;
}

void VideoModel::SetChildPose(int slot, host::Vector3 position, host::Quaternion rotation, host::Vector3 scale) {
    if (slot < 0) return;
    // The shared table may have gained names since this frame was sized; a slot still out of range
    // after growing is dropped.
    if (static_cast<std::size_t>(slot) >= has_.size()) Grow();
    if (static_cast<std::size_t>(slot) >= has_.size()) return;
    positions_[slot] = position;
    rotations_[slot] = rotation;
    scales_[slot] = scale;
    has_[slot] = kPosition | kRotation | kScale;
}

void VideoModel::AddChildPosition(const std::string& name, host::Vector3 v) {
    const int s = SlotFor(name);
    positions_[s] = v;
    has_[s] |= kPosition;
}

void VideoModel::AddChildRotation(const std::string& name, host::Quaternion q) {
    const int s = SlotFor(name);
    rotations_[s] = q;
    has_[s] |= kRotation;
}

void VideoModel::AddChildScale(const std::string& name, host::Vector3 v) {
    const int s = SlotFor(name);
    scales_[s] = v;
    has_[s] |= kScale;
}

void VideoModel::PlayChildInfo(host::Transform& child) const {
    const int s = table_->Find(child.name());
    // Flags of 6 (rotation and scale only) leave the child alone, while flags of 1 move it and
    // also apply the default rotation and scale.
    if (s < 0 || static_cast<std::size_t>(s) >= has_.size() || !(has_[s] & kPosition)) return;
    child.SetLocalPosition(positions_[s]);
    child.SetLocalRotation(rotations_[s]);
    child.SetLocalScale(scales_[s]);
}

void VideoModel::Play(host::Transform& root) const {
    root.SetLocalPosition(PlayerPosition);
    root.SetLocalRotation(PlayerRotation);
    root.SetLocalScale(PlayerScale);
    const auto& handles = table_->children;
    // The lengths can differ either way: childCount may have exceeded the names, or the table may
    // have grown after this frame was sized.
    const std::size_t n = std::min(handles.size(), has_.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!(has_[i] & kPosition)) continue;
        host::Transform* c = handles[i].Get();
        // A slot added by name only is found among the root's children by its name.
        if (!c) c = root.Find(table_->names[i]);
        // Only the root's own direct children move.
        if (!c || c->parent() != &root) continue;
        c->SetLocalPosition(positions_[i]);
        c->SetLocalRotation(rotations_[i]);
        c->SetLocalScale(scales_[i]);
    }
}

bool VideoModel::HasChild(const std::string& name) const {
    const int s = table_->Find(name);
    return s >= 0 && static_cast<std::size_t>(s) < has_.size() && (has_[s] & kPosition);
}

std::size_t VideoModel::ChildCount() const {
    std::size_t n = 0;
    for (auto h : has_)
        if (h & kPosition) ++n;
    return n;
}

bool VideoModel::ChildPose(const std::string& name, host::Vector3& position, host::Quaternion& rotation,
                           host::Vector3& scale) const {
    // On false the three outputs are left untouched.
    if (!HasChild(name)) return false;
    const int s = table_->Find(name);
    position = positions_[s];
    rotation = rotations_[s];
    scale = scales_[s];
    return true;
}

} // namespace Animation
