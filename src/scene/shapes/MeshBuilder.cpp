/*
 * Collects loose triangles from the shape generators and turns them into an indexed mesh. Soup
 * stores positions and texture coordinates per corner and a flag per triangle, and its methods
 * keep the three arrays in step. Finalize then fits the points to the unit box, welds them, drops
 * collapsed triangles, computes face normals and corner angles, and emits a vertex for each
 * distinct mix of point, normal and texture coordinate. Fitting comes before welding because the
 * weld tolerance is measured in the fitted box.
 */
#include "scene/shapes/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace Basic::Shapes {

void Soup::Tri(Vector3 a, Vector3 b, Vector3 c, Vector2 ua, Vector2 ub, Vector2 uc, Vector3 outward) {
    // Texture coordinates are swapped together with their points. A hint at right angles to the
    // normal, or a triangle without area, leaves the order as given.
    if (glm::dot(glm::cross(b - a, c - a), outward) < 0) {
        std::swap(b, c);
        std::swap(ub, uc);
    }
    pos_.insert(pos_.end(), {a, b, c});
    uv_.insert(uv_.end(), {ua, ub, uc});
    hasUv_.push_back(true);
}

void Soup::Tri(Vector3 a, Vector3 b, Vector3 c, Vector3 outward) {
    // Placeholder coordinates keep uv_ at three entries per triangle; clearing the flag afterwards
    // tells Finalize to project them instead.
    Tri(a, b, c, {}, {}, {}, outward);
    hasUv_.back() = false;
}

// The corners must go round the quad. Two neighbouring corners may coincide, as at the pole of a
// lathe: one half then has no area and is dropped by Finalize.
void Soup::Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector2 ua, Vector2 ub, Vector2 uc, Vector2 ud,
                Vector3 outward) {
    // Split along the shorter diagonal: on a bent quad that keeps both halves facing out.
    if (glm::length(c - a) <= glm::length(d - b)) {
        Tri(a, b, c, ua, ub, uc, outward);
        Tri(a, c, d, ua, uc, ud, outward);
    } else {
        Tri(a, b, d, ua, ub, ud, outward);
        Tri(b, c, d, ub, uc, ud, outward);
    }
}

void Soup::Append(const Soup& o) {
    pos_.insert(pos_.end(), o.pos_.begin(), o.pos_.end());
    uv_.insert(uv_.end(), o.uv_.begin(), o.uv_.end());
    hasUv_.insert(hasUv_.end(), o.hasUv_.begin(), o.hasUv_.end());
}

void Soup::Transform(const glm::mat4& m) {
    for (auto& p : pos_) p = Vector3(m * glm::vec4(p, 1));
    if (glm::determinant(glm::mat3(m)) < 0) {
        for (std::size_t t = 0; t + 2 < pos_.size(); t += 3) {
            std::swap(pos_[t + 1], pos_[t + 2]);
            std::swap(uv_[t + 1], uv_[t + 2]);
        }
    }
}

namespace {

// Points closer than the tolerance become one. Points fall into cells much wider than
// the tolerance; only a point that lies within the tolerance of a cell's side also
// looks into the neighbouring cell on that side, so no close pair is missed.
class Welder {
public:
    explicit Welder(float tolerance, std::size_t expected) : tol_(tolerance), cell_(tolerance * 64) {
        grid_.reserve(expected);
        points.reserve(expected);
    }

    int Add(const Vector3& p) {
        std::int64_t c[3];
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            const float q = p[k] / cell_;
            const float f = std::floor(q);
            c[k] = static_cast<std::int64_t>(f);
            const float frac = (q - f) * cell_;
            // The tolerance is 1/64 of a cell, so a point cannot be near both sides at once. At
            // most two cells per axis are searched, eight in all.
            lo[k] = frac <= tol_ ? -1 : 0;
            hi[k] = frac >= cell_ - tol_ ? 1 : 0;
        }
        for (int dx = lo[0]; dx <= hi[0]; ++dx)
            for (int dy = lo[1]; dy <= hi[1]; ++dy)
                for (int dz = lo[2]; dz <= hi[2]; ++dz) {
                    auto it = grid_.find(Key(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it == grid_.end()) continue;
                    for (int id : it->second)
                        if (glm::length(points[static_cast<std::size_t>(id)] - p) <= tol_) return id;
                }
        // A new point is filed only in its own cell. The first point of a cluster stands for the
        // later ones, so the welded position depends on the order of the triangles.
        const int id = static_cast<int>(points.size());
        points.push_back(p);
        grid_[Key(c[0], c[1], c[2])].push_back(id);
        return id;
    }

