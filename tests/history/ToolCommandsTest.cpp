/*
 * Runs the import, split, subtract, transformer and paint commands through the history and checks
 * parents, poses, colours and the contents of the bin after each step. Split and subtract work
 * with backups: an inactive copy waits in the bin and changes places with the live object on undo
 * and redo. The tests also check what clearing a command destroys, which differs between a done
 * and an undone command. As a rule the scene is changed first and the command recorded afterwards.
 */
#include <gtest/gtest.h>

#include "history/SceneHolders.h"
#include "history/ToolCommands.h"
#include "support/EditorScene.h"

using namespace Basic::Cmd;

namespace {

class ToolCommands : public tuvo::test::EditorScene {
protected:
    // A backup of t as the tools make it: a full copy, same name, inactive in the bin.
    host::Transform& Backup(host::Transform& t) {
        auto* copy = scene().Instantiate(t.gameObject());
        // The backup takes the original's name because, once undo has put it back, it is looked up
        // by that name, as g.Find("shape") does below.
        copy->SetName(t.name());
        IntoBin(copy->transform());
        return copy->transform();
    }
};

TEST_F(ToolCommands, ImportUndoRedoAndWhoOwnsTheGroup) {
    auto& g = AddGroup("import", &pivot());
    auto cmd = std::make_unique<ImportCommand>();
    cmd->SetGroup(g);
    history->AddCommand(std::move(cmd));
    g.SetParent(&root(), true); // deselected since
    history->GoBack();
    EXPECT_EQ(g.parent(), &root()) << "undo finds nothing under the pivot and does nothing";
    // The history moved back a step even though the undo changed nothing, so it is stepped ahead
    // before the undo is tried again with the group under the pivot.
    history->GoAhead();
    g.SetParent(&pivot(), true);
    history->GoBack();
    ASSERT_EQ(g.parent(), &bin());
    history->GoAhead();
    EXPECT_EQ(g.parent(), &pivot());
    // A later delete of the imported group: evicting the import must leave it to the delete.
    IntoBin(g);
    for (int i = 0; i < 9; ++i) history->AddCommand(std::make_unique<ImportCommand>());
    EXPECT_TRUE(bin().Find("import"));
    history->Reset();
    auto again = std::make_unique<ImportCommand>();
    // The group is used again after the Reset, so clearing an import that was done must have left
    // it alone even though it lay in the bin.
    OutOfBinTo(g, &pivot());
    again->SetGroup(g);
    history->AddCommand(std::move(again));
    history->GoBack();
    history->AddCommand(std::make_unique<ImportCommand>()); // discards the undone import
    EXPECT_FALSE(bin().Find("import"));
}

TEST_F(ToolCommands, SplitRedoPutsEveryPieceUnderItsRecordedHolder) {
    auto& origin = AddShape("origin", &pivot());
    auto& kept = Backup(origin);
    // Destroyed at once, so that the pivot holds only the pieces and the backup is the one object
    // left with the name "origin".
    scene().DestroyImmediate(&origin.gameObject());
    auto cmd = std::make_unique<SplitCommand>();
    cmd->AddOrigin(kept, &pivot());
    cmd->AddResult(AddShape("p1", &pivot()), &pivot());
    // The second piece is recorded under the root and the first under the pivot, so a redo that
    // sent all pieces to one holder would fail.
    cmd->AddResult(AddShape("p2", &root()), &root());
    history->AddCommand(std::move(cmd));
    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"origin"}));
    EXPECT_EQ(bin().childCount(), 2);
    history->GoAhead();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"p2"}));
    EXPECT_TRUE(root().Find("p2")->gameObject().activeSelf());
    history->Reset(); // cleared while done: the origin goes, the pieces stay
    EXPECT_EQ(bin().childCount(), 0);
    EXPECT_TRUE(pivot().Find("p1"));
}

