#include "tools/csg/BspGen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/core/Log.h"
#include "tools/csg/Parallel.h"

namespace Manual::CSG {
namespace {

// ---- the face list of one node being partitioned ----
//
// The splitter search classifies every face against about twelve planes per node, which
// is nearly all of the engine's time. Triangles are therefore also kept in blocks of
// eight lanes per coordinate so the classification runs on vector registers; the lanes
// compute exactly what Face::Side computes, in the same order of operations.
constexpr int kLanes = 8;

struct TriBlock {
    float x0[kLanes], y0[kLanes], z0[kLanes];
    float x1[kLanes], y1[kLanes], z1[kLanes];
    float x2[kLanes], y2[kLanes], z2[kLanes];
    float nx[kLanes], ny[kLanes], nz[kLanes];
};

struct FaceList {
    std::vector<Face> faces;
    std::vector<TriBlock> blocks;
    std::vector<std::uint32_t> triFace; // face index of each lane
    std::vector<std::uint32_t> others;  // faces with more than three vertices

    std::size_t size() const { return faces.size(); }
    bool empty() const { return faces.empty(); }
    void Reserve(std::size_t n) {
        faces.reserve(n);
        triFace.reserve(n);
        blocks.reserve(n / kLanes + 1);
    }
    void Push(const Face& f) {
        const auto index = static_cast<std::uint32_t>(faces.size());
        faces.push_back(f);
        if (f.count != 3) {
            others.push_back(index);
            return;
        }
        const std::size_t lane = triFace.size();
        if (lane % kLanes == 0) blocks.emplace_back();
        TriBlock& b = blocks.back();
        const int l = static_cast<int>(lane % kLanes);
        const Vector3* v = f.vertices;
        b.x0[l] = v[0].x, b.y0[l] = v[0].y, b.z0[l] = v[0].z;
        b.x1[l] = v[1].x, b.y1[l] = v[1].y, b.z1[l] = v[1].z;
        b.x2[l] = v[2].x, b.y2[l] = v[2].y, b.z2[l] = v[2].z;
        b.nx[l] = f.plane.normal.x, b.ny[l] = f.plane.normal.y, b.nz[l] = f.plane.normal.z;
        triFace.push_back(index);
    }
    void Clear() {
        faces.clear();
        blocks.clear();
        triFace.clear();
        others.clear();
    }
    std::size_t Lanes() const { return triFace.size(); }
};

struct Counts {
    long long front = 0, back = 0, planar = 0, split = 0;
    void Add(Face::EPlaneSide s) {
        switch (s) {
        case Face::Side_Front: ++front; break;
        case Face::Side_Back: ++back; break;
        case Face::Side_Planar: ++planar; break;
        case Face::Side_Split: ++split; break;
        }
    }
};

// (double)c > 0.1 for a float c is the same as c >= 0.1f, since 0.1f is the first float
// above 0.1; the lanes use the float form.
constexpr float kPlanarCos = 0.1f;

// Side of lane l of a block, as Face::Side would give it for that triangle.
inline int LaneSide(const TriBlock& b, int l, float nx, float ny, float nz, float d) {
    const float eps = GlobalSettings::Epsilonf;
    const float t0 = nx * b.x0[l] + ny * b.y0[l] + nz * b.z0[l] + d;
    const float t1 = nx * b.x1[l] + ny * b.y1[l] + nz * b.z1[l] + d;
    const float t2 = nx * b.x2[l] + ny * b.y2[l] + nz * b.z2[l] + d;
    const int f = (t0 >= -eps) + (t1 >= -eps) + (t2 >= -eps);
    const int bk = (t0 <= eps) + (t1 <= eps) + (t2 <= eps);
    const int p = (t0 >= -eps && t0 <= eps) + (t1 >= -eps && t1 <= eps) + (t2 >= -eps && t2 <= eps);
    const float c = std::fabs(b.nx[l] * nx + b.ny[l] * ny + b.nz[l] * nz);
    const int planar = (p == 3) & (c >= kPlanarCos);
    const int front = !planar & (f == 3);
    const int back = !planar & !front & (bk == 3);
    // 0 front, 1 back, 2 planar, 3 split
    return front ? 0 : back ? 1 : planar ? 2 : 3;
}

// Counts over the lanes [laneBegin, laneEnd) against one plane.
void CountLanes(const FaceList& list, std::size_t laneBegin, std::size_t laneEnd, const Plane& pl, Counts& out) {
    const float nx = pl.normal.x, ny = pl.normal.y, nz = pl.normal.z, d = pl.distance;
    const float eps = GlobalSettings::Epsilonf;
    std::size_t lane = laneBegin;
    int cf = 0, cb = 0, cp = 0, cs = 0;
    // Whole blocks: branch-free so the compiler keeps the eight lanes in vector registers.
    while (lane % kLanes != 0 && lane < laneEnd) {
        switch (LaneSide(list.blocks[lane / kLanes], static_cast<int>(lane % kLanes), nx, ny, nz, d)) {
        case 0: ++cf; break;
        case 1: ++cb; break;
        case 2: ++cp; break;
        default: ++cs; break;
        }
        ++lane;
    }
    for (; lane + kLanes <= laneEnd; lane += kLanes) {
        const TriBlock& b = list.blocks[lane / kLanes];
        int lf[kLanes], lb[kLanes], lp[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            const float t0 = nx * b.x0[l] + ny * b.y0[l] + nz * b.z0[l] + d;
            const float t1 = nx * b.x1[l] + ny * b.y1[l] + nz * b.z1[l] + d;
            const float t2 = nx * b.x2[l] + ny * b.y2[l] + nz * b.z2[l] + d;
            const int f = (t0 >= -eps) + (t1 >= -eps) + (t2 >= -eps);
            const int bk = (t0 <= eps) + (t1 <= eps) + (t2 <= eps);
            const int p = ((t0 >= -eps) & (t0 <= eps)) + ((t1 >= -eps) & (t1 <= eps)) + ((t2 >= -eps) & (t2 <= eps));
            const float c = std::fabs(b.nx[l] * nx + b.ny[l] * ny + b.nz[l] * nz);
            const int planar = (p == 3) & (c >= kPlanarCos);
            const int front = (1 - planar) & (f == 3);
            const int back = (1 - planar) & (1 - front) & (bk == 3);
            lf[l] = front;
            lb[l] = back;
            lp[l] = planar;
        }
        for (int l = 0; l < kLanes; ++l) {
            cf += lf[l];
            cb += lb[l];
            cp += lp[l];
            cs += 1 - lf[l] - lb[l] - lp[l];
        }
    }
    for (; lane < laneEnd; ++lane) {
        switch (LaneSide(list.blocks[lane / kLanes], static_cast<int>(lane % kLanes), nx, ny, nz, d)) {
        case 0: ++cf; break;
        case 1: ++cb; break;
        case 2: ++cp; break;
        default: ++cs; break;
        }
    }
    out.front += cf;
    out.back += cb;
    out.planar += cp;
    out.split += cs;
}

void CountOthers(const FaceList& list, std::size_t begin, std::size_t end, const Plane& pl, Counts& out) {
    for (std::size_t i = begin; i < end; ++i) out.Add(list.faces[list.others[i]].Side(pl));
}

// Sides of every face (indexed by face) against one plane, for lanes [a, b) and others [c, d).
void SidesOf(const FaceList& list, std::size_t laneBegin, std::size_t laneEnd, std::size_t otherBegin,
             std::size_t otherEnd, const Plane& pl, std::uint8_t* sides) {
    const float nx = pl.normal.x, ny = pl.normal.y, nz = pl.normal.z, d = pl.distance;
    for (std::size_t lane = laneBegin; lane < laneEnd; ++lane)
        sides[list.triFace[lane]] = static_cast<std::uint8_t>(
            LaneSide(list.blocks[lane / kLanes], static_cast<int>(lane % kLanes), nx, ny, nz, d));
    for (std::size_t i = otherBegin; i < otherEnd; ++i)
        sides[list.others[i]] = static_cast<std::uint8_t>(list.faces[list.others[i]].Side(pl));
}

// Faces per parallel task.
constexpr std::size_t kChunk = 4096;

int FindSplitterIn(const FaceList& list, int bspOptm, unsigned workers) {
    const int n = static_cast<int>(list.size());
    const int step = BspGen::SplitterStep(bspOptm, n);
    std::vector<int> candidates;
    for (int i = 0; i < n; i += step) candidates.push_back(i);
    const std::size_t nc = candidates.size();
    std::vector<Counts> counts(nc);
    const std::size_t lanes = list.Lanes(), others = list.others.size();
    if (workers > 1 && nc * static_cast<std::size_t>(n) >= Parallel::MinParallelWork()) {
        const std::size_t laneChunks = (lanes + kChunk - 1) / kChunk;
        const std::size_t otherChunks = (others + kChunk - 1) / kChunk;
        const std::size_t chunks = laneChunks + otherChunks;
        std::vector<Counts> partial(nc * chunks);
        Parallel::For(nc * chunks, workers, [&](std::size_t task, unsigned) {
            const std::size_t c = task / chunks, k = task % chunks;
            const Plane& pl = list.faces[static_cast<std::size_t>(candidates[c])].plane;
            if (k < laneChunks)
                CountLanes(list, k * kChunk, std::min(lanes, (k + 1) * kChunk), pl, partial[task]);
            else {
                const std::size_t o = k - laneChunks;
                CountOthers(list, o * kChunk, std::min(others, (o + 1) * kChunk), pl, partial[task]);
            }
        });
        for (std::size_t c = 0; c < nc; ++c)
            for (std::size_t k = 0; k < chunks; ++k) {
                const Counts& p = partial[c * chunks + k];
                counts[c].front += p.front;
                counts[c].back += p.back;
                counts[c].planar += p.planar;
                counts[c].split += p.split;
            }
    } else {
        for (std::size_t c = 0; c < nc; ++c) {
            const Plane& pl = list.faces[static_cast<std::size_t>(candidates[c])].plane;
            CountLanes(list, 0, lanes, pl, counts[c]);
            CountOthers(list, 0, others, pl, counts[c]);
        }
    }
    long long best = 9999999;
    int result = 0;
    for (std::size_t c = 0; c < nc; ++c) {
        const Counts& k = counts[c];
        const long long score = k.planar + 5 * k.split + std::llabs(k.front - k.back);
        if (score < best) {
            best = score;
            result = candidates[c];
        }
    }
    return result;
}

struct Item {
    BspNode* node;
    FaceList list;
};

// One partition step: the node takes its splitter, coplanar faces join its chain, and the
// rest go to the two child lists (split faces as pieces).
void PartitionStep(FaceStore& store, BspNode* node, FaceList& list, int bspOptm, unsigned worker, unsigned workers,
                   FaceList& frontList, FaceList& backList) {
    const int k = FindSplitterIn(list, bspOptm, workers);
    node->face = list.faces[static_cast<std::size_t>(k)];
    node->front = node->back = node->planar = nullptr;
    const Plane pl = node->face.plane;
    const std::size_t n = list.size();

    thread_local std::vector<std::uint8_t> sides;
    sides.resize(n);
    const std::size_t lanes = list.Lanes(), others = list.others.size();
    if (workers > 1 && n >= Parallel::MinParallelWork() / 4) {
        const std::size_t laneChunks = (lanes + kChunk - 1) / kChunk;
        const std::size_t otherChunks = (others + kChunk - 1) / kChunk;
        std::uint8_t* out = sides.data();
        Parallel::For(laneChunks + otherChunks, workers, [&](std::size_t task, unsigned) {
            if (task < laneChunks)
                SidesOf(list, task * kChunk, std::min(lanes, (task + 1) * kChunk), 0, 0, pl, out);
            else {
                const std::size_t o = task - laneChunks;
                SidesOf(list, 0, 0, o * kChunk, std::min(others, (o + 1) * kChunk), pl, out);
            }
        });
    } else {
        SidesOf(list, 0, lanes, 0, others, pl, sides.data());
    }

    FaceArena& arena = store.Arena(worker);
    BspNode* tail = node;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == static_cast<std::size_t>(k)) continue;
        const Face& f = list.faces[i];
        switch (sides[i]) {
        case Face::Side_Front: frontList.Push(f); break;
        case Face::Side_Back: backList.Push(f); break;
        case Face::Side_Planar: {
            BspNode* c = store.NewNode(worker);
            c->face = f;
            tail->planar = c;
            tail = c;
            break;
        }
        default: {
            Face fp, bp;
            f.Split(pl, fp, bp, arena);
            frontList.Push(fp);
            backList.Push(bp);
            break;
        }
        }
    }
    list.Clear();
}