    std::vector<Vector3> points;

private:
    // Packs three cell numbers into 21 bits each, shifted by 2^20 so that negative ones fit. At
    // tolerance 1e-5 a cell is 6.4e-4 wide, so a unit box spans about 1563 cells per axis. Numbers
    // beyond the range wrap and share a bucket, which costs time but not correctness, as Add
    // compares real distances.
    static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z) {
        const auto m = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1FFFFF; };
        return (m(x) << 42) | (m(y) << 21) | m(z);
    }

    float tol_, cell_;
    std::unordered_map<std::uint64_t, std::vector<int>> grid_;
};

// Corners with equal keys share one output vertex. Normal and texture coordinates are held as
// rounded integers so that small float differences do not split a vertex.
struct VertexKey {
    int id;
    std::int32_t nx, ny, nz, u, v;
    bool operator==(const VertexKey&) const = default;
};

struct VertexKeyHash {
    std::size_t operator()(const VertexKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::int64_t x : {std::int64_t(k.id), std::int64_t(k.nx), std::int64_t(k.ny), std::int64_t(k.nz),
                               std::int64_t(k.u), std::int64_t(k.v)}) {
            h ^= static_cast<std::uint64_t>(x);
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

std::int32_t Quantise(float v, float step) { return static_cast<std::int32_t>(std::lround(v / step)); }

float CornerAngle(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 u = a - p, w = b - p;
    const float lu = glm::length(u), lw = glm::length(w);
    if (lu <= 0 || lw <= 0) return 0;
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    return std::acos(std::clamp(glm::dot(u, w) / (lu * lw), -1.0f, 1.0f));
}

} // namespace

std::shared_ptr<host::Mesh> Finalize(const Soup& soup, const std::string& name, const FinalizeOptions& options) {
    const auto& src = soup.positions();
    const auto& srcUv = soup.uvs();
    const auto& hasUv = soup.hasUv();

    // Fit the unit box.
    Vector3 mn(std::numeric_limits<float>::max()), mx(std::numeric_limits<float>::lowest());
    for (auto& p : src) {
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    Vector3 centre(0);
    float scale = 1;
    if (options.fitUnitBox && !src.empty()) {
        centre = (mn + mx) * 0.5f;
        const Vector3 size = mx - mn;
        const float largest = std::max({size.x, size.y, size.z});
        // One scale for all axes keeps the proportions: 2 x 1 x 0.5 becomes 1 x 0.5 x 0.25. If all
        // points coincide the scale stays 1.
        if (largest > 0) scale = 1.0f / largest;
    }

    Welder welder(kWeldTolerance, src.size() / 2);
    std::vector<int> tris;
    std::vector<Vector2> cornerUv;
    std::vector<char> cornerHasUv;
    tris.reserve(src.size());
    for (std::size_t t = 0; t + 2 < src.size(); t += 3) {
        int id[3];
        for (int k = 0; k < 3; ++k) id[k] = welder.Add((src[t + k] - centre) * scale);
        // Corners welded into one point leave no area. Skipping here also skips the coordinates
        // and the flag, so the arrays below are indexed by surviving triangle, not by source
        // triangle.
        if (id[0] == id[1] || id[1] == id[2] || id[0] == id[2]) continue;
        for (int k = 0; k < 3; ++k) {
            tris.push_back(id[k]);
            cornerUv.push_back(srcUv[t + k]);
        }
        cornerHasUv.push_back(hasUv[t / 3] ? 1 : 0);
    }
    const auto& pts = welder.points;
    const std::size_t triCount = tris.size() / 3;

    std::vector<Vector3> faceNormal(triCount);
    std::vector<float> angle(tris.size());
    for (std::size_t f = 0; f < triCount; ++f) {
        const Vector3& a = pts[static_cast<std::size_t>(tris[3 * f])];
        const Vector3& b = pts[static_cast<std::size_t>(tris[3 * f + 1])];
        const Vector3& c = pts[static_cast<std::size_t>(tris[3 * f + 2])];
        const Vector3 n = glm::cross(b - a, c - a);
        const float l = glm::length(n);
        // Three separate points in a line still give a zero normal; a fixed up vector avoids
        // dividing by zero.
        faceNormal[f] = l > 0 ? n / l : Vector3(0, 1, 0);
        angle[3 * f] = CornerAngle(a, b, c);
        angle[3 * f + 1] = CornerAngle(b, c, a);
        angle[3 * f + 2] = CornerAngle(c, a, b);
    }

    // Corners around each welded point.
    std::vector<int> start(pts.size() + 1, 0);
    for (int id : tris) ++start[static_cast<std::size_t>(id) + 1];
    // The running sum turns counts into offsets: counts 2, 1, 3 become 0, 2, 3, 6, and the corners
    // of point i occupy start[i] up to, but not including, start[i + 1].
    for (std::size_t i = 0; i < pts.size(); ++i) start[i + 1] += start[i];
    std::vector<int> corners(tris.size());
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t c = 0; c < tris.size(); ++c) corners[static_cast<std::size_t>(fill[static_cast<std::size_t>(tris[c])]++)] = static_cast<int>(c);
    }

