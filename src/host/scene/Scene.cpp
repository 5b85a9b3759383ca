/*
 * Runs the life of game objects: builds and clones their trees, resolves world poses through
 * parent links, and calls lifecycle methods frame by frame. Ownership runs downwards from roots_
 * through children_ and components_ as unique pointers, while parent_, owner_ and updates_ are
 * plain pointers that must be kept in step by hand. Activation changes, from SetActive, SetParent,
 * Attach, Load or Instantiate, run Awake before enabling, and an enabled component takes a slot in
 * updates_ and waits in pendingStart_ for its Start. Deferred destruction queues handles that the
 * end of RunFrame flushes, which is also when emptied update slots are removed.
 */
#include "host/scene/Scene.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "host/core/Keyboard.h"
#include "host/core/Log.h"

namespace host {
namespace {
// Not an owner. Each scene remembers the one it replaced in previous_, so nested scenes behave
// like a stack.
std::atomic<Scene*> g_currentScene{nullptr};

// Wraps a lifecycle call so that one throwing component cannot end the pass over the others.
// Callers set their state flags before the call, so a step that throws still counts as done and is
// not retried.
template <class F>
void Guarded(const char* where, Component& c, F&& f) {
    try {
        f();
    } catch (...) {
        // Has to be called inside the handler, because ReportException rethrows the current
        // exception to read its message.
        Scene::ReportException(where, c);
    }
}
} // namespace

// ---------------- Component ----------------

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }
// Needs an owner that is in a scene. On a prefab's component scene_ is null, which is why the
// coroutine methods below test it first.
Scene& Component::scene() const { return *owner_->scene_; }
const std::string& Component::name() const { return owner_->name(); }

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

// The flag is stored in every case, but callbacks run only for an awoken component on an active
// object in a loaded scene. Otherwise a later EnableSubtree reads the flag. Since awoken_ is set
// before Awake runs, a component may enable itself inside Awake and gets OnEnable at once; the
// enabling pass that follows then skips it.
void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Scene* s = owner_ ? owner_->scene_ : nullptr;
    if (!s || !s->loaded_ || !awoken_ || !owner_->activeInHierarchy()) return;
    if (on)
        s->EnableComponent(*this);
    else
        s->DisableComponent(*this);
}

// The fallback for component types without their own Clone; deriving from Cloneable supplies one.
// Instantiating an object that carries such a component therefore throws.
std::unique_ptr<Component> Component::Clone() const {
    throw std::logic_error(std::string("component cannot be copied: ") + typeid(*this).name());
}

// Returns 0 and drops the routine when the component has no scene, as on a prefab. The component
// is passed as the routine's owner, the key by which StopAll later finds it.
Scheduler::RoutineId Component::StartCoroutine(Routine routine) {
    if (!owner_ || !owner_->scene_) return 0;
    return owner_->scene_->scheduler().Adopt(std::move(routine), this);
}

void Component::StopCoroutine(Scheduler::RoutineId id) {
    if (owner_ && owner_->scene_) owner_->scene_->scheduler().Stop(id);
}

void Component::StopAllCoroutines() {
    if (owner_ && owner_->scene_) owner_->scene_->scheduler().StopAll(this);
}

// ---------------- Transform ----------------

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = math::TRS(localPosition_, localRotation_, localScale_);
    if (auto* p = parent()) return p->localToWorldMatrix() * local;
    return local;
}

// The object's own rotation and scale play no part, only its ancestors' do. Under an unrotated
// parent at x = 10 with scale 2, a local x of 1 gives 10 + 2 * 1 = 12.
Vector3 Transform::position() const {
    if (auto* p = parent()) return math::MultiplyPoint(p->localToWorldMatrix(), localPosition_);
    return localPosition_;
}

// The reverse of position(): with that same parent, a world x of 12 is stored as local 1. The
// parent matrix is inverted, so no ancestor may have a zero scale.
void Transform::SetPosition(Vector3 pos) {
    if (auto* p = parent())
        localPosition_ = math::MultiplyPoint(glm::inverse(p->localToWorldMatrix()), pos);
    else
        localPosition_ = pos;
}

