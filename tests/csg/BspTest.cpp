// Faces, planes, splits and tree building.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <random>

#include "support/HeadlessHost.h"
#include "tools/csg/BspGen.h"
#include "tools/csg/CsgOperation.h"

using namespace Manual::CSG;
using host::Vector2;
using host::Vector3;

namespace {

class Faces {
public:
    Face Tri(Vector3 a, Vector3 b, Vector3 c, int material = 0) {
        const Vector3 v[3] = {a, b, c};
        const Vector2 uv[3] = {{0, 0}, {1, 0}, {0, 1}};
        return Face::Make(store.Arena(0), v, uv, 3, material);
    }
    Face Poly(std::vector<Vector3> v) { return Face::Make(store.Arena(0), v.data(), nullptr, static_cast<int>(v.size()), 0); }
    FaceStore store{1};
};

const Plane kGround(Vector3(0, 1, 0), 0); // y = 0, front is +y

TEST(Plane, ThroughThreePointsAndCollinearPoints) {
    const Plane p = Plane::FromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    EXPECT_EQ(p.normal, Vector3(0, 1, 0));
    EXPECT_EQ(p.distance, -2.0f);
    EXPECT_EQ(p.GetDistanceToPoint({5, 3, 5}), 1.0f);
    const Plane z = Plane::FromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(z.normal, Vector3(0, 0, 0));
    EXPECT_EQ(z.distance, 0.0f);
    // Normalising a vector of length at most 0.00001 gives zero.
    const Plane tiny = Plane::FromPoints({0, 0, 0}, {0.003f, 0, 0}, {0, 0, 0.003f});
    EXPECT_EQ(tiny.normal, Vector3(0, 0, 0));
}

TEST(FaceSide, PointSidesUseTheTolerance) {
    struct Case {
        float y;
        Face::EPlaneSide side;
    } cases[] = {{0.0011f, Face::Side_Front}, {0.001f, Face::Side_Planar}, {0.0f, Face::Side_Planar},
                 {-0.001f, Face::Side_Planar}, {-0.0011f, Face::Side_Back}, {5.0f, Face::Side_Front}};
    for (const Case& c : cases) EXPECT_EQ(Face::Side(kGround, {1, c.y, 1}), c.side) << c.y;
}

TEST(FaceSide, WholeFaceClassification) {
    Faces f;
    struct Case {
        const char* what;
        Face face;
        Face::EPlaneSide side;
    } cases[] = {
        {"above", f.Tri({0, 1, 0}, {1, 1, 0}, {0, 2, 1}), Face::Side_Front},
        {"below", f.Tri({0, -1, 0}, {1, -1, 0}, {0, -2, 1}), Face::Side_Back},
        {"straddling", f.Tri({0, -1, 0}, {1, 1, 0}, {0, 1, 1}), Face::Side_Split},
        {"touching from above", f.Tri({0, 0, 0}, {1, 1, 0}, {0, 1, 1}), Face::Side_Front},
        {"touching from below with an edge", f.Tri({0, 0, 0}, {1, 0, 0}, {0, -1, 1}), Face::Side_Back},
        {"in the plane, same facing", f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), Face::Side_Planar},
        {"in the plane, facing away", f.Tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), Face::Side_Planar},
        {"within the tolerance", f.Tri({0, 0.0009f, 0}, {0, -0.0009f, 1}, {1, 0.0005f, 0}), Face::Side_Planar},
        {"collinear in the plane", f.Tri({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), Face::Side_Front},
        // All corners within the tolerance but the face stands upright: its own normal is
        // perpendicular to the plane, so it is not planar and counts as in front.
        {"upright sliver", f.Tri({0, 0, 0}, {0, 0.0008f, 0}, {1, 0, 0}), Face::Side_Front},
    };
    for (const Case& c : cases) EXPECT_EQ(c.face.Side(kGround), c.side) << c.what;
}

