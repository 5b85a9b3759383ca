/*
 * Builds fixed records and an index-driven mesh in memory, giving tests known values to compare
 * with. Both record builders work from the leaves up: shapes come from one helper, go into groups
 * and player roots, and the finished tree is copied into the record. Since every level holds
 * copies, a part has to be complete before it is put into its parent. The mesh builder stands
 * apart and derives each vertex and triangle from its index alone.
 */
#include "RecordSamples.h"

namespace tuvo::test::record {

using namespace Creation::Model;
using Basic::BasicShapeModel;
using Basic::BasicShapeType;
using Basic::PlayerModel;
using Basic::Shape3DGroupTree;

namespace {
// Rotation and scale stay at the model's defaults; a caller that needs others sets them on the
// returned value before storing it.
BasicShapeModel Shape(std::string name, BasicShapeType type, host::Vector3 pos, std::vector<host::Color> colors,
                      std::string mesh = "") {
    BasicShapeModel s;
    s.name = std::move(name);
    s.SetType(type);
    s.position = pos;
    s.colors = std::move(colors);
    s.customizedMesh = std::move(mesh);
    return s;
}
} // namespace

SaveModel SampleRecord() {
    SaveModel m;
    m.id = "20240102030405123";
    PlayerModel root;
    root.name = "Player";
    root.position = {0, 0.6f, 0};
    root.active = true;
    auto cube = Shape("6f1c2d3e-0000-4000-8000-000000000001", BasicShapeType::Cube, {1, 0.5f, -2}, {{1, 0, 0, 1}});
    cube.rotation = host::Quaternion(0.70710677f, 0, 0.70710677f, 0);
    cube.localScale = {1, 2, 0.5f};
    auto custom = Shape("6f1c2d3e-0000-4000-8000-000000000002", BasicShapeType::Customize, {-1.25f, 0, 3},
                        {{0.2f, 0.4f, 0.6f, 1}, {1, 1, 1, 0.5f}}, "0b7e3c9a-1111-4222-8333-944445555666");
    // The list takes copies, so both shapes can be used again in the snapshots below, and a later
    // change to either would not reach the root.
    root.child = std::vector{cube, custom};
    Shape3DGroupTree group;
    group.name = "6f1c2d3e-0000-4000-8000-0000000000a0";
    group.position = {0.1f, 0.2f, 0.3f};
    group.childShape3Ds =
        std::vector{Shape("6f1c2d3e-0000-4000-8000-000000000003", BasicShapeType::Sphere, {0, 1, 0}, {{0, 1, 0, 1}})};
    Shape3DGroupTree inner;
    inner.name = "6f1c2d3e-0000-4000-8000-0000000000a1";
    inner.localScale = {2, 2, 2};
    inner.childShape3Ds = std::vector{
        Shape("6f1c2d3e-0000-4000-8000-000000000004", BasicShapeType::Ring_06_Half_Detail, {0, 0, 1}, {})};
    group.childGroup = std::vector{inner};
    root.childGroup = std::vector{group};
    m.modelPlayer = root;

    PlayerModel snap0;
    // The snapshots are named 0 and 2, the zero-based positions of the two items flagged true
    // below.
    snap0.name = "0";
    snap0.child = std::vector{cube};
    PlayerModel snap2;
    snap2.name = "2";
    snap2.child = std::vector{custom};
    m.players = {snap0, snap2};
    m.lastSelectedItemId = 2;
    m.panelPosition = {540, 0, 0};
    m.width = 1320;
    m.itemModels = {{"Item-1", "1", true}, {"Item-2", "2", false}, {"Item-3", "3", true}};
    // The second label is the infinity sign, so the record also carries text outside ASCII.
    m.durationModels = {{"0.50s", "Duration-01"}, {"\u221e", "Duration-12"}};
    // The link refers to the cube by its name, so the two strings have to change together.
    m.animationLinkInfos = {{"6f1c2d3e-0000-4000-8000-000000000001", 0, 2}};
    m.fullFileName = "screen_1080x1920_2024-01-02_03-04-05-123.png";
    m.version = "3";
    return m;
}

SaveModel SampleAutosave() {
    SaveModel m;
    m.id = "temp";
    PlayerModel root;
    root.name = "Player";
    root.active = true;
    root.child = std::vector{Shape("6f1c2d3e-0000-4000-8000-000000000002", BasicShapeType::Customize, {0, 0, 0},
                                   {{1, 1, 1, 1}}, "0b7e3c9a-1111-4222-8333-944445555666")};
    m.modelPlayer = root;
    m.itemModels = {{"Item-1", "1", false}, {"Item-2", "2", false}};
    m.durationModels = {{"0.50s", "Duration-01"}};
    m.panelPosition = {330, 0, 0};
    m.width = 660;
    m.version = "3";
    return m;
}

host::Mesh SampleMesh(int n, bool withColors, bool withUv2) {
    host::Mesh mesh;
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i);
        mesh.vertices.emplace_back(f * 0.5f, -f, f * 0.25f + 1);
        mesh.normals.emplace_back(0, 1, 0);
        // With n = 4, u runs 0, 0.25, 0.5, 0.75 and v runs 1, 0.75, 0.5, 0.25.
        mesh.uv.emplace_back(f / static_cast<float>(n), 1 - f / static_cast<float>(n));
        if (withUv2) mesh.uv2.emplace_back(0.5f, f * 0.01f);
        if (withColors) mesh.colors.emplace_back(0.1f, 0.2f, 0.3f, 1.0f - f / static_cast<float>(2 * n));
    }
    // Two sub-meshes: the first two thirds of the triangles and the rest.
    std::vector<int> a, b;
    const int triangles = n - 2;
    for (int t = 0; t < triangles; ++t) {
        // With n = 8 there are 6 triangles: 0 to 3 go to a, 4 and 5 to b. With n = 3 the integer
        // division gives 0, so the only triangle lands in b and a stays empty.
        auto& dst = t < (2 * triangles) / 3 ? a : b;
        // Neighbouring triangles share two vertices; the last one ends at index n - 1, so no index
        // leaves the vertex array.
        dst.insert(dst.end(), {t, t + 1, t + 2});
    }
    mesh.SetSubMeshCount(2);
    mesh.SetTriangles(a, 0);
    mesh.SetTriangles(b, 1);
    return mesh;
}

} // namespace tuvo::test::record