TEST_F(ToolCommands, SubtractionUndoRestoresExactlyTheVersionBeforeEachCut) {
    auto& g = AddGroup("group");
    auto& shape = AddShape("shape", &g, {1, 0, 0});
    AddShape("after", &g);
    // The scale serves as a version number. The shape starts at 1, so the cuts to 2 and 3 leave
    // backups with scales 1 and 2 in the bin.
    auto cut = [&](float scale) {
        host::Transform& before = Backup(*g.Find("shape"));
        g.Find("shape")->SetLocalScale(host::Vector3(scale)); // stands for the new mesh
        auto cmd = std::make_unique<SubtractCommand>();
        cmd->Add(before, *g.Find("shape"));
        history->AddCommand(std::move(cmd));
    };
    cut(2);
    cut(3);
    ASSERT_EQ(bin().childCount(), 2) << "two backups of one name";
    // Both backups have the same name, so a lookup by name could return the wrong one: this undo
    // must bring back scale 2 and the next one scale 1.
    history->GoBack();
    ASSERT_NE(g.Find("shape"), nullptr) << "a shape inside a group is swapped in place";
    EXPECT_EQ(g.Find("shape")->localScale(), host::Vector3(2));
    EXPECT_EQ(g.GetChild(0)->name(), "shape") << "at its place among its siblings";
    history->GoBack();
    EXPECT_EQ(g.Find("shape")->localScale(), host::Vector3(1));
    EXPECT_NE(g.Find("shape"), &shape) << "the first backup is back, not the object both cuts changed";
    history->GoAhead();
    history->GoAhead();
    EXPECT_EQ(g.Find("shape")->localScale(), host::Vector3(3));
    history->Reset();
    // Both cuts are done again at this point, so the Reset destroys the two backups and keeps the
    // live shape at scale 3.
    EXPECT_EQ(bin().childCount(), 0);
    EXPECT_EQ(g.Find("shape")->localScale(), host::Vector3(3));
}

TEST_F(ToolCommands, TransformAndPaintEdits) {
    auto& parent = AddGroup("parent");
    parent.SetLocalScale({2, 2, 2});
    auto& t = AddShape("t", &parent);
    auto cmd = std::make_unique<TransformerCommand>();
    cmd->UpdateTransform = &t;
    cmd->OldPosition = {0, 0, 0};
    cmd->NewPosition = {1, 2, 3};
    cmd->NewRotation = {0, 90, 0};
    cmd->NewScale = {4, 4, 4};
    cmd->OldScale = {2, 2, 2};
    history->AddCommand(std::move(cmd));
    history->GoBack();
    t.SetParent(&root(), true); // the undo and redo set world values whatever the parent
    // Under a parent of scale 2, a world scale of 4 is a local scale of 2. Replaying that local
    // value under the root would give 2 instead of the 4 expected below.
    history->GoAhead();
    EXPECT_NEAR(glm::distance(t.position(), host::Vector3(1, 2, 3)), 0, 1e-5);
    EXPECT_NEAR(t.lossyScale().x, 4, 1e-5);
    EXPECT_NEAR(t.eulerAngles().y, 90, 1e-3);

    auto& shape = AddShape("painted", &pivot());
    auto* r = shape.gameObject().GetComponent<host::MeshRenderer>();
    // Two separate material objects are used; with one shared object, painting index 1 would
    // change index 0 too.
    r->SetMaterials({std::make_shared<host::Material>(), std::make_shared<host::Material>()});
    auto paint = std::make_unique<PaintCommand>();
    paint->RenderObject = r;
    paint->MaterialIndex = 1;
    paint->OldColor = host::Color::White();
    paint->NewColor = {1, 0, 0, 1};
    paint->SelectedNameList = {"painted"};
    paint->hasSelectedNameList = true;
    history->AddCommand(std::move(paint));
    // The test never sets the colour itself, so stepping back and ahead is what must turn material
    // 1 red.
    history->GoBack();
    history->GoAhead();
    EXPECT_EQ(r->materials()[1]->color, (host::Color{1, 0, 0, 1}));
    EXPECT_EQ(r->materials()[0]->color, host::Color::White());
    // Redo leaves the shape under the root although it began under the pivot. Undo then selects it
    // again from the recorded names, highlight included.
    EXPECT_EQ(shape.parent(), &root());
    history->GoBack();
    EXPECT_EQ(shape.parent(), &pivot());
    EXPECT_TRUE(Highlighted(shape));
}

} // namespace