    const float cosCrease = std::cos(options.creaseDegrees * host::math::Deg2Rad);
    auto mesh = std::make_shared<host::Mesh>();
    mesh->name = name;
    std::unordered_map<VertexKey, int, VertexKeyHash> index;
    index.reserve(tris.size() / 2);
    std::vector<int> out(tris.size());
    for (std::size_t c = 0; c < tris.size(); ++c) {
        const std::size_t f = c / 3;
        const int id = tris[c];
        const Vector3 nf = faceNormal[f];
        Vector3 n(0);
        for (int k = start[static_cast<std::size_t>(id)]; k < start[static_cast<std::size_t>(id) + 1]; ++k) {
            const std::size_t oc = static_cast<std::size_t>(corners[static_cast<std::size_t>(k)]);
            const Vector3 ng = faceNormal[oc / 3];
            // Weighting by corner angle makes a flat side count the same however it is cut into
            // triangles. The faces of a cube meet at 90 degrees, and cos 90 = 0 is below cos 40 =
            // 0.766, so its edges stay hard.
            if (glm::dot(nf, ng) >= cosCrease) n += ng * angle[oc];
        }
        const float l = glm::length(n);
        n = l > 0 ? n / l : nf;

        Vector2 uv = cornerUv[c];
        if (!cornerHasUv[f]) {
            // Box projection along the face's main axis.
            const Vector3 p = pts[static_cast<std::size_t>(id)] + Vector3(0.5f);
            // The axis the face looks along most is left out, which stretches the texture least;
            // ties prefer x, then y. In a fitted box the coordinates run from 0 to 1.
            const Vector3 a = glm::abs(nf);
            if (a.x >= a.y && a.x >= a.z) uv = {p.z, p.y};
            else if (a.y >= a.z) uv = {p.x, p.z};
            else uv = {p.x, p.y};
        }
        const VertexKey key{id, Quantise(n.x, 1e-4f), Quantise(n.y, 1e-4f), Quantise(n.z, 1e-4f),
                            Quantise(uv.x, 1e-5f), Quantise(uv.y, 1e-5f)};
        // The proposed index is the next free slot, and the three vertex arrays grow only when the
        // key is new, so indices and vertices stay matched.
        auto [it, added] = index.try_emplace(key, static_cast<int>(mesh->vertices.size()));
        if (added) {
            mesh->vertices.push_back(pts[static_cast<std::size_t>(id)]);
            mesh->normals.push_back(n);
            mesh->uv.push_back(uv);
        }
        out[c] = it->second;
    }
    mesh->SetTriangles(std::move(out));
    mesh->RecalculateBounds();
    return mesh;
}

} // namespace Basic::Shapes
