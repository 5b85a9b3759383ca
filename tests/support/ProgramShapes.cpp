/*
 * Clones palette templates under the player's model root, reaching both controllers through their
 * singletons, so the scene must have set these up first.
 */
#include "support/ProgramShapes.h"

#include "host/core/Guid.h"
#include "scene/BasicShape.h"
#include "scene/ModelController.h"
#include "scene/PlayerController.h"

namespace tuvo::test {

std::vector<host::Transform*> AddPaletteShapes(host::Scene& scene) {
    std::vector<host::Transform*> out;
    auto* player = Basic::PlayerController::Instance;
    auto* models = Gallery::BasicModel::ModelController::Instance;
    host::Transform* root = player ? player->ModelTransform() : nullptr;
    // Without a model root or model controller the caller gets an empty list, not an error.
    if (!root || !models) return out;
    const Basic::BasicShapeType kinds[] = {Basic::BasicShapeType::Cube, Basic::BasicShapeType::Sphere,
                                           Basic::BasicShapeType::Cylinder};
    float x = -1.6f;
    for (auto kind : kinds) {
        host::GameObject* templ = models->modelDict.GetTemplate(kind);
        // A missing template leaves x unchanged, closing the gap: without the sphere, the cylinder
        // lands at 0 instead of 1.6.
        if (!templ) continue;
        host::GameObject* go = scene.Instantiate(*templ, root);
        go->SetName(host::NewGuid());
        go->transform().SetPosition({x, 0.5f, 0});
        out.push_back(&go->transform());
        x += 1.6f;
    }
    return out;
}

} // namespace tuvo::test
