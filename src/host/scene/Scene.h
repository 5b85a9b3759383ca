#pragma once
// The scene graph: game objects with ordered children and components, the
// component lifecycle, and the frame loop that drives them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Scheduler.h"
#include "host/core/Task.h"
#include "host/core/Time.h"
#include "host/math/Math.h"

namespace host {

class GameObject;
class Transform;
class Scene;

// Maps originals to their copies while a subtree is instantiated, so copied
// components can point at the copies of the objects they referred to.
class CloneMap {
public:
    void Add(const Tracked* original, Tracked* copy) { map_[original] = copy; }
    template <class T>
    T* Remap(T* original) const {
        if (!original) return nullptr;
        auto it = map_.find(static_cast<const Tracked*>(original));
        return it == map_.end() ? original : static_cast<T*>(it->second);
    }
    template <class T>
    Handle<T> Remap(const Handle<T>& original) const {
        return Handle<T>(Remap(original.Get()));
    }

private:
    std::unordered_map<const Tracked*, Tracked*> map_;
};

class Component : public Tracked {
public:
    Component() = default;
    // A copy belongs to no object yet and has run no lifecycle step.
    Component(const Component& other) : Tracked(other), enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Lifecycle, in the host's order. Awake runs when the scene is created or
    // the component is made in a live scene; Start runs before the first
    // Update of an enabled component.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

    // Runs before Awake; controllers store themselves as their class's Instance here.
    virtual void RegisterInstance() {}

    // Deep copy for Instantiate; the copy is fixed up through OnCloned.
    virtual std::unique_ptr<Component> Clone() const;
    virtual void OnCloned(const CloneMap& /*map*/) {}

    // Routines: started now, advanced by the scheduler, stopped when this
    // component is destroyed or its object is deactivated.
    Scheduler::RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(Scheduler::RoutineId id);
    void StopAllCoroutines();

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false; // OnEnable ran without a matching OnDisable
    bool destroying_ = false;
    std::size_t updateSlot_ = SIZE_MAX;
};

// Copying components: derive from Cloneable<Derived> to get Clone from the copy constructor.
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class Transform final : public Component {
public:
    Transform() = default;
    Transform(const Transform& o)
        : Component(o), localPosition_(o.localPosition_), localRotation_(o.localRotation_), localScale_(o.localScale_) {}

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Transform>(*this); }

    // Local pose.
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) { localPosition_ = p; }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) { localRotation_ = glm::normalize(q); }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) { localScale_ = s; }
    Vector3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(Vector3 e) { localRotation_ = math::Euler(e); }

    // World pose.
    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return math::EulerAngles(rotation()); }
    void SetEulerAngles(Vector3 e) { SetRotation(math::Euler(e)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q) {
        SetPosition(p);
        SetRotation(q);
    }
    // The world scale with rotation taken out; approximate under skew.
    Vector3 lossyScale() const;

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    Vector3 TransformPoint(Vector3 p) const { return math::MultiplyPoint(localToWorldMatrix(), p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return math::MultiplyPoint(worldToLocalMatrix(), p); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return glm::inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return math::MultiplyVector(localToWorldMatrix(), v); }
    Vector3 InverseTransformVector(Vector3 v) const { return math::MultiplyVector(worldToLocalMatrix(), v); }
    Vector3 forward() const { return rotation() * math::Forward(); }
    Vector3 right() const { return rotation() * math::Right(); }
    Vector3 up() const { return rotation() * math::Up(); }

    enum class Space { Self, World };
    void Translate(Vector3 d, Space space = Space::Self);
    void Rotate(Vector3 eulers, Space space = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float degrees);

    // Hierarchy.
    Transform* parent() const;
    // Moves this object under parent (nullptr: the scene's top level) at the end of its children.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    // The direct child of this name, or nullptr.
    Transform* Find(const std::string& name) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform& ancestor) const;
    Transform* root() const;
    std::vector<Transform*> Children() const;

private:
    Vector3 localPosition_{0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1};
};

