// The tree builder against a plain, slow one written straight from the splitter rule:
// every candidate counted against every face with Face::Side, the first best kept, and the
// list partitioned recursively. The fast builder (lanes, followed counts, convex chains,
// helpers) must build the same tree, face for face and bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CsgFixtures.h"
#include "support/HeadlessHost.h"
#include "tools/csg/BspGen.h"
#include "tools/csg/CSGObject.h"
#include "tools/csg/ConvexChain.h"
#include "tools/csg/Parallel.h"

using namespace Manual::CSG;
using host::Vector2;
using host::Vector3;

namespace {

// ---- the literal builder ----

struct SlowNode {
    // The face whose plane divides this node's list; in a planar chain, a single coplanar face.
    Face face;
    // Owned links. Nodes on the planar chain carry one face each and get no front or back of their
    // own; a null link means that side is empty.
    std::unique_ptr<SlowNode> front, back, planar;
};

// Returns the index of the first candidate with the lowest score. The list must not be empty: for
// an empty one it would return 0, which the caller uses as an index.
int SlowFindSplitter(const std::vector<Face>& faces, int bspOptm) {
    const int n = static_cast<int>(faces.size());
    int step = 1;
    // With 100 faces the step is 8, so faces 0, 8, ... 96 are tried, 13 in all. The max keeps the
    // step at 1 below 12 faces; a step of 0 would loop forever. A mode other than 0 or 1 tries
    // every face.
    if (bspOptm == 1) step = std::max(1, n / 12);
    if (bspOptm == 0) step = std::max(1, n / 24);
    // If no score is below this start value, face 0 is taken.
    long long best = 9999999;
    int result = 0;
    for (int i = 0; i < n; i += step) {
        const Plane plane = faces[i].GetPlane();
        long long front = 0, back = 0, planar = 0, split = 0;
        for (const Face& f : faces) {
            switch (f.Side(plane)) {
            case Face::Side_Front: ++front; break;
            case Face::Side_Back: ++back; break;
            case Face::Side_Planar: ++planar; break;
            case Face::Side_Split: ++split; break;
            }
        }
        // One planar, two split, five front and two back faces score 1 + 10 + 3 = 14.
        const long long score = planar + 5 * split + std::llabs(front - back);
        // Strictly less, so a tie goes to the lower index. The tree depends on this: another face
        // with an equal score would give a different root.
        if (score < best) {
            best = score;
            result = i;
        }
    }
    return result;
}

// Consumes a non-empty list: its faces end up in the node, its planar chain or the two child
// lists. Pieces made by a split get their storage from the arena, which has to outlive the tree.
void SlowPartition(SlowNode& node, std::vector<Face>& faces, int bspOptm, FaceArena& arena) {
    const int k = SlowFindSplitter(faces, bspOptm);
    node.face = faces[k];
    const Plane plane = node.face.GetPlane();
    std::vector<Face> front, back;
    // Coplanar faces are appended at the end of the chain, so it keeps list order, and order is
    // part of what is compared.
    SlowNode* tail = &node;
    for (int i = 0; i < static_cast<int>(faces.size()); ++i) {
        // The splitter is already the node's own face; without the skip it would also be sorted
        // into one of the lists.
        if (i == k) continue;
        const Face& f = faces[i];
        switch (f.Side(plane)) {
        case Face::Side_Front: front.push_back(f); break;
        case Face::Side_Back: back.push_back(f); break;
        case Face::Side_Planar:
            tail->planar = std::make_unique<SlowNode>();
            tail = tail->planar.get();
            tail->face = f;
            break;
        case Face::Side_Split: {
            Face fp, bp;
            f.Split(plane, fp, bp, arena);
            // Both pieces take the place of the original in their lists. Order matters further
            // down, since candidates are picked by index and ties go to the first.
            front.push_back(fp);
            back.push_back(bp);
            break;
        }
        }
    }
    faces.clear();
    // Recursing only into non-empty sides meets the precondition of SlowFindSplitter and leaves
    // the link null otherwise.
    if (!front.empty()) {
        node.front = std::make_unique<SlowNode>();
        SlowPartition(*node.front, front, bspOptm, arena);
    }
    if (!back.empty()) {
        node.back = std::make_unique<SlowNode>();
        SlowPartition(*node.back, back, bspOptm, arena);
    }
}

// ---- both trees written out the same way ----

void PutFace(std::ostream& out, const Face& f) {
    // Coordinates are written as raw bits in hex, 1.0f as 3f800000, so a difference in the last
    // bit shows, and so does 0 against -0, which a float comparison would miss.
    out << '(' << f.count << ' ' << f.materialId << ' ' << f.flags;
    for (int i = 0; i < f.count; ++i) {
        std::uint32_t b[3];
        std::memcpy(b, &f.vertices[i].x, 12);
        // Switching back to decimal keeps the counts and ids of the next face from being printed
        // in hex.
        out << ' ' << std::hex << b[0] << ',' << b[1] << ',' << b[2] << std::dec;
        if (f.HasUV()) {
            std::uint32_t u[2];
            std::memcpy(u, &f.uv[i].x, 8);
            out << ':' << std::hex << u[0] << ',' << u[1] << std::dec;
        }
    }
    out << ')';
}

// Writes a tree as text, a lone face as "[(...) F- B-]". The getter hides how a node type holds
// its links, so the owning and the raw-pointer trees go through the same code and equal strings
// mean equal trees.
template <class N, class Get>
void PutTree(std::ostream& out, const N* node, Get children) {
    if (!node) {
        out << '-';
        return;
    }
    out << '[';
    // The chain starts with the node itself, so its splitter comes first and the coplanar faces
    // follow.
    for (const N* c = node; c; c = children(c).planar) PutFace(out, c->face);
    const auto ch = children(node);
    out << " F";
    PutTree(out, ch.front, children);
    out << " B";
    PutTree(out, ch.back, children);
    out << ']';
}

template <class N>
struct Links {
    const N *front, *back, *planar;
};

// The list is taken by value because SlowPartition empties it. An empty list gives "-", the same
// text PutTree writes for a null root.
std::string SlowTree(std::vector<Face> faces, int mode, FaceArena& arena) {
    if (faces.empty()) return "-";
    SlowNode root;
    SlowPartition(root, faces, mode, arena);
    std::ostringstream out;
    PutTree(out, &root, [](const SlowNode* n) { return Links<SlowNode>{n->front.get(), n->back.get(), n->planar.get()}; });
    return out.str();
}

// Works on its own copy, since the builder is handed a pointer to the list and rewrites it. That
// lets the test pass the same input to several runs.
std::string FastTree(std::vector<Face> faces, int mode, FaceStore& store) {
    const BspNode* root = BspGen(mode, store).GenerateBspTree(&faces);
    std::ostringstream out;
    PutTree(out, root, [](const BspNode* n) { return Links<BspNode>{n->front, n->back, n->planar}; });
    // The caller's list is the tree's faces in tree order.
    std::vector<Face> again;
    BspGen::GetFaces(root, again);
    // Only the sizes are compared here; the faces themselves are compared through the returned
    // text.
    EXPECT_EQ(again.size(), faces.size());
    return out.str();
}

// ---- seeded inputs ----

using Rng = std::mt19937;
// The generator advances with the calls, so adding or reordering a call changes all later inputs.
// Standard libraries may also turn the same seed into different floats; the test holds regardless,
// as both builders get the same list.
float Uniform(Rng& r, float a, float b) { return std::uniform_real_distribution<float>(a, b)(r); }

struct Maker {
    FaceArena& arena;
    std::vector<Face> out;
    void Tri(Vector3 a, Vector3 b, Vector3 c, int material = 0) {
        const Vector3 v[3] = {a, b, c};
        // The corners take their UVs from different pairs of coordinates, so the UVs vary from
        // face to face and a mix-up in a split shows in the text.
        const Vector2 uv[3] = {{a.x, a.y}, {b.x, b.z}, {c.y, c.z}};
        out.push_back(Face::Make(arena, v, uv, 3, material));
    }
    // The same, turned to face away from `centre`.
    void Outward(Vector3 a, Vector3 b, Vector3 c, Vector3 centre) {
        // A negative dot product means the normal points towards the centre; swapping two corners
        // reverses it. This needs a centre that lies inside the shape.
        if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - centre) < 0) std::swap(b, c);
        Tri(a, b, c);
    }
};