// Multiplies rotations only, so ancestor scale cannot distort the result. Normalizing keeps
// rounding errors from building up along a deep chain.
Quaternion Transform::rotation() const {
    if (auto* p = parent()) return glm::normalize(p->rotation() * localRotation_);
    return localRotation_;
}

// Solves parent * local = q for local, hence the inverse on the left; quaternion products do not
// commute.
void Transform::SetRotation(Quaternion q) {
    if (auto* p = parent())
        localRotation_ = glm::normalize(glm::inverse(p->rotation()) * q);
    else
        localRotation_ = glm::normalize(q);
}

namespace {
// The scale left on the diagonal once the rotation is taken out of a matrix.
Vector3 ScaleOf(const Matrix3x3& m, Quaternion rotation) {
    // The transpose of a rotation matrix is its inverse, so for m = R * S the product is S. Under
    // skew the product also has terms off the diagonal, and these are dropped.
    Matrix3x3 s = glm::transpose(glm::mat3_cast(rotation)) * m;
    return {s[0][0], s[1][1], s[2][2]};
}
} // namespace

Vector3 Transform::lossyScale() const {
    if (!parent()) return localScale_;
    return ScaleOf(Matrix3x3(localToWorldMatrix()), rotation());
}

// Self turns d by the world rotation but does not scale it. A step of length 1 is thus one world
// unit even under a parent scaled by 2.
void Transform::Translate(Vector3 d, Space space) {
    if (space == Space::World)
        SetPosition(position() + d);
    else
        SetPosition(position() + TransformDirection(d));
}

// The side of the product picks the axes: on the right, q turns about the object's own axes; on
// the left of the world rotation, about the world's.
void Transform::Rotate(Vector3 eulers, Space space) {
    Quaternion q = math::Euler(eulers);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

// Swings the offset from point and turns the object by the same angle, so it keeps the same side
// towards point. With point at the origin, 180 degrees about the y axis takes (1,0,0) to (-1,0,0).
void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = math::AngleAxis(degrees, axis);
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

Transform* Transform::parent() const {
    auto* p = gameObject().parent_;
    return p ? p->transform_ : nullptr;
}

int Transform::childCount() const { return static_cast<int>(gameObject().children_.size()); }

Transform* Transform::GetChild(int index) const {
    auto& ch = gameObject().children_;
    if (index < 0 || index >= static_cast<int>(ch.size())) throw std::out_of_range("child index out of range");
    return ch[index]->transform_;
}

Transform* Transform::Find(const std::string& name) const {
    for (auto& c : gameObject().children_)
        if (c->name_ == name) return c->transform_;
    return nullptr;
}

std::vector<Transform*> Transform::Children() const {
    std::vector<Transform*> out;
    for (auto& c : gameObject().children_) out.push_back(c->transform_);
    return out;
}

// A linear search by address. In a scene the list may be the top level; outside one only the
// parent's children can be searched.
int Transform::GetSiblingIndex() const {
    GameObject& go = gameObject();
    auto& sib = go.scene_ ? go.scene_->SiblingsOf(go) : go.parent_->children_;
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == &go) return static_cast<int>(i);
    return -1;
}

void Transform::SetSiblingIndex(int index) {
    GameObject& go = gameObject();
    // The top object of a prefab has neither scene nor parent, and so no list to be moved in.
    if (!go.scene_ && !go.parent_) return;
    auto& sib = go.scene_ ? go.scene_->SiblingsOf(go) : go.parent_->children_;
    int from = GetSiblingIndex();
    if (from < 0) return;
    // The index is the final position, counted after the removal. Moving A to 2 in A B C D first
    // leaves B C D, then gives B C A D. Clamping to size - 1 keeps the insertion valid, since the
    // shortened list accepts that index as its end.
    index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
    auto item = std::move(sib[from]);
    sib.erase(sib.begin() + from);
    sib.insert(sib.begin() + index, std::move(item));
}

