#include "tools/csg/BspGen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/core/Log.h"
#include "tools/csg/ConvexChain.h"
#include "tools/csg/CsgOperation.h"
#include "tools/csg/Parallel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Manual::CSG {
namespace {

// ---- the face list of one node being partitioned ----
//
// The splitter search classifies every face against about twelve planes per node, which
// is nearly all of the engine's time. Beside the faces, the list keeps the first three
// corners and the normal of every face in blocks of four lanes per coordinate, so the
// classification runs on vector registers. Each lane computes exactly what Face::Side
// computes, with the same operations in the same order; faces with more than three
// corners are counted by Face::Side itself.
constexpr int kLanes = 4; // one SSE or NEON register of floats
typedef float VF __attribute__((vector_size(kLanes * sizeof(float))));
typedef int VI __attribute__((vector_size(kLanes * sizeof(int))));

struct TriBlock {
    VF x0, y0, z0, x1, y1, z1, x2, y2, z2, nx, ny, nz, dd; // dd: the plane's distance
};

// Counts of the list's faces against each face's own plane, four faces to a block.
struct CountBlock {
    VI front, back, planar, split;
};

struct FaceList {
    std::vector<Face> faces;      // the list is faces[start, end)
    std::vector<TriBlock> blocks; // lane i belongs to faces[i]
    std::vector<std::uint32_t> polys; // ascending indices of the faces that are not triangles
    std::size_t start = 0;
    // When set, counts[i] holds the sides of the whole list against faces[i]'s plane, so the
    // splitter search reads them instead of classifying; kept up to date step by step while
    // each step removes only a few faces (the trees of convex shapes).
    bool hasCounts = false;
    std::vector<CountBlock> counts;
    // Search work of the steps in a row that removed only a few faces.
    std::size_t chainWork = 0;
    // The list is checked for convexity (see ConvexChain.h) when it has at most this many
    // faces; a failed check halves it, so a list that is not convex is not checked at every step.
    std::size_t convexCheckAt = SIZE_MAX;

