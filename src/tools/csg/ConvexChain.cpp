#include "tools/csg/ConvexChain.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "tools/csg/Parallel.h"

namespace Manual::CSG {
namespace {

std::atomic<std::size_t> g_minFaces{32};

constexpr std::uint32_t kLeafFaces = 4;

struct BvhNode {
    float mn[3], mx[3];
    // A slab bound: the mean normal m of the faces, the highest m.v of their corners, and
    // the sphere (centre c, radius rho) around them, so for a plane (n, d)
    // n.v + d <= hi + (n - m).c + |n - m| rho + d; tight for planes nearly parallel to the faces.
    double m[3], hi, c[3], rho;
    std::uint32_t first, count; // leaves: faces order[first, first + count)
    std::uint32_t left, right;  // inner nodes (count == 0)
};

struct Bvh {
    std::vector<BvhNode> nodes;
    std::vector<std::uint32_t> order;

    void Build(const Face* faces, std::size_t n) {
        order.resize(n);
        std::vector<float> cx(n), cy(n), cz(n);
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = static_cast<std::uint32_t>(i);
            float x = 0, y = 0, z = 0;
            for (int v = 0; v < faces[i].count; ++v) x += faces[i].vertices[v].x, y += faces[i].vertices[v].y, z += faces[i].vertices[v].z;
            const float k = faces[i].count > 0 ? 1.0f / float(faces[i].count) : 0.0f;
            cx[i] = x * k, cy[i] = y * k, cz[i] = z * k;
        }
        nodes.clear();
        nodes.reserve(2 * (n / kLeafFaces + 1));
        struct Job {
            std::uint32_t node, begin, end;
        };
        std::vector<Job> stack;
        nodes.push_back({});
        stack.push_back({0, 0, static_cast<std::uint32_t>(n)});
        while (!stack.empty()) {
            const Job j = stack.back();
            stack.pop_back();
            BvhNode b{};
            for (int a = 0; a < 3; ++a) b.mn[a] = INFINITY, b.mx[a] = -INFINITY;
            float cmn[3] = {INFINITY, INFINITY, INFINITY}, cmx[3] = {-INFINITY, -INFINITY, -INFINITY};
            for (std::uint32_t k = j.begin; k < j.end; ++k) {
                const Face& f = faces[order[k]];
                for (int v = 0; v < f.count; ++v) {
                    const Vector3 p = f.vertices[v];
                    b.mn[0] = std::min(b.mn[0], p.x), b.mx[0] = std::max(b.mx[0], p.x);
                    b.mn[1] = std::min(b.mn[1], p.y), b.mx[1] = std::max(b.mx[1], p.y);
                    b.mn[2] = std::min(b.mn[2], p.z), b.mx[2] = std::max(b.mx[2], p.z);
                }
                const float c[3] = {cx[order[k]], cy[order[k]], cz[order[k]]};
                for (int a = 0; a < 3; ++a) cmn[a] = std::min(cmn[a], c[a]), cmx[a] = std::max(cmx[a], c[a]);
            }
            {
                glm::dvec3 m(0), c(0.5 * (double(b.mn[0]) + b.mx[0]), 0.5 * (double(b.mn[1]) + b.mx[1]),
                             0.5 * (double(b.mn[2]) + b.mx[2]));
                for (std::uint32_t k = j.begin; k < j.end; ++k) m += glm::dvec3(faces[order[k]].plane.normal);
                const double ml = glm::length(m);
                m = ml > 0 ? m / ml : glm::dvec3(0);
                double hi = -INFINITY, rho = 0;
                for (std::uint32_t k = j.begin; k < j.end; ++k) {
                    const Face& f = faces[order[k]];
                    for (int v = 0; v < f.count; ++v) {
                        const glm::dvec3 p(f.vertices[v]);
                        hi = std::max(hi, glm::dot(m, p));
                        rho = std::max(rho, glm::length(p - c));
                    }
                }
                b.m[0] = m.x, b.m[1] = m.y, b.m[2] = m.z, b.hi = hi, b.c[0] = c.x, b.c[1] = c.y, b.c[2] = c.z, b.rho = rho;
            }
            if (j.end - j.begin <= kLeafFaces) {
                b.first = j.begin;
                b.count = j.end - j.begin;
                nodes[j.node] = b;
                continue;
            }
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (cmx[a] - cmn[a] > cmx[axis] - cmn[axis]) axis = a;
            const std::vector<float>& key = axis == 0 ? cx : axis == 1 ? cy : cz;
            const std::uint32_t mid = j.begin + (j.end - j.begin) / 2;
            std::nth_element(order.begin() + j.begin, order.begin() + mid, order.begin() + j.end,
                             [&](std::uint32_t p, std::uint32_t q) { return key[p] < key[q] || (key[p] == key[q] && p < q); });
            b.count = 0;
            b.left = static_cast<std::uint32_t>(nodes.size());
            b.right = b.left + 1;
            nodes[j.node] = b;
            nodes.push_back({});
            nodes.push_back({});
            stack.push_back({b.right, mid, j.end});
            stack.push_back({b.left, j.begin, mid});
        }
    }