// Builds the whole subtree of an item on one worker, without recursion.
void BuildSubtree(FaceStore& store, Item item, int bspOptm, unsigned worker) {
    std::vector<Item> stack;
    stack.push_back(std::move(item));
    while (!stack.empty()) {
        Item it = std::move(stack.back());
        stack.pop_back();
        FaceList fl, bl;
        PartitionStep(store, it.node, it.list, bspOptm, worker, 1, fl, bl);
        if (!bl.empty()) {
            it.node->back = store.NewNode(worker);
            stack.push_back({it.node->back, std::move(bl)});
        }
        if (!fl.empty()) {
            it.node->front = store.NewNode(worker);
            stack.push_back({it.node->front, std::move(fl)});
        }
    }
}

std::size_t SearchWork(int bspOptm, std::size_t n) {
    const int step = BspGen::SplitterStep(bspOptm, static_cast<int>(n));
    return (n + static_cast<std::size_t>(step) - 1) / static_cast<std::size_t>(step) * n;
}

} // namespace

int BspGen::SplitterStep(int bspOptm, int n) {
    if (bspOptm == 1) return std::max(1, n / 12);
    if (bspOptm == 0) return std::max(1, n / 24);
    return 1;
}

BspGen::BspGen(int mode, FaceStore& store) : bspOptm(mode), store_(store) {}