class GameObject final : public Tracked {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() const { return *transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            if (!found) found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            for (auto* t : go.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* go = this; go; go = go->parent_)
            if (auto* t = go->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    GameObject* parentObject() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    // True once Destroy was called on this object or an ancestor.
    bool IsDestroyPending() const;

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    GameObject(std::string name, Scene* scene);

    void Attach(std::unique_ptr<Component> c);
    void VisitSubtree(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const;
    bool VisitSubtreeImpl(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const;

    std::string name_;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
};

// An object kept outside the scene (a template); copies of it are made with Scene::Instantiate.
using Prefab = std::unique_ptr<GameObject>;

class Scene {
public:
    explicit Scene(std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>());
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene of the running program (the last one made that still lives).
    static Scene* Current();

    // Objects made before Load wait; Load runs RegisterInstance for every
    // component, then Awake and OnEnable object by object in scene order.
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    void Load();
    bool loaded() const { return loaded_; }

    // A template object that lives outside the scene.
    static Prefab CreatePrefab(std::string name);
    static GameObject* CreatePrefabChild(GameObject& parent, std::string name);

    // Deep copy of a subtree. Without a parent the copy keeps the original's
    // world pose at the top level; with one it keeps the original's local pose
    // under it, or its world pose when worldPositionStays. The copy is named
    // like the original with "(Clone)" after it.
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr, bool worldPositionStays = false);

    // Deferred to the end of the frame; the object is still found until then.
    void Destroy(GameObject* go);
    void Destroy(Component* c);
    void DestroyImmediate(GameObject* go);
    void DestroyImmediate(Component* c);

    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // The top-level object of this name.
    GameObject* FindRoot(const std::string& name) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& r : roots_)
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    // The frame loop. RunFrame reads the clock and runs one whole frame:
    // starts, fixed steps, Update, routines, LateUpdate, the before-canvas
    // notification, rendering, then the end of the frame.
    void RunFrame();
    void SetApplicationPaused(bool paused);

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Clock& clock() { return *clock_; }
    Scheduler& scheduler() { return *scheduler_; }

    using Callback = std::function<void()>;
    using CallbackId = std::uint64_t;
    CallbackId AddBeforeCanvas(Callback cb);
    void RemoveBeforeCanvas(CallbackId id);
    // Drawing, called once per frame after the before-canvas notification.
    void SetRenderer(Callback render) { render_ = std::move(render); }

    // A hook for lifecycle exceptions: the host logs them and goes on, as a
    // failing step must not stop the frame.
    static void ReportException(const char* where, const Component& c);

private:
    friend class GameObject;
    friend class Transform;
    friend class Component;

    void AwakeSubtree(GameObject& go);
    void EnableSubtree(GameObject& go);
    void DisableSubtree(GameObject& go);
    void AwakeComponent(Component& c);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void RunStarts();
    void DestroyNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void FlushDestroys();
    void RemoveFromUpdates(Component& c);
    std::vector<std::unique_ptr<GameObject>>& SiblingsOf(GameObject& go);
    std::unique_ptr<GameObject> Detach(GameObject& go);
    std::unique_ptr<GameObject> CloneTree(const GameObject& original, CloneMap& map);
    void BindTree(GameObject& go);

    std::shared_ptr<Clock> clock_;
    Time time_;
    std::unique_ptr<Scheduler> scheduler_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> updates_;
    std::vector<Handle<Component>> pendingStart_;
    std::vector<Handle<GameObject>> pendingDestroy_;
    std::vector<Handle<Component>> pendingComponentDestroy_;
    std::vector<std::pair<CallbackId, Callback>> beforeCanvas_;
    CallbackId nextCallback_ = 1;
    Callback render_;
    double startReal_ = 0;
    double lastReal_ = 0;
    double scaledTotal_ = 0;
    double fixedTotal_ = 0;
    bool loaded_ = false;
    bool firstFrame_ = true;
    Scene* previous_ = nullptr;
};

} // namespace host