    std::size_t size() const { return faces.size() - start; }
    bool empty() const { return size() == 0; }
    void Reserve(std::size_t n) {
        faces.reserve(n);
        blocks.reserve(n / kLanes + 1);
    }
    void SetLane(std::size_t i, const Face& f) {
        TriBlock& b = blocks[i / kLanes];
        const int l = static_cast<int>(i % kLanes);
        const Vector3* v = f.vertices;
        const int c1 = f.count > 1 ? 1 : 0, c2 = f.count > 2 ? 2 : c1;
        b.x0[l] = v[0].x, b.y0[l] = v[0].y, b.z0[l] = v[0].z;
        b.x1[l] = v[c1].x, b.y1[l] = v[c1].y, b.z1[l] = v[c1].z;
        b.x2[l] = v[c2].x, b.y2[l] = v[c2].y, b.z2[l] = v[c2].z;
        b.nx[l] = f.plane.normal.x, b.ny[l] = f.plane.normal.y, b.nz[l] = f.plane.normal.z;
        b.dd[l] = f.plane.distance;
    }
    void Push(const Face& f) {
        const std::size_t i = faces.size();
        faces.push_back(f);
        if (i % kLanes == 0) blocks.emplace_back();
        SetLane(i, f);
        if (f.count != 3) polys.push_back(static_cast<std::uint32_t>(i));
    }
};

struct Counts {
    long long front = 0, back = 0, planar = 0, split = 0;
    void Add(int s, long long k = 1) {
        switch (s) {
        case Face::Side_Front: front += k; break;
        case Face::Side_Back: back += k; break;
        case Face::Side_Planar: planar += k; break;
        default: split += k; break;
        }
    }
};

// (double)c > 0.1 for a float c is the same as c >= 0.1f, since 0.1f is the first float
// above 0.1; the lanes use the float form.
constexpr float kPlanarCos = 0.1f;

// Side of lane l, as Face::Side gives it for a triangle.
inline int LaneSide(const TriBlock& b, int l, const Plane& pl) {
    const float eps = GlobalSettings::Epsilonf;
    const float nx = pl.normal.x, ny = pl.normal.y, nz = pl.normal.z, d = pl.distance;
    const float t0 = nx * b.x0[l] + ny * b.y0[l] + nz * b.z0[l] + d;
    const float t1 = nx * b.x1[l] + ny * b.y1[l] + nz * b.z1[l] + d;
    const float t2 = nx * b.x2[l] + ny * b.y2[l] + nz * b.z2[l] + d;
    const bool f = t0 >= -eps && t1 >= -eps && t2 >= -eps;
    const bool bk = t0 <= eps && t1 <= eps && t2 <= eps;
    const bool p = f && bk;
    const float c = std::fabs(b.nx[l] * nx + b.ny[l] * ny + b.nz[l] * nz);
    if (p && c >= kPlanarCos) return Face::Side_Planar;
    if (f) return Face::Side_Front;
    if (bk) return Face::Side_Back;
    return Face::Side_Split;
}

// The masks (all bits set or none) of the lanes of a block.
struct BlockSides {
    VI front, back, planar;
};
inline BlockSides SidesOfBlock(const TriBlock& b, VF nx, VF ny, VF nz, VF d) {
    const VF eps = VF{} + GlobalSettings::Epsilonf, neps = VF{} - GlobalSettings::Epsilonf;
    const VF t0 = nx * b.x0 + ny * b.y0 + nz * b.z0 + d;
    const VF t1 = nx * b.x1 + ny * b.y1 + nz * b.z1 + d;
    const VF t2 = nx * b.x2 + ny * b.y2 + nz * b.z2 + d;
    const VI f = (t0 >= neps) & (t1 >= neps) & (t2 >= neps);
    const VI bk = (t0 <= eps) & (t1 <= eps) & (t2 <= eps);
    const VF c = b.nx * nx + b.ny * ny + b.nz * nz;
    const VF absC = (VF)((VI)c & 0x7fffffff); // clears the sign bit, as fabs does
    const VI planar = f & bk & (absC >= (VF{} + kPlanarCos));
    const VI front = ~planar & f;
    const VI back = ~planar & ~f & bk;
    return {front, back, planar};
}

inline VF Splat(float x) { return VF{} + x; }

// Sides of faces [begin, end) into sides[i - list.start].
void SidesRange(const FaceList& list, std::size_t begin, std::size_t end, const Plane& pl, std::uint8_t* sides) {
    std::uint8_t* out = sides - list.start;
    std::size_t i = begin;
    for (; i < end && i % kLanes != 0; ++i) out[i] = std::uint8_t(LaneSide(list.blocks[i / kLanes], int(i % kLanes), pl));
    const VF nx = Splat(pl.normal.x), ny = Splat(pl.normal.y), nz = Splat(pl.normal.z), d = Splat(pl.distance);
    for (; i + kLanes <= end; i += kLanes) {
        const BlockSides s = SidesOfBlock(list.blocks[i / kLanes], nx, ny, nz, d);
        // front 0, back 1, planar 2, split 3
        const VI code = (3 & ~(s.front | s.back | s.planar)) | (s.back & 1) | (s.planar & 2);
        for (int l = 0; l < kLanes; ++l) out[i + l] = std::uint8_t(code[l]);
    }
    for (; i < end; ++i) out[i] = std::uint8_t(LaneSide(list.blocks[i / kLanes], int(i % kLanes), pl));
    auto it = std::lower_bound(list.polys.begin(), list.polys.end(), static_cast<std::uint32_t>(begin));
    for (; it != list.polys.end() && *it < end; ++it) out[*it] = std::uint8_t(list.faces[*it].Side(pl));
}

// Faces per parallel task: 4096 by default, fewer when tests lower the parallel threshold
// so that small inputs are spread over several tasks too.
std::size_t ChunkFaces() { return std::clamp<std::size_t>(Parallel::MinParallelWork() / 8, 64, 4096); }

// Counts of faces [begin, end) (absolute indices) against one plane, four lanes at a time.
void CountRangeGeneric(const FaceList& list, std::size_t begin, std::size_t end, const Plane& pl, Counts& out) {
    std::size_t i = begin;
    for (; i < end && i % kLanes != 0; ++i) out.Add(LaneSide(list.blocks[i / kLanes], int(i % kLanes), pl));
    const VF nx = Splat(pl.normal.x), ny = Splat(pl.normal.y), nz = Splat(pl.normal.z), d = Splat(pl.distance);
    VI cf = VI{}, cb = VI{}, cp = VI{};
    std::size_t blocks = 0;
    for (; i + kLanes <= end; i += kLanes, ++blocks) {
        const BlockSides bs = SidesOfBlock(list.blocks[i / kLanes], nx, ny, nz, d);
        cf -= bs.front;
        cb -= bs.back;
        cp -= bs.planar;
    }
    long long f = 0, b = 0, p = 0;
    for (int l = 0; l < kLanes; ++l) f += cf[l], b += cb[l], p += cp[l];
    out.front += f;
    out.back += b;
    out.planar += p;
    out.split += static_cast<long long>(blocks) * kLanes - f - b - p;
    for (; i < end; ++i) out.Add(LaneSide(list.blocks[i / kLanes], int(i % kLanes), pl));
}

#if defined(__x86_64__)
// The same on eight lanes (two blocks) at a time, for processors with AVX2. The operations
// are the same IEEE single-precision ones in the same order (no fused multiply-add), so
// the counts are the same as the four-lane code's.
__attribute__((target("avx2,popcnt"))) void CountRangeAvx2(const FaceList& list, std::size_t begin, std::size_t end,
                                                           const Plane& pl, Counts& out) {
    std::size_t i = begin;
    for (; i < end && i % (2 * kLanes) != 0; ++i) out.Add(LaneSide(list.blocks[i / kLanes], int(i % kLanes), pl));
    const __m256 nx = _mm256_set1_ps(pl.normal.x), ny = _mm256_set1_ps(pl.normal.y), nz = _mm256_set1_ps(pl.normal.z);
    const __m256 d = _mm256_set1_ps(pl.distance);
    const __m256 eps = _mm256_set1_ps(GlobalSettings::Epsilonf), neps = _mm256_set1_ps(-GlobalSettings::Epsilonf);
    const __m256 cut = _mm256_set1_ps(kPlanarCos);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    long long f = 0, b = 0, p = 0, all = 0;
#define TUVO_LOAD(lo, hi)                                                                            \
    _mm256_insertf128_ps(_mm256_castps128_ps256(reinterpret_cast<const __m128&>(lo)),                         \
                         reinterpret_cast<const __m128&>(hi), 1)
#define TUVO_DIST(x, y, z)                                                                                   \
    _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, x), _mm256_mul_ps(ny, y)), _mm256_mul_ps(nz, z)), d)
    for (; i + 2 * kLanes <= end; i += 2 * kLanes) {
        const TriBlock& lo = list.blocks[i / kLanes];
        const TriBlock& hi = list.blocks[i / kLanes + 1];
        const __m256 t0 = TUVO_DIST(TUVO_LOAD(lo.x0, hi.x0), TUVO_LOAD(lo.y0, hi.y0), TUVO_LOAD(lo.z0, hi.z0));
        const __m256 t1 = TUVO_DIST(TUVO_LOAD(lo.x1, hi.x1), TUVO_LOAD(lo.y1, hi.y1), TUVO_LOAD(lo.z1, hi.z1));
        const __m256 t2 = TUVO_DIST(TUVO_LOAD(lo.x2, hi.x2), TUVO_LOAD(lo.y2, hi.y2), TUVO_LOAD(lo.z2, hi.z2));
        const __m256 fm = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(t0, neps, _CMP_GE_OQ), _mm256_cmp_ps(t1, neps, _CMP_GE_OQ)),
                                        _mm256_cmp_ps(t2, neps, _CMP_GE_OQ));
        const __m256 bm = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(t0, eps, _CMP_LE_OQ), _mm256_cmp_ps(t1, eps, _CMP_LE_OQ)),
                                        _mm256_cmp_ps(t2, eps, _CMP_LE_OQ));
        const __m256 c = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(TUVO_LOAD(lo.nx, hi.nx), nx), _mm256_mul_ps(TUVO_LOAD(lo.ny, hi.ny), ny)),
                                       _mm256_mul_ps(TUVO_LOAD(lo.nz, hi.nz), nz));
        const __m256 pm = _mm256_and_ps(_mm256_and_ps(fm, bm), _mm256_cmp_ps(_mm256_and_ps(c, absMask), cut, _CMP_GE_OQ));
        const __m256 front = _mm256_andnot_ps(pm, fm);
        const __m256 back = _mm256_andnot_ps(pm, _mm256_andnot_ps(fm, bm));
        f += _mm_popcnt_u32(unsigned(_mm256_movemask_ps(front)));
        b += _mm_popcnt_u32(unsigned(_mm256_movemask_ps(back)));
        p += _mm_popcnt_u32(unsigned(_mm256_movemask_ps(pm)));
        all += 2 * kLanes;
    }
    out.front += f;
    out.back += b;
    out.planar += p;
    out.split += all - f - b - p;
    for (; i < end; ++i) out.Add(LaneSide(list.blocks[i / kLanes], int(i % kLanes), pl));