BspNode* BspGen::GenerateBspTree(std::vector<Face>* faces) {
    if (!faces) {
        host::Debug::Log("Not able to create Tree with no Faces");
        return nullptr;
    }
    // A mesh without triangles has no splitter and so no tree.
    if (faces->empty()) return nullptr;
    BspNode* root = store_.NewNode(0);
    Partition(root, *faces);
    GetFaces(root, *faces);
    return root;
}

void BspGen::Partition(BspNode* node, std::vector<Face>& faces) {
    if (!node || faces.empty()) {
        faces.clear();
        return;
    }
    const unsigned workers = std::min(store_.Workers(), Parallel::ThreadCount());
    Item root{node, {}};
    root.list.Reserve(faces.size());
    for (const Face& f : faces) root.list.Push(f);
    faces.clear();
    faces.shrink_to_fit();

    if (workers <= 1) {
        BuildSubtree(store_, std::move(root), bspOptm, 0);
        return;
    }
    // Large nodes are partitioned one at a time, each step spread over the workers; the
    // subtrees below them are then built side by side, one worker per subtree.
    std::vector<Item> large;
    std::vector<Item> jobs;
    large.push_back(std::move(root));
    while (!large.empty()) {
        Item it = std::move(large.back());
        large.pop_back();
        if (SearchWork(bspOptm, it.list.size()) < Parallel::MinParallelWork()) {
            jobs.push_back(std::move(it));
            continue;
        }
        FaceList fl, bl;
        PartitionStep(store_, it.node, it.list, bspOptm, 0, workers, fl, bl);
        if (!bl.empty()) {
            it.node->back = store_.NewNode(0);
            large.push_back({it.node->back, std::move(bl)});
        }
        if (!fl.empty()) {
            it.node->front = store_.NewNode(0);
            large.push_back({it.node->front, std::move(fl)});
        }
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Item& a, const Item& b) { return a.list.size() > b.list.size(); });
    Parallel::For(jobs.size(), workers, [&](std::size_t i, unsigned worker) {
        BuildSubtree(store_, std::move(jobs[i]), bspOptm, worker);
    });
}