    // The hierarchy with four children to a node, their bounds side by side, so one step
    // bounds four boxes: each inner node of the binary hierarchy takes the place of its
    // children until a node has four (or only leaves below it).
    struct Wide {
        double cx[4], cy[4], cz[4], hx[4], hy[4], hz[4];
        double mx[4], my[4], mz[4], hi[4], sx[4], sy[4], sz[4], rho[4];
        std::int32_t child[4]; // a wide node, or -1 - the leaf's binary node, or kNone
    };
    static constexpr std::int32_t kNone = INT32_MIN;
    std::vector<Wide> wide;

    void Widen() {
        wide.clear();
        if (nodes.empty()) return;
        struct Job {
            std::uint32_t node;
            std::size_t wide;
        };
        std::vector<Job> jobs{{0, 0}};
        wide.emplace_back();
        while (!jobs.empty()) {
            const Job j = jobs.back();
            jobs.pop_back();
            std::uint32_t kids[4];
            int n = 0;
            if (nodes[j.node].count != 0) {
                kids[n++] = j.node; // a leaf at the root
            } else {
                kids[n++] = nodes[j.node].left;
                kids[n++] = nodes[j.node].right;
                for (bool grew = true; grew && n < 4;) {
                    grew = false;
                    for (int k = 0; k < n && n < 4; ++k)
                        if (nodes[kids[k]].count == 0) {
                            const BvhNode& x = nodes[kids[k]];
                            kids[k] = x.left;
                            kids[n++] = x.right;
                            grew = true;
                        }
                }
            }
            Wide w{};
            for (int k = 0; k < 4; ++k) {
                if (k >= n) {
                    w.child[k] = kNone;
                    continue;
                }
                const BvhNode& b = nodes[kids[k]];
                w.cx[k] = 0.5 * (double(b.mn[0]) + b.mx[0]), w.hx[k] = 0.5 * (double(b.mx[0]) - b.mn[0]);
                w.cy[k] = 0.5 * (double(b.mn[1]) + b.mx[1]), w.hy[k] = 0.5 * (double(b.mx[1]) - b.mn[1]);
                w.cz[k] = 0.5 * (double(b.mn[2]) + b.mx[2]), w.hz[k] = 0.5 * (double(b.mx[2]) - b.mn[2]);
                w.mx[k] = b.m[0], w.my[k] = b.m[1], w.mz[k] = b.m[2], w.hi[k] = b.hi;
                w.sx[k] = b.c[0], w.sy[k] = b.c[1], w.sz[k] = b.c[2], w.rho[k] = b.rho;
                if (b.count != 0) {
                    w.child[k] = -1 - static_cast<std::int32_t>(kids[k]);
                } else {
                    w.child[k] = static_cast<std::int32_t>(wide.size());
                    wide.emplace_back();
                    jobs.push_back({kids[k], static_cast<std::size_t>(w.child[k])});
                }
            }
            wide[j.wide] = w;
        }
    }

