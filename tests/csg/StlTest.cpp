// Binary STL files of scene objects, checked byte by byte and by an independent reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

#include "CsgFixtures.h"
#include "host/core/Files.h"
#include "host/stl/StlWriter.h"
#include "support/HeadlessHost.h"

using namespace csgtest;

namespace {

struct Facet {
    glm::vec3 normal, a, b, c;
    std::uint16_t attribute;
};

std::uint32_t U32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
float F32(const std::string& s, std::size_t at) {
    const std::uint32_t u = U32(s, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
std::vector<Facet> Facets(const std::string& s) {
    std::vector<Facet> out;
    const std::uint32_t n = U32(s, 80);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = 84 + 50 * std::size_t(i);
        auto vec = [&](std::size_t o) { return glm::vec3(F32(s, o), F32(s, o + 4), F32(s, o + 8)); };
        out.push_back({vec(at), vec(at + 12), vec(at + 24), vec(at + 36),
                       std::uint16_t(std::uint8_t(s[at + 48]) | std::uint8_t(s[at + 49]) << 8)});
    }
    return out;
}

std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

class StlExport : public tuvo::test::HeadlessHost {
protected:
    // A model root scaled 2 holding a group with a rotated, stretched box of size 2, a unit
    // box, and an inactive box that is not written: 2^3 * (2*2*2*2 + 1) = 136 cubic units.
    host::GameObject* Model() {
        auto* root = scene().CreateGameObject("root");
        root->transform().SetLocalScale(Vector3(2));
        auto* group = scene().CreateGameObject("group", &root->transform());
        group->transform().SetLocalPosition({1, 0, 0});
        auto* big = MakeShape(scene(), "big", BoxMesh(Vector3(2)), {5, 1, 0}, host::math::Euler(10, 30, 0), {1, 2, 1});
        big->transform().SetParent(&group->transform(), false);
        auto* small = MakeShape(scene(), "small", BoxMesh(Vector3(1)), {-3, 0, 0});
        small->transform().SetParent(&root->transform(), false);
        auto* hidden = MakeShape(scene(), "hidden", BoxMesh(Vector3(1)), {0, 5, 0});
        hidden->transform().SetParent(&root->transform(), false);
        hidden->SetActive(false);
        return root;
    }
};

TEST_F(StlExport, BinaryLayoutAndWorldGeometry) {
    auto* root = Model();
    const auto path = dataDir() / "model.stl";
    ASSERT_TRUE(host::stl::WriteBinary(path, {root}));
    const auto bytes = host::ReadFile(path);
    ASSERT_TRUE(bytes);
    const std::string& s = *bytes;
    ASSERT_GE(s.size(), 84u);
    EXPECT_NE(s.substr(0, 5), "solid") << "a binary file must not look like a text STL";
    ASSERT_EQ(U32(s, 80), 24u) << "12 triangles per active box";
    EXPECT_EQ(s.size(), 84u + 50u * 24u);
    double volume = 0;
    glm::vec3 mn(1e9f), mx(-1e9f);
    for (const Facet& f : Facets(s)) {
        EXPECT_EQ(f.attribute, 0);
        EXPECT_NEAR(glm::length(f.normal), 1.0f, 1e-5f);
        // The stored normal is the right-handed normal of the stored corners.
        const glm::vec3 n = glm::normalize(glm::cross(f.b - f.a, f.c - f.a));
        EXPECT_GT(glm::dot(n, f.normal), 0.9999f);
        volume += glm::dot(glm::dvec3(f.a), glm::cross(glm::dvec3(f.b), glm::dvec3(f.c))) / 6;
        for (auto p : {f.a, f.b, f.c}) mn = glm::min(mn, p), mx = glm::max(mx, p);
    }
    EXPECT_NEAR(volume, 136, 1e-3);
    // World points, with the world's Y as the file's Z (the file is Z up).
    glm::vec3 wmn(1e9f), wmx(-1e9f);
    for (const char* name : {"big", "small"}) {
        host::GameObject* go = nullptr;
        for (auto* t : root->GetComponentsInChildren<host::Transform>())
            if (t->gameObject().name() == name) go = &t->gameObject();
        ASSERT_NE(go, nullptr);
        for (const Vector3& w : WorldVertices(go)) {
            const glm::vec3 f(w.x, w.z, w.y);
            wmn = glm::min(wmn, f), wmx = glm::max(wmx, f);
        }
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(mn[i], wmn[i]) << i;
        EXPECT_FLOAT_EQ(mx[i], wmx[i]) << i;
    }
    EXPECT_FLOAT_EQ(mn.x, -7);
}

TEST_F(StlExport, IndependentReaderAgreesOnVolumeAndFacing) {
    if (Shell("command -v admesh").empty()) GTEST_FAIL() << "admesh is not installed (scripts/deps/apt-csg.txt)";
    auto* root = Model();
    const auto path = dataDir() / "model.stl";
    ASSERT_TRUE(host::stl::WriteBinary(path, {root}));
    const std::string report = Shell("admesh '" + path.string() + "' 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(File type\s*:\s*Binary STL file)"))) << report;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Volume\s*:\s*([-0-9.eE+]+))"))) << report;
    EXPECT_NEAR(std::stod(m[1]), 136, 1e-3);
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Number of parts\s*:\s*(\d+))")));
    EXPECT_EQ(m[1], "2");
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Facets reversed\s*:\s*(\d+))")));
    EXPECT_EQ(m[1], "0") << "every facet faces outwards";
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Normals fixed\s*:\s*(\d+))")));
    EXPECT_EQ(m[1], "0") << "every stored normal matches its corners";
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Total disconnected facets\s*:\s*(\d+))")));
    EXPECT_EQ(m[1], "0");
}

