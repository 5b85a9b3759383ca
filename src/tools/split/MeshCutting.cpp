#include "tools/split/MeshCutting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "scene/shapes/Triangulate.h"
#include "tools/csg/TextureMapper.h"

namespace Manual::Cutting {

using host::Vector2;
using host::Vector3;

namespace {

// An ordered pair of point ids as one hash key.
std::uint64_t PairKey(int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Positions closer than this fraction of the mesh's size count as one point.
constexpr float kWeldFraction = 1e-6f;
// Vertices closer to the plane than this fraction of the mesh's size lie on it.
constexpr float kOnPlaneFraction = 1e-6f;

struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
    std::size_t operator()(const CellKey& k) const {
        return static_cast<std::size_t>(k.x * 73856093LL ^ k.y * 19349663LL ^ k.z * 83492791LL);
    }
};

// A vertex of one output piece, built from a source vertex or from a point on a source edge.
struct Attr {
    Vector3 position{0}, normal{0};
    Vector2 uv{0}, uv2{0};
    host::Color color;
};

class Piece {
public:
    Piece(const host::Mesh& src, int subMeshes) : src_(src), triangles_(static_cast<std::size_t>(subMeshes)) {}

    // Output index of a source vertex.
    int Vertex(int v) {
        auto [it, fresh] = fromVertex_.try_emplace(v, 0);
        if (fresh) it->second = Add(SourceAttr(v));
        return it->second;
    }
    // Output index of the point at t from source vertex a towards b, at the given position.
    int EdgePoint(int a, int b, float t, Vector3 position) {
        auto [it, fresh] = fromEdge_.try_emplace(PairKey(a, b), 0);
        if (fresh) {
            Attr x = SourceAttr(a), y = SourceAttr(b);
            Attr r;
            r.position = position;
            r.normal = x.normal + (y.normal - x.normal) * t;
            if (glm::length(r.normal) > 0) r.normal = glm::normalize(r.normal);
            r.uv = x.uv + (y.uv - x.uv) * t;
            r.uv2 = x.uv2 + (y.uv2 - x.uv2) * t;
            r.color = {x.color.r + (y.color.r - x.color.r) * t, x.color.g + (y.color.g - x.color.g) * t,
                       x.color.b + (y.color.b - x.color.b) * t, x.color.a + (y.color.a - x.color.a) * t};
            it->second = Add(r);
        }
        return it->second;
    }
    int Add(const Attr& a) {
        attrs_.push_back(a);
        return static_cast<int>(attrs_.size()) - 1;
    }
    void Triangle(int subMesh, int a, int b, int c, int ta, int tb, int tc) {
        auto& t = triangles_[static_cast<std::size_t>(subMesh)];
        t.insert(t.end(), {a, b, c});
        topo_.insert(topo_.end(), {ta, tb, tc});
    }
    bool Empty() const { return topo_.empty(); }
    const std::vector<int>& Topo() const { return topo_; }

    std::shared_ptr<host::Mesh> Build(const std::string& name) const {
        auto m = std::make_shared<host::Mesh>();
        m->name = name;
        const bool hasNormals = !src_.normals.empty(), hasUv = !src_.uv.empty(), hasUv2 = !src_.uv2.empty(),
                   hasColors = !src_.colors.empty();
        for (const Attr& a : attrs_) {
            m->vertices.push_back(a.position);
            // Caps always carry normals and UVs; so do the sides when the source has them.
            m->normals.push_back(a.normal);
            m->uv.push_back(a.uv);
            if (hasUv2) m->uv2.push_back(a.uv2);
            if (hasColors) m->colors.push_back(a.color);
        }
        (void)hasNormals;
        (void)hasUv;
        m->SetSubMeshCount(static_cast<int>(triangles_.size()));
        for (std::size_t i = 0; i < triangles_.size(); ++i) m->SetTriangles(triangles_[i], static_cast<int>(i));
        m->RecalculateBounds();
        return m;
    }

private:
    Attr SourceAttr(int v) const {
        Attr a;
        const auto i = static_cast<std::size_t>(v);
        a.position = src_.vertices[i];
        if (i < src_.normals.size()) a.normal = src_.normals[i];
        if (i < src_.uv.size()) a.uv = src_.uv[i];
        if (i < src_.uv2.size()) a.uv2 = src_.uv2[i];
        if (i < src_.colors.size()) a.color = src_.colors[i];
        else a.color = host::Color::White();
        return a;
    }

