// The results of the engine are fixed bit for bit: the same on one thread and on many,
// and the same as when these hashes were taken. A change of any hash is a change of the
// engine's output that must be intended.
//
// Two hashes per case: the mesh written (seams closed), and the mesh the faces give when
// written plainly, one fan per face and nothing welded, which pins the faces themselves
// and their order as the tree builder and the two passes leave them.
#include <gtest/gtest.h>

#include <cstdio>

#include "CsgFixtures.h"
#include "support/HeadlessHost.h"
#include "tools/csg/BspGen.h"
#include "tools/csg/CSGObject.h"
#include "tools/csg/ConvexChain.h"
#include "tools/MeshNormals.h"
#include "tools/csg/Parallel.h"

using namespace Manual::CSG;
using namespace csgtest;

namespace {

struct Golden {
    const char* what;
    std::uint64_t hash;  // the mesh written
    std::uint64_t faces; // the faces written plainly
};

struct Hashes {
    std::uint64_t mesh, faces;
    bool operator==(const Hashes& o) const { return mesh == o.mesh && faces == o.faces; }
};

// The object's faces as a mesh of one fan per face, as they are before the seams are closed.
std::uint64_t PlainFacesHash(const host::GameObject* go) {
    const auto* csg = go->GetComponent<CSGObject>();
    const host::Matrix4x4 w2l = go->transform().worldToLocalMatrix();
    host::Mesh mesh;
    std::vector<int> tris;
    for (const Face& f : csg->faces) {
        const int b = static_cast<int>(mesh.vertices.size());
        for (int i = 0; i < f.count; ++i) {
            mesh.vertices.push_back(host::math::MultiplyPoint(w2l, f.vertices[i]));
            mesh.uv.push_back(f.uv[i]);
        }
        for (int i = 0; i + 2 < f.count; ++i) tris.insert(tris.end(), {b, b + i + 1, b + i + 2});
    }
    mesh.SetTriangles(tris);
    mesh.RecalculateBounds();
    Manual::RecalculateNormals(mesh, 60.0f);
    return MeshHash(mesh);
}

class GoldenResults : public tuvo::test::HeadlessHost {
protected:
    // Builds the case's two objects afresh, subtracts and hashes the target's mesh.
    Hashes Run(int which) {
        host::GameObject *a = nullptr, *b = nullptr;
        switch (which) {
        case 0:
            a = MakeShape(scene(), "A", BoxMesh(Vector3(2)), {1, 1, 1});
            b = MakeShape(scene(), "B", BoxMesh(Vector3(2)), {2, 2, 2});
            break;
        case 1:
            a = MakeShape(scene(), "A", SphereMesh(1, 16, 16), {0, 0, 0});
            b = MakeShape(scene(), "B", BoxMesh(Vector3(1, 0.8f, 1.3f)), {0.5f, 0.3f, 0.1f}, host::math::Euler(20, 35, 10));
            break;
        case 2:
            a = MakeShape(scene(), "A", SphereMesh(1, 20, 14), {0, 0, 0});
            b = MakeShape(scene(), "B", SphereMesh(0.7f, 18, 12), {0.6f, 0.2f, -0.1f}, host::math::Euler(0, 10, 0));
            break;
        case 4:
            // A sphere dented twice: the second cut builds the tree of a shape that is no
            // longer convex, from pieces of the first.
            a = MakeShape(scene(), "A", SphereMesh(1, 24, 18), {0, 0, 0});
            b = MakeShape(scene(), "B", SphereMesh(0.5f, 14, 10), {0.9f, 0.2f, 0.1f});
            a->GetComponent<CSGObject>()->PerformCSG(CsgOperation::CsgOper_Subtractive, {b});
            b->transform().SetLocalPosition({0.3f, 0.85f, -0.2f});
            break;
        default:
            // A box with a rotated tool that pierces it, then a second cut into the result.
            a = MakeShape(scene(), "A", BoxMesh(Vector3(2, 1, 1)), {0, 0, 0}, host::math::Identity(), Vector3(1.5f, 1, 1));
            b = MakeShape(scene(), "B", SphereMesh(0.45f, 12, 8), {0.4f, 0.5f, 0}, host::math::Euler(0, 0, 30));
            a->GetComponent<CSGObject>()->PerformCSG(CsgOperation::CsgOper_Subtractive, {b});
            b->transform().SetLocalPosition({-0.6f, 0.1f, 0.3f});
            break;
        }
        EXPECT_TRUE(a->GetComponent<CSGObject>()->PerformCSG(CsgOperation::CsgOper_Subtractive, {b}));
        const Hashes h{MeshHash(MeshOf(a)), PlainFacesHash(a)};
        scene().DestroyImmediate(a);
        scene().DestroyImmediate(b);
        return h;
    }
};

const Golden kGolden[] = {
    // The plain hashes of the first three cases are those of the mesh before the seams were
    // closed; the two cases with a second cut start that cut from a closed first result.
    {"[0,2]^3 minus [1,3]^3", 0xd7e8268530f84ecfull, 0xac1dd9a023c209c3ull},
    {"sphere minus rotated box", 0xe29a9f6fb0b35873ull, 0xfffe65399d38cec3ull},
    {"sphere minus sphere", 0xb7bbbc097cdbabecull, 0xf24e9ce44c1a9d4full},
    {"two cuts into a scaled box", 0x5c7d6a22e1178889ull, 0xc45459c79e1bce8bull},
    {"a sphere dented twice", 0xc51a77aca73ce086ull, 0x883549b06fb4a2dull},
};

TEST_F(GoldenResults, SameOnOneThreadAndManyAndAsPinned) {
    const std::size_t minWork = Parallel::MinParallelWork();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kGolden[i].what);
        Hashes single, multi;
        {
            ThreadCount one(1);
            single = Run(i);
        }
        {
            // Every parallel step, however small its input, runs on the helpers.
            ThreadCount many(8);
            Parallel::SetMinParallelWork(64);
            multi = Run(i);
            Parallel::SetMinParallelWork(minWork);
        }
        EXPECT_EQ(single, multi);
        EXPECT_EQ(single.mesh, kGolden[i].hash) << std::hex << "0x" << single.mesh << "ull";
        EXPECT_EQ(single.faces, kGolden[i].faces) << std::hex << "0x" << single.faces << "ull";
        // The four-lane search gives the same result as the eight-lane one, and classifying
        // afresh at every step the same as following the counts.
        const bool wide = BspGen::UseWideLanes(false);
        EXPECT_EQ(Run(i), single);
        BspGen::UseWideLanes(wide);
        const bool follow = BspGen::FollowCounts(false);
        EXPECT_EQ(Run(i), single);
        BspGen::FollowCounts(follow);
        // Without the convex chains: the splitter search at every step.
        const std::size_t chains = SetConvexChainMinFaces(SIZE_MAX);
        EXPECT_EQ(Run(i), single);
        SetConvexChainMinFaces(chains);
    }
}

} // namespace