// Relies on the clamp in SetSiblingIndex to turn the huge index into the last one.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// An object counts as a child of itself, so SetParent's single test rejects both the object and
// its descendants as a new parent.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent())
        if (t == &ancestor) return true;
    return false;
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent()) t = t->parent();
    return const_cast<Transform*>(t);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject& go = gameObject();
    // Asking for the current parent changes nothing, not even the order among siblings.
    if (newParent == parent()) return;
    if (newParent && newParent->IsChildOf(*this)) {
        Debug::LogError("cannot put an object under itself or its own child: " + go.name());
        return;
    }
    Scene* scene = go.scene_;
    // Prefab objects have no scene and are refused too; their trees are built with
    // CreatePrefabChild.
    if (!scene || (newParent && newParent->gameObject().scene_ != scene))
        throw std::logic_error("objects can only be moved within one scene");

    // The world pose and activity depend on the ancestors, so they must be read before the parent
    // link changes.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Matrix3x3 worldM(localToWorldMatrix());
    const bool wasActive = go.activeInHierarchy();

    // Detach and SiblingsOf both choose the list through parent_. It must still name the old
    // parent when the object is taken out and the new one when it is put back; between the two,
    // owned keeps the object alive.
    std::unique_ptr<GameObject> owned = scene->Detach(go);
    go.parent_ = newParent ? &newParent->gameObject() : nullptr;
    scene->SiblingsOf(go).push_back(std::move(owned));

    if (worldPositionStays) {
        if (newParent) {
            const Matrix4x4 parentM = newParent->localToWorldMatrix();
            localPosition_ = math::MultiplyPoint(glm::inverse(parentM), worldPos);
            localRotation_ = glm::normalize(glm::inverse(newParent->rotation()) * worldRot);
            // Uses the local rotation set just above. The matrix relative to the parent is local
            // rotation times scale, so taking out that rotation leaves the scale.
            localScale_ = ScaleOf(glm::inverse(Matrix3x3(parentM)) * worldM, localRotation_);
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            localScale_ = ScaleOf(worldM, worldRot);
        }
    }

    // Moving between active and inactive branches has the same effect as SetActive. Before Load
    // nothing is called here, as Load starts whatever is active by then.
    const bool nowActive = go.activeInHierarchy();
    if (scene->loaded_ && wasActive != nowActive) {
        if (nowActive) {
            scene->AwakeSubtree(go);
            scene->EnableSubtree(go);
        } else {
            scene->DisableSubtree(go);
        }
    }
}

// ---------------- GameObject ----------------

GameObject::GameObject(std::string name, Scene* scene) : name_(std::move(name)), scene_(scene) {
    auto t = std::make_unique<Transform>();
    t->owner_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

// Children go before this object's components; the members' own destruction order would reverse
// that. No lifecycle method is called here, so DestroyNow has to run OnDisable and OnDestroy
// beforehand.
GameObject::~GameObject() {
    children_.clear();
    components_.clear();
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->activeSelf_) return false;
    return true;
}

bool GameObject::IsDestroyPending() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (g->destroyPending_) return true;
    return false;
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    // Activity is compared before and after because the object's own flag may not decide it. Under
    // an inactive parent both values are false, and the new flag only takes effect once the parent
    // is activated.
    const bool was = activeInHierarchy();
    activeSelf_ = on;
    const bool now = activeInHierarchy();
    if (!scene_ || !scene_->loaded_ || was == now) return;
    if (now) {
        scene_->AwakeSubtree(*this);
        scene_->EnableSubtree(*this);
    } else {
        scene_->DisableSubtree(*this);
    }
}

// Takes ownership. In a loaded scene the component registers at once, even on an inactive object,
// but Awake and OnEnable wait for activation. Before Load, or on a prefab, nothing is called.
void GameObject::Attach(std::unique_ptr<Component> c) {
    if (dynamic_cast<Transform*>(c.get())) throw std::logic_error("an object has exactly one transform");
    Component& ref = *c;
    ref.owner_ = this;
    components_.push_back(std::move(c));
    if (scene_ && scene_->loaded_) {
        Guarded("RegisterInstance", ref, [&] { ref.RegisterInstance(); });
        if (activeInHierarchy()) {
            scene_->AwakeComponent(ref);
            scene_->EnableComponent(ref);
        }
    }
}