    const host::Mesh& src_;
    std::vector<Attr> attrs_;
    std::vector<std::vector<int>> triangles_;
    std::vector<int> topo_; // topological point ids, three per triangle
    std::unordered_map<int, int> fromVertex_;
    std::unordered_map<std::uint64_t, int> fromEdge_;
};

// Caps the open rim of a piece where it lies on the plane. capNormal is the
// cap's outward direction.
void Cap(Piece& piece, const std::vector<Vector3>& topoPoint, const std::vector<char>& onPlane, Vector3 capNormal,
         float textureScale) {
    // Rim edges: directed edges between on-plane points without a twin.
    // Only edges between on-plane points can be rim edges.
    std::unordered_map<std::uint64_t, int> edges;
    std::vector<std::pair<int, int>> order; // sorted below: the caps do not depend on hashing
    const auto& t = piece.Topo();
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = t[i + k], b = t[i + (k + 1) % 3];
            if (a == b || !onPlane[static_cast<std::size_t>(a)] || !onPlane[static_cast<std::size_t>(b)]) continue;
            if (++edges[PairKey(a, b)] == 1) order.emplace_back(a, b);
        }
    std::sort(order.begin(), order.end());
    std::multimap<int, int> next; // the cap runs each rim edge backwards
    for (auto [a, b] : order) {
        const int n = edges[PairKey(a, b)];
        auto twin = edges.find(PairKey(b, a));
        const int twins = twin == edges.end() ? 0 : twin->second;
        for (int k = twins; k < n; ++k) next.emplace(b, a);
    }
    std::vector<std::vector<int>> loops;
    while (!next.empty()) {
        std::vector<int> loop;
        auto it = next.begin();
        const int start = it->first;
        int at = start;
        bool closed = false;
        while (it != next.end()) {
            loop.push_back(at);
            at = it->second;
            next.erase(it);
            if (at == start) {
                closed = true;
                break;
            }
            it = next.find(at);
        }
        if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
    }
    if (loops.empty()) return;

