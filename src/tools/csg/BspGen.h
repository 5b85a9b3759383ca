#pragma once
// Building BSP trees from faces, inserting faces into them, and reading their faces back.
#include <cstdint>
#include <vector>

#include "tools/csg/BspNode.h"

namespace Manual::CSG {

class PlaneRuns;

// Chains of front links made while faces are inserted into a tree one after another. The
// inside of a cut is concave: each face inserted there lies in front of the faces inserted
// before it, so they form one long chain of front links that every later face walks down.
// Each chain keeps its planes side by side, so a face passes the nodes it lies in front of
// four planes at a time. The front link of a node never changes once made, so the chain
// stays true while the tree grows; a node gaining a back child does not matter, since a
// face goes to the back only at a node it is not in front of, where the search stops.
// The marks on the nodes are removed when the chains go.
class FrontRuns {
public:
    FrontRuns() = default;
    FrontRuns(const FrontRuns&) = delete;
    FrontRuns& operator=(const FrontRuns&) = delete;
    ~FrontRuns();
    // child has just been made parent's front child.
    void Attach(BspNode* parent, BspNode* child);
    // The first position from pos on whose plane the face is not in front (Face::Side is
    // not Side_Front), or the chain's length.
    std::uint32_t FirstNotInFront(std::uint32_t run, std::uint32_t pos, const Face& face) const;
    BspNode* NodeAt(std::uint32_t run, std::uint32_t pos) const { return runs_[run].nodes[pos]; }
    std::uint32_t Length(std::uint32_t run) const { return static_cast<std::uint32_t>(runs_[run].nodes.size()); }

private:
    struct Run {
        std::vector<BspNode*> nodes;
        std::vector<float> nx, ny, nz, d; // padded to whole groups of four
    };
    void Append(std::uint32_t run, BspNode* node);
    std::vector<Run> runs_;
    std::vector<BspNode*> marked_;
};

class BspGen {
public:
    // bspOptm: splitter sampling mode (1: about twelve candidates, 0: about 24, else all).
    BspGen(int bspOptm, FaceStore& store);

    int bspOptm;

    // The tree of the faces; the list is refilled with the tree's faces (split pieces
    // included) in tree order. No list: logged, no tree. An empty list has no tree.
    BspNode* GenerateBspTree(std::vector<Face>* faces);
    // Builds the subtree below node from the faces and empties the list.
    void Partition(BspNode* node, std::vector<Face>& faces);
    // Index of the splitter among the faces (which must not be empty), and the face.
    int FindSplitter(const std::vector<Face>& faces, Face& face) const;
    // The faces of the nodes not destroyed, in tree order.
    static void GetFaces(const BspNode* node, std::vector<Face>& list);

    // A new node for face below parent: as its front or back child, or at the end of its chain.
    static BspNode* AddNode(FaceStore& store, BspNode* parent, BspNode::EBspLocation location, const Face& face,
                            int flags, unsigned worker = 0);
    // Inserts a face into a tree; every node made carries flags. With the tree's runs (built
    // for it as it is), the face passes the runs of nodes it lies behind four planes at a
    // time; the nodes it ends at are the same.
    // With chains of front links (see FrontRuns), the face passes the nodes it lies in front
    // of the same way, and the front links made join the chains.
    static void AddNodeRecursive(FaceStore& store, BspNode* node, const Face& face, int flags,
                                 const PlaneRuns* runs = nullptr, FrontRuns* fronts = nullptr);

    // The splitter search counts eight faces at a time where the processor can (AVX2), else
    // four; both give the same counts. Returns whether the eight-lane path was in use.
    static bool UseWideLanes(bool on);

    // Along chains of steps that each remove only a few faces (the trees of convex shapes)
    // the builder keeps every face's counts up to date instead of classifying the
    // candidates afresh at each step; both give the same tree. Returns the previous setting.
    static bool FollowCounts(bool on);

    // The splitter step for n faces in a sampling mode.
    static int SplitterStep(int bspOptm, int n);

private:
    FaceStore& store_;
};

struct BspHelper {
    // Appends the face of every node not destroyed, in tree order: for each node of the
    // chain, its face, then its front subtree, then its back subtree.
    static void FacesFromNodes(const BspNode* node, std::vector<Face>& list);
};

// The last node of the chain that starts at head.
BspNode* ChainTail(BspNode* head);

} // namespace Manual::CSG
