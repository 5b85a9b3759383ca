#pragma once
// One boolean operation between a master and a slave: the slave's faces are classified
// against the master's tree and the master's faces against the slave's tree, and a
// visitor decides for every classified face whether it stays, goes, is flipped or is
// collected.
#include <cstdint>
#include <vector>

#include "tools/csg/BspGen.h"

namespace Manual::CSG {

class CsgVisitor;

// The runs of a tree: maximal paths of back links through nodes that have no front child.
// A face goes down such a run as long as it lies behind, so the planes of a run are kept
// side by side and the first one the face is not behind is found four planes at a time
// (the tree of a convex shape is one long run).
class PlaneRuns {
public:
    void Build(BspNode* root);
    // The first position from pos on whose plane the face is not behind (Face::Side is
    // not Side_Back), or the run's length.
    std::uint32_t FirstNotBehind(std::uint32_t run, std::uint32_t pos, const Face& face) const;
    const BspNode* NodeAt(std::uint32_t run, std::uint32_t pos) const { return nodes_[runs_[run].offset + pos]; }
    std::uint32_t Length(std::uint32_t run) const { return runs_[run].length; }

private:
    struct Run {
        std::size_t offset;
        std::uint32_t length;
        std::size_t blocks; // index of the run's first block
    };
    // Bounds of kBlock planes of a run in a row: for any point x,
    // max over the planes of the signed distance <= max + dot(axis, x - centre) + cone * |x - centre|,
    // so a face far enough behind every plane of the block skips the block at once.
    struct Block {
        double cx, cy, cz, max, ax, ay, az, cone, maxAbsD;
    };
    static constexpr std::uint32_t kBlock = 32;
    std::vector<Run> runs_;
    std::vector<Block> blocks_;
    std::vector<float> nx_, ny_, nz_, d_; // per run, padded to whole groups of four
    std::vector<const BspNode*> nodes_;
};

class CsgOperation {
public:
    enum ECsgOperation { CsgOper_Additive = 0, CsgOper_Subtractive = 1, CsgOper_Intersect = 2, CsgOper_DeIntersect = 3 };
    enum EPolySide {
        PolySide_Outside = 0,
        PolySide_Inside = 1,
        PolySide_Planar_Outside = 2,
        PolySide_CoPlanar_Outside = 3,
        PolySide_Planar_Inside = 4,
        PolySide_CoPlanar_Inside = 5
    };
    enum EProcessState { Process_Master = 0, Process_Slave = 1 };

    // Carried down one classification.
    struct OperationInfo {
        const BspNode* leafNode = nullptr;
        BspNode::EBspLocation leafLocation = BspNode::BspLocation_Planar;
        bool wasPlanar = false;
        bool processingBack = false;
        const BspNode* backNode = nullptr;
        int planarSide = 1;
    };
    static OperationInfo InitializeOper() { return OperationInfo{}; }

    struct DeferredFace {
        BspNode* node;
        Face face;
    };

    // What a visitor may do with a face. Each classification task records into its own
    // context; the operation applies the records in the order a single walk would make them.
    class Context {
    public:
        EProcessState processState = Process_Master;
        // The master node whose face is being classified (master pass only).
        BspNode* currentNode = nullptr;
        FaceArena* arena = nullptr;
        // The runs of the tree being descended, if built.
        const PlaneRuns* runs = nullptr;

        void AddDeferredFace(const Face& f) { deferred->push_back({currentNode, f}); }
        void MarkNodeAsDestroyed() { destroyed = true; }
        // Keeps a cut piece: it joins currentNode's chain as a new node.
        void AddPlanarFace(const Face& f) { kept->push_back(f); }
        static int InverseSide(int side) { return side == 0 ? 1 : 0; }

    private:
        friend class CsgOperation;
        bool destroyed = false;
        std::vector<Face>* kept = nullptr;
        std::vector<DeferredFace>* deferred = nullptr;
    };

    explicit CsgOperation(const CsgVisitor& visitor) : csgVisitor(visitor) {}

    // Combines the slave with the master's tree. Additive and subtractive operations change
    // the master's tree (destroyed and new nodes); intersections refill the master's faces.
    // New arrays and nodes go into store.
    void Perform(ECsgOperation op, BspNode* masterRoot, std::vector<Face>& masterFaces, BspNode* slaveRoot,
                 const std::vector<Face>& slaveFaces, FaceStore& store);

    // Follows one face down a tree, handing every piece that leaves it to the visitor.
    void PerformNode(const BspNode* node, const Face& face, OperationInfo info, Context& ctx) const;

    EProcessState processState = Process_Master;
    const CsgVisitor& csgVisitor;
    std::vector<DeferredFace> deferredFaces;

private:
    PlaneRuns masterRuns_, slaveRuns_;
    void RouteOper(Context& ctx, Face& face, EPolySide side, OperationInfo& info) const;
    void PerformFaces(const BspNode* root, const std::vector<Face>& faces, FaceStore& store, unsigned workers,
                      const PlaneRuns* runs);
    void PerformTree(BspNode* node, const BspNode* otherRoot, FaceStore& store, unsigned workers, const PlaneRuns* runs);
};

class CsgVisitor {
public:
    virtual ~CsgVisitor() = default;
    virtual void ProcessMaster(CsgOperation::Context& op, Face& face, CsgOperation::EPolySide side,
                               CsgOperation::OperationInfo& info) const = 0;
    virtual void ProcessSlave(CsgOperation::Context& op, Face& face, CsgOperation::EPolySide side,
                              CsgOperation::OperationInfo& info) const = 0;
};

class UnionVisitor final : public CsgVisitor {
public:
    void ProcessMaster(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
    void ProcessSlave(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
};
class SubtractiveVisitor final : public CsgVisitor {
public:
    void ProcessMaster(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
    void ProcessSlave(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
};
class IntersectVisitor final : public CsgVisitor {
public:
    void ProcessMaster(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
    void ProcessSlave(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
};
class DeIntersectVisitor final : public CsgVisitor {
public:
    void ProcessMaster(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
    void ProcessSlave(CsgOperation::Context&, Face&, CsgOperation::EPolySide, CsgOperation::OperationInfo&) const override;
};

// The visitor of an operation (stateless, shared).
const CsgVisitor& VisitorFor(CsgOperation::ECsgOperation op);

} // namespace Manual::CSG