// A latitude-longitude sphere, optionally bumped radially (no longer convex).
void Sphere(Maker& m, Rng& r, Vector3 centre, float radius, int seg, int rings, float bump) {
    std::vector<Vector3> v;
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= seg; ++j) {
            // The last column repeats the first, and the modulo gives both exactly the same angle,
            // where the sine of a rounded full turn would be slightly off zero.
            const float th = pi * float(i) / float(rings), ph = 2 * pi * float(j % seg) / float(seg);
            // The pole rows hold a copy of the pole for every column, so they get no bump, which
            // would pull the copies apart.
            const float k = radius * (1 + (i == 0 || i == rings ? 0 : Uniform(r, -bump, bump)));
            v.push_back(centre + Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)) * k);
        }
    const int row = seg + 1;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < seg; ++j) {
            // With 4 segments a row has 5 vertices: ring 1, column 2 gives a = 7, b = 8 and, one
            // ring down, c = 12, d = 13.
            const int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // At the poles two corners of the quad coincide, so one of its triangles would be
            // degenerate and is left out. That makes 2 * seg * (rings - 1) triangles, 720 for 24
            // by 16.
            if (i != 0) m.Outward(v[a], v[c], v[b], centre);
            if (i != rings - 1) m.Outward(v[b], v[c], v[d], centre);
        }
}