int BspGen::FindSplitter(const std::vector<Face>& faces, Face& face) const {
    FaceList list;
    list.Reserve(faces.size());
    for (const Face& f : faces) list.Push(f);
    const int k = FindSplitterIn(list, bspOptm, 1);
    face = faces[static_cast<std::size_t>(k)];
    return k;
}

void BspGen::GetFaces(const BspNode* node, std::vector<Face>& list) { BspHelper::FacesFromNodes(node, list); }

void BspHelper::FacesFromNodes(const BspNode* node, std::vector<Face>& list) {
    std::vector<const BspNode*> stack;
    if (node) stack.push_back(node);
    while (!stack.empty()) {
        const BspNode* n = stack.back();
        stack.pop_back();
        if (!(n->flags & BspFlags_IsDestroyed)) list.push_back(n->face);
        // Popped in the order: front subtree, back subtree, then the rest of the chain.
        if (n->planar) stack.push_back(n->planar);
        if (n->back) stack.push_back(n->back);
        if (n->front) stack.push_back(n->front);
    }
}

BspNode* ChainTail(BspNode* head) {
    BspNode* t = head;
    while (t->planar) t = t->planar;
    return t;
}

BspNode* BspGen::AddNode(FaceStore& store, BspNode* parent, BspNode::EBspLocation location, const Face& face, int flags,
                         unsigned worker) {
    BspNode* n = store.NewNode(worker);
    n->face = face;
    n->flags = flags;
    switch (location) {
    case BspNode::BspLocation_Front: parent->front = n; break;
    case BspNode::BspLocation_Back: parent->back = n; break;
    case BspNode::BspLocation_Planar: ChainTail(parent)->planar = n; break;
    }
    return n;
}

