// The copy control and the deletion of the selection.
#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "host/core/Guid.h"
#include "host/core/Keyboard.h"
#include "input/BasicInputController.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

using Common::ExtensionHelper;

void BasicInputController::Copy() {
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = PlayerController::Instance ? PlayerController::Instance->ModelTransform() : nullptr;
    if (!pivot || !root) return;
    if (pivot->childCount() == 0) {
        if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::CopySelectedObjects);
        return;
    }
    ReCalcRotateCenter();
    auto before = ExtensionHelper::Hierarchy();
    std::vector<host::Transform*> clones;
    const host::Vector3 offset(0.1f, 0.1f, 0);
    for (auto* c : pivot->Children()) {
        ExtensionHelper::DisableHighlight(*c);
        c->SetParent(root, true);
        host::GameObject* clone = scene().Instantiate(c->gameObject(), root);
        clone->SetName(host::NewGuid());
        clone->transform().SetPosition(clone->transform().position() + offset);
        clones.push_back(&clone->transform());
    }
    for (auto* clone : clones) {
        clone->SetParent(pivot, true);
        ExtensionHelper::EnableHighlight(*clone);
    }
    auto cmd = std::make_unique<Cmd::CopyCommand>();
    cmd->OldSelectedData = std::move(before);
    cmd->NewSelectedData = ExtensionHelper::Hierarchy();
    for (auto* clone : clones) cmd->AddCopy(*clone);
    if (auto* history = SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

void BasicInputController::DestroySelected() {
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* bin = recycleBin.Get();
    if (!pivot || !bin || pivot->childCount() == 0) return;
    _hasDestroyed = true;
    ReCalcRotateCenter();
    CurrentCommandType = Cmd::CommandType::Object;
    auto cmd = std::make_unique<Cmd::DeleteObjectCommand>();
    for (auto* c : pivot->Children()) {
        c->SetParent(bin, true);
        c->gameObject().SetActive(false);
        cmd->Add(*c);
    }
    if (auto* history = SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

void BasicInputController::Update() {
    // While loading, playing or recording, the delete keys do nothing.
    const int status = hooks.videoStatus ? hooks.videoStatus() : 0;
    if (status != 0 && status != 5) return;
    if (host::Keyboard::WasPressedThisFrame(host::Key::Backspace) || host::Keyboard::WasPressedThisFrame(host::Key::Delete)) {
        ReCalcRotateCenter();
        DestroySelected();
    }
}

} // namespace Basic