// A box whose sides are grids of coplanar triangles.
void GridBox(Maker& m, Vector3 lo, Vector3 hi, int k) {
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The two axes spanning the side: for axis 1 they are 2 and 0.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            auto at = [&](float a, float b) {
                Vector3 p;
                p[axis] = side ? hi[axis] : lo[axis];
                p[u] = lo[u] + (hi[u] - lo[u]) * a;
                p[w] = lo[w] + (hi[w] - lo[w]) * b;
                return p;
            };
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) {
                    // The end of one cell is computed by the same expression as the start of the
                    // next, so neighbours share bit-identical corners.
                    const float a0 = float(i) / k, a1 = float(i + 1) / k, b0 = float(j) / k, b1 = float(j + 1) / k;
                    const Vector3 p00 = at(a0, b0), p10 = at(a1, b0), p11 = at(a1, b1), p01 = at(a0, b1);
                    m.Outward(p00, p10, p11, (lo + hi) * 0.5f);
                    m.Outward(p00, p11, p01, (lo + hi) * 0.5f);
                }
        }
}

// Gives 2 * a * b triangles. They are wound by formula, since a torus has no single centre for
// Outward to turn them away from.
void Torus(Maker& m, float R, float r, int a, int b) {
    const float pi = 3.14159265f;
    auto at = [&](int i, int j) {
        // The modulo maps the step past the end back to index 0, so the surface closes on
        // identical points.
        const float u = 2 * pi * float(i % a) / a, v = 2 * pi * float(j % b) / b;
        return Vector3((R + r * std::cos(v)) * std::cos(u), r * std::sin(v), (R + r * std::cos(v)) * std::sin(u));
    };
    for (int i = 0; i < a; ++i)
        for (int j = 0; j < b; ++j) {
            m.Tri(at(i, j), at(i, j + 1), at(i + 1, j));
            m.Tri(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
        }
}

// Triangles on a few shared planes, at random, facing either way.
void CoplanarSoup(Maker& m, Rng& r, int n) {
    const Vector3 normals[3] = {{0, 1, 0}, {1, 0, 0}, glm::normalize(Vector3(1, 1, 0))};
    for (int i = 0; i < n; ++i) {
        const Vector3 nrm = normals[r() % 3];
        // Three offsets with three normals give nine planes, so a long list has many coplanar
        // faces.
        const float off = float(r() % 3) * 0.5f;
        // None of the normals is parallel to z, so the cross product is not zero and can be
        // normalized. The two tangents span the plane, and moving along them stays in it up to
        // rounding.
        const Vector3 t1 = glm::normalize(glm::cross(nrm, Vector3(0, 0, 1))), t2 = glm::cross(nrm, t1);
        const Vector3 c = nrm * off + t1 * Uniform(r, -1, 1) + t2 * Uniform(r, -1, 1);
        Vector3 p[3];
        for (Vector3& q : p) q = c + t1 * Uniform(r, -0.3f, 0.3f) + t2 * Uniform(r, -0.3f, 0.3f);
        // Half the triangles are turned round, so faces on one plane can point opposite ways.
        if (r() % 2) std::swap(p[1], p[2]);
        m.Tri(p[0], p[1], p[2], int(r() % 2));
    }
}

// The triangles lie in a small cube and cut through one another freely, which makes for many
// splits.
void RandomSoup(Maker& m, Rng& r, int n) {
    for (int i = 0; i < n; ++i) {
        const Vector3 c(Uniform(r, -1, 1), Uniform(r, -1, 1), Uniform(r, -1, 1));
        auto p = [&] { return c + Vector3(Uniform(r, -0.3f, 0.3f), Uniform(r, -0.3f, 0.3f), Uniform(r, -0.3f, 0.3f)); };
        m.Tri(p(), p(), p());
    }
}

class SplitterDifferential : public tuvo::test::HeadlessHost {
protected:
    // The faces of a shape after one or two cuts: polygons, pieces and a dent.
    std::vector<Face> CutFaces(Rng& r, int cuts) {
        using namespace csgtest;
        auto* a = MakeShape(scene(), "A", SphereMesh(1, 8 + int(r() % 5), 6 + int(r() % 4)), {0, 0, 0});
        auto* b = MakeShape(scene(), "B", r() % 2 ? BoxMesh(Vector3(0.9f)) : SphereMesh(0.6f, 6, 5),
                            {Uniform(r, 0.3f, 0.9f), Uniform(r, -0.5f, 0.5f), 0}, host::math::Euler(Uniform(r, 0, 90), 20, 0));
        auto* csg = a->GetComponent<CSGObject>();
        for (int c = 0; c < cuts; ++c) {
            csg->PerformCSG(CsgOperation::CsgOper_Subtractive, {b});
            // Moves the tool so that a second cut lands elsewhere.
            b->transform().SetLocalPosition({Uniform(r, -0.9f, 0.9f), Uniform(r, -0.9f, 0.9f), Uniform(r, -0.5f, 0.5f)});
        }
        std::vector<Face> faces = csg->faces;
        // The copied faces refer to vertex arrays held outside them, so the store is kept when the
        // object is destroyed.
        keep_.push_back(csg->store());
        scene().DestroyImmediate(a);
        scene().DestroyImmediate(b);
        return faces;
    }
    // Grows by one store per call and is released with the fixture, after the last use of the
    // faces.
    std::vector<std::shared_ptr<FaceStore>> keep_;
};

TEST_F(SplitterDifferential, FastBuilderBuildsTheLiteralTree) {
    FaceStore inputs(1);
    Rng rng(20240611);
    // These settings are global to the process, so the usual values are saved here and put back
    // after use.
    const std::size_t minFaces = ConvexChainMinFaces();
    const std::size_t minWork = Parallel::MinParallelWork();
    struct Counter {
        int convex = 0, bumpy = 0, cut = 0, coplanar = 0, soup = 0;
    } made;
    for (int round = 0; round < 300; ++round) {
        Maker m{inputs.Arena(0), {}};
        const int kind = round % 7;
        switch (kind) {
        case 0: // convex spheres of many sizes
            Sphere(m, rng, {Uniform(rng, -1, 1), 0, 0}, Uniform(rng, 0.2f, 3), 4 + int(rng() % 10), 3 + int(rng() % 8), 0);
            ++made.convex;
            break;
        case 1: // a sphere with bumps
            Sphere(m, rng, {0, 0, 0}, 1, 5 + int(rng() % 8), 4 + int(rng() % 6), Uniform(rng, 0.01f, 0.2f));
            ++made.bumpy;
            break;
        case 2: // a convex box of coplanar grids, or a torus
            if (rng() % 2)
                GridBox(m, {-1, -0.5f, -0.7f}, {Uniform(rng, 0.2f, 2), 0.5f, 0.7f}, 1 + int(rng() % 4));
            else
                Torus(m, 1, Uniform(rng, 0.2f, 0.6f), 6 + int(rng() % 8), 4 + int(rng() % 5));
            ++made.coplanar;
            break;
        case 3:
        case 4: // faces already cut once or twice
            // Kind 3 is cut once, kind 4 twice.
            m.out = CutFaces(rng, 1 + kind - 3);
            ++made.cut;
            break;
        case 5:
            CoplanarSoup(m, rng, 5 + int(rng() % 100));
            ++made.coplanar;
            break;
        default:
            RandomSoup(m, rng, 1 + int(rng() % 90));
            ++made.soup;
            break;
        }
        // Gives 28 rounds in mode 0, 21 in mode 2 and the other 251 in mode 1. As 7, 11 and 13
        // share no factor, every kind of input meets every mode.
        const int mode = round % 11 == 0 ? 0 : round % 13 == 0 ? 2 : 1;
        SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(kind) + " faces " +
                     std::to_string(m.out.size()) + " mode " + std::to_string(mode));
        FaceArena slowArena;
        const std::string expected = SlowTree(m.out, mode, slowArena);
        {
            // One thread, the convex check on even small lists.
            csgtest::ThreadCount one(1);
            SetConvexChainMinFaces(4);
            FaceStore store(1);
            EXPECT_EQ(FastTree(m.out, mode, store), expected);
        }
        {
            // Every parallel step on helpers, the convex check at its usual size.
            csgtest::ThreadCount many(8);
            Parallel::SetMinParallelWork(64);
            SetConvexChainMinFaces(minFaces);
            FaceStore store(8);
            // A failed EXPECT carries on, so the setting below is still restored; an ASSERT would
            // return before it.
            EXPECT_EQ(FastTree(m.out, mode, store), expected);
            Parallel::SetMinParallelWork(minWork);
        }
        {
            // Without the convex check, and classifying afresh at every step.
            csgtest::ThreadCount one(1);
            SetConvexChainMinFaces(SIZE_MAX);
            // The call returns the previous setting, which is put back after the run.
            const bool follow = BspGen::FollowCounts(false);
            FaceStore store(1);
            EXPECT_EQ(FastTree(m.out, mode, store), expected);
            BspGen::FollowCounts(follow);
        }
        // Has to come before the break, or later tests would run with the check switched off.
        SetConvexChainMinFaces(minFaces);
        if (HasFailure()) break;
    }
    // Each round adds one, so a full run counts 300; a loop that stops early falls short.
    EXPECT_GT(made.convex + made.bumpy + made.cut + made.coplanar + made.soup, 250);
}