void GameObject::VisitSubtree(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const {
    VisitSubtreeImpl(includeInactive, visit);
}

// False means stop the whole walk, true means go on. A skipped inactive branch therefore returns
// true, so that its siblings are still visited.
bool GameObject::VisitSubtreeImpl(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const {
    if (!includeInactive && !activeInHierarchy()) return true;
    if (!visit(*this)) return false;
    for (auto& c : children_)
        if (!c->VisitSubtreeImpl(includeInactive, visit)) return false;
    return true;
}

// ---------------- Scene ----------------

Scene::Scene(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    scheduler_ = std::make_unique<Scheduler>(time_);
    startReal_ = lastReal_ = clock_->Now();
    // Becomes the current scene and keeps the former one to give back on destruction.
    previous_ = g_currentScene.exchange(this);
}

Scene::~Scene() {
    scheduler_->Shutdown();
    // Tear down like an unloaded scene: disable, then destroy, every object.
    while (!roots_.empty()) DestroyNow(roots_.back().get());
    scheduler_->Shutdown();
    scheduler_.reset();
    Scene* self = this;
    // Restores the former scene only if this one is still current; a scene made later keeps its
    // place.
    g_currentScene.compare_exchange_strong(self, previous_);
}

Scene* Scene::Current() { return g_currentScene.load(); }

// Call only while an exception is being handled: the bare throw picks up that exception, and
// without one the program terminates.
void Scene::ReportException(const char* where, const Component& c) {
    std::string what;
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    Debug::LogError(std::string(where) + " of " + typeid(c).name() + " on '" +
                    (c.owner_ ? c.owner_->name() : std::string("?")) + "' failed: " + what);
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
    if (parent && parent->gameObject().scene_ != this) throw std::logic_error("parent is not in this scene");
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), this));
    GameObject* raw = go.get();
    raw->parent_ = parent ? &parent->gameObject() : nullptr;
    SiblingsOf(*raw).push_back(std::move(go));
    return raw;
}

Prefab Scene::CreatePrefab(std::string name) { return Prefab(new GameObject(std::move(name), nullptr)); }

// The child has no scene, like its parent. Only copies made by Instantiate get bound to one.
GameObject* Scene::CreatePrefabChild(GameObject& parent, std::string name) {
    if (parent.scene_) throw std::logic_error("CreatePrefabChild is for objects outside the scene");
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), nullptr));
    go->parent_ = &parent;
    GameObject* raw = go.get();
    parent.children_.push_back(std::move(go));
    return raw;
}

void Scene::Load() {
    if (loaded_) return;
    // Set before any callback, so a component added during RegisterInstance takes the live path in
    // Attach. It would otherwise be missed, as the list below is gathered before the first
    // callback.
    loaded_ = true;
    // Every component registers before any Awake runs.
    std::vector<Component*> all;
    std::function<void(GameObject&)> collect = [&](GameObject& go) {
        for (auto& c : go.components_) all.push_back(c.get());
        for (auto& ch : go.children_) collect(*ch);
    };
    for (auto& r : roots_) collect(*r);
    for (auto* c : all) Guarded("RegisterInstance", *c, [&] { c->RegisterInstance(); });
    // A snapshot, because Awake or OnEnable may create top-level objects and reallocate roots_.
    std::vector<GameObject*> tops;
    for (auto& r : roots_) tops.push_back(r.get());
    for (auto* r : tops) {
        if (!r->activeInHierarchy()) continue;
        AwakeSubtree(*r);
        EnableSubtree(*r);
    }
    // Restarts the frame clock, so time spent loading does not show up in the first frame's delta.
    lastReal_ = clock_->Now();
}

// Runs Awake at most once. The flag is set first, so neither a nested activation nor an exception
// leads to a second call.
void Scene::AwakeComponent(Component& c) {
    if (c.awoken_ || c.destroying_) return;
    c.awoken_ = true;
    Guarded("Awake", c, [&] { c.Awake(); });
}