// The engine's output has T-junctions where a face was cut but its neighbour was not, so
// the reader is asked only to orient and measure, not to repair what it sees as gaps.
TEST_F(StlExport, CsgResultIsAClosedOutwardSolidForTheReader) {
    auto* a = MakeShape(scene(), "A", BoxMesh(Vector3(2)), {1, 1, 1});
    auto* b = MakeShape(scene(), "B", BoxMesh(Vector3(2)), {2, 2, 2});
    ASSERT_TRUE(a->GetComponent<Manual::CSG::CSGObject>()->PerformCSG(Manual::CSG::CsgOperation::CsgOper_Subtractive, {b}));
    const auto path = dataDir() / "cut.stl";
    ASSERT_TRUE(host::stl::WriteBinary(path, {a}));
    const std::string report = Shell("admesh --exact --normal-directions --normal-values '" + path.string() + "' 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Volume\s*:\s*([-0-9.eE+]+))"))) << report;
    EXPECT_NEAR(std::stod(m[1]), 7, 1e-4);
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Facets reversed\s*:\s*(\d+))")));
    EXPECT_EQ(m[1], "0");
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Normals fixed\s*:\s*(\d+))")));
    EXPECT_EQ(m[1], "0");
}

// Results of subtractions are closed: the reader finds every edge shared by exactly two
// facets running opposite ways, and the volume is the exact volume of the polyhedra's
// difference (every input is convex, so it is computed by clipping, independently of the
// engine), or the analytic one. Cases: those of the benchmark, and shapes cut three times.
TEST_F(StlExport, SubtractionResultsAreClosedForTheReader) {
    if (Shell("command -v admesh").empty()) GTEST_FAIL() << "admesh is not installed (scripts/deps/apt-csg.txt)";
    using Manual::CSG::CsgOperation;
    struct Case {
        const char* what;
        std::function<std::shared_ptr<host::Mesh>()> target, tool;
        Vector3 toolAt;
        Vector3 secondAt; // a second and third cut with the tool moved here, when not zero
        double analytic;  // 0: the polyhedra's exact difference
        double tolerance;
    };
    const Case cases[] = {
        {"box minus box", [] { return BoxMesh(Vector3(2)); }, [] { return BoxMesh(Vector3(2)); }, {1, 1, 1}, {}, 7, 1e-5},
        {"sphere480 minus box", [] { return SphereMesh(1, 16, 16); }, [] { return BoxMesh(Vector3(1.3f)); },
         {0.85f, 0.75f, 0.72f}, {}, 0, 1e-5},
        {"sphere1984 minus box", [] { return SphereMesh(1, 32, 32); }, [] { return BoxMesh(Vector3(1.3f)); },
         {0.85f, 0.75f, 0.72f}, {}, 0, 1e-5},
        {"sphere9936 minus box", [] { return SphereMesh(1, 72, 70); }, [] { return BoxMesh(Vector3(1.3f)); },
         {0.85f, 0.75f, 0.72f}, {}, 0, 1e-5},
        {"sphere minus sphere", [] { return SphereMesh(1, 32, 32); }, [] { return SphereMesh(0.8f, 32, 32); },
         {0.7f, 0.3f, 0.2f}, {}, 0, 3e-4},
        {"sphere9936 minus sphere9936", [] { return SphereMesh(1, 72, 70); }, [] { return SphereMesh(0.8f, 72, 70); },
         {0.7f, 0.3f, 0.2f}, {}, 0, 3e-4},
        {"a box cut three times", [] { return BoxMesh(Vector3(2)); }, [] { return SphereMesh(0.5f, 24, 16); },
         {1, 0.3f, 0.2f}, {-0.4f, 1, 0.1f}, 0, 1e-4},
        {"a sphere cut three times", [] { return SphereMesh(1, 40, 30); }, [] { return SphereMesh(0.45f, 24, 16); },
         {0.9f, 0.2f, 0.1f}, {0.1f, 0.9f, -0.2f}, 0, 3e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* a = MakeShape(scene(), "A", c.target(), {0, 0, 0});
        auto* b = MakeShape(scene(), "B", c.tool(), c.toolAt);
        const Solid target = WorldSolid(a);
        std::vector<Solid> tools{WorldSolid(b)};
        auto* csg = a->GetComponent<Manual::CSG::CSGObject>();
        ASSERT_TRUE(csg->PerformCSG(CsgOperation::CsgOper_Subtractive, {b}));
        if (c.secondAt != Vector3(0)) {
            b->transform().SetLocalPosition(c.secondAt);
            tools.push_back(WorldSolid(b));
            ASSERT_TRUE(csg->PerformCSG(CsgOperation::CsgOper_Subtractive, {b}));
            b->transform().SetLocalPosition(-c.toolAt);
            tools.push_back(WorldSolid(b));
            ASSERT_TRUE(csg->PerformCSG(CsgOperation::CsgOper_Subtractive, {b}));
        }
        const auto path = dataDir() / "closed.stl";
        ASSERT_TRUE(host::stl::WriteBinary(path, {a}));
        const std::string report = Shell("admesh --exact --normal-directions '" + path.string() + "' 2>&1");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Number of facets\s*:\s*(\d+))"))) << report;
        const int facets = std::stoi(m[1]);
        ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Total disconnected facets\s*:\s*(\d+))"))) << report;
        const int open = std::stoi(m[1]);
        ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Backwards edges\s*:\s*(\d+))"))) << report;
        const int backwards = std::stoi(m[1]);
        ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Volume\s*:\s*([-0-9.eE+]+))"))) << report;
        const double volume = std::stod(m[1]);
        const double expected = c.analytic != 0 ? c.analytic : ConvexDifferenceVolume(target, tools);
        EXPECT_EQ(open, 0) << open << " of " << facets << " facets open";
        EXPECT_EQ(backwards, 0) << backwards << " backwards edges";
        ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Facets reversed\s*:\s*(\d+))"))) << report;
        EXPECT_EQ(m[1], "0");
        ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Number of parts\s*:\s*(\d+))"))) << report;
        EXPECT_EQ(m[1], "1");
        // The file's own facets, summed in double precision, hold the volume. admesh sums
        // in single precision (and prints six decimals), which on tens of thousands of
        // facets moves its figure by up to about 1e-5 of the volume.
        double fileVolume = 0;
        for (const Facet& f : Facets(*host::ReadFile(path)))
            fileVolume += glm::dot(glm::dvec3(f.a), glm::cross(glm::dvec3(f.b), glm::dvec3(f.c))) / 6;
        EXPECT_NEAR(fileVolume, expected, c.tolerance);
        EXPECT_NEAR(volume, fileVolume, 2e-5 * std::abs(fileVolume) + 1e-6);
        EXPECT_NEAR(WorldVolume(a), expected, c.tolerance);
        scene().DestroyImmediate(a);
        scene().DestroyImmediate(b);
    }
}