// The convex check accepts what it should, so the fast path is really taken.
TEST(ConvexChain, CertifiesConvexListsAndRefusesOthers) {
    FaceStore inputs(1);
    Rng rng(7);
    std::vector<std::vector<std::uint32_t>> planar;
    Maker sphere{inputs.Arena(0), {}};
    Sphere(sphere, rng, {0, 0, 0}, 1, 24, 16, 0);
    EXPECT_TRUE(CertifyConvex(sphere.out.data(), sphere.out.size(), 1, planar));
    Maker box{inputs.Arena(0), {}};
    GridBox(box, {0, 0, 0}, {1, 2, 3}, 3);
    // An ASSERT, because the loop below relies on the lists this call fills.
    ASSERT_TRUE(CertifyConvex(box.out.data(), box.out.size(), 1, planar));
    // Each grid triangle lies in the plane of the 17 others of its side.
    for (const auto& p : planar) EXPECT_EQ(p.size(), 17u);
    Maker torus{inputs.Arena(0), {}};
    Torus(torus, 1, 0.3f, 12, 8);
    EXPECT_FALSE(CertifyConvex(torus.out.data(), torus.out.size(), 1, planar));
    Maker bumpy{inputs.Arena(0), {}};
    Sphere(bumpy, rng, {0, 0, 0}, 1, 24, 16, 0.1f);
    EXPECT_FALSE(CertifyConvex(bumpy.out.data(), bumpy.out.size(), 1, planar));
    // A degenerate triangle has no plane to be behind of.
    Maker flat{inputs.Arena(0), sphere.out};
    flat.Tri({0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(CertifyConvex(flat.out.data(), flat.out.size(), 1, planar));
}

} // namespace
