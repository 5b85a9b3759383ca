/*
 * Records selection, copy, correction, grouping, deletion and replacement commands in a history,
 * steps back and ahead, and checks under which holder each object ends: the root, the pivot for
 * selected objects or the bin for removed ones. The tests make the change in the scene themselves
 * and record the command afterwards. The other subject is ownership: a command that is evicted or
 * discarded must destroy the bin objects it is responsible for and leave those that another
 * command still needs. Which objects these are depends on whether the command was done or undone
 * at that moment.
 */
#include <gtest/gtest.h>

#include "history/SceneHolders.h"
#include "history/SelectionCommands.h"
#include "support/EditorScene.h"
#include "tools/ExtensionHelper.h"

using namespace Basic::Cmd;
using Common::ExtensionHelper;

namespace {

class Commands : public tuvo::test::EditorScene {
protected:
    template <class C>
    C* Record(std::unique_ptr<C> c) {
        // Taken before the move, because c is empty afterwards. The history then owns the command,
        // so the pointer holds only as long as the command stays in the ring.
        C* raw = c.get();
        history->AddCommand(std::move(c));
        return raw;
    }
    void Select(host::Transform& t) {
        t.SetParent(&pivot(), true);
        ExtensionHelper::EnableHighlight(t);
    }
    // Pushes unrelated edits until the command in the oldest slot is evicted.
    void EvictAll() {
        // One full round of the ring writes every slot once, so no earlier command is left,
        // wherever the insert index stood.
        for (int i = 0; i < history->capacity; ++i) history->AddCommand(std::make_unique<SelectCommand>());
    }
    bool Exists(const std::string& name) {
        // All three holders are searched, so false means that the object is gone and not merely
        // moved to the bin.
        for (auto* h : {&root(), &pivot(), &bin()})
            if (h->Find(name)) return true;
        return false;
    }
};

TEST_F(Commands, SelectMovesNamedObjectsAndSkipsMissingOnes) {
    auto& a = AddShape("a");
    AddShape("b");
    // The snapshot has to be taken before Select moves the shape, or undo would have the same
    // state as redo to return to.
    auto before = ExtensionHelper::Hierarchy();
    Select(a);
    auto cmd = std::make_unique<SelectCommand>();
    cmd->OldSelectedData = std::move(before);
    cmd->NewSelectData = ExtensionHelper::Hierarchy();
    cmd->NewSelectData->SelectedNameList.push_back("gone"); // deleted since
    Record(std::move(cmd));
    history->GoBack();
    // The shape a was created first but comes back last, because returning to the root appends it
    // after b.
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(Highlighted(a));
    history->GoAhead();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(Highlighted(a));
}

TEST_F(Commands, UndoingACopyRemovesTheCopiesEvenWhenDeselected) {
    AddShape("a");
    auto before = ExtensionHelper::Hierarchy();
    Select(AddShape("copy"));
    auto cmd = std::make_unique<CopyCommand>();
    cmd->OldSelectedData = std::move(before);
    cmd->NewSelectedData = ExtensionHelper::Hierarchy();
    cmd->AddCopy(*pivot().Find("copy"));
    Record(std::move(cmd));
    pivot().Find("copy")->SetParent(&root(), true); // deselected, outside the history
    // The copy now hangs under the root, so an undo that searched only the pivot would miss it.
    history->GoBack();
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(bin().Find("copy")->gameObject().activeSelf());
    history->GoAhead();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"copy"}));
    history->GoBack();
    // Recording after an undo clears the undone copy command. The copy lies in the bin at that
    // point and nothing else can bring it back, so it is destroyed.
    history->AddCommand(std::make_unique<SelectCommand>()); // discards the undone copy
    EXPECT_FALSE(Exists("copy"));
}

TEST_F(Commands, AnEvictedCopyLeavesACopyThatANewerDeleteStillNeeds) {
    Select(AddShape("copy"));
    auto copy = std::make_unique<CopyCommand>();
    copy->AddCopy(*pivot().Find("copy"));
    copy->OldSelectedData = std::make_unique<Common::SelectData>();
    copy->NewSelectedData = ExtensionHelper::Hierarchy();
    Record(std::move(copy));
    history->AddCommand(std::make_unique<SelectCommand>());
    auto* copied = pivot().Find("copy");
    IntoBin(*copied);
    auto del = std::make_unique<DeleteObjectCommand>();
    del->Add(*copied);
    Record(std::move(del));
    // Eight more edits evict the copy (capacity 10); the delete is still undoable.
    for (int i = 0; i < 8; ++i) history->AddCommand(std::make_unique<SelectCommand>());
    // The copy, the empty select and the delete took slots 0 to 2. The eight edits fill slots 3 to
    // 9 and then slot 0, which evicts the copy command.
    ASSERT_TRUE(bin().Find("copy"));
    // A ring of 10 allows nine undos: the eight empty edits first, then the delete as the ninth.
    for (int i = 0; i < 9; ++i) history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"copy"})) << "the delete could be undone";
}