    // A frame of the plane in which counter-clockwise faces the cap's outside.
    Vector3 u = std::abs(capNormal.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    u = glm::normalize(u - capNormal * glm::dot(u, capNormal));
    const Vector3 v = glm::cross(capNormal, u);
    auto flat = [&](int id) {
        const Vector3 p = topoPoint[static_cast<std::size_t>(id)];
        return Vector2(glm::dot(p, u), glm::dot(p, v));
    };
    struct Loop {
        std::vector<int> ids;
        std::vector<Vector2> points;
        double area2;
    };
    std::vector<Loop> outers, holes;
    for (auto& ids : loops) {
        Loop l{ids, {}, 0};
        for (int id : ids) l.points.push_back(flat(id));
        l.area2 = Basic::Shapes::SignedArea2(l.points);
        if (l.area2 > 0) outers.push_back(std::move(l));
        else if (l.area2 < 0) holes.push_back(std::move(l));
    }
    auto inside = [](const std::vector<Vector2>& poly, Vector2 p) {
        bool in = false;
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
                p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
                in = !in;
        }
        return in;
    };
    // Each hole belongs to the smallest outer loop around it.
    std::vector<std::vector<const Loop*>> holesOf(outers.size());
    for (auto& h : holes) {
        int best = -1;
        for (std::size_t i = 0; i < outers.size(); ++i)
            if (inside(outers[i].points, h.points.front()) &&
                (best < 0 || outers[i].area2 < outers[static_cast<std::size_t>(best)].area2))
                best = static_cast<int>(i);
        if (best >= 0) holesOf[static_cast<std::size_t>(best)].push_back(&h);
    }
    // The mapper multiplies by its scale: one texture unit per textureScale units of the mesh.
    const CSG::TextureMapper mapper(CSG::Plane(capNormal, 0), 1 / textureScale, 1 / textureScale, 0, 0, 0);
    for (std::size_t i = 0; i < outers.size(); ++i) {
        std::vector<std::vector<Vector2>> polygon{outers[i].points};
        std::vector<int> ids = outers[i].ids;
        for (const Loop* h : holesOf[i]) {
            polygon.push_back(h->points);
            ids.insert(ids.end(), h->ids.begin(), h->ids.end());
        }
        std::vector<int> tris;
        try {
            tris = Basic::Shapes::TriangulatePolygon(polygon);
        } catch (const std::exception&) {
            continue; // a rim that crosses itself: that part stays open
        }
        std::vector<int> out(ids.size());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            Attr a;
            a.position = topoPoint[static_cast<std::size_t>(ids[k])];
            a.normal = capNormal;
            a.uv = mapper.Project(a.position);
            a.uv2 = a.uv;
            a.color = host::Color::White();
            out[k] = piece.Add(a);
        }
        for (std::size_t k = 0; k + 2 < tris.size(); k += 3) {
            const auto a = static_cast<std::size_t>(tris[k]), b = static_cast<std::size_t>(tris[k + 1]),
                       c = static_cast<std::size_t>(tris[k + 2]);
            piece.Triangle(0, out[a], out[b], out[c], ids[a], ids[b], ids[c]);
        }
    }
}

} // namespace

MeshTopology BuildTopology(const host::Mesh& mesh) {
    MeshTopology t;
    t.source = &mesh;
    t.version = mesh.version();
    const Vector3 ext = mesh.bounds().size();
    t.size = glm::length(ext);
    const float cell = std::max(t.size * kWeldFraction, 1e-12f);
    std::unordered_map<CellKey, int, CellHash> ids;
    t.weldId.resize(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vector3 p = mesh.vertices[i];
        const CellKey k{static_cast<std::int64_t>(std::llround(p.x / cell)),
                        static_cast<std::int64_t>(std::llround(p.y / cell)),
                        static_cast<std::int64_t>(std::llround(p.z / cell))};
        auto [it, fresh] = ids.try_emplace(k, static_cast<int>(t.point.size()));
        if (fresh) t.point.push_back(p);
        t.weldId[i] = it->second;
    }
    return t;
}

