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

void DestroyInBin(const std::string& name) {
    // At once, so a later look-up of the same name in the bin cannot find it.
    if (auto* t = ChildOf(Bin(), name)) t->gameObject().scene()->DestroyImmediate(&t->gameObject());
}

void DestroyInBin(const std::vector<std::string>& names) {
    for (auto& n : names) DestroyInBin(n);
}

} // namespace Basic::Cmd
