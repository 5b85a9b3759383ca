#pragma once
// Building BSP trees from faces, inserting faces into them, and reading their faces back.
#include <cstdint>
#include <vector>

#include "tools/csg/BspNode.h"

namespace Manual::CSG {

class PlaneRuns;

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
    static void AddNodeRecursive(FaceStore& store, BspNode* node, const Face& face, int flags,
                                 const PlaneRuns* runs = nullptr);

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