// Does nothing unless the component is enabled, awoken, not yet enabled by the host and not being
// destroyed. The slot and flag are set before OnEnable, so a component that disables itself there
// is undone properly. Start is queued again on each enabling until it has run, and RunStarts
// ignores the surplus entries.
void Scene::EnableComponent(Component& c) {
    if (!c.enabled_ || c.enableCalled_ || c.destroying_ || !c.awoken_) return;
    c.enableCalled_ = true;
    c.updateSlot_ = updates_.size();
    updates_.push_back(&c);
    if (!c.started_) pendingStart_.emplace_back(&c);
    Guarded("OnEnable", c, [&] { c.OnEnable(); });
}

// enableCalled_ pairs the calls: OnDisable runs only after a matching OnEnable, however many paths
// lead here.
void Scene::DisableComponent(Component& c) {
    if (!c.enableCalled_) return;
    c.enableCalled_ = false;
    RemoveFromUpdates(c);
    Guarded("OnDisable", c, [&] { c.OnDisable(); });
}

// Clears the slot instead of erasing it, because a pass over updates_ may be under way and erasing
// would shift components it has yet to reach. FlushDestroys closes the gaps later.
void Scene::RemoveFromUpdates(Component& c) {
    if (c.updateSlot_ < updates_.size() && updates_[c.updateSlot_] == &c) updates_[c.updateSlot_] = nullptr;
    c.updateSlot_ = SIZE_MAX;
}

// Awake, then OnEnable, component by component, object by object in scene order.
void Scene::AwakeSubtree(GameObject& go) {
    // Only Awake is run here. Callers follow with EnableSubtree, so this pass covers the whole
    // subtree before the enabling pass begins. They also check that the ancestors are active,
    // since only the object's own flag is tested.
    if (!go.activeSelf_) return;
    std::vector<Component*> comps;
    for (auto& c : go.components_) comps.push_back(c.get());
    // Tells after each Awake whether that call destroyed the object, in which case its lists must
    // not be touched again.
    Handle<GameObject> keep(&go);
    for (auto* c : comps) {
        AwakeComponent(*c);
        if (!keep) return;
    }
    std::vector<GameObject*> kids;
    for (auto& ch : go.children_) kids.push_back(ch.get());
    for (auto* k : kids) AwakeSubtree(*k);
}

void Scene::EnableSubtree(GameObject& go) {
    if (!go.activeSelf_) return;
    std::vector<Handle<Component>> comps;
    for (auto& c : go.components_) comps.emplace_back(c.get());
    for (auto& c : comps)
        if (c) EnableComponent(*c);
    std::vector<Handle<GameObject>> kids;
    for (auto& ch : go.children_) kids.emplace_back(ch.get());
    // Tested afresh for each child, since an OnEnable that has just run may have destroyed or
    // deactivated it.
    for (auto& k : kids)
        if (k && k->activeInHierarchy()) EnableSubtree(*k);
}

// Does not test the object's own flag, which SetActive has already cleared by now. Routines are
// stopped for disabled components too, because SetEnabled(false) alone leaves them running.
void Scene::DisableSubtree(GameObject& go) {
    std::vector<Handle<Component>> comps;
    for (auto& c : go.components_) comps.emplace_back(c.get());
    for (auto& c : comps) {
        if (!c) continue;
        DisableComponent(*c);
        // A deactivated object's routines end, as they do when it is destroyed.
        scheduler_->StopAll(c.Get());
    }
    std::vector<Handle<GameObject>> kids;
    for (auto& ch : go.children_)
        if (ch->activeSelf_) kids.emplace_back(ch.get());
    for (auto& k : kids)
        if (k) DisableSubtree(*k);
}

// Repeats until the queue is empty, since a Start may enable further components. Each batch is
// swapped out first, so new entries never disturb the loop. A component disabled before its turn
// is dropped here and queued again when next enabled.
void Scene::RunStarts() {
    while (!pendingStart_.empty()) {
        std::vector<Handle<Component>> batch;
        batch.swap(pendingStart_);
        for (auto& h : batch) {
            Component* c = h.Get();
            if (!c || c->started_ || !c->enableCalled_ || c->destroying_) continue;
            c->started_ = true;
            Guarded("Start", *c, [&] { c->Start(); });
        }
    }
}

