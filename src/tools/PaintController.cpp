/*
 * Colours shapes or turns them transparent, and hands each change that takes effect to the history
 * as one command. A swatch's toggle event reaches SwitchColor, which either paints the whole
 * selection at once or marks the swatch as chosen for the current orientation. In the second mode
 * SetColor later reads that swatch when a ray hit arrives and paints one sub-mesh of the hit
 * shape. Both paths copy a material before colouring it, and both note the names under the
 * selection pivot so that the command can restore the selection.
 */
#include "tools/PaintController.h"

#include "frame/SettingController.h"
#include "history/SceneHistoryManager.h"
#include "history/ToolCommands.h"
#include "input/BasicInputController.h"
#include "scene/PlayerController.h"
#include "tools/ToolsManager.h"

namespace Manual {

namespace {

// Without a settings object, paint-on-select counts as switched on.
bool SelectedAndPaint() {
    auto* s = Config::SettingController::Instance;
    return !s || s->selectedAndPaint;
}

void Push(std::unique_ptr<Basic::Cmd::Command> c) {
    if (auto* h = Basic::SceneHistoryManager::Instance) h->AddCommand(std::move(c));
}

// Gives the renderer its own copy of one material before it is painted: a
// template, an import or a tool result may share one material instance
// between several renderers, and painting it would colour all of them.
std::shared_ptr<host::Material> OwnMaterial(host::MeshRenderer& r, std::size_t index) {
    auto mats = r.materials();
    if (index >= mats.size() || !mats[index]) return nullptr;
    mats[index] = std::make_shared<host::Material>(*mats[index]);
    r.SetMaterials(mats);
    return mats[index];
}

std::vector<std::string> PivotNames() {
    std::vector<std::string> names;
    auto* input = Basic::BasicInputController::Instance;
    if (auto* pivot = input ? input->auxiliaryObject.Get() : nullptr)
        for (auto* c : pivot->Children()) names.push_back(c->name());
    return names;
}

} // namespace

// ---- ImgColor ----

void ImgColor::Awake() {
    if (auto* t = toggle.Get()) {
        // The toggle that got the listener is remembered apart from the public field, so OnDestroy
        // removes the listener from that same toggle even if the field was reassigned.
        bound_ = t;
        host::Handle<ImgColor> self(this);
        listener_ = t->onValueChanged.AddListener([self](bool on) {
            if (auto* s = self.Get()) s->SwitchColor(on);
        });
    }
}

void ImgColor::Start() {
    if (auto* img = colorImg.Get()) _paintColor = img->color;
}

void ImgColor::OnDestroy() {
    if (auto* t = bound_.Get()) t->onValueChanged.RemoveListener(listener_);
}

void ImgColor::SwitchColor(bool on) {
    if (!on) {
        transform().SetLocalScale(host::Vector3(1));
        return;
    }
    if (SelectedAndPaint()) {
        // Paint must come before the two resets: it reads the selected target and the names under
        // the pivot, which releasing the selection would change.
        if (auto* paint = PaintController::Instance) paint->Paint(*this);
        if (auto* input = Basic::BasicInputController::Instance) input->RevertPlayer();
        if (auto* tools = ToolsManager::Instance) tools->ResetToolsSetting();
        return;
    }
    // The enlarged scale is also the selection state: SelectedColor() tests for a scale above 1,
    // and switching off sets it back to exactly 1.
    transform().SetLocalScale(host::Vector3(1.2f));
    if (auto* paint = PaintController::Instance) {
        if (ToolsManager::Portrait())
            paint->portraitSelectedColor = this;
        else
            paint->landscapeSelectedColor = this;
    }
}

// ---- PaintController ----

ImgColor* PaintController::CurrentSwatch() const {
    return ToolsManager::Portrait() ? portraitSelectedColor.Get() : landscapeSelectedColor.Get();
}

// The stored swatch handle is not cleared when its toggle goes off, so a non-null swatch alone is
// not enough and the scale decides.
bool PaintController::SelectedColor() const {
    if (SelectedAndPaint()) return true;
    auto* s = CurrentSwatch();
    return s && s->transform().localScale().x > 1;
}

// Walks the sub-meshes in order, taking each one's index count off the running offset. With index
// counts 6 and 9, triangle 3 starts at 9; less 6 leaves 3, which is below 9, so the answer is 1.
// Triangle 5 starts at 15, leaves 9, and fits nowhere: -1.
int PaintController::SubMeshOfTriangle(const host::Mesh& mesh, int triangleIndex) {
    if (triangleIndex < 0) return -1;
    long k = static_cast<long>(triangleIndex) * 3;
    for (int i = 0; i < mesh.subMeshCount(); ++i) {
        const long len = static_cast<long>(mesh.GetTriangles(i).size());
        if (k < len) return i;
        k -= len;
    }
    return -1;
}

void PaintController::SetColor(const host::RaycastHit& hit) {
    ImgColor* s = CurrentSwatch();
    auto* collider = hit.collider;
    if (!s || !collider) return;
    auto& go = collider->gameObject();
    auto* shape = go.GetComponent<Basic::BasicShape>();
    auto* renderer = go.GetComponent<host::MeshRenderer>();
    if (!shape || !renderer) return;

    auto cmd = std::make_unique<Basic::Cmd::PaintCommand>();
    cmd->SelectedNameList = PivotNames();
    cmd->hasSelectedNameList = !cmd->SelectedNameList.empty();
    cmd->RenderObject = renderer;
    // Must be read before MakeHollow or MakeSolid changes the fill type.
    const bool wasHollow = shape->FillType() == Basic::MaterialFillType::Hollow;

    if (s->fillType == Basic::MaterialFillType::Hollow) {
        // Already hollow: its own materials stay as kept at the first hollow tap.
        if (wasHollow) return;
        shape->MakeHollow(transparentMaterial);
        cmd->paintsColor = false;
        cmd->Fill = Basic::Cmd::PaintCommand::FillChange{shape, false, true, transparentMaterial};
        Push(std::move(cmd));
        return;
    }

    // The shape turns solid before its materials are read below, so the old colour comes from the
    // solid state and not from the transparent material.
    if (wasHollow) {
        shape->MakeSolid();
        cmd->Fill = Basic::Cmd::PaintCommand::FillChange{shape, true, false, transparentMaterial};
    }
    // Only a mesh hit tells which part was tapped; the fill change still counts.
    const host::Mesh* mesh = collider->sharedMesh.get();
    const int sub = mesh ? SubMeshOfTriangle(*mesh, hit.triangleIndex) : -1;
    const auto& mats = renderer->materials();
    if (sub < 0 || sub >= static_cast<int>(mats.size()) || !mats[static_cast<std::size_t>(sub)]) {
        if (cmd->Fill) {
            cmd->paintsColor = false;
            Push(std::move(cmd));
        }
        return;
    }
    // Taken by value, because OwnMaterial replaces the renderer's material list afterwards.
    const host::Color old = mats[static_cast<std::size_t>(sub)]->color;
    const host::Color now = s->PaintColor();
    // The same colour again records nothing, unless the tap also turned a hollow shape solid; then
    // only the fill change is recorded.
    if (old == now) {
        if (cmd->Fill) {
            cmd->paintsColor = false;
            Push(std::move(cmd));
        }
        return;
    }
    if (auto m = OwnMaterial(*renderer, static_cast<std::size_t>(sub))) m->color = now;
    cmd->MaterialIndex = sub;
    cmd->OldColor = old;
    cmd->NewColor = now;
    Push(std::move(cmd));
}

void PaintController::Paint(const ImgColor& color) {
    auto* input = Basic::BasicInputController::Instance;
    auto* player = Basic::PlayerController::Instance;
    if (!input || !player) return;
    host::Transform* target = input->SelectedTargetModel() ? player->ModelTransform() : input->auxiliaryObject.Get();
    if (!target || target->childCount() == 0) return;
    auto cmd = std::make_unique<Basic::Cmd::PaintCommand>();
    cmd->paintsColor = false;
    // Undo gives back the selection that painting releases.
    cmd->SelectedNameList = PivotNames();
    cmd->hasSelectedNameList = !cmd->SelectedNameList.empty();
    const host::Color now = color.PaintColor();
    for (auto* r : target->gameObject().GetComponentsInChildren<host::MeshRenderer>(false)) {
        // Only the first material of each renderer is painted here, unlike SetColor, which picks
        // the one under the tap.
        const auto& mats = r->materials();
        if (mats.empty() || !mats.front()) continue;
        // The transparent material of hollow shapes is shared by all of them.
        if (mats.front() == transparentMaterial) continue;
        const host::Color old = mats.front()->color;
        if (old == now) continue;
        if (auto m = OwnMaterial(*r, 0)) m->color = now;
        cmd->OtherChanges.push_back({r, 0, old, now});
    }
    // If every renderer was skipped or already had the colour, no empty undo step is added.
    if (cmd->OtherChanges.empty()) return;
    Push(std::move(cmd));
}

} // namespace Manual
