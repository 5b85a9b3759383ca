/*
 * Combines a master and a slave solid by pushing the faces of one down the BSP tree of the other.
 * The master's tree is only read while slave faces are classified, then its own nodes are
 * classified against the slave's tree and changed serially afterwards. PerformNode cuts a face
 * where it crosses a plane and gives each resulting piece a side: inside, outside or one of four
 * coplanar cases. The operation's visitor then keeps, drops, flips or defers the piece, and
 * Perform turns the deferred faces into the result. PlaneRuns speeds the descent by testing four
 * planes at a time, or skipping whole blocks, along chains of back links.
 */
#include "tools/csg/CsgOperation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "tools/csg/Parallel.h"

namespace Manual::CSG {
namespace {

using Info = CsgOperation::OperationInfo;

// A pending step of PerformNode. With process false, face still has to descend from node; with
// process true it has already reached a leaf, node is null and leafSide is 1 for front or 0 for
// back.
struct Task {
    const BspNode* node;
    Face face;
    Info info;
    int leafSide; // for a pending ProcessFace
    bool process;
};

// Tasks per worker in the parallel passes: enough to even out faces that go deep.
constexpr std::size_t kTasksPerWorker = 8;
// Keeps a worker from fetching work for a handful of faces at a time.
constexpr std::size_t kMinChunk = 16;

// The + 1 rounds the share up and keeps it above zero. 1000 items on 4 workers give 1000 / 32 + 1
// = 32 per chunk; 100 items on one worker give 13, raised to kMinChunk = 16.
std::size_t ChunkSize(std::size_t n, unsigned workers) {
    return std::max(kMinChunk, n / (static_cast<std::size_t>(workers) * kTasksPerWorker) + 1);
}

// Four lanes handled at once. Comparing two VF values yields a VI whose lanes are -1 (all bits
// set) where the test holds and 0 elsewhere, so the results combine with & and |.
typedef float VF __attribute__((vector_size(16)));
typedef int VI __attribute__((vector_size(16)));
constexpr std::uint32_t kMinRun = 8;

} // namespace

// Finds the maximal chains of back links whose nodes have no front child and copies their planes
// into flat arrays. The walk sets run on each node it reaches through front and back links,
// replacing values from an earlier build; coplanar chains are not walked. Any later change to
// front or back links makes the runs stale.
void PlaneRuns::Build(BspNode* root) {
    runs_.clear();
    blocks_.clear();
    nx_.clear(), ny_.clear(), nz_.clear(), d_.clear();
    nodes_.clear();
    std::vector<BspNode*> stack;
    if (root) stack.push_back(root);
    std::vector<BspNode*> path;
    while (!stack.empty()) {
        BspNode* x = stack.back();
        stack.pop_back();
        if (x->front) {
            x->run = BspNode::kNoRun;
            stack.push_back(x->front);
            if (x->back) stack.push_back(x->back);
            continue;
        }
        // A run starts here and follows the back links while there is no front child.
        path.clear();
        BspNode* y = x;
        while (y && !y->front) {
            path.push_back(y);
            y = y->back;
        }
        // The chain stopped at a node with a front child. It belongs to no run but may have
        // further runs below it, so it goes back on the stack.
        if (y) stack.push_back(y);
        // A short chain is not worth the set-up of a vector search, so its nodes are marked to be
        // classified one by one.
        if (path.size() < kMinRun) {
            for (BspNode* p : path) p->run = BspNode::kNoRun;
            continue;
        }
        const auto id = static_cast<std::uint32_t>(runs_.size());
        // The offset is taken before the planes are appended. Because of the padding below it is
        // always a multiple of 4.
        runs_.push_back({nx_.size(), static_cast<std::uint32_t>(path.size()), blocks_.size()});
        for (std::size_t b0 = 0; b0 < path.size(); b0 += kBlock) {
            const std::size_t b1 = std::min(path.size(), b0 + kBlock);
            // c becomes the mean of the block's face centres and a the mean direction of its
            // normals. A point near c and normals near a keep the block's bound tight.
            glm::dvec3 c(0), a(0);
            for (std::size_t i = b0; i < b1; ++i) {
                const Face& f = path[i]->face;
                glm::dvec3 fc(0);
                for (int v = 0; v < f.count; ++v) fc += glm::dvec3(f.vertices[v]);
                c += fc / double(std::max(1, f.count));
                a += glm::dvec3(path[i]->plane().normal);
            }
            c /= double(b1 - b0);
            const double al = glm::length(a);
            a = al > 0 ? a / al : glm::dvec3(0);
            // max starts at minus infinity so the first plane sets it. It ends as the highest
            // signed distance of c from the block's planes, cone as the largest deviation of a
            // normal from a, and maxAbsD scales the rounding margin.
            Block blk{c.x, c.y, c.z, -INFINITY, a.x, a.y, a.z, 0, 0};
            for (std::size_t i = b0; i < b1; ++i) {
                const glm::dvec3 n(path[i]->plane().normal);
                const double d = path[i]->plane().distance;
                blk.max = std::max(blk.max, glm::dot(n, c) + d);
                blk.cone = std::max(blk.cone, glm::length(n - a));
                blk.maxAbsD = std::max(blk.maxAbsD, std::fabs(d));
            }
            blocks_.push_back(blk);
        }
        for (std::uint32_t i = 0; i < path.size(); ++i) {
            path[i]->run = id;
            path[i]->runPos = i;
            const Plane& pl = path[i]->plane();
            nx_.push_back(pl.normal.x), ny_.push_back(pl.normal.y), nz_.push_back(pl.normal.z), d_.push_back(pl.distance);
            nodes_.push_back(path[i]);
        }
        // Fills the last group of four so that a vector load never reads past the run. The plane
        // (0, 0, 0, 1) puts any point at distance 1, which counts as in front, so a search that
        // gets this far stops here and clamps to the run's length. A run of 10 planes gets 2 such
        // lanes.
        while (nx_.size() % 4 != 0) {
            nx_.push_back(0), ny_.push_back(0), nz_.push_back(0), d_.push_back(1);
            nodes_.push_back(nullptr);
        }
    }
}

// Returns the first position at or after pos whose plane the face is not strictly behind, or the
// run's length when it is behind all the rest. Stopping too early is harmless, since PerformNode
// classifies the face again at that node; passing a node wrongly would misplace the face.
std::uint32_t PlaneRuns::FirstNotBehind(std::uint32_t run, std::uint32_t pos, const Face& face) const {
    const Run& r = runs_[run];
    const float eps = GlobalSettings::Epsilonf;
    const VF veps = VF{} + eps, vneps = VF{} - eps;
    // Behind means every corner within or below the tolerance and not every corner within
    // or above it (a face with every corner at or above -eps is in front or coplanar).
    // The face's bounding sphere, for the block bounds.
    glm::dvec3 c(0);
    for (int v = 0; v < face.count; ++v) c += glm::dvec3(face.vertices[v]);
    c /= double(std::max(1, face.count));
    double rho = 0;
    for (int v = 0; v < face.count; ++v) rho = std::max(rho, glm::length(glm::dvec3(face.vertices[v]) - c));
    const double cl = glm::length(c);
    // Starts at the group of four that holds pos. For pos = 6 that is q = 4, and the lanes for 4
    // and 5 are ignored below. A block may be skipped only when it starts at or after pos and is
    // full.
    for (std::uint32_t q = pos / 4 * 4; q < r.length; q += 4) {
        if (q % kBlock == 0 && q >= pos && q + kBlock <= r.length) {
            const Block& b = blocks_[r.blocks + q / kBlock];
            const glm::dvec3 dlt = c - glm::dvec3(b.cx, b.cy, b.cz);
            // For a unit normal n, a corner v and the face centre c, n.v + d is at most n.c + d +
            // rho. Splitting n into a and n - a, and measuring c from the block centre, gives max
            // + a.dlt + cone * |dlt| + rho, which holds for all planes of the block.
            const double bound = b.max + b.ax * dlt.x + b.ay * dlt.y + b.az * dlt.z + b.cone * glm::length(dlt) + rho;
            // Every corner is then more than the tolerance behind every plane of the block
            // even in single precision (whose distances err by far less than the margin).
            const double slack = 1e-5 * (1 + cl + rho + b.maxAbsD);
            if (bound + slack < -double(eps)) {
                // The loop adds the remaining 4, so q lands on the start of the next block.
                q += kBlock - 4;
                continue;
            }
        }
        const std::size_t at = r.offset + q;
        VF nx, ny, nz, d;
        std::memcpy(&nx, &nx_[at], sizeof nx);
        std::memcpy(&ny, &ny_[at], sizeof ny);
        std::memcpy(&nz, &nz_[at], sizeof nz);
        std::memcpy(&d, &d_[at], sizeof d);
        // Both masks start with all lanes set, and each corner can only clear lanes.
        VI allFront = VI{} - 1, allBack = VI{} - 1;
        for (int v = 0; v < face.count; ++v) {
            const Vector3 p = face.vertices[v];
            const VF t = nx * (VF{} + p.x) + ny * (VF{} + p.y) + nz * (VF{} + p.z) + d;
            allFront &= (t >= vneps);
            allBack &= (t <= veps);
        }
        // Corner distances of -3 eps and 0 leave allBack set and allFront clear: behind. 0 and 0
        // leave allFront set, so a coplanar face stops here. -3 eps and 3 eps clear allBack, so a
        // crossing face stops too.
        const VI notBehind = allFront | ~allBack;
        // Lanes are tried in ascending order, so the first match is the lowest position. The clamp
        // turns a hit in the padding into the run's length.
        for (std::uint32_t l = 0; l < 4; ++l)
            if (q + l >= pos && notBehind[l]) return std::min(q + l, r.length);
    }
    return r.length;
}

// The state comes from the context, which belongs to one chunk, so parallel workers share no
// mutable state here.
void CsgOperation::RouteOper(Context& ctx, Face& face, EPolySide side, OperationInfo& info) const {
    if (ctx.processState == Process_Slave)
        csgVisitor.ProcessSlave(ctx, face, side, info);
    else
        csgVisitor.ProcessMaster(ctx, face, side, info);
}

// Sends one face down the tree from start and hands each piece that reaches a leaf to the visitor
// through RouteOper. Side 1 means front or outside, side 0 back or inside. Nothing is reported
// when start is null.
void CsgOperation::PerformNode(const BspNode* start, const Face& startFace, OperationInfo startInfo, Context& ctx) const {
    if (!start) return;
    // One stack per thread, reused; a nested call works above the caller's part of it.
    thread_local std::vector<Task> stack;
    // Entries below base belong to an outer call on this thread and must stay untouched; the loop
    // ends when the stack is back at this height.
    const std::size_t base = stack.size();
    stack.push_back({start, startFace, startInfo, 0, false});

    // Turns the leaf side of a face into its side relative to the other object; a coplanar
    // face with a far subtree still to visit goes down again from there.
    auto processFace = [&](Face& face, int L, Info info) {
        // For a face that lay in a node's plane, the space on both sides of it must be known. The
        // near side is the one its normal points to, the far side the one behind it. Equal answers
        // mean the face lies wholly outside or inside (Planar); different answers mean it lies on
        // the surface (CoPlanar), named after the near side.
        EPolySide side;
        if (!info.wasPlanar) {
            side = L == 1 ? PolySide_Outside : PolySide_Inside;
        } else if (info.processingBack) {
            // Here planarSide holds the near side's answer and L the far side's. With p = 1 and L
            // = 0 the space before the face is outside and the space behind it inside, so the two
            // surfaces face the same way: CoPlanar_Outside.
            const int p = info.planarSide;
            if (L == p)
                side = L == 1 ? PolySide_Planar_Outside : PolySide_Planar_Inside;
            else
                side = p == 1 ? PolySide_CoPlanar_Outside : PolySide_CoPlanar_Inside;
        } else if (info.backNode) {
            // The near side is answered and stored in planarSide; the far subtree is still to be
            // searched. The new task is on top of the stack, so it runs before the other pending
            // pieces.
            Info again = info;
            again.processingBack = true;
            again.planarSide = L;
            stack.push_back({info.backNode, face, again, 0, false});
            return;
        } else {
            // There was no far subtree, so the far side is a leaf with side 1 - p. With p = 1 it
            // is inside: L = 0 makes both sides inside, L = 1 gives CoPlanar_Outside.
            const int p = info.planarSide;
            if (L == 1 - p)
                side = p == 0 ? PolySide_Planar_Outside : PolySide_Planar_Inside;
            else
                side = L == 0 ? PolySide_CoPlanar_Inside : PolySide_CoPlanar_Outside;
            info.planarSide = L;
            info.backNode = nullptr;
        }
        RouteOper(ctx, face, side, info);
    };

    while (stack.size() > base) {
        // A copy, not a reference: the pushes below may reallocate the stack.
        Task t = stack.back();
        stack.pop_back();
        if (t.process) {
            processFace(t.face, t.leafSide, t.info);
            continue;
        }
        const BspNode* n = t.node;
        Face face = t.face;
        Info info = t.info;
        while (n) {
            if (ctx.runs && n->run != BspNode::kNoRun) {
                // Down a run of nodes without front children while the face lies behind.
                const std::uint32_t q = ctx.runs->FirstNotBehind(n->run, n->runPos, face);
                // The face is behind the rest of the run. It continues at the node with a front
                // child that ended the run, or has reached a back leaf, which is inside.
                if (q == ctx.runs->Length(n->run)) {
                    const BspNode* last = ctx.runs->NodeAt(n->run, q - 1);
                    if (last->back) {
                        n = last->back;
                        continue;
                    }
                    info.leafNode = last;
                    info.leafLocation = BspNode::BspLocation_Back;
                    processFace(face, 0, info);
                    break;
                }
                // The nodes between are passed because the face would have taken their back link
                // anyway. This node is classified in the ordinary way below.
                n = ctx.runs->NodeAt(n->run, q);
            }
            const Face::EPlaneSide side = face.Side(n->plane());
            if (side == Face::Side_Front) {
                if (n->front) {
                    n = n->front;
                    continue;
                }
                info.leafNode = n;
                info.leafLocation = BspNode::BspLocation_Front;
                processFace(face, 1, info);
            } else if (side == Face::Side_Back) {
                if (n->back) {
                    n = n->back;
                    continue;
                }
                info.leafNode = n;
                info.leafLocation = BspNode::BspLocation_Back;
                processFace(face, 0, info);
            } else if (side == Face::Side_Split) {
                Face fp, bp;
                face.Split(n->plane(), fp, bp, *ctx.arena);
                // The mark tells Keep that the piece is no longer the whole face of its node.
                fp.flags |= FaceFlags_WasCutted;
                bp.flags |= FaceFlags_WasCutted;
                // The front piece is handled completely before the back piece.
                if (n->back)
                    stack.push_back({n->back, bp, info, 0, false});
                else {
                    // With no child the piece is already at a leaf, but it is queued rather than
                    // processed now, so that the front piece still comes first in the output.
                    Info li = info;
                    li.leafNode = n;
                    li.leafLocation = BspNode::BspLocation_Back;
                    stack.push_back({nullptr, bp, li, 0, true});
                }
                if (n->front)
                    stack.push_back({n->front, fp, info, 0, false});
                else {
                    Info li = info;
                    li.leafNode = n;
                    li.leafLocation = BspNode::BspLocation_Front;
                    stack.push_back({nullptr, fp, li, 1, true});
                }
            } else {
                // P is 1 when the face and the node's plane point the same way. The near child is
                // then the front one; for opposite normals it is the back one.
                const int P = vec::Dot(face.plane.normal, n->plane().normal) >= 0 ? 1 : 0;
                const BspNode* nearChild = P == 1 ? n->front : n->back;
                const BspNode* farChild = P == 1 ? n->back : n->front;
                info.wasPlanar = true;
                info.planarSide = P;
                // Both sides are leaves: the near one has side P and the far one 1 - P. Setting
                // processingBack makes processFace compare the two at once, giving
                // CoPlanar_Outside for P = 1 and CoPlanar_Inside for P = 0.
                if (!nearChild && !farChild) {
                    info.leafNode = n;
                    info.leafLocation = BspNode::BspLocation_Planar;
                    info.processingBack = true;
                    info.backNode = nullptr;
                    processFace(face, 1 - P, info);
                } else if (nearChild) {
                    // The near subtree goes first; farChild waits in backNode, and null there
                    // means the far side is a leaf.
                    info.processingBack = false;
                    info.backNode = farChild;
                    n = nearChild;
                    continue;
                } else {
                    // A missing near child is a leaf of side P, which planarSide already holds, so
                    // only the far subtree is left to search.
                    info.processingBack = true;
                    info.backNode = nullptr;
                    n = farChild;
                    continue;
                }
            }
            break;
        }
    }
}

// Classifies the slave's faces against the master's tree. Each chunk writes to its own list and
// the lists are joined in chunk order, so the deferred faces follow the order of the input
// whatever the number of workers.
void CsgOperation::PerformFaces(const BspNode* root, const std::vector<Face>& faces, FaceStore& store, unsigned workers,
                                const PlaneRuns* runs) {
    if (!root || faces.empty()) return;
    const std::size_t n = faces.size();
    const std::size_t chunk = ChunkSize(n, workers);
    const std::size_t chunks = (n + chunk - 1) / chunk;
    std::vector<std::vector<DeferredFace>> out(chunks);
    Parallel::For(chunks, workers, [&](std::size_t c, unsigned worker) {
        std::vector<Face> kept; // the slave pass keeps nothing in the master's tree
        Context ctx;
        ctx.processState = Process_Slave;
        ctx.runs = runs;
        ctx.currentNode = nullptr;
        ctx.arena = &store.Arena(worker);
        ctx.kept = &kept;
        ctx.deferred = &out[c];
        for (std::size_t i = c * chunk, e = std::min(n, (c + 1) * chunk); i < e; ++i)
            PerformNode(root, faces[i], InitializeOper(), ctx);
    });
    for (auto& o : out) deferredFaces.insert(deferredFaces.end(), o.begin(), o.end());
}

// Classifies the faces of the node tree against otherRoot in three steps: list the nodes, classify
// them in parallel while neither tree changes, then apply the outcomes serially in the order of
// the list.
void CsgOperation::PerformTree(BspNode* node, const BspNode* otherRoot, FaceStore& store, unsigned workers,
                               const PlaneRuns* runs) {
    if (!node || !otherRoot) return;
    // The walk: for each node of a chain, the node, then its front and back subtrees, then
    // the rest of the chain. A new node ends its chain's walk; destroyed nodes are passed.
    struct Visit {
        BspNode* node;
        // First node of the coplanar chain that node belongs to; pieces are appended to the end of
        // that chain.
        BspNode* head;
    };
    std::vector<Visit> visits;
    {
        std::vector<Visit> stack{{node, node}};
        while (!stack.empty()) {
            const Visit v = stack.back();
            stack.pop_back();
            BspNode* x = v.node;
            if (x->flags & BspFlags_IsNew) continue;
            if (!(x->flags & BspFlags_IsDestroyed)) visits.push_back(v);
            // Pushed first so that it is popped last, after the back and front subtrees. Front and
            // back children start chains of their own, the rest of this chain keeps its head.
            if (x->planar) stack.push_back({x->planar, v.head});
            if (x->back) stack.push_back({x->back, x->back});
            if (x->front) stack.push_back({x->front, x->front});
        }
    }
    if (visits.empty()) return;

    // Outcome for one visited node. The ends index the chunk's kept and deferred lists, and a
    // node's range begins where the previous one ended: ends of 0, 2, 2 give the second node
    // pieces 0 and 1 and the third none.
    struct Result {
        bool destroyed;
        std::size_t keptEnd, deferredEnd;
    };
    struct ChunkOut {
        std::vector<Face> kept;
        std::vector<DeferredFace> deferred;
        std::vector<Result> results;
    };
    const std::size_t n = visits.size();
    const std::size_t chunk = ChunkSize(n, workers);
    const std::size_t chunks = (n + chunk - 1) / chunk;
    std::vector<ChunkOut> out(chunks);
    Parallel::For(chunks, workers, [&](std::size_t c, unsigned worker) {
        ChunkOut& o = out[c];
        Context ctx;
        ctx.processState = Process_Master;
        ctx.runs = runs;
        ctx.arena = &store.Arena(worker);
        ctx.kept = &o.kept;
        ctx.deferred = &o.deferred;
        for (std::size_t i = c * chunk, e = std::min(n, (c + 1) * chunk); i < e; ++i) {
            ctx.currentNode = visits[i].node;
            ctx.destroyed = false;
            const std::size_t keptBefore = o.kept.size();
            PerformNode(otherRoot, visits[i].node->face, InitializeOper(), ctx);
            // Pieces of a face none of whose pieces was dropped are not kept: the face stays whole.
            if (!ctx.destroyed) o.kept.resize(keptBefore);
            o.results.push_back({ctx.destroyed, o.kept.size(), o.deferred.size()});
        }
    });

    // Current tail for each chain head, so that a chain with several cut faces is walked to its
    // end only once.
    std::unordered_map<BspNode*, BspNode*> tails;
    std::size_t i = 0;
    for (ChunkOut& o : out) {
        std::size_t k = 0, d = 0;
        for (const Result& r : o.results) {
            // Each chunk stored one result per visit, so counting through the chunks in order
            // pairs results with nodes again.
            const Visit& v = visits[i++];
            if (r.destroyed) {
                // The node is only flagged: its plane still divides space for the subtrees below
                // it, and its surviving pieces follow as new nodes in the same chain.
                v.node->flags |= BspFlags_IsDestroyed;
                if (k < r.keptEnd) {
                    auto [it, fresh] = tails.try_emplace(v.head, nullptr);
                    if (fresh) it->second = ChainTail(v.head);
                    for (; k < r.keptEnd; ++k) {
                        BspNode* piece = store.NewNode(0);
                        piece->face = o.kept[k];
                        piece->flags = BspFlags_IsNew;
                        it->second->planar = piece;
                        it->second = piece;
                    }
                }
            }
            k = r.keptEnd;
            for (; d < r.deferredEnd; ++d) deferredFaces.push_back(o.deferred[d]);
        }
    }
}

// Additive and subtractive results are left in the tree at masterRoot, and masterFaces is not
// changed. For the two intersecting operations the result replaces masterFaces, while the tree
// still describes the old faces.
void CsgOperation::Perform(ECsgOperation op, BspNode* masterRoot, std::vector<Face>& masterFaces, BspNode* slaveRoot,
                           const std::vector<Face>& slaveFaces, FaceStore& store) {
    unsigned workers = std::min(store.Workers(), Parallel::ThreadCount());
    // A face may meet every node of the other tree on its way down: below this bound of
    // classifications the helpers would cost more than they save.
    if (masterFaces.size() * slaveFaces.size() < Parallel::MinParallelWork()) workers = 1;
    // Trees change between operations (new and destroyed nodes), so their runs are found afresh.
    masterRuns_.Build(masterRoot);
    slaveRuns_.Build(slaveRoot);
    processState = Process_Slave;
    // Must come before PerformTree, so that slave faces meet the master's tree before its faces
    // are flagged and replaced by pieces.
    PerformFaces(masterRoot, slaveFaces, store, workers, &masterRuns_);
    processState = Process_Master;
    PerformTree(masterRoot, slaveRoot, store, workers, &slaveRuns_);
    if (op == CsgOper_Intersect || op == CsgOper_DeIntersect) {
        masterFaces.clear();
        for (const DeferredFace& d : deferredFaces) masterFaces.push_back(d.face);
    } else {
        // PerformTree added only coplanar links, so the runs found above still match the front and
        // back links when the first face is inserted.
        FrontRuns fronts;
        for (const DeferredFace& d : deferredFaces)
            BspGen::AddNodeRecursive(store, masterRoot, d.face, BspFlags_IsNew, &masterRuns_, &fronts);
    }
    // Both passes append to this list, so leftovers would enter the next operation's result.
    deferredFaces.clear();
}

// ---- visitors ----

namespace {
// An uncut face already sits in its node and needs no new one; only cut pieces are recorded, in
// case another piece of the same face is dropped.
void Keep(CsgOperation::Context& op, Face& face) {
    if (face.flags & FaceFlags_WasCutted) op.AddPlanarFace(face);
}
// Reverses a clone, because the face passed in may still be used by its tree or list.
void FlipAndDefer(CsgOperation::Context& op, const Face& face) {
    Face f = face.Clone(*op.arena);
    f.Reverse(*op.arena);
    op.AddDeferredFace(f);
}
using S = CsgOperation::EPolySide;
} // namespace

// Where both surfaces coincide and face the same way (CoPlanar_Outside) the master's face goes and
// the slave's stays, so the result has one copy. Where they face each other (CoPlanar_Inside) both
// go, as the wall would lie inside the union.
void UnionVisitor::ProcessMaster(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    switch (side) {
    case CsgOperation::PolySide_Inside:
    case CsgOperation::PolySide_CoPlanar_Outside:
    case CsgOperation::PolySide_Planar_Inside:
    case CsgOperation::PolySide_CoPlanar_Inside: op.MarkNodeAsDestroyed(); break;
    case CsgOperation::PolySide_Outside:
    case CsgOperation::PolySide_Planar_Outside: Keep(op, face); break;
    }
}
void UnionVisitor::ProcessSlave(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    if (side == CsgOperation::PolySide_Outside || side == CsgOperation::PolySide_Planar_Outside ||
        side == CsgOperation::PolySide_CoPlanar_Outside)
        op.AddDeferredFace(face);
}

// CoPlanar_Inside stays: the solids only touch there, so the slave removes nothing behind the
// face. With CoPlanar_Outside the slave takes away the matter behind the face, so the face goes.
void SubtractiveVisitor::ProcessMaster(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    switch (side) {
    case CsgOperation::PolySide_Outside:
    case CsgOperation::PolySide_Planar_Outside:
    case CsgOperation::PolySide_CoPlanar_Inside: Keep(op, face); break;
    case CsgOperation::PolySide_Inside:
    case CsgOperation::PolySide_CoPlanar_Outside:
    case CsgOperation::PolySide_Planar_Inside: op.MarkNodeAsDestroyed(); break;
    }
}
// Slave faces within the master become the walls of the cavity, turned round to face into it.
void SubtractiveVisitor::ProcessSlave(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    if (side == CsgOperation::PolySide_Inside || side == CsgOperation::PolySide_Planar_Inside) FlipAndDefer(op, face);
}

// No node is marked destroyed here, since the result is gathered from the deferred faces alone.
// The master skips CoPlanar_Outside because the slave supplies that shared surface.
void IntersectVisitor::ProcessMaster(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    if (side == CsgOperation::PolySide_Inside || side == CsgOperation::PolySide_Planar_Inside) op.AddDeferredFace(face);
}
void IntersectVisitor::ProcessSlave(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    if (side == CsgOperation::PolySide_Inside || side == CsgOperation::PolySide_CoPlanar_Outside ||
        side == CsgOperation::PolySide_Planar_Inside)
        op.AddDeferredFace(face);
}

// Yields the slave minus the master: master faces inside the slave are flipped into cavity walls.
// CoPlanar_Inside is taken from the master, whose flipped face points the way the slave's does,
// and ProcessSlave leaves its own copy out.
void DeIntersectVisitor::ProcessMaster(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    if (side == CsgOperation::PolySide_Inside || side == CsgOperation::PolySide_Planar_Inside ||
        side == CsgOperation::PolySide_CoPlanar_Inside)
        FlipAndDefer(op, face);
}
void DeIntersectVisitor::ProcessSlave(CsgOperation::Context& op, Face& face, S side, CsgOperation::OperationInfo&) const {
    if (side == CsgOperation::PolySide_Outside || side == CsgOperation::PolySide_Planar_Outside) op.AddDeferredFace(face);
}

// One shared instance per operation is enough, as the visitors write their results only through
// the context. Values not listed, CsgOper_DeIntersect among them, get the last visitor.
const CsgVisitor& VisitorFor(CsgOperation::ECsgOperation op) {
    static const UnionVisitor u;
    static const SubtractiveVisitor s;
    static const IntersectVisitor i;
    static const DeIntersectVisitor d;
    switch (op) {
    case CsgOperation::CsgOper_Additive: return u;
    case CsgOperation::CsgOper_Subtractive: return s;
    case CsgOperation::CsgOper_Intersect: return i;
    default: return d;
    }
}

} // namespace Manual::CSG