// The reference itself: a unit cube less a cube over one corner, and two spheres whose
// difference is known in closed form up to the polyhedra's own faceting.
TEST(ConvexReference, AgreesWithClosedForms) {
    auto solid = [](const std::shared_ptr<host::Mesh>& mesh, glm::dvec3 at) {
        Solid s;
        const auto t = mesh->triangles();
        for (std::size_t i = 0; i + 2 < t.size(); i += 3)
            s.push_back({glm::dvec3(mesh->vertices[t[i]]) + at, glm::dvec3(mesh->vertices[t[i + 1]]) + at,
                         glm::dvec3(mesh->vertices[t[i + 2]]) + at});
        return s;
    };
    const Solid cube = solid(BoxMesh(Vector3(2)), {0, 0, 0});
    EXPECT_NEAR(ConvexDifferenceVolume(cube, {solid(BoxMesh(Vector3(2)), {1, 1, 1})}), 7, 1e-12);
    EXPECT_NEAR(ConvexDifferenceVolume(cube, {solid(BoxMesh(Vector3(2)), {1, 1, 1}), solid(BoxMesh(Vector3(2)), {-1, -1, -1})}), 6,
                1e-12);
    // Apart, the tool takes nothing; inside, it takes its own volume.
    const auto ball = SphereMesh(0.3f, 24, 16);
    const double ballVolume = SignedVolume(ball->vertices, ball->triangles());
    EXPECT_NEAR(ConvexDifferenceVolume(cube, {solid(ball, {5, 0, 0})}), 8, 1e-12);
    // The ball's seam corners are not quite shared, so its own volume moves by about 1e-9
    // when it is moved.
    EXPECT_NEAR(ConvexDifferenceVolume(cube, {solid(ball, {0.2, 0.1, 0})}), 8 - ballVolume, 1e-8);
}

