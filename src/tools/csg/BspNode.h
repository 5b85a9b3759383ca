#pragma once
// Nodes of a BSP tree and the store that owns faces and nodes of one operation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/csg/Face.h"

namespace Manual::CSG {

enum BspFlags : int { BspFlags_IsDestroyed = 1, BspFlags_IsNew = 2 };

struct BspNode {
    enum EBspLocation { BspLocation_Front = 0, BspLocation_Back = 1, BspLocation_Planar = 2 };

    // The node's face; its plane is the node's splitting plane.
    Face face;
    BspNode* front = nullptr;
    BspNode* back = nullptr;
    // Next node of this node's coplanar chain; only the head has children.
    BspNode* planar = nullptr;
    int flags = 0;
    // Where the node sits in a run of nodes without front children (see CsgOperation),
    // or kNoRun; rebuilt before each classification pass.
    static constexpr std::uint32_t kNoRun = 0xffffffffu;
    std::uint32_t run = kNoRun;
    std::uint32_t runPos = 0;
    // Where the node sits in a chain of front links grown while faces are inserted (see
    // FrontRuns), or kNoRun.
    std::uint32_t frontRun = kNoRun;
    std::uint32_t frontRunPos = 0;

    const Plane& plane() const { return face.plane; }
    bool IsCsg() const { return (flags & (BspFlags_IsDestroyed | BspFlags_IsNew)) == 0; }
};

// Owns the vertex arrays and nodes made during one operation: one arena and node pool per
// worker thread, so the parallel steps never share an allocator. Objects whose faces or
// trees point into a store keep it alive through a shared pointer.
class FaceStore {
public:
    explicit FaceStore(unsigned workers);
    FaceStore(const FaceStore&) = delete;
    FaceStore& operator=(const FaceStore&) = delete;

    unsigned Workers() const { return static_cast<unsigned>(pools_.size()); }
    FaceArena& Arena(unsigned worker) { return pools_[worker]->arena; }
    BspNode* NewNode(unsigned worker);
    // Bytes held by every arena and node pool.
    std::size_t Capacity() const;

private:
    struct Pool {
        FaceArena arena;
        std::vector<std::unique_ptr<BspNode[]>> nodeBlocks;
        std::size_t used = 0, size = 0, nodeBytes = 0;
    };
    std::vector<std::unique_ptr<Pool>> pools_;
};

} // namespace Manual::CSG