TEST(FaceSide, PlanarCutOffIsTheDoubleComparisonWithOneTenth) {
    // The lanes of the tree builder compare the cosine with 0.1f; that is only the same as
    // comparing with the double 0.1 because 0.1f is the first float above 0.1.
    EXPECT_GT(static_cast<double>(0.1f), 0.1);
    EXPECT_LT(static_cast<double>(std::nextafter(0.1f, 0.0f)), 0.1);
}

TEST(FaceSplit, VertexOnThePlaneGoesToBothPieces) {
    Faces f;
    const Face t = f.Tri({0, 0, 0}, {1, 1, 0}, {1, -1, 0});
    ASSERT_EQ(t.Side(kGround), Face::Side_Split);
    Face front, back;
    ASSERT_TRUE(t.Split(kGround, front, back, f.store.Arena(0)));
    ASSERT_EQ(front.count, 3);
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(front.vertices[0], Vector3(0, 0, 0));
    EXPECT_EQ(front.vertices[1], Vector3(1, 1, 0));
    EXPECT_EQ(front.vertices[2], Vector3(1, 0, 0));
    EXPECT_EQ(back.vertices[0], Vector3(0, 0, 0));
    EXPECT_EQ(back.vertices[1], Vector3(1, 0, 0));
    EXPECT_EQ(back.vertices[2], Vector3(1, -1, 0));
    EXPECT_EQ(front.flags, 0);
    EXPECT_EQ(front.materialId, t.materialId);
    // Texture coordinates are interpolated with the points.
    EXPECT_EQ(front.uv[2], Vector2(0.5f, 0.5f));
}

TEST(FaceSplit, SharedEdgeCutsAtTheSamePointFromBothFaces) {
    Faces f;
    const Plane p(Vector3(0.6f, 0.8f, 0), -0.123f);
    const Vector3 a(-0.37f, -1.11f, 0.2f), b(1.93f, 0.71f, -0.4f);
    const Face one = f.Tri(a, b, {0.1f, 2, 3});
    const Face two = f.Tri(b, a, {0.2f, -3, -3});
    Face f1, b1, f2, b2;
    ASSERT_EQ(one.Side(p), Face::Side_Split);
    ASSERT_EQ(two.Side(p), Face::Side_Split);
    one.Split(p, f1, b1, f.store.Arena(0));
    two.Split(p, f2, b2, f.store.Arena(0));
    auto has = [](const Face& x, Vector3 q) {
        for (int i = 0; i < x.count; ++i)
            if (x.vertices[i] == q) return true;
        return false;
    };
    // The cut point of edge a-b in the first face appears bit for bit in the second.
    int shared = 0;
    for (int i = 0; i < f1.count; ++i)
        if (has(b1, f1.vertices[i]) && has(f2, f1.vertices[i]) && has(b2, f1.vertices[i])) ++shared;
    EXPECT_GE(shared, 1);
}

TEST(FaceOps, CloneReverseAddVertex) {
    Faces f;
    Face t = f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 4);
    t.flags = FaceFlags_WasCutted;
    Face c = t.Clone(f.store.Arena(0));
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.materialId, 4);
    EXPECT_NE(c.vertices, t.vertices);
    c.Reverse(f.store.Arena(0));
    EXPECT_EQ(c.vertices[0], Vector3(1, 0, 0));
    EXPECT_EQ(c.uv[0], Vector2(0, 1));
    EXPECT_EQ(c.plane.normal, -t.plane.normal);
    Face e;
    e.AddVertex(f.store.Arena(0), {1, 2, 3}, {4, 5});
    ASSERT_EQ(e.count, 1);
    ASSERT_TRUE(e.HasUV());
    e.AddVertex(f.store.Arena(0), {2, 2, 3}, {6, 5});
    EXPECT_EQ(e.vertices[1], Vector3(2, 2, 3));
    EXPECT_EQ(e.uv[1], Vector2(6, 5));
}