#undef TUVO_LOAD
#undef TUVO_DIST
}
const bool g_hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
std::atomic<bool> g_avx2{g_hasAvx2};
#endif

void CountRange(const FaceList& list, std::size_t begin, std::size_t end, const Plane& pl, Counts& out) {
#if defined(__x86_64__)
    if (g_avx2.load(std::memory_order_relaxed))
        CountRangeAvx2(list, begin, end, pl, out);
    else
#endif
        CountRangeGeneric(list, begin, end, pl, out);
    // Faces with more corners: their lane saw only three of them.
    auto it = std::lower_bound(list.polys.begin(), list.polys.end(), static_cast<std::uint32_t>(begin));
    for (; it != list.polys.end() && *it < end; ++it) {
        out.Add(LaneSide(list.blocks[*it / kLanes], int(*it % kLanes), pl), -1);
        out.Add(list.faces[*it].Side(pl));
    }
}

// One node's search is spread over the helpers only when it is large: a tree of a convex
// shape has as many levels as faces, and a level that waits for a helper the system has
// not scheduled loses more than the helpers win, so small levels stay on one thread and
// only the independent subtrees below them are built side by side.
std::size_t LevelWork() { return Parallel::MinParallelWork() * 8; }

Counts CountsOf(const FaceList& list, std::size_t i) {
    const CountBlock& b = list.counts[i / kLanes];
    const int l = int(i % kLanes);
    Counts c;
    c.front = b.front[l], c.back = b.back[l], c.planar = b.planar[l], c.split = b.split[l];
    return c;
}
void SetCounts(FaceList& list, std::size_t i, const Counts& c) {
    CountBlock& b = list.counts[i / kLanes];
    const int l = int(i % kLanes);
    b.front[l] = int(c.front), b.back[l] = int(c.back), b.planar[l] = int(c.planar), b.split[l] = int(c.split);
}

// For each face g of gs (with its sign), adds the sign to the count of g's side against the
// plane of every face in [begin, end), as Face::Side(g, that plane) gives it. One sweep over
// the list serves all of them.
struct SignedFace {
    const Face* face;
    int sign;
};
std::size_t AddSidesOfGeneric(FaceList& list, std::size_t i, std::size_t end, const std::vector<SignedFace>& gs);

