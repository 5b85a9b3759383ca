/*
 * Replays imports, painting, cuts, subtractions and transforms. Imports and cuts find their
 * objects by name under a holder, while painting and transforms reach their targets by handle and
 * subtraction uses both. Removed versions wait in the bin for the opposite step, whereas colours
 * and poses are written back from stored values. A target that can no longer be found is skipped.
 */
#include "history/ToolCommands.h"

#include "history/SceneHolders.h"
#include "scene/BasicShape.h"
#include "tools/ExtensionHelper.h"

namespace Basic::Cmd {

using Common::ExtensionHelper;

// ---- ImportCommand ----

void ImportCommand::DoRedo() {
    if (auto* g = ChildOf(Bin(), GroupName)) OutOfBinTo(*g, Pivot());
}

void ImportCommand::DoUndo() {
    if (auto* g = ChildOf(Pivot(), GroupName)) IntoBin(*g);
}

void ImportCommand::DoClear(bool undone) {
    // Only an undone import put its group into the bin.
    if (undone) DestroyInBin(GroupName);
}

// ---- PaintCommand ----

namespace {
void PaintMaterial(host::MeshRenderer* r, int index, const host::Color& c) {
    if (!r) return;
    auto& mats = r->materials();
    // The index is checked on each call because a change of fill can alter the renderer's material
    // list after the colour was recorded.
    if (index >= 0 && index < static_cast<int>(mats.size()) && mats[static_cast<std::size_t>(index)])
        mats[static_cast<std::size_t>(index)]->color = c;
}
} // namespace

void PaintCommand::Paint(bool toNew) {
    if (paintsColor) PaintMaterial(RenderObject.Get(), MaterialIndex, toNew ? NewColor : OldColor);
    for (auto& c : OtherChanges) PaintMaterial(c.renderer.Get(), c.materialIndex, toNew ? c.newColor : c.oldColor);
}

void PaintCommand::SetFill(bool hollow) {
    if (!Fill) return;
    auto* shape = Fill->shape.Get();
    if (!shape) return;
    if (hollow)
        shape->MakeHollow(Fill->hollowMaterial);
    else
        shape->MakeSolid();
}

// The fill changes before the colours here and after them in undo, so both directions write
// colours with the step's new fill in place. For a step from solid to hollow, that means the
// hollow material is the one showing both times.
void PaintCommand::DoRedo() {
    if (Fill) SetFill(Fill->newHollow);
    Paint(true);
    if (!hasSelectedNameList) return;
    // Painting a selection also ends it: redo puts the named objects back under the model root
    // without highlight, and undo selects them again.
    for (auto& n : SelectedNameList) {
        if (auto* t = ChildOf(Pivot(), n)) {
            MoveTo(*t, ModelRoot());
            ExtensionHelper::DisableHighlight(*t);
        }
    }
}

void PaintCommand::DoUndo() {
    Paint(false);
    if (Fill) SetFill(Fill->oldHollow);
    if (!hasSelectedNameList) return;
    for (auto& n : SelectedNameList) {
        if (auto* t = ChildOf(ModelRoot(), n)) {
            MoveTo(*t, Pivot());
            ExtensionHelper::EnableHighlight(*t);
        }
    }
}

void PaintCommand::DoClear(bool) {
    SelectedNameList.clear();
    hasSelectedNameList = false;
    RenderObject.Reset();
    Fill.reset();
    OtherChanges.clear();
}

// ---- SplitCommand ----

void SplitCommand::DoRedo() {
    for (auto& [n, parent] : SplitOriginNameList)
        if (auto* t = ChildOf(parent.Get(), n)) IntoBin(*t);
    for (auto& [n, parent] : SplitResultNameList)
        if (auto* t = ChildOf(Bin(), n)) OutOfBinTo(*t, parent.Get());
}

void SplitCommand::DoUndo() {
    for (auto& [n, parent] : SplitResultNameList)
        if (auto* t = ChildOf(parent.Get(), n)) IntoBin(*t);
    for (auto& [n, parent] : SplitOriginNameList)
        if (auto* t = ChildOf(Bin(), n)) OutOfBinTo(*t, parent.Get());
}

void SplitCommand::DoClear(bool undone) {
    // Done, the cut originals wait in the bin; undone, the pieces do.
    auto& mine = undone ? SplitResultNameList : SplitOriginNameList;
    for (auto& [n, parent] : mine) DestroyInBin(n);
    SplitOriginNameList.clear();
    SplitResultNameList.clear();
}

// ---- SubtractCommand ----

void SubtractCommand::Add(host::Transform& before, host::Transform& after) {
    SubtractNameList.push_back(after.name());
    versions_.push_back({after.name(), after.parent(), &before});
}

// Serves as both undo and redo, since each call exchanges the two versions. With A in the bin and
// B in the model, one call leaves A in the model and inBin pointing to B; the next reverses that.
void SubtractCommand::Swap() {
    for (auto& v : versions_) {
        host::Transform* b = v.inBin.Get();
        // Both versions share a name, so the model's one has to be found before the other joins
        // the same holder.
        host::Transform* m = ChildOf(v.holder.Get(), v.name);
        // Checked before anything moves, so a shape is either exchanged completely or left as it
        // is.
        if (!b || !m || b->parent() != Bin()) continue;
        // The incoming version takes over this position, so the order of the siblings stays the
        // same once the outgoing one has left.
        const int index = m->GetSiblingIndex();
        MoveTo(*b, v.holder.Get());
        b->SetSiblingIndex(index);
        b->gameObject().SetActive(true);
        IntoBin(*m);
        v.inBin = m;
    }
}

void SubtractCommand::DoClear(bool) {
    // Whichever version lies in the bin is this command's alone.
    for (auto& v : versions_) {
        host::Transform* b = v.inBin.Get();
        if (b && b->parent() == Bin()) b->gameObject().scene()->DestroyImmediate(&b->gameObject());
    }
    versions_.clear();
    SubtractNameList.clear();
}

// ---- TransformerCommand ----

void TransformerCommand::Apply(host::Vector3 p, host::Vector3 r, host::Vector3 s) {
    auto* t = UpdateTransform.Get();
    if (!t) return;
    t->SetPosition(p);
    t->SetEulerAngles(r);
    ExtensionHelper::SetGlobalScale(*t, s);
}

} // namespace Basic::Cmd
