#pragma once
// The tree of a convex face list, built without a splitter search.
//
// When no face of a list lies in front of, or across, the plane of any face of the list,
// every candidate splitter scores exactly the list's size (planar + back = all faces), so
// the first face wins at every level: the tree is a chain of back links, each node's
// coplanar faces in its chain. The check needs only the faces near each plane: a bounding
// volume hierarchy over the faces proves every other face behind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/csg/BspNode.h"

namespace Manual::CSG {

// For every face of faces[0, n): the ascending indices of the other faces that lie in its
// plane (Face::Side gives Side_Planar). False as soon as some face lies in front of or
// across some face's plane; `planar` is then unspecified. Spread over `workers`.
bool CertifyConvex(const Face* faces, std::size_t n, unsigned workers, std::vector<std::vector<std::uint32_t>>& planar);

// Builds below node the tree BspGen::Partition builds for a certified list.
void BuildChain(FaceStore& store, BspNode* node, const Face* faces, std::size_t n,
                const std::vector<std::vector<std::uint32_t>>& planar, unsigned worker);

// Lists shorter than this are searched as usual (the check costs more than it saves).
// Returns the previous value; tests lower it, and raise it to switch the check off.
std::size_t SetConvexChainMinFaces(std::size_t n);
std::size_t ConvexChainMinFaces();

} // namespace Manual::CSG