#if defined(__x86_64__)
// Eight lanes (two blocks) at a time with AVX2: the same operations in the same order.
// Returns where it stopped; the caller finishes the rest.
__attribute__((target("avx2"))) std::size_t AddSidesOfAvx2(FaceList& list, std::size_t i, std::size_t end,
                                                           const std::vector<SignedFace>& gs) {
    const __m256 eps = _mm256_set1_ps(GlobalSettings::Epsilonf), neps = _mm256_set1_ps(-GlobalSettings::Epsilonf);
    const __m256 cut = _mm256_set1_ps(kPlanarCos);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 ones = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
#define TUVO_LOAD(lo, hi)                                                                                    \
    _mm256_insertf128_ps(_mm256_castps128_ps256(reinterpret_cast<const __m128&>(lo)),                         \
                         reinterpret_cast<const __m128&>(hi), 1)
    for (; i + 2 * kLanes <= end; i += 2 * kLanes) {
        const TriBlock& lo = list.blocks[i / kLanes];
        const TriBlock& hi = list.blocks[i / kLanes + 1];
        CountBlock& clo = list.counts[i / kLanes];
        CountBlock& chi = list.counts[i / kLanes + 1];
        const __m256 nx = TUVO_LOAD(lo.nx, hi.nx), ny = TUVO_LOAD(lo.ny, hi.ny), nz = TUVO_LOAD(lo.nz, hi.nz);
        const __m256 dd = TUVO_LOAD(lo.dd, hi.dd);
        for (const SignedFace& sg : gs) {
            const Face& g = *sg.face;
            __m256 f = ones, bk = ones;
            for (int v = 0; v < g.count; ++v) {
                const Vector3 p = g.vertices[v];
                const __m256 t = _mm256_add_ps(
                    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(p.x)), _mm256_mul_ps(ny, _mm256_set1_ps(p.y))),
                                  _mm256_mul_ps(nz, _mm256_set1_ps(p.z))),
                    dd);
                f = _mm256_and_ps(f, _mm256_cmp_ps(t, neps, _CMP_GE_OQ));
                bk = _mm256_and_ps(bk, _mm256_cmp_ps(t, eps, _CMP_LE_OQ));
            }
            const __m256 c = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(g.plane.normal.x), nx),
                                                         _mm256_mul_ps(_mm256_set1_ps(g.plane.normal.y), ny)),
                                           _mm256_mul_ps(_mm256_set1_ps(g.plane.normal.z), nz));
            const __m256 planar = _mm256_and_ps(_mm256_and_ps(f, bk), _mm256_cmp_ps(_mm256_and_ps(c, absMask), cut, _CMP_GE_OQ));
            const __m256 front = _mm256_andnot_ps(planar, f);
            const __m256 back = _mm256_andnot_ps(planar, _mm256_andnot_ps(f, bk));
            const __m256 split = _mm256_xor_ps(_mm256_or_ps(planar, _mm256_or_ps(front, back)), ones);
            const __m128i sign = _mm_set1_epi32(sg.sign);
#define TUVO_ADD(lane, mask, half)                                                                             \
    lane = (VI)_mm_add_epi32(                                                                                   \
        (__m128i)lane,                                                                                          \
        _mm_and_si128(_mm_castps_si128(half ? _mm256_extractf128_ps(mask, 1) : _mm256_castps256_ps128(mask)), sign))
            TUVO_ADD(clo.front, front, 0), TUVO_ADD(chi.front, front, 1);
            TUVO_ADD(clo.back, back, 0), TUVO_ADD(chi.back, back, 1);
            TUVO_ADD(clo.planar, planar, 0), TUVO_ADD(chi.planar, planar, 1);
            TUVO_ADD(clo.split, split, 0), TUVO_ADD(chi.split, split, 1);
#undef TUVO_ADD
        }
    }
#undef TUVO_LOAD
    return i;
}
#endif

void AddSidesOf(FaceList& list, std::size_t begin, std::size_t end, const std::vector<SignedFace>& gs) {
    std::size_t i = begin;
    auto scalar = [&](std::size_t at) {
        Counts c = CountsOf(list, at);
        for (const SignedFace& g : gs) c.Add(g.face->Side(list.faces[at].plane), g.sign);
        SetCounts(list, at, c);
    };
    for (; i < end && i % kLanes != 0; ++i) scalar(i);
#if defined(__x86_64__)
    if (g_avx2.load(std::memory_order_relaxed)) {
        if (i < end && (i / kLanes) % 2 != 0 && i + kLanes <= end) i = AddSidesOfGeneric(list, i, i + kLanes, gs);
        if ((i / kLanes) % 2 == 0) i = AddSidesOfAvx2(list, i, end, gs);
    }
#endif
    i = AddSidesOfGeneric(list, i, end, gs);
    for (; i < end; ++i) scalar(i);
}