void BspGen::AddNodeRecursive(FaceStore& store, BspNode* node, const Face& face, int flags) {
    if (!node) return;
    // A pending piece descends from `node`, or, without one, becomes parent's back child.
    struct Pending {
        BspNode* node;
        BspNode* parent;
        Face face;
    };
    std::vector<Pending> stack{{node, nullptr, face}};
    FaceArena& arena = store.Arena(0);
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (!p.node) {
            AddNode(store, p.parent, BspNode::BspLocation_Back, p.face, flags);
            continue;
        }
        BspNode* at = p.node;
        for (;;) {
            const Face::EPlaneSide side = p.face.Side(at->plane());
            if (side == Face::Side_Front) {
                if (at->front) {
                    at = at->front;
                    continue;
                }
                AddNode(store, at, BspNode::BspLocation_Front, p.face, flags);
            } else if (side == Face::Side_Back) {
                if (at->back) {
                    at = at->back;
                    continue;
                }
                AddNode(store, at, BspNode::BspLocation_Back, p.face, flags);
            } else if (side == Face::Side_Planar) {
                AddNode(store, at, BspNode::BspLocation_Planar, p.face, flags);
            } else {
                Face fp, bp;
                p.face.Split(at->plane(), fp, bp, arena);
                // The front piece first, then the back piece (the two subtrees are disjoint).
                stack.push_back({at->back, at, bp});
                if (at->front)
                    stack.push_back({at->front, nullptr, fp});
                else
                    AddNode(store, at, BspNode::BspLocation_Front, fp, flags);
            }
            break;
        }
    }
}

} // namespace Manual::CSG