CutResult CutMesh(const host::Mesh& mesh, const MeshTopology& topo, const CutPlane& plane, float capTextureScale) {
    if (!(capTextureScale > 0)) capTextureScale = 1;
    if (!topo.Matches(mesh)) throw std::invalid_argument("the topology was built from another mesh");
    const float eps = std::max(topo.size * kOnPlaneFraction, 1e-12f);
    const std::size_t nPoints = topo.point.size();
    std::vector<float> dist(nPoints);
    std::vector<int> side(nPoints);
    bool anyFront = false, anyBack = false;
    for (std::size_t i = 0; i < nPoints; ++i) {
        dist[i] = plane.DistanceTo(topo.point[i]);
        side[i] = dist[i] > eps ? 1 : dist[i] < -eps ? -1 : 0;
        anyFront |= side[i] > 0;
        anyBack |= side[i] < 0;
    }
    if (!anyFront || !anyBack) return {};

    // Topological points: the welded vertices first, then one per cut edge.
    std::vector<Vector3> topoPoint = topo.point;
    std::vector<char> onPlane(nPoints);
    for (std::size_t i = 0; i < nPoints; ++i) {
        onPlane[i] = side[i] == 0;
        // On-plane points are put exactly on the plane, so the caps are flat.
        if (onPlane[i]) topoPoint[i] -= plane.normal * dist[i];
    }
    std::unordered_map<std::uint64_t, int> cutPoint;
    auto edgePoint = [&](int wa, int wb) {
        const auto key = std::minmax(wa, wb);
        auto [it, fresh] = cutPoint.try_emplace(PairKey(key.first, key.second), 0);
        if (fresh) {
            // Computed from the ordered pair, so both faces of the edge get the same point.
            const auto a = static_cast<std::size_t>(key.first), b = static_cast<std::size_t>(key.second);
            const float t = dist[a] / (dist[a] - dist[b]);
            Vector3 p = topo.point[a] + (topo.point[b] - topo.point[a]) * t;
            p -= plane.normal * plane.DistanceTo(p);
            it->second = static_cast<int>(topoPoint.size());
            topoPoint.push_back(p);
            onPlane.push_back(1);
        }
        return it->second;
    };

    const int subMeshes = std::max(mesh.subMeshCount(), 1);
    Piece front(mesh, subMeshes), back(mesh, subMeshes);
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& tris = mesh.GetTriangles(s);
        for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
            const int v[3] = {tris[i], tris[i + 1], tris[i + 2]};
            int w[3], sd[3];
            for (int k = 0; k < 3; ++k) {
                w[k] = topo.weldId[static_cast<std::size_t>(v[k])];
                sd[k] = side[static_cast<std::size_t>(w[k])];
            }
            if (sd[0] == 0 && sd[1] == 0 && sd[2] == 0) {
                // A face lying in the plane bounds the solid behind it.
                const Vector3 n = glm::cross(topo.point[w[1]] - topo.point[w[0]], topo.point[w[2]] - topo.point[w[0]]);
                Piece& p = glm::dot(n, plane.normal) > 0 ? back : front;
                p.Triangle(s, p.Vertex(v[0]), p.Vertex(v[1]), p.Vertex(v[2]), w[0], w[1], w[2]);
                continue;
            }
            for (int want : {1, -1}) {
                Piece& p = want > 0 ? front : back;
                int out[4], ids[4], n = 0;
                for (int k = 0; k < 3; ++k) {
                    const int j = (k + 1) % 3;
                    if (sd[k] == want || sd[k] == 0) {
                        out[n] = p.Vertex(v[k]);
                        ids[n++] = w[k];
                    }
                    if (sd[k] * sd[j] < 0) {
                        const int id = edgePoint(w[k], w[j]);
                        // The attributes follow this face's own vertices.
                        const float t = dist[static_cast<std::size_t>(w[k])] /
                                        (dist[static_cast<std::size_t>(w[k])] - dist[static_cast<std::size_t>(w[j])]);
                        out[n] = p.EdgePoint(v[k], v[j], t, topoPoint[static_cast<std::size_t>(id)]);
                        ids[n++] = id;
                    }
                }
                if (n < 3) continue;
                // Only a face with a vertex strictly on this side belongs to it.
                if (sd[0] != want && sd[1] != want && sd[2] != want) continue;
                for (int k = 1; k + 1 < n; ++k) p.Triangle(s, out[0], out[k], out[k + 1], ids[0], ids[k], ids[k + 1]);
            }
        }
    }
    if (front.Empty() || back.Empty()) return {};
    // The front piece's cap faces back along the normal, the back piece's forwards.
    Cap(front, topoPoint, onPlane, -plane.normal, capTextureScale);
    Cap(back, topoPoint, onPlane, plane.normal, capTextureScale);
    CutResult r;
    r.front = front.Build(mesh.name);
    r.back = back.Build(mesh.name);
    return r;
}

double SignedVolume(const host::Mesh& mesh) {
    double v = 0;
    const auto tris = mesh.triangles();
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        const glm::dvec3 a = mesh.vertices[static_cast<std::size_t>(tris[i])];
        const glm::dvec3 b = mesh.vertices[static_cast<std::size_t>(tris[i + 1])];
        const glm::dvec3 c = mesh.vertices[static_cast<std::size_t>(tris[i + 2])];
        v += glm::dot(a, glm::cross(b, c));
    }
    return v / 6.0;
}

} // namespace Manual::Cutting