// Four lanes at a time from an aligned i; returns where it stopped.
std::size_t AddSidesOfGeneric(FaceList& list, std::size_t i, std::size_t end, const std::vector<SignedFace>& gs) {
    const VF eps = Splat(GlobalSettings::Epsilonf), neps = Splat(-GlobalSettings::Epsilonf);
    const VF cut = Splat(kPlanarCos);
    for (; i + kLanes <= end; i += kLanes) {
        const TriBlock& b = list.blocks[i / kLanes];
        CountBlock& cb = list.counts[i / kLanes];
        for (const SignedFace& sg : gs) {
            const Face& g = *sg.face;
            VI f = VI{} - 1, bk = VI{} - 1;
            for (int v = 0; v < g.count; ++v) {
                const Vector3 p = g.vertices[v];
                const VF t = b.nx * Splat(p.x) + b.ny * Splat(p.y) + b.nz * Splat(p.z) + b.dd;
                f &= (t >= neps);
                bk &= (t <= eps);
            }
            const VF c = Splat(g.plane.normal.x) * b.nx + Splat(g.plane.normal.y) * b.ny + Splat(g.plane.normal.z) * b.nz;
            const VF absC = (VF)((VI)c & 0x7fffffff);
            const VI planar = f & bk & (absC >= cut);
            const VI front = ~planar & f;
            const VI back = ~planar & ~f & bk;
            const VI split = ~(planar | front | back);
            const VI one = VI{} + sg.sign;
            cb.front += front & one;
            cb.back += back & one;
            cb.planar += planar & one;
            cb.split += split & one;
        }
    }
    return i;
}

// Counts for every face of the list against its own plane, from scratch.
void CountAll(FaceList& list, unsigned workers) {
    const std::size_t begin = list.start, end = list.faces.size();
    list.counts.assign(list.blocks.size(), CountBlock{});
    // Tasks own whole blocks, so no two write the same block.
    const std::size_t per = std::max<std::size_t>(kLanes, (end - begin) / (8 * std::max(1u, workers)) / kLanes * kLanes);
    const std::size_t first = begin / kLanes * kLanes;
    const std::size_t tasks = (end - first + per - 1) / per;
    auto run = [&](std::size_t t, unsigned) {
        for (std::size_t i = std::max(begin, first + t * per), e = std::min(end, first + (t + 1) * per); i < e; ++i) {
            Counts c;
            CountRange(list, begin, end, list.faces[i].plane, c);
            SetCounts(list, i, c);
        }
    };
    if (workers > 1)
        Parallel::For(tasks, workers, run);
    else
        for (std::size_t t = 0; t < tasks; ++t) run(t, 0);
    list.hasCounts = true;
}