TEST_F(StlExport, FailedWriteReportsFailureAndLeavesNoFile) {
    tuvo::test::LogCapture log;
    auto* root = Model();
    // A directory that cannot exist: its parent is a regular file.
    const auto blocker = dataDir() / "blocker";
    ASSERT_TRUE(host::WriteFileAtomic(blocker, "x"));
    const auto path = blocker / "model.stl";
    EXPECT_FALSE(host::stl::WriteBinary(path, {root}));
    EXPECT_FALSE(std::filesystem::exists(path));
    for (auto& e : std::filesystem::directory_iterator(dataDir()))
        EXPECT_EQ(e.path().filename(), "blocker") << "left behind: " << e.path();
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(StlExport, SecondWriteReplacesTheFirstAndBadMeshesAreRefused) {
    auto* root = Model();
    const auto path = dataDir() / "model.stl";
    ASSERT_TRUE(host::stl::WriteBinary(path, {root}));
    auto* small = root->transform().Find("small");
    ASSERT_NE(small, nullptr);
    scene().DestroyImmediate(&small->gameObject());
    ASSERT_TRUE(host::stl::WriteBinary(path, {root}));
    EXPECT_EQ(U32(*host::ReadFile(path), 80), 12u);
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dataDir())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A mesh with an index out of range fails the export; the earlier file stays.
    tuvo::test::LogCapture log;
    auto broken = BoxMesh(Vector3(1));
    auto t = broken->triangles();
    t[0] = 77;
    broken->SetTriangles(t);
    MakeShape(scene(), "broken", broken, {0, 0, 0})->transform().SetParent(&root->transform());
    EXPECT_FALSE(host::stl::WriteBinary(path, {root}));
    EXPECT_EQ(U32(*host::ReadFile(path), 80), 12u);
    // Nothing to write is an empty, valid file.
    auto* empty = scene().CreateGameObject("empty");
    ASSERT_TRUE(host::stl::WriteBinary(dataDir() / "empty.stl", {empty}));
    EXPECT_EQ(host::ReadFile(dataDir() / "empty.stl")->size(), 84u);
}

} // namespace
