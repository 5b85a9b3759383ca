/*
 * Replays selection and structure edits by moving objects between the pivot, which holds the
 * highlighted selection, the model root and the bin. Selection snapshots are applied by name,
 * while created, grouped and deleted objects are followed by handle. Before a move the handle is
 * checked against the holder where the object is expected, and an object found elsewhere is
 * skipped. What a command destroys when cleared depends on which of its objects its present state
 * keeps in the bin.
 */
#include "history/SelectionCommands.h"

#include "history/SceneHolders.h"

namespace Basic::Cmd {

using Common::ExtensionHelper;

// Only objects on the wrong side are moved, so applying the same snapshot again changes nothing. A
// name found under neither holder is skipped, and objects in the bin are not searched.
void ApplySelectData(const Common::SelectData& s) {
    auto* pivot = Pivot();
    auto* root = ModelRoot();
    for (auto& n : s.SelectedNameList) {
        if (ChildOf(pivot, n)) continue;
        if (auto* t = ChildOf(root, n)) {
            MoveTo(*t, pivot);
            ExtensionHelper::EnableHighlight(*t);
        }
    }
    for (auto& n : s.UnSelectedNameList) {
        if (ChildOf(root, n)) continue;
        if (auto* t = ChildOf(pivot, n)) {
            MoveTo(*t, root);
            ExtensionHelper::DisableHighlight(*t);
        }
    }
}

// ---- SelectCommand ----

void SelectCommand::DoRedo() {
    if (NewSelectData) ApplySelectData(*NewSelectData);
}
void SelectCommand::DoUndo() {
    if (OldSelectedData) ApplySelectData(*OldSelectedData);
}
// Selecting puts nothing into the bin, so done and undone are cleared alike.
void SelectCommand::DoClear(bool) {
    OldSelectedData.reset();
    NewSelectData.reset();
}

// ---- CopyCommand ----

void CopyCommand::AddCopy(host::Transform& copy) {
    CopiedNameList.push_back(copy.name());
    copies_.emplace_back(&copy);
}

// The copies must leave the bin first, because ApplySelectData looks for names only under the
// pivot and the model root.
void CopyCommand::DoRedo() {
    for (auto& c : copies_)
        if (auto* t = HeldIn(c, Bin())) OutOfBinTo(*t, Pivot());
    if (NewSelectedData) ApplySelectData(*NewSelectedData);
}

void CopyCommand::DoUndo() {
    for (auto& c : copies_) {
        // The copies may have been deselected since; then they are under the model root.
        auto* t = HeldIn(c, Pivot());
        if (!t) t = HeldIn(c, ModelRoot());
        if (t) IntoBin(*t);
    }
    // This runs after the copies are in the bin, so the old selection is looked up among the
    // objects that remain.
    if (OldSelectedData) ApplySelectData(*OldSelectedData);
}

void CopyCommand::DoClear(bool undone) {
    // Only an undone copy put its copies into the bin; once done, a copy in
    // the bin was put there by a later delete, which still needs it.
    if (undone) DestroyIfInBin(copies_);
    OldSelectedData.reset();
    NewSelectedData.reset();
    CopiedNameList.clear();
    copies_.clear();
}

// ---- CorrectCommand ----

CorrectCommand::CorrectCommand() {
    if (auto* root = ModelRoot()) _newPlayerData = ExtensionHelper::Serialize(*root);
    if (auto* pivot = Pivot()) _newAuxiliaryData = ExtensionHelper::Serialize(*pivot);
}

void CorrectCommand::DoRedo() {
    if (auto* root = ModelRoot(); root && _newPlayerData) ExtensionHelper::Apply(*_newPlayerData, *root);
    if (auto* pivot = Pivot(); pivot && _newAuxiliaryData) ExtensionHelper::Apply(*_newAuxiliaryData, *pivot);
}

void CorrectCommand::DoUndo() {
    if (auto* root = ModelRoot(); root && OldPlayerData) ExtensionHelper::Apply(*OldPlayerData, *root);
    if (auto* pivot = Pivot(); pivot && OldAuxiliaryData) ExtensionHelper::Apply(*OldAuxiliaryData, *pivot);
}

void CorrectCommand::DoClear(bool) {
    OldPlayerData.reset();
    OldAuxiliaryData.reset();
    _newPlayerData.reset();
    _newAuxiliaryData.reset();
}

// ---- GroupCommand ----

void GroupCommand::SetGroup(host::Transform& group) {
    ParentName = group.name();
    group_ = &group;
}

void GroupCommand::AddChild(host::Transform& child) {
    ChildrenNameList.push_back(child.name());
    children_.emplace_back(&child);
}

// The group must still be in the bin, where undo left it. Its children are taken from the pivot
// and lose their highlight, because the finished group lies unselected under the model root.
void GroupCommand::DoRedo() {
    auto* g = HeldIn(group_, Bin());
    if (!g) return;
    for (auto& c : children_) {
        if (auto* t = HeldIn(c, Pivot())) {
            MoveTo(*t, g);
            ExtensionHelper::DisableHighlight(*t);
        }
    }
    MoveTo(*g, ModelRoot());
    g->gameObject().SetActive(true);
}

void GroupCommand::DoUndo() {
    auto* g = HeldIn(group_, ModelRoot());
    if (!g) return;
    // This empties the group itself instead of going through children_, so whatever it holds now
    // returns to the selection and only the bare group goes into the bin.
    for (auto* t : g->Children()) {
        MoveTo(*t, Pivot());
        ExtensionHelper::EnableHighlight(*t);
    }
    IntoBin(*g);
}

void GroupCommand::DoClear(bool undone) {
    // Undone, the empty group waits in the bin; the grouped objects are never
    // this command's to destroy.
    if (undone) DestroyIfInBin(group_);
    ChildrenNameList.clear();
    children_.clear();
    group_.Reset();
}

// ---- DeGroupCommand ----

void DeGroupCommand::SetGroup(host::Transform& group) {
    ParentName = group.name();
    group_ = &group;
}

void DeGroupCommand::AddChild(host::Transform& child) {
    ChildrenNameList.push_back(child.name());
    children_.emplace_back(&child);
}

// The opposite of grouping: the group starts out selected in the pivot, its children end up
// unselected under the model root, and the emptied group is kept in the bin for undo.
void DeGroupCommand::DoRedo() {
    auto* g = HeldIn(group_, Pivot());
    if (!g) return;
    for (auto* t : g->Children()) {
        MoveTo(*t, ModelRoot());
        ExtensionHelper::DisableHighlight(*t);
    }
    IntoBin(*g);
}

void DeGroupCommand::DoUndo() {
    auto* g = HeldIn(group_, Bin());
    if (!g) return;
    // Only recorded children still lying directly under the model root are gathered again; they
    // are highlighted because the group returns to the pivot as the selection.
    for (auto& c : children_) {
        if (auto* t = HeldIn(c, ModelRoot())) {
            MoveTo(*t, g);
            ExtensionHelper::EnableHighlight(*t);
        }
    }
    MoveTo(*g, Pivot());
    g->gameObject().SetActive(true);
}

void DeGroupCommand::DoClear(bool undone) {
    // Done, the dissolved group waits in the bin.
    if (!undone) DestroyIfInBin(group_);
    ChildrenNameList.clear();
    children_.clear();
    group_.Reset();
}

// ---- DeleteObjectCommand ----

void DeleteObjectCommand::Add(host::Transform& deleted) {
    DeletedNameList.push_back(deleted.name());
    deleted_.emplace_back(&deleted);
}

void DeleteObjectCommand::DoRedo() {
    for (auto& d : deleted_)
        if (auto* t = HeldIn(d, Pivot())) IntoBin(*t);
}

// Objects come back into the pivot, so they are selected again, as they were when deleted.
void DeleteObjectCommand::DoUndo() {
    for (auto& d : deleted_)
        if (auto* t = HeldIn(d, Bin())) OutOfBinTo(*t, Pivot());
}

void DeleteObjectCommand::DoClear(bool undone) {
    // Undone, the objects are back in the scene, and one found in the bin would have been put
    // there by another command.
    if (!undone) DestroyIfInBin(deleted_);
    DeletedNameList.clear();
    deleted_.clear();
}

// ---- AddObjectCommand ----

void AddObjectCommand::AddOld(host::Transform& old) {
    OldNameList.push_back(old.name());
    old_.emplace_back(&old);
}

void AddObjectCommand::AddNew(host::Transform& added) {
    NewNameList.push_back(added.name());
    new_.emplace_back(&added);
}

// The replaced objects go out before the new ones come in, and undo mirrors this, so the pivot
// never holds both sets together during the exchange.
void AddObjectCommand::DoRedo() {
    for (auto& o : old_)
        if (auto* t = HeldIn(o, Pivot())) IntoBin(*t);
    for (auto& n : new_)
        if (auto* t = HeldIn(n, Bin())) OutOfBinTo(*t, Pivot());
}

void AddObjectCommand::DoUndo() {
    for (auto& n : new_)
        if (auto* t = HeldIn(n, Pivot())) IntoBin(*t);
    for (auto& o : old_)
        if (auto* t = HeldIn(o, Bin())) OutOfBinTo(*t, Pivot());
}

void AddObjectCommand::DoClear(bool undone) {
    // Done, the replaced shapes wait in the bin; undone, the new ones do.
    DestroyIfInBin(undone ? new_ : old_);
    OldNameList.clear();
    NewNameList.clear();
    old_.clear();
    new_.clear();
}

} // namespace Basic::Cmd