TEST(FaceOps, MergeTwoTrianglesOfASquare) {
    Faces f;
    const Face a = f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 1});
    const Face b = f.Tri({0, 0, 0}, {1, 0, 1}, {1, 0, 0});
    Face m;
    ASSERT_TRUE(a.Merge(b, m, f.store.Arena(0)));
    ASSERT_EQ(m.count, 4);
    const Vector3 square[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.vertices[i], square[i]);
    EXPECT_EQ(m.plane.normal, a.plane.normal);
    // Halves of one triangle: the joint vertex on the long edge is collinear and dropped.
    const Face h1 = f.Tri({0, 0, 0}, {0, 0, 2}, {1, 0, 1});
    const Face h2 = f.Tri({0, 0, 0}, {1, 0, 1}, {2, 0, 0});
    ASSERT_TRUE(h1.Merge(h2, m, f.store.Arena(0)));
    ASSERT_EQ(m.count, 3);
    EXPECT_EQ(m.vertices[2], Vector3(2, 0, 0));
    // An L of two triangles whose union bends inwards is not merged.
    const Face l1 = f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 1});
    const Face l2 = f.Tri({0, 0, 0}, {1, 0, 1}, {2, 0, 1.5f});
    EXPECT_FALSE(l1.Merge(l2, m, f.store.Arena(0)));
    std::vector<Face> list{a, b, f.Tri({5, 0, 5}, {5, 0, 6}, {6, 0, 6})};
    Face::MergeCoplanars(list, f.store.Arena(0));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].count, 4);
    Face other = f.Tri({0, 0, 0}, {1, 0, 1}, {1, 0, 0}, 7);
    EXPECT_FALSE(a.Merge(other, m, f.store.Arena(0))) << "different materials";
}

TEST(FindSplitter, StepDependsOnModeAndCount) {
    struct Case {
        int mode, n, step;
    } cases[] = {{1, 23, 1}, {1, 24, 2}, {1, 12, 1}, {1, 120, 10}, {0, 47, 1}, {0, 48, 2}, {2, 1000, 1}, {-1, 5, 1}};
    for (const Case& c : cases) EXPECT_EQ(BspGen::SplitterStep(c.mode, c.n), c.step) << c.mode << " " << c.n;
}

TEST(FindSplitter, LowestScoreWinsAndTheEarlierOneOnTies) {
    Faces f;
    FaceStore store(1);
    BspGen gen(1, store);
    // Four parallel horizontal triangles at heights 0..3: every candidate has no splits;
    // |front - back| is smallest for heights 1 and 2 (score 1 + 1), and 1 comes first.
    std::vector<Face> faces;
    for (int h = 0; h < 4; ++h)
        faces.push_back(f.Tri({0, float(h), 0}, {0, float(h), 1}, {1, float(h), 0}));
    Face chosen;
    EXPECT_EQ(gen.FindSplitter(faces, chosen), 1);
    EXPECT_EQ(chosen.vertices, faces[1].vertices);
    // A vertical face that splits all the others scores worse than a horizontal one.
    faces.insert(faces.begin(), f.Tri({0.5f, -5, -5}, {0.5f, 5, -5}, {0.5f, -5, 5}));
    EXPECT_EQ(gen.FindSplitter(faces, chosen), 2);
}

TEST(BspTree, PartitionChainsCoplanarFacesWithTheirOwnPlane) {
    Faces f;
    FaceStore store(1);
    BspGen gen(1, store);
    std::vector<Face> faces{
        f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),    // up
        f.Tri({0, 1, 0}, {0, 1, 1}, {1, 1, 0}),    // above
        f.Tri({0, -1, 0}, {0, -1, 1}, {1, -1, 0}), // below
        f.Tri({2, 0, 0}, {3, 0, 0}, {2, 0, 1}),    // coplanar, facing down
    };
    BspNode* root = gen.GenerateBspTree(&faces);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->plane().normal, Vector3(0, 1, 0));
    ASSERT_NE(root->planar, nullptr);
    EXPECT_EQ(root->planar->plane().normal, Vector3(0, -1, 0));
    EXPECT_EQ(root->planar->front, nullptr);
    ASSERT_NE(root->front, nullptr);
    ASSERT_NE(root->back, nullptr);
    // The list now holds the tree's faces in tree order: a chain node's face, its front and
    // back subtrees, then the next node of the chain.
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_EQ(faces[0].vertices, root->face.vertices);
    EXPECT_EQ(faces[1].vertices, root->front->face.vertices);
    EXPECT_EQ(faces[2].vertices, root->back->face.vertices);
    EXPECT_EQ(faces[3].vertices, root->planar->face.vertices);
}

