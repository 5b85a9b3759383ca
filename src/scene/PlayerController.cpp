/*
 * Keeps the handles to the current model root and its transform in step, and can put a fresh root
 * from the scene's template in their place. The other methods show, hide, lower or destroy
 * objects, and do nothing when given null or when no root is set.
 */
#include "scene/PlayerController.h"

#include "host/core/Guid.h"
#include "host/core/Log.h"

namespace Basic {

void PlayerController::SetModelMainPlayer(MainPlayer* player) {
    mainPlayer_ = player;
    modelTransform_ = player ? &player->transform() : nullptr;
}

void PlayerController::InstantiateModelPlayer() {
    if (!mainPlayerTemplate) {
        host::Debug::LogError("no model root template in the scene");
        return;
    }
    host::GameObject* root = scene().Instantiate(*mainPlayerTemplate);
    root->SetName(mainPlayerTemplate->name());
    SetModelMainPlayer(root->GetComponent<MainPlayer>());
    // No two scene objects may share a name: the children get new ones.
    for (auto* child : root->transform().Children()) child->gameObject().SetName(host::NewGuid());
}

void PlayerController::CorrectPlayerPositionY(host::Transform* t) {
    if (!shouldCorrectPositionY_ || !t) return;
    host::Vector3 p = t->localPosition();
    // Each call subtracts the offset again: with 0.6, a local y of 1.0 becomes 0.4, then -0.2 on a
    // second call.
    p.y -= cameraPositionYOffset_;
    t->SetLocalPosition(p);
}

void PlayerController::RestoreMainPlayer() {
    if (auto* p = ModelMainPlayer()) p->gameObject().SetActive(true);
}

void PlayerController::HideMainPlayer() {
    if (auto* p = ModelMainPlayer()) p->gameObject().SetActive(false);
}

void PlayerController::MakeActive(host::GameObject* player) {
    if (player) player->SetActive(true);
}

void PlayerController::MakeInActive(host::GameObject* player) {
    if (player) player->SetActive(false);
}

void PlayerController::DestroyPlayer(host::GameObject* tempPlayer) {
    if (tempPlayer) scene().Destroy(tempPlayer);
}

// Takes a handle, so an object already gone when the routine runs is skipped.
host::Routine PlayerController::DestroyObjectRoutine(host::Handle<host::GameObject> obj) {
    if (obj) scene().Destroy(obj.Get());
    co_await host::NextFrame();
}

} // namespace Basic
