#include "history/SelectionCommands.h"

#include "history/SceneHolders.h"

namespace Basic::Cmd {

using Common::ExtensionHelper;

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
void SelectCommand::DoClear(bool) {
    OldSelectedData.reset();
    NewSelectData.reset();
}

// ---- CopyCommand ----

void CopyCommand::DoRedo() {
    for (auto& n : CopiedNameList)
        if (auto* t = ChildOf(Bin(), n)) OutOfBinTo(*t, Pivot());
    if (NewSelectedData) ApplySelectData(*NewSelectedData);
}

void CopyCommand::DoUndo() {
    for (auto& n : CopiedNameList) {
        // The copies may have been deselected since; then they are under the model root.
        auto* t = ChildOf(Pivot(), n);
        if (!t) t = ChildOf(ModelRoot(), n);
        if (t) IntoBin(*t);
    }
    if (OldSelectedData) ApplySelectData(*OldSelectedData);
}

void CopyCommand::DoClear(bool undone) {
    // Only an undone copy put its copies into the bin; once done, a copy in
    // the bin was put there by a later delete, which still needs it.
    if (undone) DestroyInBin(CopiedNameList);
    OldSelectedData.reset();
    NewSelectedData.reset();
    CopiedNameList.clear();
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

void GroupCommand::DoRedo() {
    auto* g = ChildOf(Bin(), ParentName);
    if (!g) return;
    for (auto& n : ChildrenNameList) {
        if (auto* t = ChildOf(Pivot(), n)) {
            MoveTo(*t, g);
            ExtensionHelper::DisableHighlight(*t);
        }
    }
    MoveTo(*g, ModelRoot());
    g->gameObject().SetActive(true);
}

void GroupCommand::DoUndo() {
    auto* g = ChildOf(ModelRoot(), ParentName);
    if (!g) return;
    for (auto* t : g->Children()) {
        MoveTo(*t, Pivot());
        ExtensionHelper::EnableHighlight(*t);
    }
    IntoBin(*g);
}

void GroupCommand::DoClear(bool undone) {
    // Undone, the empty group waits in the bin; the grouped objects are never
    // this command's to destroy.
    if (undone) DestroyInBin(ParentName);
    ChildrenNameList.clear();
}

// ---- DeGroupCommand ----

void DeGroupCommand::DoRedo() {
    auto* g = ChildOf(Pivot(), ParentName);
    if (!g) return;
    for (auto* t : g->Children()) {
        MoveTo(*t, ModelRoot());
        ExtensionHelper::DisableHighlight(*t);
    }
    IntoBin(*g);
}

void DeGroupCommand::DoUndo() {
    auto* g = ChildOf(Bin(), ParentName);
    if (!g) return;
    for (auto& n : ChildrenNameList) {
        if (auto* t = ChildOf(ModelRoot(), n)) {
            MoveTo(*t, g);
            ExtensionHelper::EnableHighlight(*t);
        }
    }
    MoveTo(*g, Pivot());
    g->gameObject().SetActive(true);
}

void DeGroupCommand::DoClear(bool undone) {
    // Done, the dissolved group waits in the bin.
    if (!undone) DestroyInBin(ParentName);
    ChildrenNameList.clear();
}

// ---- DeleteObjectCommand ----

void DeleteObjectCommand::DoRedo() {
    for (auto& n : DeletedNameList)
        if (auto* t = ChildOf(Pivot(), n)) IntoBin(*t);
}

void DeleteObjectCommand::DoUndo() {
    for (auto& n : DeletedNameList)
        if (auto* t = ChildOf(Bin(), n)) OutOfBinTo(*t, Pivot());
}

void DeleteObjectCommand::DoClear(bool undone) {
    if (!undone) DestroyInBin(DeletedNameList);
    DeletedNameList.clear();
}

// ---- AddObjectCommand ----

void AddObjectCommand::DoRedo() {
    for (auto& n : OldNameList)
        if (auto* t = ChildOf(Pivot(), n)) IntoBin(*t);
    for (auto& n : NewNameList)
        if (auto* t = ChildOf(Bin(), n)) OutOfBinTo(*t, Pivot());
}

void AddObjectCommand::DoUndo() {
    for (auto& n : NewNameList)
        if (auto* t = ChildOf(Pivot(), n)) IntoBin(*t);
    for (auto& n : OldNameList)
        if (auto* t = ChildOf(Bin(), n)) OutOfBinTo(*t, Pivot());
}

void AddObjectCommand::DoClear(bool undone) {
    // Done, the replaced shapes wait in the bin; undone, the new ones do.
    DestroyInBin(undone ? NewNameList : OldNameList);
    OldNameList.clear();
    NewNameList.clear();
}

} // namespace Basic::Cmd
