/*
 * Snaps the selection pivot or the model root to an axis-aligned rotation. Correct() chooses which
 * of the two turns, gets its end rotation from the static Correct, serialises the poses of both
 * and hands them to the routine RotateAround. The routine blends frame by frame and then adds one
 * command to the history. The _correcting flag is raised before the routine starts and dropped
 * when it ends, so two turns can't run together and fight over the parenting.
 */
#include "input/AlignController.h"

#include <cmath>

#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "input/BasicInputController.h"
#include "scene/PlayerController.h"

namespace Basic {

using Common::ExtensionHelper;
using host::Quaternion;
using host::Vector3;

namespace {

host::Transform* ModelRoot() {
    auto* p = PlayerController::Instance;
    return p ? p->ModelTransform() : nullptr;
}

host::Transform* Pivot() {
    auto* in = BasicInputController::Instance;
    return in ? in->auxiliaryObject.Get() : nullptr;
}

Vector3 Flat(Vector3 v) { return {v.x, v.y, 0}; }

enum class Depth { Right, Up, Forward };

// The normalised linear blend, taken the short way round.
Quaternion Blend(Quaternion a, Quaternion b, float t) {
    // q and -q are one rotation, so a negative dot means the blend would go the long way round.
    // With b = -a it would even reach zero at t = 0.5, which can't be normalised.
    if (glm::dot(a, b) < 0) b = -b;
    const Quaternion q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    return glm::normalize(q);
}

} // namespace

// For unit quaternions |dot| is the cosine of half the angle between them, so this limit accepts a
// difference of up to about 0.16 degrees.
bool AlignController::SameRotation(Quaternion a, Quaternion b) { return std::abs(glm::dot(a, b)) > 0.999999f; }

Quaternion AlignController::Correct(const host::Transform& t) {
    const Vector3 r = t.right(), u = t.up(), f = t.forward();
    const float lr = glm::length(Flat(r)), lu = glm::length(Flat(u)), lf = glm::length(Flat(f));
    // The axis with the shortest projection on the xy plane is the one nearest to the screen's
    // depth. For an unrotated object the lengths are 1, 1 and 0, so forward is chosen.
    Depth depth;
    if (lr <= lu)
        depth = lr > lf ? Depth::Forward : Depth::Right;
    else
        depth = lu <= lf ? Depth::Up : Depth::Forward;
    const Vector3 depthAxis = depth == Depth::Right ? r : depth == Depth::Up ? u : f;
    const Vector3 Z = host::math::Angle(depthAxis, host::math::Forward()) <= 90 ? Vector3(0, 0, 1) : Vector3(0, 0, -1);
    // The squared z parts of the three axes sum to 1 and the depth axis has the largest, so this
    // axis keeps a flat length of at least about 0.7 and its angle is well defined.
    const Vector3 inPlane = depth == Depth::Up ? Flat(r) : Flat(u);
    Vector3 S;
    const float toRight = host::math::Angle(inPlane, Vector3(1, 0, 0));
    // Snaps to the nearest quarter turn: 30 degrees from +x gives +x, 150 gives -x, and from 45 to
    // 135 inclusive the sign of y decides.
    if (toRight < 45)
        S = {1, 0, 0};
    else if (toRight > 135)
        S = {-1, 0, 0};
    else
        S = host::math::Angle(inPlane, Vector3(0, 1, 0)) <= 90 ? Vector3(0, 1, 0) : Vector3(0, -1, 0);
    switch (depth) {
    // LookRotation takes forward and up, and forward is the cross product of right and up. Here
    // right becomes Z and up becomes S; in the next case right becomes S and up becomes Z.
    case Depth::Right: return host::math::LookRotation(glm::cross(Z, S), S);
    case Depth::Up: return host::math::LookRotation(glm::cross(S, Z), Z);
    default: return host::math::LookRotation(Z, S);
    }
}

void AlignController::Correct() {
    if (_correcting) return;
    host::Transform* P = Pivot();
    host::Transform* M = ModelRoot();
    if (!P || !M) return;
    if (P->childCount() == 1) {
        // The pivot takes the object's rotation, so the pivot is what turns.
        host::Transform* c = P->GetChild(0);
        const Quaternion r = c->rotation();
        // Detached while the pivot turns, then attached again with its world pose kept, so the
        // object itself doesn't move.
        c->SetParent(nullptr, true);
        P->SetRotation(r);
        c->SetParent(P, true);
        const Quaternion end = Correct(*P);
        if (SameRotation(P->rotation(), end)) return;
        // Raised before the start, so that a routine which ends at once still has the last word on
        // the flag.
        _correcting = true;
        StartCoroutine(RotateAround(P, end, duration, false, ExtensionHelper::Serialize(*P), ExtensionHelper::Serialize(*M)));
        return;
    }
    if (P->childCount() >= 2) {
        // A partial multi-selection is not aligned.
        if (M->childCount() > 0) return;
        const Quaternion end = Correct(*M);
        if (SameRotation(M->rotation(), end)) return;
        // The poses before anything moves: the pivot with its children, so
        // that undo turns the objects back, not only the model root.
        std::shared_ptr<Common::CorrectData> oldPivot = ExtensionHelper::Serialize(*P);
        std::shared_ptr<Common::CorrectData> oldModel = ExtensionHelper::Serialize(*M);
        for (auto* c : P->Children()) c->SetParent(M, true);
        _correcting = true;
        StartCoroutine(RotateAround(M, end, duration, true, std::move(oldPivot), std::move(oldModel)));
        return;
    }
    const Quaternion end = Correct(*M);
    if (SameRotation(M->rotation(), end)) return;
    _correcting = true;
    StartCoroutine(RotateAround(M, end, duration, false, ExtensionHelper::Serialize(*P), ExtensionHelper::Serialize(*M)));
}

host::Routine AlignController::RotateAround(host::Handle<host::Transform> trans, Quaternion end, float seconds, bool all,
                                            std::shared_ptr<Common::CorrectData> oldPivot,
                                            std::shared_ptr<Common::CorrectData> oldModel) {
    host::Handle<AlignController> self(this);
    host::Handle<host::Transform> pivot(Pivot());
    host::Handle<host::Transform> root(ModelRoot());
    // However the turn ends (finished, target gone, routine stopped), the
    // objects taken from the pivot go back under it and a new turn may start.
    struct Finish {
        host::Handle<AlignController>& self;
        host::Handle<host::Transform>& pivot;
        host::Handle<host::Transform>& root;
        bool all;
        // finish is declared after the handles it refers to, so it is destroyed before them and
        // can still use them here.
        ~Finish() {
            if (all && pivot && root)
                for (auto* c : root->Children()) c->SetParent(pivot.Get(), true);
            if (auto* s = self.Get()) {
                s->_correcting = false;
                s->_children.clear();
            }
        }
    } finish{self, pivot, root, all};

    if (!trans) co_return;
    const Quaternion start = trans->rotation();
    if (SameRotation(start, end)) co_return;
    if (auto* g = BasicInputController::Instance; g && g->hooks.markCreationCannotBeDeleted)
        g->hooks.markCreationCannotBeDeleted();

    // Re-centre: the target's origin moves to the centre of its renderers, and nothing moves on screen.
    const Vector3 c = BasicInputController::Center(BasicInputController::RenderersOf(*trans));
    // Children would follow a move of their parent, so they are detached first and come back with
    // their world poses kept. Turning the target about its origin then turns it about the visible
    // centre.
    for (auto* child : trans->Children()) {
        _children.emplace_back(child);
        child->SetParent(nullptr, true);
    }
    trans->SetPosition(c);
    for (auto& child : _children)
        if (child) child->SetParent(trans.Get(), true);
    _children.clear();

    float elapsed = 0;
    // The loop ends once elapsed has passed seconds, so its last pass blends at exactly 1: with
    // 0.5 s and frames of 0.2 s the fractions are 0.4, 0.8 and 1.
    while (elapsed <= seconds) {
        elapsed += scene().time().deltaTime;
        trans->SetRotation(Blend(start, end, seconds > 0 ? std::min(elapsed / seconds, 1.0f) : 1.0f));
        co_await host::NextFrame();
        // A slot switch or a load replaced what was turning: no step to record.
        if (!self || !trans || !pivot || !root) co_return;
    }
    if (all)
        for (auto* child : root->Children()) child->SetParent(pivot.Get(), true);
    // The objects are already back under the pivot, so the destructor has no reparenting left to
    // do.
    finish.all = false;
    _correcting = false;
    auto cmd = std::make_unique<Cmd::CorrectCommand>();
    cmd->OldAuxiliaryData = std::make_unique<Common::CorrectData>(*oldPivot);
    cmd->OldPlayerData = std::make_unique<Common::CorrectData>(*oldModel);
    if (auto* h = SceneHistoryManager::Instance) h->AddCommand(std::move(cmd));
}

} // namespace Basic