TEST(BspTree, SplitFacesAreReplacedByTheirPieces) {
    Faces f;
    FaceStore store(1);
    BspGen gen(1, store);
    std::vector<Face> faces{f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), f.Tri({0.3f, -1, 0}, {0.3f, 1, 0}, {0.3f, -1, 1})};
    BspNode* root = gen.GenerateBspTree(&faces);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(faces.size(), 3u);
    int pieces = 0;
    for (const Face& x : faces) pieces += x.plane.normal.x != 0;
    EXPECT_EQ(pieces, 2);
}

TEST(BspTree, NoListIsLoggedAndAnEmptyListHasNoTree) {
    tuvo::test::LogCapture log;
    FaceStore store(1);
    BspGen gen(1, store);
    EXPECT_EQ(gen.GenerateBspTree(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Not able to create Tree with no Faces"));
    std::vector<Face> empty;
    EXPECT_EQ(gen.GenerateBspTree(&empty), nullptr);
    EXPECT_TRUE(empty.empty());
}

TEST(BspTree, InsertedFaceLeavesItsBackPieceAsTheMissingBackChild) {
    Faces f;
    FaceStore store(1);
    BspNode* root = store.NewNode(0);
    root->face = f.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    root->front = store.NewNode(0);
    root->front->face = f.Tri({0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    const Face straddling = f.Tri({0.3f, -1, 0}, {0.3f, 0.5f, 0}, {0.3f, -1, 1});
    BspGen::AddNodeRecursive(store, root, straddling, BspFlags_IsNew);
    ASSERT_NE(root->back, nullptr);
    EXPECT_EQ(root->back->flags, BspFlags_IsNew);
    for (int i = 0; i < root->back->face.count; ++i) EXPECT_LE(root->back->face.vertices[i].y, 0.0f);
    // The front piece went down into the existing front child's subtree.
    ASSERT_NE(root->front->back, nullptr);
    EXPECT_EQ(root->front->back->flags, BspFlags_IsNew);
    EXPECT_FALSE(root->front->back->IsCsg());
    EXPECT_TRUE(root->IsCsg());
    // A coplanar face joins the chain.
    BspGen::AddNodeRecursive(store, root, f.Tri({5, 0, 5}, {5, 0, 6}, {6, 0, 5}), BspFlags_IsNew);
    ASSERT_NE(root->planar, nullptr);
    std::vector<Face> out;
    BspHelper::FacesFromNodes(root, out);
    EXPECT_EQ(out.size(), 5u);
}

TEST(BspTree, DeepTreeOfAConvexShapeNeedsNoRecursion) {
    // The faces of a convex fan all lie behind each other: the tree is one long chain of
    // back children, as deep as there are faces.
    Faces f;
    FaceStore store(1);
    BspGen gen(1, store);
    std::vector<Face> faces;
    const int n = 600;
    for (int i = 0; i < n; ++i) {
        const float a0 = 6.2831853f * i / n, a1 = 6.2831853f * (i + 1) / n;
        faces.push_back(f.Tri({0, 0, 0}, {std::cos(a0) * 100, 1, std::sin(a0) * 100}, {std::cos(a1) * 100, 1, std::sin(a1) * 100}));
    }
    BspNode* root = gen.GenerateBspTree(&faces);
    int depth = 0;
    for (const BspNode* x = root; x; x = x->back ? x->back : x->front) ++depth;
    EXPECT_GT(depth, 100);
    EXPECT_EQ(faces.size(), static_cast<std::size_t>(n));
}


// Faces inserted one after another go where the plain walk puts them when they pass the
// chains of front links and the runs of back links: the inside of a cut (a concave cap,
// each face in front of the ones before it), faces crossing it, faces in the plane of an
// earlier one (coplanar: the search must stop there), and thin faces lying on an earlier
// face's plane across it (in front by the coplanar rule).
TEST(BspTree, InsertingThroughChainsOfFrontLinksGivesThePlainTree) {
    Faces f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    auto capFace = [&](float th, float ph, float dth, float dph) {
        auto at = [](float t, float p) { return Vector3(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)) * 0.6f; };
        // Wound to face the cap's centre: the inside of a ball cut out.
        return f.Tri(at(th, ph), at(th + dth, ph), at(th, ph + dph));
    };
    std::vector<Face> inserts;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 24; ++j) inserts.push_back(capFace(0.1f + 0.08f * i, 0.26f * j, 0.08f, 0.26f));
    for (int k = 0; k < 120; ++k) {
        const Vector3 a(u(rng), u(rng), u(rng));
        inserts.push_back(f.Tri(a, a + Vector3(u(rng), u(rng), u(rng)) * 0.5f, a + Vector3(u(rng), u(rng), u(rng)) * 0.5f));
        if (k % 10 == 0) inserts.push_back(inserts[std::size_t(rng() % inserts.size())]); // coplanar with an earlier one
        if (k % 15 == 0) {
            // A sliver on an earlier face's plane, standing across it.
            const Face& e = inserts[std::size_t(rng() % inserts.size())];
            const Vector3 n = e.plane.normal, p = e.vertices[0];
            const Vector3 side = glm::normalize(glm::cross(n, e.vertices[1] - p));
            inserts.push_back(f.Tri(p, p + side * 0.3f, p + n * 0.0004f + side * 0.15f));
        }
    }
    auto tree = [&](FaceStore& store) {
        std::vector<Face> faces;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 32; ++j) {
                auto at = [](float t, float p) { return Vector3(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)); };
                const float th = 3.14159265f * i / 16, ph = 6.2831853f * j / 32, dth = 3.14159265f / 16, dph = 6.2831853f / 32;
                faces.push_back(f.Tri(at(th, ph), at(th, ph + dph), at(th + dth, ph)));
            }
        return BspGen(1, store).GenerateBspTree(&faces);
    };
    FaceStore plainStore(1), fastStore(1);
    BspNode* plain = tree(plainStore);
    BspNode* fast = tree(fastStore);
    PlaneRuns runs;
    runs.Build(fast);
    {
        FrontRuns fronts;
        for (const Face& g : inserts) {
            BspGen::AddNodeRecursive(plainStore, plain, g, BspFlags_IsNew);
            BspGen::AddNodeRecursive(fastStore, fast, g, BspFlags_IsNew, &runs, &fronts);
        }
        // The cap's faces made a long chain.
        std::uint32_t longest = 0;
        std::vector<const BspNode*> stack{fast};
        while (!stack.empty()) {
            const BspNode* x = stack.back();
            stack.pop_back();
            if (x->frontRun != BspNode::kNoRun) longest = std::max(longest, x->frontRunPos + 1);
            for (const BspNode* c : {x->front, x->back, x->planar})
                if (c) stack.push_back(c);
        }
        EXPECT_GT(longest, 100u);
    }
    std::vector<Face> a, b;
    BspHelper::FacesFromNodes(plain, a);
    BspHelper::FacesFromNodes(fast, b);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(a.size(), inserts.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].count, b[i].count) << i;
        EXPECT_EQ(std::memcmp(a[i].vertices, b[i].vertices, sizeof(Vector3) * std::size_t(a[i].count)), 0) << i;
    }
    // The chains' marks are gone with them.
    std::vector<const BspNode*> stack{fast};
    while (!stack.empty()) {
        const BspNode* x = stack.back();
        stack.pop_back();
        EXPECT_EQ(x->frontRun, BspNode::kNoRun);
        for (const BspNode* c : {x->front, x->back, x->planar})
            if (c) stack.push_back(c);
    }
}

} // namespace