// Index (within the list) of the splitter.
int FindSplitterIn(const FaceList& list, int bspOptm, unsigned workers) {
    const int n = static_cast<int>(list.size());
    const int step = BspGen::SplitterStep(bspOptm, n);
    std::vector<int> candidates;
    for (int i = 0; i < n; i += step) candidates.push_back(i);
    const std::size_t nc = candidates.size();
    std::vector<Counts> counts(nc);
    const std::size_t begin = list.start, end = list.faces.size();
    auto planeOf = [&](std::size_t c) -> const Plane& { return list.faces[begin + std::size_t(candidates[c])].plane; };
    if (list.hasCounts) {
        for (std::size_t c = 0; c < nc; ++c) counts[c] = CountsOf(list, begin + std::size_t(candidates[c]));
    } else if (workers > 1 && nc * static_cast<std::size_t>(n) >= LevelWork()) {
        const std::size_t kChunk = ChunkFaces();
        const std::size_t chunks = (static_cast<std::size_t>(n) + kChunk - 1) / kChunk;
        std::vector<Counts> partial(nc * chunks);
        Parallel::For(nc * chunks, workers, [&](std::size_t task, unsigned) {
            const std::size_t c = task / chunks, k = task % chunks;
            CountRange(list, begin + k * kChunk, std::min(end, begin + (k + 1) * kChunk), planeOf(c), partial[task]);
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
        for (std::size_t c = 0; c < nc; ++c) CountRange(list, begin, end, planeOf(c), counts[c]);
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

std::atomic<bool> g_followCounts{true};

std::size_t SearchWork(int bspOptm, std::size_t n) {
    const int step = BspGen::SplitterStep(bspOptm, static_cast<int>(n));
    return (n + static_cast<std::size_t>(step) - 1) / static_cast<std::size_t>(step) * n;
}

struct Item {
    BspNode* node;
    FaceList list;
};

// One partition step: the node takes its splitter, coplanar faces join its chain, faces
// in front (and front pieces) go to frontList, and `list` keeps the faces behind (and back
// pieces) in their order. The back list is made in place: the faces behind the last face
// that leaves stay where they are, the others move up, so a node whose removed faces come
// first (the usual case for convex shapes) moves nothing.
// workers: for the splitter search of this step; countWorkers: for counting a whole list
// afresh, which happens once for a long chain and is worth the helpers even where a step is not.
void PartitionStep(FaceStore& store, BspNode* node, FaceList& list, int bspOptm, unsigned worker, unsigned workers,
                   unsigned countWorkers, FaceList& frontList) {
    const std::size_t searchWork = SearchWork(bspOptm, list.size());
    const std::size_t k = list.start + static_cast<std::size_t>(FindSplitterIn(list, bspOptm, workers));
    node->face = list.faces[k];
    node->front = node->back = node->planar = nullptr;
    const Plane pl = node->face.plane;
    const std::size_t begin = list.start, end = list.faces.size(), n = end - begin;
    const std::size_t splitterAt = k - begin;

    thread_local std::vector<std::uint8_t> sides;
    const Counts splitterCounts = list.hasCounts ? CountsOf(list, k) : Counts{};
    if (list.hasCounts && splitterCounts.front == 0 && splitterCounts.split == 0) {
        // Every face but the coplanar ones lies behind: find those and stop.
        sides.assign(n, Face::Side_Back);
        long long planarLeft = splitterCounts.planar - 1; // the splitter is one of them
        for (std::size_t r = 0; r < n && planarLeft > 0; ++r) {
            if (r == splitterAt) continue;
            const Face::EPlaneSide side = list.faces[begin + r].Side(pl);
            sides[r] = std::uint8_t(side);
            if (side == Face::Side_Planar) --planarLeft;
        }
    } else {
        sides.resize(n);
        if (workers > 1 && n * 4 >= LevelWork()) {
            const std::size_t kChunk = ChunkFaces();
            const std::size_t chunks = (n + kChunk - 1) / kChunk;
            // `sides` is this thread's own; the helpers write through the pointer.
            std::uint8_t* out = sides.data();
            Parallel::For(chunks, workers, [&, out](std::size_t c, unsigned) {
                SidesRange(list, begin + c * kChunk, std::min(end, begin + (c + 1) * kChunk), pl, out);
            });
        } else {
            SidesRange(list, begin, end, pl, sides.data());
        }
    }
    sides[splitterAt] = 0xff;

    // Front list, chain and split pieces, in list order.
    FaceArena& arena = store.Arena(worker);
    BspNode* tail = node;
    thread_local std::vector<Face> backPieces;
    thread_local std::vector<std::size_t> leaving;
    backPieces.clear();
    leaving.clear();
    std::size_t lastChange = SIZE_MAX;
    for (std::size_t r = 0; r < n; ++r) {
        // Skip eight faces behind the plane at a time: most faces of a node usually are.
        while (r + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, sides.data() + r, 8);
            if (word != 0x0101010101010101ull) break;
            r += 8;
        }
        if (r >= n) break;
        const std::uint8_t s = sides[r];
        if (s == Face::Side_Back) continue;
        lastChange = r;
        leaving.push_back(r);
        const Face& f = list.faces[begin + r];
        if (s == Face::Side_Front) {
            frontList.Push(f);
        } else if (s == Face::Side_Planar) {
            BspNode* c = store.NewNode(worker);
            c->face = f;
            tail->planar = c;
            tail = c;
        } else if (s == Face::Side_Split) {
            Face fp, bp;
            f.Split(pl, fp, bp, arena);
            frontList.Push(fp);
            backPieces.push_back(bp);
        }
    }
    if (lastChange == SIZE_MAX) return;

    // A step that removes only a few faces: the counts of the rest can follow it for less
    // than a search would cost; otherwise they are dropped.
    const std::size_t changes = leaving.size() + 3 * backPieces.size();
    const bool fewChanges = changes <= 6;
    if (list.hasCounts && fewChanges) {
        thread_local std::vector<SignedFace> changed;
        changed.clear();
        for (std::size_t r : leaving) changed.push_back({&list.faces[begin + r], -1});
        for (const Face& piece : backPieces) changed.push_back({&piece, +1});
        AddSidesOf(list, begin, end, changed);
    } else {
        list.hasCounts = false;
    }

    // The back list, compacted towards the end of the arrays.
    const std::size_t keepFrom = begin + lastChange + 1; // untouched from here on
    std::vector<std::uint32_t> movedPolys;
    thread_local std::vector<std::size_t> piecesAt;
    piecesAt.clear();
    std::size_t w = keepFrom; // one past the next slot to write
    std::size_t piece = backPieces.size();
    for (std::size_t i = keepFrom; i-- > begin;) {
        const std::uint8_t s = sides[i - begin];
        if (s == Face::Side_Back) {
            --w;
            if (w != i) {
                list.faces[w] = list.faces[i];
                list.SetLane(w, list.faces[w]);
                if (list.hasCounts) SetCounts(list, w, CountsOf(list, i));
            }
        } else if (s == Face::Side_Split) {
            --w;
            list.faces[w] = backPieces[--piece];
            list.SetLane(w, list.faces[w]);
            piecesAt.push_back(w);
        } else {
            continue;
        }
        if (list.faces[w].count != 3) movedPolys.push_back(static_cast<std::uint32_t>(w));
    }
    std::reverse(movedPolys.begin(), movedPolys.end());
    auto untouched = std::lower_bound(list.polys.begin(), list.polys.end(), static_cast<std::uint32_t>(keepFrom));
    movedPolys.insert(movedPolys.end(), untouched, list.polys.end());
    list.polys = std::move(movedPolys);
    list.start = w;
    if (list.empty()) return;

    if (list.hasCounts) {
        // A piece's own plane is new: its counts are taken afresh.
        for (std::size_t at : piecesAt) {
            Counts c;
            CountRange(list, list.start, end, list.faces[at].plane, c);
            SetCounts(list, at, c);
        }
        return;
    }
    // Ski rental: once the steps that removed few faces have cost an eighth of counting the
    // rest against each other, count them and follow the counts from now on.
    list.chainWork = fewChanges ? list.chainWork + searchWork : 0;
    const std::size_t m = list.size();
    if (fewChanges && m >= 64 && list.chainWork * 8 >= m * m && g_followCounts.load(std::memory_order_relaxed))
        CountAll(list, countWorkers);
}

// Builds the item's subtree as a chain when its list is convex; otherwise lowers the size
// at which the list is checked again.
bool TryChain(FaceStore& store, Item& it, unsigned worker, unsigned workers) {
    const std::size_t n = it.list.size();
    if (n < ConvexChainMinFaces() || n > it.list.convexCheckAt) return false;
    std::vector<std::vector<std::uint32_t>> planar;
    const Face* faces = it.list.faces.data() + it.list.start;
    if (CertifyConvex(faces, n, workers, planar)) {
        BuildChain(store, it.node, faces, n, planar, worker);
        return true;
    }
    it.list.convexCheckAt = n / 2;
    return false;
}

// Builds the whole subtree of an item on one worker, without recursion.
void BuildSubtree(FaceStore& store, Item item, int bspOptm, unsigned worker, unsigned countWorkers) {
    std::vector<Item> stack;
    stack.push_back(std::move(item));
    while (!stack.empty()) {
        Item it = std::move(stack.back());
        stack.pop_back();
        if (TryChain(store, it, worker, 1)) continue;
        FaceList fl;
        fl.convexCheckAt = it.list.convexCheckAt;
        PartitionStep(store, it.node, it.list, bspOptm, worker, 1, countWorkers, fl);
        if (!it.list.empty()) {
            it.node->back = store.NewNode(worker);
            stack.push_back({it.node->back, std::move(it.list)});
        }
        if (!fl.empty()) {
            it.node->front = store.NewNode(worker);
            stack.push_back({it.node->front, std::move(fl)});
        }
    }
}


} // namespace

bool BspGen::UseWideLanes(bool on) {
#if defined(__x86_64__)
    return g_avx2.exchange(on && g_hasAvx2);
#else
    (void)on;
    return false;
#endif
}

bool BspGen::FollowCounts(bool on) { return g_followCounts.exchange(on); }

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
    BspNode* root = store_.NewNode(Parallel::CurrentWorker());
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
    // The allocator of the thread that builds; tree builds may run side by side.
    const unsigned home = Parallel::CurrentWorker();
    Item root{node, {}};
    root.list.Reserve(faces.size());
    for (const Face& f : faces) root.list.Push(f);
    faces.clear();
    faces.shrink_to_fit();

    if (workers <= 1 || home != 0) {
        BuildSubtree(store_, std::move(root), bspOptm, home, home == 0 ? workers : 1);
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
        if (SearchWork(bspOptm, it.list.size()) < LevelWork()) {
            jobs.push_back(std::move(it));
            continue;
        }
        if (TryChain(store_, it, home, workers)) continue;
        FaceList fl;
        fl.convexCheckAt = it.list.convexCheckAt;
        PartitionStep(store_, it.node, it.list, bspOptm, home, workers, workers, fl);
        if (!it.list.empty()) {
            it.node->back = store_.NewNode(home);
            large.push_back({it.node->back, std::move(it.list)});
        }
        if (!fl.empty()) {
            it.node->front = store_.NewNode(home);
            large.push_back({it.node->front, std::move(fl)});
        }
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Item& a, const Item& b) { return a.list.size() > b.list.size(); });
    // A single subtree may still count a long chain with the helpers; several share them.
    const unsigned countWorkers = jobs.size() == 1 ? workers : 1;
    Parallel::For(jobs.size(), workers, [&](std::size_t i, unsigned worker) {
        BuildSubtree(store_, std::move(jobs[i]), bspOptm, worker, countWorkers);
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

FrontRuns::~FrontRuns() {
    for (BspNode* x : marked_) x->frontRun = BspNode::kNoRun;
}

void FrontRuns::Append(std::uint32_t run, BspNode* node) {
    Run& r = runs_[run];
    const std::size_t i = r.nodes.size();
    r.nodes.push_back(node);
    if (i % kLanes == 0)
        for (std::vector<float>* a : {&r.nx, &r.ny, &r.nz, &r.d}) a->resize(i + kLanes, 0.0f);
    const Plane& pl = node->plane();
    r.nx[i] = pl.normal.x, r.ny[i] = pl.normal.y, r.nz[i] = pl.normal.z, r.d[i] = pl.distance;
    node->frontRun = run;
    node->frontRunPos = static_cast<std::uint32_t>(i);
    marked_.push_back(node);
}

void FrontRuns::Attach(BspNode* parent, BspNode* child) {
    if (parent->frontRun != BspNode::kNoRun) {
        // A node of a chain other than its last has its front child already.
        if (parent->frontRunPos + 1 == runs_[parent->frontRun].nodes.size()) {
            Append(parent->frontRun, child);
            return;
        }
        runs_.emplace_back();
        Append(static_cast<std::uint32_t>(runs_.size() - 1), child);
        return;
    }
    runs_.emplace_back();
    const auto id = static_cast<std::uint32_t>(runs_.size() - 1);
    Append(id, parent);
    Append(id, child);
}

std::uint32_t FrontRuns::FirstNotInFront(std::uint32_t run, std::uint32_t pos, const Face& face) const {
    // In front means every corner at or above -eps, unless every corner is within the
    // tolerance and the planes are near parallel (coplanar): the lanes compute what
    // Face::Side computes, with the same operations in the same order.
    const Run& r = runs_[run];
    const std::size_t n = r.nodes.size();
    const VF eps = Splat(GlobalSettings::Epsilonf), neps = Splat(-GlobalSettings::Epsilonf);
    const VF cut = Splat(kPlanarCos);
    const VF fx = Splat(face.plane.normal.x), fy = Splat(face.plane.normal.y), fz = Splat(face.plane.normal.z);
    for (std::size_t q = pos / kLanes * kLanes; q < n; q += kLanes) {
        VF nx, ny, nz, d;
        std::memcpy(&nx, &r.nx[q], sizeof nx);
        std::memcpy(&ny, &r.ny[q], sizeof ny);
        std::memcpy(&nz, &r.nz[q], sizeof nz);
        std::memcpy(&d, &r.d[q], sizeof d);
        VI allFront = VI{} - 1, allBack = VI{} - 1;
        for (int v = 0; v < face.count; ++v) {
            const Vector3 p = face.vertices[v];
            const VF t = nx * Splat(p.x) + ny * Splat(p.y) + nz * Splat(p.z) + d;
            allFront &= (t >= neps);
            allBack &= (t <= eps);
        }
        const VF c = fx * nx + fy * ny + fz * nz;
        const VF absC = (VF)((VI)c & 0x7fffffff);
        const VI planar = allFront & allBack & (absC >= cut);
        const VI notInFront = ~allFront | planar;
        for (int l = 0; l < kLanes; ++l)
            if (q + std::size_t(l) >= pos && q + std::size_t(l) < n && notInFront[l]) return static_cast<std::uint32_t>(q + std::size_t(l));
    }
    return static_cast<std::uint32_t>(n);
}

void BspGen::AddNodeRecursive(FaceStore& store, BspNode* node, const Face& face, int flags, const PlaneRuns* runs,
                              FrontRuns* fronts) {
    if (!node) return;
    // A pending piece descends from `node`, or, without one, becomes parent's back child.
    struct Pending {
        BspNode* node;
        BspNode* parent;
        Face face;
    };
    std::vector<Pending> stack{{node, nullptr, face}};
    const unsigned worker = Parallel::CurrentWorker();
    FaceArena& arena = store.Arena(worker);
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (!p.node) {
            AddNode(store, p.parent, BspNode::BspLocation_Back, p.face, flags, worker);
            continue;
        }
        BspNode* at = p.node;
        for (;;) {
            if (runs && at->run != BspNode::kNoRun) {
                // Insertion gives run nodes front children and the last node of a run a back
                // child, so the node where the face stops is looked at as it is now; the links
                // the runs pass (back links inside a run) never change.
                const std::uint32_t q = runs->FirstNotBehind(at->run, at->runPos, p.face);
                if (q == runs->Length(at->run)) {
                    BspNode* last = const_cast<BspNode*>(runs->NodeAt(at->run, q - 1));
                    if (last->back) {
                        at = last->back;
                        continue;
                    }
                    AddNode(store, last, BspNode::BspLocation_Back, p.face, flags, worker);
                    break;
                }
                at = const_cast<BspNode*>(runs->NodeAt(at->run, q));
            }
            if (fronts && at->frontRun != BspNode::kNoRun) {
                const std::uint32_t q = fronts->FirstNotInFront(at->frontRun, at->frontRunPos, p.face);
                if (q == fronts->Length(at->frontRun)) {
                    BspNode* last = fronts->NodeAt(at->frontRun, q - 1);
                    if (last->front) {
                        at = last->front;
                        continue;
                    }
                    fronts->Attach(last, AddNode(store, last, BspNode::BspLocation_Front, p.face, flags, worker));
                    break;
                }
                at = fronts->NodeAt(at->frontRun, q);
            }
            const Face::EPlaneSide side = p.face.Side(at->plane());
            if (side == Face::Side_Front) {
                if (at->front) {
                    at = at->front;
                    continue;
                }
                BspNode* made = AddNode(store, at, BspNode::BspLocation_Front, p.face, flags, worker);
                if (fronts) fronts->Attach(at, made);
            } else if (side == Face::Side_Back) {
                if (at->back) {
                    at = at->back;
                    continue;
                }
                AddNode(store, at, BspNode::BspLocation_Back, p.face, flags, worker);
            } else if (side == Face::Side_Planar) {
                AddNode(store, at, BspNode::BspLocation_Planar, p.face, flags, worker);
            } else {
                Face fp, bp;
                p.face.Split(at->plane(), fp, bp, arena);
                // The front piece first, then the back piece (the two subtrees are disjoint).
                stack.push_back({at->back, at, bp});
                if (at->front) {
                    stack.push_back({at->front, nullptr, fp});
                } else {
                    BspNode* made = AddNode(store, at, BspNode::BspLocation_Front, fp, flags, worker);
                    if (fronts) fronts->Attach(at, made);
                }
            }
            break;
        }
    }
}

} // namespace Manual::CSG
