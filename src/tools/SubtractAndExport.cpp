// The subtraction tool and the STL export of MeshController.
#include <algorithm>

#include "history/SceneHistoryManager.h"
#include "history/ToolCommands.h"
#include "host/core/Files.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "host/services/Share.h"
#include "host/stl/StlWriter.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "tools/MeshController.h"
#include "tools/csg/CSGObject.h"
#include "tools/split/MeshCutter.h"

namespace Manual {

using Basic::BasicInputController;
using Basic::PlayerController;

// Refreshes the subtract state each frame. Import polling comes first so that it runs even while
// there is no model root.
void MeshController::Update() {
    PollImport();
    auto* player = PlayerController::Instance;
    auto* root = player ? player->ModelTransform() : nullptr;
    if (!root) return;
    auto* input = BasicInputController::Instance;
    auto* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    // Subtraction needs shapes on both sides: the selection under the pivot is the tool, and what
    // remains under the model root is the target. Combine() goes by this flag before it uses both
    // controllers directly, so the condition has to keep covering them.
    _enableSubtract = pivot && pivot->childCount() > 0 && root->childCount() > 0;
    for (auto* b : {portraitSubtractBtn.Get(), landscapeSubtractBtn.Get()}) {
        if (!b) continue;
        if (auto* g = b->targetGraphic.Get()) g->color = _enableSubtract ? normalColor : disableColor;
    }
}

// Entry point of the subtract button. With nothing to subtract it only asks for the instructions
// to be shown; otherwise it collects the renderers on both sides and leaves the tool shapes in the
// scene.
void MeshController::Combine() {
    if (!_enableSubtract) {
        SubtractInstructionRequested.Invoke();
        return;
    }
    auto* input = BasicInputController::Instance;
    input->ReCalcRotateCenter();
    auto* root = PlayerController::Instance->ModelTransform();
    auto targets = root->gameObject().GetComponentsInChildren<host::MeshRenderer>(false);
    auto tools = input->auxiliaryObject->gameObject().GetComponentsInChildren<host::MeshRenderer>(false);
    Combine(targets, tools, false);
}

// Cuts right out of left, changing left. Either object gets a CSGObject if it lacks one, so
// repeated cuts reuse the same component.
bool MeshController::Subtract(host::GameObject& left, host::GameObject& right) {
    for (auto* go : {&left, &right})
        if (!go->GetComponent<CSG::CSGObject>()) go->AddComponent<CSG::CSGObject>();
    return left.GetComponent<CSG::CSGObject>()->PerformCSG(CSG::CsgOperation::CsgOper_Subtractive, {&right});
}

void MeshController::Combine(const std::vector<host::MeshRenderer*>& targets,
                             const std::vector<host::MeshRenderer*>& subtracts, bool destroy) {
    if (targets.empty() || subtracts.empty()) return;
    auto* input = BasicInputController::Instance;
    host::Transform* bin = input ? input->recycleBin.Get() : nullptr;
    auto command = std::make_unique<Basic::Cmd::SubtractCommand>();
    // Handles instead of raw pointers, so a tool that disappears during the work reads as null and
    // is skipped.
    std::vector<host::Handle<host::MeshRenderer>> tools(subtracts.begin(), subtracts.end());
    for (host::MeshRenderer* t : targets) {
        host::GameObject& target = t->gameObject();
        bool backedUp = false, changed = false;
        for (auto& sh : tools) {
            host::MeshRenderer* s = sh.Get();
            // Shapes whose bounds do not meet cannot cut each other, so they cost neither a backup
            // nor a CSG run.
            if (!s || !t->bounds().Intersects(s->bounds())) continue;
            // The backup is made once per target and before its first cut; made later, it would
            // already hold a partly cut shape. With three overlapping tools there is still one
            // copy.
            if (!backedUp) {
                // A full copy of the shape as it was, same name and pose, waits in the bin.
                host::GameObject* copy = scene().Instantiate(target, target.transform().parent());
                copy->SetName(target.name());
                if (bin) copy->transform().SetParent(bin, true);
                copy->SetActive(false);
                command->Add(copy->transform(), target.transform());
                backedUp = true;
            }
            // Subtract stands on the left of the || on purpose: the other way round, the first
            // successful cut would short-circuit all later ones.
            changed = Subtract(target, s->gameObject()) || changed;
        }
        // A target that no tool altered keeps its shape type, mesh name and cutter hull.
        if (!changed) continue;
        if (auto* shape = target.GetComponent<Basic::BasicShape>()) {
            shape->type = Basic::BasicShapeType::Customize;
            // A changed mesh is a new mesh content: it gets a name of its own.
            shape->SetMeshName(host::NewGuid());
            if (auto* f = target.GetComponent<host::MeshFilter>(); f && f->sharedMesh) f->sharedMesh->name = shape->MeshName();
        }
        // The line cut works on the mesh the shape shows now.
        if (auto* cutter = target.GetComponent<MeshCutter>()) {
            cutter->ResetHull();
            cutter->SetUpHull();
        }
    }
    if (auto* history = Basic::SceneHistoryManager::Instance) history->AddCommand(std::move(command));
    // Tools go only after the loop over all targets, since each tool may cut several of them.
    if (destroy)
        for (auto& sh : tools)
            if (sh) scene().Destroy(&sh->gameObject());
}

// Drops the error text; callers that need the reason use the variant below.
bool MeshController::Export3DPrintFile() { return Export3DPrintFileWithResult().ok(); }

host::ShareResult MeshController::Export3DPrintFileWithResult() {
    host::ShareResult result;
    // Runs before the root is looked up, so the facet check and the writer both see the hierarchy
    // it leaves behind.
    if (auto* input = BasicInputController::Instance) input->RevertPlayer();
    auto* player = PlayerController::Instance;
    auto* root = player ? player->ModelMainPlayer() : nullptr;
    if (!root) {
        result.error = "there is no model";
        return result;
    }
    // A file without a single facet prints nothing: no shape, no file.
    bool anyShape = false;
    for (auto* f : root->gameObject().GetComponentsInChildren<host::MeshFilter>())
        if (f->sharedMesh && f->sharedMesh->TriangleCount() > 0) anyShape = true;
    if (!anyShape) {
        result.error = "the model has no shape";
        return result;
    }
    host::Transform& t = root->transform();
    const host::Vector3 s = t.localScale();
    // The model is enlarged a hundredfold just for the writer, so a local scale of 1 becomes 100
    // in the file. The original scale is kept in s.
    t.SetLocalScale(s * 100.0f);
    const auto path = host::Paths::PersistentDataPath() / "model.stl";
    bool ok = false;
    // Exceptions end here as a plain failure, so that the scale below is restored on every
    // outcome; otherwise the model would stay enlarged on screen.
    try {
        ok = host::stl::WriteBinary(path, {&root->gameObject()});
    } catch (...) {
        ok = false;
    }
    t.SetLocalScale(s);
    if (!ok) {
        host::Debug::LogError("the STL export failed: " + path.string());
        result.error = "the file could not be written";
        return result;
    }
    return host::ShareSheet::Current().ShareFiles({path});
}

} // namespace Manual