void Scene::RunFrame() {
    if (!loaded_) Load();
    const double now = clock_->Now();
    const double unscaled = std::max(0.0, now - lastReal_);
    lastReal_ = now;
    ++time_.frameCount;
    time_.realtimeSinceStartup = now - startReal_;
    time_.unscaledDeltaTime = static_cast<float>(unscaled);
    time_.unscaledTime = static_cast<float>(time_.realtimeSinceStartup);
    // The cap applies before scaling: with a maximum of 0.1 and a time scale of 0.5, a stall of 2
    // seconds advances scaled time by 0.05.
    const double dt = std::min<double>(unscaled, time_.maximumDeltaTime) * time_.timeScale;
    time_.deltaTime = static_cast<float>(dt);
    // The running total is a double, and only the published value is a float, so small steps are
    // not lost to rounding as the total grows.
    scaledTotal_ += dt;
    time_.time = static_cast<float>(scaledTotal_);

    RunStarts();

    auto forEachUpdate = [this](auto&& call) {
        // The count is fixed at the start, so components enabled during a pass wait for a later
        // one. Indexing stays valid when such an addition reallocates the list; empty slots are
        // skipped.
        const std::size_t n = updates_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = updates_[i];
            if (c && c->enableCalled_ && !c->destroying_) call(*c);
        }
    };

    // Fixed steps catch the simulation up with scaled time.
    if (time_.fixedDeltaTime > 0) {
        // With a step of 0.02 and scaled time at 0.05, steps run for 0.02 and 0.04, and the
        // remaining 0.01 carries over. The small tolerance keeps rounding from putting off a step
        // that is exactly due.
        while (fixedTotal_ + time_.fixedDeltaTime <= scaledTotal_ + 1e-9) {
            fixedTotal_ += time_.fixedDeltaTime;
            time_.fixedTime = static_cast<float>(fixedTotal_);
            time_.inFixedStep = true;
            forEachUpdate([](Component& c) { Guarded("FixedUpdate", c, [&] { c.FixedUpdate(); }); });
            time_.inFixedStep = false;
        }
    }
    // Catches components enabled during the fixed steps, so their Start comes before the Update
    // pass.
    RunStarts();
    forEachUpdate([](Component& c) { Guarded("Update", c, [&] { c.Update(); }); });
    scheduler_->RunRoutineStep();
    forEachUpdate([](Component& c) { Guarded("LateUpdate", c, [&] { c.LateUpdate(); }); });

    // Iterates over a copy, so a callback may add or remove entries. One removed during the loop
    // still runs this frame.
    auto callbacks = beforeCanvas_;
    for (auto& [id, cb] : callbacks) cb();
    if (render_) render_();

    scheduler_->RunEndOfFrame();
    // Comes after rendering and the end-of-frame routines, so objects passed to Destroy this frame
    // still take part in both.
    FlushDestroys();
    Keyboard::EndFrame();
}

// Reaches only components that hold an update slot, thus enabled ones. Handles guard against a
// callback that destroys a later component.
void Scene::SetApplicationPaused(bool paused) {
    std::vector<Handle<Component>> all;
    for (auto* c : updates_)
        if (c) all.emplace_back(c);
    for (auto& c : all)
        if (c) Guarded("OnApplicationPause", *c, [&] { c->OnApplicationPause(paused); });
}

Scene::CallbackId Scene::AddBeforeCanvas(Callback cb) {
    beforeCanvas_.emplace_back(nextCallback_, std::move(cb));
    return nextCallback_++;
}

void Scene::RemoveBeforeCanvas(CallbackId id) {
    std::erase_if(beforeCanvas_, [id](const auto& p) { return p.first == id; });
}

// Only marks and queues. The mark makes repeated calls harmless, and the handle lets FlushDestroys
// skip an object that was destroyed sooner by other means.
void Scene::Destroy(GameObject* go) {
    if (!go || go->destroyPending_) return;
    go->destroyPending_ = true;
    pendingDestroy_.emplace_back(go);
}

