#pragma once
// One frame of a loaded animation: the pose of a snapshot root and of its
// direct children. A keyframe frame switches which snapshot object is shown;
// an in-between frame moves the earlier snapshot of its pair.
//
// The children's poses are kept in arrays beside one name table that every
// frame of a snapshot pair shares, so a pair of a thousand shapes costs one
// table, not one map per frame; the handles of the children (taken when the
// pair is loaded) let playback copy poses without looking names up.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace Basic {
class MainPlayer;
}

namespace Animation {

// The direct children of one snapshot root, by name and in order.
struct VideoChildTable {
    std::vector<std::string> names;
    std::vector<host::Handle<host::Transform>> children;
    std::unordered_map<std::string, int> index;

    // The slot of a name, added at the end when it is new.
    int Add(const std::string& name, host::Transform* child = nullptr);
    int Find(const std::string& name) const {
        auto it = index.find(name);
        return it == index.end() ? -1 : it->second;
    }
};

class VideoModel {
public:
    bool ShowPlayer = false;
    host::Handle<Basic::MainPlayer> MainPlayerObject;
    host::Vector3 PlayerPosition{0};
    host::Quaternion PlayerRotation{1, 0, 0, 0};
    host::Vector3 PlayerScale{1};

    // A keyframe frame: the snapshot's current root pose and its children's poses.
    explicit VideoModel(Basic::MainPlayer& mainPlayer);
    // An empty in-between frame of the snapshot, sized for childCount children
    // of the given table (a new table when none is given).
    VideoModel(int childCount, Basic::MainPlayer& mainPlayer, std::shared_ptr<VideoChildTable> table = nullptr);

    void AddChildPosition(const std::string& name, host::Vector3 v);
    void AddChildRotation(const std::string& name, host::Quaternion q);
    void AddChildScale(const std::string& name, host::Vector3 v);
    // Sets the child's local pose when this frame holds its name; else leaves it alone.
    void PlayChildInfo(host::Transform& child) const;
    // Sets the root's pose and every direct child this frame holds a pose for.
    void Play(host::Transform& root) const;

    bool HasChild(const std::string& name) const;
    std::size_t ChildCount() const;
    // The stored pose of a child; false when this frame holds none.
    bool ChildPose(const std::string& name, host::Vector3& position, host::Quaternion& rotation,
                   host::Vector3& scale) const;
    const std::shared_ptr<VideoChildTable>& Table() const { return table_; }

    // Used by the in-between calculation, which fills the slots of the shared table directly.
    void SetChildPose(int slot, host::Vector3 position, host::Quaternion rotation, host::Vector3 scale);

private:
    int SlotFor(const std::string& name);
    void Grow();

    std::shared_ptr<VideoChildTable> table_;
    std::vector<host::Vector3> positions_, scales_;
    std::vector<host::Quaternion> rotations_;
    // Which slots hold a pose: 0 none, else bits 1 position, 2 rotation, 4 scale.
    std::vector<unsigned char> has_;
};

} // namespace Animation