    // Collects into `planar` the faces other than `self` in the plane; false when a face
    // lies in front of or across it. Boxes whose every point lies below -Epsilonf, with a
    // margin for the rounding of the single-precision distances, hold only faces behind.
    bool Near(const Face* faces, std::uint32_t self, std::vector<std::uint32_t>& planar) const {
        const Plane& pl = faces[self].plane;
        const double nx = pl.normal.x, ny = pl.normal.y, nz = pl.normal.z, d = pl.distance;
        const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz), ad = std::fabs(d);
        const double eps = GlobalSettings::Epsilonf;
        std::uint32_t stack[192];
        int top = 0;
        if (!wide.empty()) stack[top++] = 0;
        while (top > 0) {
            const Wide& w = wide[stack[--top]];
            double upper[4], slack[4];
            for (int k = 0; k < 4; ++k) {
                const double box = nx * w.cx[k] + ny * w.cy[k] + nz * w.cz[k] + d + ax * w.hx[k] + ay * w.hy[k] + az * w.hz[k];
                const double ex = nx - w.mx[k], ey = ny - w.my[k], ez = nz - w.mz[k];
                const double slab = w.hi[k] + ex * w.sx[k] + ey * w.sy[k] + ez * w.sz[k] + std::sqrt(ex * ex + ey * ey + ez * ez) * w.rho[k] + d;
                upper[k] = std::min(box, slab);
                // Each of the four float operations of a distance errs by at most half an ulp
                // of a sum of these magnitudes; 1e-6 of them is well above four ulps.
                slack[k] = 1e-6 * (ax * (std::fabs(w.cx[k]) + w.hx[k]) + ay * (std::fabs(w.cy[k]) + w.hy[k]) +
                                   az * (std::fabs(w.cz[k]) + w.hz[k]) + ad + 1e-3);
            }
            for (int k = 0; k < 4; ++k) {
                const std::int32_t c = w.child[k];
                if (c == kNone || upper[k] + slack[k] < -eps) continue;
                if (c >= 0) {
                    if (top >= 192) return false; // deeper than any tree built above; be safe
                    stack[top++] = static_cast<std::uint32_t>(c);
                    continue;
                }
                const BvhNode& b = nodes[static_cast<std::uint32_t>(-1 - c)];
                for (std::uint32_t q = b.first; q < b.first + b.count; ++q) {
                    const std::uint32_t j = order[q];
                    const Face::EPlaneSide s = faces[j].Side(pl);
                    if (s == Face::Side_Front || s == Face::Side_Split) return false;
                    if (s == Face::Side_Planar && j != self) planar.push_back(j);
                }
            }
        }
        std::sort(planar.begin(), planar.end());
        return true;
    }
};

} // namespace

std::size_t SetConvexChainMinFaces(std::size_t n) { return g_minFaces.exchange(n); }
std::size_t ConvexChainMinFaces() { return g_minFaces.load(); }

bool CertifyConvex(const Face* faces, std::size_t n, unsigned workers, std::vector<std::vector<std::uint32_t>>& planar) {
    for (std::size_t i = 0; i < n; ++i)
        if (faces[i].count < 3) return false;
    // A list that is not convex usually has faces in front of, or across, the plane of
    // almost any of its faces: a few planes checked against every face refuse it before
    // the hierarchy is built.
    constexpr std::size_t kProbes = 4;
    for (std::size_t k = 0; k < kProbes; ++k) {
        const Plane& pl = faces[k * n / kProbes].plane;
        for (std::size_t j = 0; j < n; ++j) {
            const Face::EPlaneSide side = faces[j].Side(pl);
            if (side == Face::Side_Front || side == Face::Side_Split) return false;
        }
    }
    Bvh bvh;
    bvh.Build(faces, n);
    bvh.Widen();
    planar.assign(n, {});
    std::atomic<bool> failed{false};
    constexpr std::size_t kChunk = 256;
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    auto run = [&](std::size_t c, unsigned) {
        for (std::size_t i = c * kChunk, e = std::min(n, (c + 1) * kChunk); i < e; ++i) {
            if (failed.load(std::memory_order_relaxed)) return;
            if (!bvh.Near(faces, static_cast<std::uint32_t>(i), planar[i])) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };
    if (workers > 1 && n >= 2 * kChunk)
        Parallel::For(chunks, workers, run);
    else
        for (std::size_t c = 0; c < chunks && !failed.load(); ++c) run(c, 0);
    return !failed.load();
}

void BuildChain(FaceStore& store, BspNode* node, const Face* faces, std::size_t n,
                const std::vector<std::vector<std::uint32_t>>& planar, unsigned worker) {
    std::vector<char> taken(n, 0);
    BspNode* head = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i]) continue;
        // Every face before i is taken, so i is the first face of what is left: the splitter.
        BspNode* x = head ? store.NewNode(worker) : node;
        if (head) head->back = x;
        x->face = faces[i];
        x->front = x->back = x->planar = nullptr;
        taken[i] = 1;
        BspNode* tail = x;
        for (std::uint32_t j : planar[i]) {
            if (taken[j]) continue;
            BspNode* c = store.NewNode(worker);
            c->face = faces[j];
            tail->planar = c;
            tail = c;
            taken[j] = 1;
        }
        head = x;
    }
}

} // namespace Manual::CSG