void Scene::Destroy(Component* c) {
    if (!c || c->destroying_) return;
    if (dynamic_cast<Transform*>(c)) throw std::logic_error("a transform is destroyed with its object");
    // A component may be queued twice, as destroying_ is not set until it is really destroyed; the
    // second handle is then empty and skipped.
    pendingComponentDestroy_.emplace_back(c);
}

void Scene::DestroyImmediate(GameObject* go) {
    if (go) DestroyNow(go);
}

void Scene::DestroyImmediate(Component* c) {
    if (c) DestroyComponentNow(c);
}

void Scene::FlushDestroys() {
    // OnDisable and OnDestroy may request more destruction, so both queues are drained until
    // neither refills.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        std::vector<Handle<Component>> comps;
        comps.swap(pendingComponentDestroy_);
        for (auto& c : comps)
            if (c) DestroyComponentNow(c.Get());
        std::vector<Handle<GameObject>> objs;
        objs.swap(pendingDestroy_);
        for (auto& g : objs)
            if (g) DestroyNow(g.Get());
    }
    // Drop the empty update slots left by disabled and destroyed components.
    std::size_t w = 0;
    for (std::size_t r = 0; r < updates_.size(); ++r) {
        if (!updates_[r]) continue;
        updates_[w] = updates_[r];
        // The stored slot must follow the move, or RemoveFromUpdates would not find the component.
        // For A, empty, B the result is A, B, with B's slot going from 2 to 1.
        updates_[w]->updateSlot_ = w;
        ++w;
    }
    updates_.resize(w);
}

