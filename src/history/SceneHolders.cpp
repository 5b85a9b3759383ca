/*
 * Finds the holders through the controllers anew at each call and moves objects between them for
 * the undo commands. A missing controller gives a null holder, in which the lookups find nothing.
 * Entering the bin also deactivates an object and leaving it activates it again, so a removed
 * object is kept, inactive, for a later undo.
 */
#include "history/SceneHolders.h"

#include "input/BasicInputController.h"
#include "scene/PlayerController.h"

namespace Basic::Cmd {

host::Transform* Pivot() {
    auto* input = BasicInputController::Instance;
    return input ? input->auxiliaryObject.Get() : nullptr;
}

host::Transform* ModelRoot() {
    auto* player = PlayerController::Instance;
    return player ? player->ModelTransform() : nullptr;
}

host::Transform* Bin() {
    auto* input = BasicInputController::Instance;
    return input ? input->recycleBin.Get() : nullptr;
}

host::Transform* ChildOf(host::Transform* holder, const std::string& name) {
    return holder ? holder->Find(name) : nullptr;
}

void MoveTo(host::Transform& t, host::Transform* parent) { t.SetParent(parent, true); }

void IntoBin(host::Transform& t) {
    t.SetParent(Bin(), true);
    t.gameObject().SetActive(false);
}

void OutOfBinTo(host::Transform& t, host::Transform* parent) {
    t.SetParent(parent, true);
    t.gameObject().SetActive(true);
}

// The parent is compared as it is now, so an object that another edit has since moved gives null
// and the caller leaves it alone.
host::Transform* HeldIn(const Held& object, host::Transform* holder) {
    host::Transform* t = object.Get();
    return t && holder && t->parent() == holder ? t : nullptr;
}

void DestroyIfInBin(const Held& object) {
    if (auto* t = HeldIn(object, Bin())) t->gameObject().scene()->DestroyImmediate(&t->gameObject());
}

void DestroyIfInBin(const std::vector<Held>& objects) {
    for (auto& o : objects) DestroyIfInBin(o);
}

} // namespace Basic::Cmd
