/*
 * Drives mesh subtraction and STL export on a small editor scene and checks the results by
 * geometry, parentage and undo history. Shapes under pivot() are the selected tools, shapes under
 * root() are the model they cut, and bin() holds backups and deleted shapes. A subtraction test
 * places shapes, calls Update and then Combine, measures what is left with Volume, and walks the
 * history back and forth. Undo may put a different object in the model under the same name, so the
 * tests look shapes up again by name, or compare addresses when the identity matters. The export
 * test reads the written file back byte by byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "history/SceneHolders.h"
#include "history/SelectionCommands.h"
#include "host/core/Files.h"
#include "host/services/Share.h"
#include "scene/BasicShape.h"
#include "support/EditorScene.h"
#include "support/FakeServices.h"
#include "tools/ExtensionHelper.h"
#include "tools/MeshController.h"

namespace {

// World-space volume by the divergence theorem.
double Volume(host::Transform& t) {
    // Each triangle and the world origin span a tetrahedron with signed volume a·(b×c)/6. In a
    // closed, consistently wound mesh the parts outside the solid cancel, so the origin may lie
    // anywhere. A cube of side 2 gives 8. An open mesh would make the sum depend on its position.
    auto* f = t.gameObject().GetComponent<host::MeshFilter>();
    const auto& m = *f->sharedMesh;
    const auto l2w = t.localToWorldMatrix();
    double v = 0;
    for (int s = 0; s < m.subMeshCount(); ++s) {
        const auto& tri = m.GetTriangles(s);
        // Testing i + 2 keeps all three reads in range and passes over an incomplete last triple.
        for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
            const auto a = host::math::MultiplyPoint(l2w, m.vertices[tri[i]]);
            const auto b = host::math::MultiplyPoint(l2w, m.vertices[tri[i + 1]]);
            const auto c = host::math::MultiplyPoint(l2w, m.vertices[tri[i + 2]]);
            v += glm::dot(glm::dvec3(a), glm::cross(glm::dvec3(b), glm::dvec3(c))) / 6.0;
        }
    }
    return v;
}

using FakeShare = tuvo::test::FakeShareSheet;

class Subtraction : public tuvo::test::EditorScene {
protected:
    Basic::BasicShape* Shape(host::Transform& t) { return t.gameObject().GetComponent<Basic::BasicShape>(); }
};

TEST_F(Subtraction, TwoToolsCutOneTargetBackedUpOnceAndUndoRestoresIt) {
    // The target spans -1 to 1 on each axis and tool1 spans 0.5 to 1.5, so they share a cube of
    // side 0.5, which is 0.125. tool2 takes the same from the opposite corner, leaving 7.75.
    auto& target = AddShape("target", nullptr, {0, 0, 0}, {2, 2, 2});
    // Two materials make the change visible: the cut leaves one, and undo has to bring back both.
    target.gameObject().GetComponent<host::MeshRenderer>()->SetMaterials(
        {std::make_shared<host::Material>(), std::make_shared<host::Material>()});
    AddShape("tool1", &pivot(), {1, 1, 1});
    AddShape("tool2", &pivot(), {-1, -1, -1});
    Step();
    // Keeps the mesh from before the cut alive, so that its vertex count can be checked after the
    // target has been given another one.
    const auto originalMesh = target.gameObject().GetComponent<host::MeshFilter>()->sharedMesh;
    meshes->Update();
    ASSERT_TRUE(meshes->EnableSubtract());
    meshes->Combine();
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"target"})) << "one backup before the first cut";
    EXPECT_NEAR(Volume(target), 8 - 2 * 0.125, 1e-3) << "both corners are gone";
    EXPECT_EQ(Shape(target)->type, Basic::BasicShapeType::Customize);
    EXPECT_EQ(Shape(target)->MeshName().size(), 36u);
    EXPECT_EQ(target.gameObject().GetComponent<host::MeshRenderer>()->sharedMaterials.size(), 1u);
    EXPECT_EQ(originalMesh->vertices.size(), 24u) << "the shared template mesh is untouched";
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"tool1", "tool2"})) << "the tools stay selected";

    history->GoBack();
    // Looked up afresh because undo swaps in the backup, which is not the object that target
    // refers to.
    auto* back = root().Find("target");
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(Volume(*back), 8, 1e-4);
    EXPECT_EQ(back->gameObject().GetComponent<host::MeshRenderer>()->sharedMaterials.size(), 2u);
    history->GoAhead();
    EXPECT_NEAR(Volume(*root().Find("target")), 7.75, 1e-3);
}

TEST_F(Subtraction, OneToolCutsEveryOverlappingTargetAtAnyDepthInOrder) {
    auto& g = AddGroup("group");
    auto& a = AddShape("a", &g, {0, 0, 0});
    auto& b = AddShape("b", nullptr, {0.8f, 0, 0});
    AddShape("far", nullptr, {10, 0, 0});
    // The tool spans 0.15 to 0.65 on each axis. It overlaps a (up to 0.5) and b (from 0.3 in x) by
    // 0.35 per axis, about 0.043 of volume each, well above the tolerance of 0.001.
    AddShape("tool", &pivot(), {0.4f, 0.4f, 0.4f}, {0.5f, 0.5f, 0.5f});
    meshes->Update();
    meshes->Combine();
    // One backup for each of the two shapes that were cut; "far" is not touched and gets none.
    EXPECT_EQ(bin().childCount(), 2);
    EXPECT_LT(Volume(a), 1 - 1e-3);
    EXPECT_LT(Volume(b), 1 - 1e-3);
    EXPECT_EQ(Shape(*root().Find("far"))->type, Basic::BasicShapeType::Cube);
    history->GoBack();
    ASSERT_NE(g.Find("a"), nullptr) << "the cut shape inside a group is swapped back in place";
    EXPECT_NEAR(Volume(*g.Find("a")), 1, 1e-4);
}

TEST_F(Subtraction, DeletingTheCutShapeAndUndoingBringsBackTheCutShapeNotItsBackup) {
    auto& target = AddShape("target", nullptr, {0, 0, 0}, {2, 2, 2});
    auto& tool = AddShape("tool", &pivot(), {1, 1, 1});
    meshes->Update();
    meshes->Combine();
    const double cut = Volume(target);
    ASSERT_LT(cut, 8 - 1e-3);
    // Select the cut shape alone, as a tap does, and delete it.
    auto before = Common::ExtensionHelper::Hierarchy();
    // The hierarchy has to be captured before these two moves and again after them, since the
    // command undoes and redoes the selection from that pair.
    tool.SetParent(&root(), true);
    target.SetParent(&pivot(), true);
    auto select = std::make_unique<Basic::Cmd::SelectCommand>();
    select->OldSelectedData = std::move(before);
    select->NewSelectData = Common::ExtensionHelper::Hierarchy();
    history->AddCommand(std::move(select));
    input->DestroySelected();
    ASSERT_EQ(bin().childCount(), 2) << "the backup and the deleted cut shape share a name in the bin";

    auto inPivot = [&] { return pivot().Find("target"); };
    history->GoBack(); // undo the delete
    // Compared by address, because a lookup by name in the bin could just as well have returned
    // the backup.
    ASSERT_EQ(inPivot(), &target) << "the delete brings back what it deleted";
    EXPECT_NEAR(Volume(target), cut, 1e-4);
    history->GoAhead(); // redo the delete
    EXPECT_EQ(target.parent(), &bin());
    history->GoBack();
    ASSERT_EQ(inPivot(), &target);
    history->GoBack(); // undo the selection
    EXPECT_EQ(target.parent(), &root());
    history->GoBack(); // undo the subtraction
    auto* restored = root().Find("target");
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, &target);
    EXPECT_NEAR(Volume(*restored), 8, 1e-4) << "the subtraction's undo swaps in its backup";
    // The two have changed places: the backup is in the model, and the cut shape waits in the bin
    // for a redo.
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"target"}));
    EXPECT_EQ(bin().Find("target"), &target);
    // Three redos, in the order recorded: subtraction, selection, delete.
    history->GoAhead();
    history->GoAhead();
    history->GoAhead();
    EXPECT_EQ(target.parent(), &bin()) << "redo all: the cut shape is deleted again";
    EXPECT_EQ(root().Find("target"), nullptr);
}

TEST_F(Subtraction, NothingToCutShowsTheInstructionOrRecordsAnEmptyStep) {
    int tips = 0;
    auto id = Manual::MeshController::SubtractInstructionRequested.AddListener([&] { ++tips; });
    // This shape goes into the model and the pivot stays empty, so Combine has no tool and asks
    // for the instruction instead of recording a step.
    AddShape("alone");
    meshes->Update();
    meshes->Combine();
    EXPECT_EQ(tips, 1);
    EXPECT_FALSE(history->CanGoBack());
    // Now there is a tool, but it spans 4.5 to 5.5 and the model's shape ends at 0.5, so nothing
    // overlaps.
    AddShape("tool", &pivot(), {5, 5, 5});
    meshes->Update();
    meshes->Combine();
    // The event is static and the listener refers to the local tips, so it has to be removed
    // before the test returns.
    Manual::MeshController::SubtractInstructionRequested.RemoveListener(id);
    EXPECT_EQ(tips, 1);
    EXPECT_TRUE(history->CanGoBack()) << "an empty subtraction is still recorded";
    EXPECT_EQ(bin().childCount(), 0);
}

TEST_F(Subtraction, StlExportScalesByAHundredAndRestoresTheModel) {
    auto share = std::make_shared<FakeShare>();
    host::ShareSheet::Set(share);
    AddShape("a");
    auto& sel = AddShape("selected", &pivot(), {2, 0, 0});
    Common::ExtensionHelper::EnableHighlight(sel);
    root().SetLocalScale(host::Vector3(0.5f));
    ASSERT_TRUE(meshes->Export3DPrintFile());
    // The second export goes to the same path, so two shares must still leave one file.
    ASSERT_TRUE(meshes->Export3DPrintFile());
    // The share sheet is global; clearing it keeps later tests from reaching this fake.
    host::ShareSheet::Set(nullptr);
    EXPECT_EQ(root().localScale(), host::Vector3(0.5f));
    EXPECT_EQ(sel.parent(), &root()) << "the selection was released into the model";
    const auto path = host::Paths::PersistentDataPath() / "model.stl";
    ASSERT_EQ(share->shared.size(), 2u);
    EXPECT_EQ(share->shared[0], path);
    const std::string bytes = *host::ReadFile(path);
    // A binary STL starts with an 80-byte header and a 4-byte triangle count. Then come 50 bytes
    // per triangle: a 12-byte normal, 36 bytes of corners and 2 bytes of attributes. Two cubes
    // have 24 triangles, so the file is 84 + 1200 = 1284 bytes.
    ASSERT_GE(bytes.size(), 84u);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(count, 24u) << "two cubes";
    EXPECT_EQ(bytes.size(), 84u + 50u * count);
    // The released shape kept its world place (its far face at x = 2.5); the
    // export multiplies the model's scale by 100 about the model's origin.
    float maxAbs = 0;
    // Skips each record's normal and reads its nine corner coordinates. The last read ends at byte
    // 1282, just before the final attribute bytes.
    for (std::uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 9; ++k) {
            float f;
            std::memcpy(&f, bytes.data() + 84 + i * 50 + 12 + k * 4, 4);
            maxAbs = std::max(maxAbs, std::abs(f));
        }
    EXPECT_NEAR(maxAbs, 250, 1e-3);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(host::Paths::PersistentDataPath()))
        files += e.path().extension() == ".stl";
    EXPECT_EQ(files, 1);
}

} // namespace