void Scene::DestroyComponentNow(Component* c) {
    if (c->destroying_) return;
    GameObject& go = *c->owner_;
    // Must come before destroying_ is set and while the component is still owned, so that
    // OnDisable precedes OnDestroy. Once the flag is set, EnableComponent refuses the component.
    DisableComponent(*c);
    c->destroying_ = true;
    scheduler_->StopAll(c);
    if (c->awoken_) Guarded("OnDestroy", *c, [&] { c->OnDestroy(); });
    RemoveFromUpdates(*c);
    // Searched only after the callbacks, which may have added or removed components.
    auto it = std::find_if(go.components_.begin(), go.components_.end(),
                           [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    if (it != go.components_.end()) go.components_.erase(it);
}

// Runs OnDisable over the active subtree, then OnDestroy, and only then frees memory. The objects
// stay linked throughout, so callbacks can still reach parents and children. The handle is tested
// after each round of callbacks, as one of them may already have destroyed the object.
void Scene::DestroyNow(GameObject* go) {
    Handle<GameObject> keep(go);
    if (go->activeInHierarchy() && loaded_) DisableSubtree(*go);
    if (!keep) return;
    // OnDestroy for the whole subtree, parents before children.
    std::vector<Component*> comps;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        g.destroyPending_ = true;
        for (auto& c : g.components_) comps.push_back(c.get());
        for (auto& ch : g.children_) collect(*ch);
    };
    collect(*go);
    std::vector<Handle<Component>> handles(comps.begin(), comps.end());
    for (auto& h : handles) {
        Component* c = h.Get();
        if (!c || c->destroying_) continue;
        c->destroying_ = true;
        scheduler_->StopAll(c);
        RemoveFromUpdates(*c);
        // A component that never awoke, for instance on an object that was never active, gets no
        // OnDestroy.
        if (c->awoken_) Guarded("OnDestroy", *c, [&] { c->OnDestroy(); });
    }
    if (!keep) return;
    std::unique_ptr<GameObject> owned = Detach(*go);
    owned.reset();
}

std::vector<std::unique_ptr<GameObject>>& Scene::SiblingsOf(GameObject& go) {
    return go.parent_ ? go.parent_->children_ : roots_;
}

// Passes ownership to the caller and leaves parent_ as it was; the caller must link the object
// elsewhere or let it be destroyed.
std::unique_ptr<GameObject> Scene::Detach(GameObject& go) {
    auto& sib = SiblingsOf(go);
    auto it = std::find_if(sib.begin(), sib.end(), [&](const std::unique_ptr<GameObject>& p) { return p.get() == &go; });
    if (it == sib.end()) throw std::logic_error("object not found among its siblings");
    std::unique_ptr<GameObject> owned = std::move(*it);
    sib.erase(it);
    return owned;
}

std::unique_ptr<GameObject> Scene::CloneTree(const GameObject& original, CloneMap& map) {
    std::unique_ptr<GameObject> copy(new GameObject(original.name_, nullptr));
    copy->tag = original.tag;
    copy->layer = original.layer;
    copy->activeSelf_ = original.activeSelf_;
    map.Add(&original, copy.get());
    for (auto& c : original.components_) {
        // The new object already has a transform, so the pose is copied into it instead of adding
        // a second one. It is still mapped, so references to the original transform can be
        // redirected.
        if (auto* t = dynamic_cast<Transform*>(c.get())) {
            copy->transform_->SetLocalPosition(t->localPosition());
            copy->transform_->SetLocalRotation(t->localRotation());
            copy->transform_->SetLocalScale(t->localScale());
            map.Add(t, copy->transform_);
            continue;
        }
        if (c->destroying_) continue;
        auto cc = c->Clone();
        cc->owner_ = copy.get();
        map.Add(c.get(), cc.get());
        copy->components_.push_back(std::move(cc));
    }
    for (auto& ch : original.children_) {
        // Children awaiting destruction in a scene are not carried over into the copy.
        if (ch->destroyPending_ && ch->scene_) continue;
        auto cc = CloneTree(*ch, map);
        cc->parent_ = copy.get();
        copy->children_.push_back(std::move(cc));
    }
    return copy;
}

void Scene::BindTree(GameObject& go) {
    go.scene_ = this;
    for (auto& ch : go.children_) BindTree(*ch);
}

GameObject* Scene::Instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
    CloneMap map;
    std::unique_ptr<GameObject> copy = CloneTree(original, map);
    copy->name_ = original.name_ + "(Clone)";
    // Runs after the whole tree is copied, because a component may refer to an object further on
    // that has no entry in the map until then.
    std::function<void(GameObject&)> fix = [&](GameObject& g) {
        for (auto& c : g.components_) c->OnCloned(map);
        for (auto& ch : g.children_) fix(*ch);
    };
    fix(*copy);

    GameObject* raw = copy.get();
    BindTree(*raw);
    const bool placeInWorld = !parent || worldPositionStays;
    if (placeInWorld) {
        // The copy has no parent at this point, so its local pose is its world pose.
        raw->transform_->SetLocalPosition(original.transform_->position());
        raw->transform_->SetLocalRotation(original.transform_->rotation());
    }
    // With a parent and worldPositionStays the copy first goes to the top level, where SetParent
    // below can work out the local pose from its world pose.
    raw->parent_ = (placeInWorld || !parent) ? nullptr : &parent->gameObject();
    SiblingsOf(*raw).push_back(std::move(copy));

    if (loaded_) {
        std::vector<Component*> all;
        std::function<void(GameObject&)> collect = [&](GameObject& g) {
            for (auto& c : g.components_) all.push_back(c.get());
            for (auto& ch : g.children_) collect(*ch);
        };
        collect(*raw);
        // As in Load, the whole copy registers before any of its components awakes.
        for (auto* c : all) Guarded("RegisterInstance", *c, [&] { c->RegisterInstance(); });
    }
    if (placeInWorld && parent) {
        // Awake runs where the copy finally lives.
        const bool wasLoaded = loaded_;
        // With loaded_ off, SetParent moves the copy without enabling or disabling anything,
        // leaving activation to the single step below.
        loaded_ = false;
        raw->transform_->SetParent(parent, true);
        loaded_ = wasLoaded;
    }
    if (loaded_ && raw->activeInHierarchy()) {
        AwakeSubtree(*raw);
        EnableSubtree(*raw);
    }
    return raw;
}

// Looks at the top level only and returns the first match in order, active or not.
GameObject* Scene::FindRoot(const std::string& name) const {
    for (auto& r : roots_)
        if (r->name_ == name) return r.get();
    return nullptr;
}

} // namespace host