TEST_F(Commands, CorrectRestoresOnlyDirectChildrenPoses) {
    auto& g = AddGroup("g");
    auto& inner = AddShape("inner", &g, {1, 0, 0});
    auto old = ExtensionHelper::Serialize(root());
    g.SetLocalPosition({5, 0, 0});
    inner.SetLocalPosition({9, 9, 9});
    auto cmd = std::make_unique<CorrectCommand>();
    // Only the old poses are handed over. The redo below still has to return g to (5, 0, 0), so
    // the command must obtain the new poses itself.
    cmd->OldPlayerData = std::move(old);
    cmd->OldAuxiliaryData = ExtensionHelper::Serialize(pivot());
    Record(std::move(cmd));
    history->GoBack();
    EXPECT_EQ(g.localPosition(), host::Vector3(0));
    EXPECT_EQ(inner.localPosition(), host::Vector3(9, 9, 9)) << "deeper descendants keep their poses";
    history->GoAhead();
    EXPECT_EQ(g.localPosition(), host::Vector3(5, 0, 0));
    // The pivot is empty here: a holder without children is serialized with Children absent, not
    // as an empty list, so readers must test for it.
    auto none = ExtensionHelper::Serialize(pivot());
    EXPECT_FALSE(none->Children.has_value());
}

TEST_F(Commands, GroupUndoLeavesAnEmptyGroupThatTheNextEditDestroys) {
    Select(AddShape("a"));
    Select(AddShape("b"));
    auto& g = AddGroup("G");
    // The loop takes children out of the pivot while it walks them, so it depends on Children()
    // giving a list that the moves do not change.
    for (auto* t : pivot().Children()) {
        t->SetParent(&g, true);
        ExtensionHelper::DisableHighlight(*t);
    }
    auto cmd = std::make_unique<GroupCommand>();
    cmd->SetGroup(g);
    for (auto* t : g.Children()) cmd->AddChild(*t);
    Record(std::move(cmd));
    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Highlighted(*pivot().Find("a")));
    ASSERT_TRUE(bin().Find("G"));
    EXPECT_EQ(bin().Find("G")->childCount(), 0);
    history->GoAhead();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"G"}));
    EXPECT_EQ(Names(*root().Find("G")), (std::vector<std::string>{"a", "b"}));
    history->GoBack();
    // This discards the undone group command, which owns the empty G. The shapes went back to the
    // pivot during the undo, so destroying G does not take them along.
    history->AddCommand(std::make_unique<SelectCommand>());
    EXPECT_FALSE(Exists("G"));
    EXPECT_TRUE(Exists("a"));
}

TEST_F(Commands, EvictedGroupCommandsDestroyNothingOthersNeed) {
    // A group made and kept: eviction destroys nothing (it lives in the model).
    auto& g = AddGroup("G");
    AddShape("a", &g);
    auto group = std::make_unique<GroupCommand>();
    group->SetGroup(g);
    group->AddChild(*g.Find("a"));
    Record(std::move(group));
    // Ungrouped, and the former child deleted by a newer command.
    Select(g);
    auto* a = g.Find("a");
    // The child leaves the group before the group goes into the bin; otherwise destroying G later
    // would destroy the child as well.
    a->SetParent(&root(), true);
    IntoBin(g);
    auto degroup = std::make_unique<DeGroupCommand>();
    degroup->SetGroup(g);
    degroup->AddChild(*a);
    Record(std::move(degroup));
    Select(*a);
    IntoBin(*a);
    auto del = std::make_unique<DeleteObjectCommand>();
    del->Add(*a);
    Record(std::move(del));
    // The group, ungroup and delete commands are in slots 0 to 2. Nine more edits fill slots 3 to
    // 9, then overwrite 0 and 1, and the delete in slot 2 survives.
    for (int i = 0; i < 9; ++i) history->AddCommand(std::make_unique<SelectCommand>()); // evicts group, degroup
    EXPECT_FALSE(Exists("G")) << "the evicted ungroup owned the dissolved group";
    EXPECT_TRUE(bin().Find("a")) << "the delete still needs its object";
    EvictAll();
    EXPECT_FALSE(Exists("a"));
}

TEST_F(Commands, DeleteAndPaletteReplaceOwnTheirBinObjectsByState) {
    auto& old = AddShape("old");
    Select(old);
    IntoBin(old);
    auto& added = AddShape("new");
    Select(added);
    auto add = std::make_unique<AddObjectCommand>();
    add->AddOld(old);
    add->AddNew(added);
    Record(std::move(add));
    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"old"}));
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"new"}));
    // Deleting the restored shape, then recording: the undone replace owns only "new".
    IntoBin(old);
    auto del = std::make_unique<DeleteObjectCommand>();
    del->Add(old);
    Record(std::move(del));
    // Both shapes were in the bin when the delete was recorded, so lying in the bin does not
    // decide ownership. An undone replacement owns its new objects and must leave its old ones
    // alone.
    EXPECT_FALSE(Exists("new"));
    ASSERT_TRUE(bin().Find("old"));
    history->GoBack();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"old"}));
    EXPECT_TRUE(pivot().Find("old")->gameObject().activeSelf());
}

} // namespace
