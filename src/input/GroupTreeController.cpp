/*
 * Turns the current selection, held as the children of the input controller's pivot, into one
 * group, or dissolves a selected group into its parts. Every frame RefreshState reads the pivot,
 * sets the two state flags and paints both buttons; Execute refreshes them again and acts on them.
 * Both branches re-parent the objects first, then hand a finished command to the history and have
 * the input controller recompute its rotate center.
 */
#include "input/GroupTreeController.h"

#include "history/SceneHistoryManager.h"
#include "history/SceneHolders.h"
#include "history/SelectionCommands.h"
#include "host/core/Guid.h"
#include "input/BasicInputController.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

using Common::ExtensionHelper;

void GroupTreeController::Paint(const host::Color& tint, const std::string* sprite) {
    for (auto* b : {portraitGroupButton.Get(), landscapeGroupButton.Get()}) {
        if (!b) continue;
        auto* image = dynamic_cast<host::ui::Image*>(b->targetGraphic.Get());
        if (!image) image = b->gameObject().GetComponent<host::ui::Image>();
        if (!image) continue;
        image->color = tint;
        if (sprite) image->spritePath = *sprite;
    }
}

void GroupTreeController::Update() { RefreshState(); }

// Two or more children of the pivot mean grouping; a single child that has children of its own
// means ungrouping. A single plain shape, an empty pivot or no input controller disables the
// button.
void GroupTreeController::RefreshState() {
    auto* input = BasicInputController::Instance;
    host::Transform* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    const int n = pivot ? pivot->childCount() : 0;
    if (n >= 2) {
        _allowExecutingClickEvent = true;
        _group = true;
        Paint(normalColor, &groupSprite);
    } else if (n == 1 && pivot->GetChild(0)->childCount() > 0) {
        _allowExecutingClickEvent = true;
        _group = false;
        Paint(normalColor, &ungroupSprite);
    } else {
        _allowExecutingClickEvent = false;
        // The null sprite leaves the last picture in place, so just the tint changes.
        Paint(disableColor, nullptr);
    }
}

void GroupTreeController::Execute() {
    // The selection may have changed since this frame's button state was taken.
    RefreshState();
    if (!_allowExecutingClickEvent) {
        if (tipError) tipError(kGroupInstruction, kAlignTop, 1);
        return;
    }
    auto* input = BasicInputController::Instance;
    host::Transform* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    host::Transform* root = PlayerController::Instance ? PlayerController::Instance->ModelTransform() : nullptr;
    if (!pivot || !root) return;
    std::unique_ptr<Cmd::Command> command;
    if (_group) {
        const std::string name = host::NewGuid();
        host::GameObject* group = scene().CreateGameObject(name);
        host::Transform& g = group->transform();
        ExtensionHelper::DisableHighlight(*pivot);
        // The group is placed before it gets children, because moving it later would carry them
        // along.
        g.SetPosition(BasicInputController::Center(BasicInputController::RenderersOf(*pivot)));
        auto c = std::make_unique<Cmd::GroupCommand>();
        for (auto* child : pivot->Children()) {
            child->SetParent(&g, true);
            c->AddChild(*child);
        }
        g.SetParent(root, true);
        c->SetGroup(g);
        command = std::move(c);
    } else {
        host::Transform& g = *pivot->GetChild(0);
        ExtensionHelper::DisableHighlight(g);
        auto c = std::make_unique<Cmd::DeGroupCommand>();
        for (auto* child : g.Children()) {
            child->SetParent(root, true);
            c->AddChild(*child);
        }
        // The children have already moved to the root, so the group goes into the bin empty.
        Cmd::IntoBin(g);
        c->SetGroup(g);
        command = std::move(c);
    }
    if (auto* h = SceneHistoryManager::Instance) h->AddCommand(std::move(command));
    input->ReCalcRotateCenter();
}

} // namespace Basic
