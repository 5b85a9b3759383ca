/*
 * Pins down the order in which a scene calls its components and what happens to the object tree
 * when it is changed. A Recorder on each object writes "tag:callback" into a log owned by the
 * fixture, and a test acts, then compares the log with the exact sequence it expects. Objects made
 * before Load stay silent until it runs; those made afterwards wake as soon as the component is
 * added. The remaining tests read transforms and handles directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/scene/Scene.h"
#include "support/HeadlessHost.h"

using namespace host;

namespace {

// Points at the running fixture's log. It is null outside a fixture's lifetime, and Note then does
// nothing.
std::vector<std::string>* g_events = nullptr;

class Recorder : public Cloneable<Recorder> {
public:
    explicit Recorder(std::string t = "") : tag(std::move(t)) {}
    std::string tag;
    void Note(const char* what) {
        if (g_events) g_events->push_back(tag + ":" + what);
    }
    void RegisterInstance() override { Note("register"); }
    void Awake() override { Note("awake"); }
    void OnEnable() override { Note("enable"); }
    void Start() override { Note("start"); }
    void FixedUpdate() override { Note("fixed"); }
    void Update() override { Note("update"); }
    void LateUpdate() override { Note("late"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "pause" : "resume"); }
};

class SceneGraph : public tuvo::test::HeadlessHost {
protected:
    SceneGraph() { g_events = &events; }
    // The log is a member here, so it dies before the base class is torn down. Clearing the
    // pointer first keeps any callback made during that teardown from writing into a destroyed
    // vector.
    ~SceneGraph() override { g_events = nullptr; }
    Recorder* Add(GameObject* go, std::string tag) {
        return go->AddComponent<Recorder>(std::move(tag));
    }
    // Hands over the log and leaves it empty, so each comparison covers only what happened since
    // the previous Take.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

TEST_F(SceneGraph, LoadRegistersEveryComponentBeforeAnyAwakeAndStartsBeforeFirstUpdate) {
    auto* a = scene().CreateGameObject("A");
    auto* b = scene().CreateGameObject("B");
    auto* inactive = scene().CreateGameObject("C");
    inactive->SetActive(false);
    Add(a, "a");
    Add(b, "b");
    Add(inactive, "c");
    EXPECT_TRUE(events.empty()) << "nothing runs before the scene is loaded";
    scene().Load();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:register", "b:register", "c:register", "a:awake", "a:enable",
                                                "b:awake", "b:enable"}));
    // 0.02 s is enough for one fixed step, so every callback of the frame shows up exactly once.
    clock().Advance(0.02);
    scene().RunFrame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:start", "b:start", "a:fixed", "b:fixed", "a:update", "b:update",
                                                "a:late", "b:late"}));
    // "c" was registered at load but not awakened. Its first activation makes up for that at once,
    // without waiting for a frame.
    inactive->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c:awake", "c:enable"}));
}

TEST_F(SceneGraph, DeactivationDisablesTheSubtreeAndComponentsMadeLaterAwakeAtOnce) {
    scene().Load();
    auto* parent = scene().CreateGameObject("P");
    auto* child = scene().CreateGameObject("Q", &parent->transform());
    Add(parent, "p");
    Add(child, "q");
    EXPECT_EQ(Take(), (std::vector<std::string>{"p:register", "p:awake", "p:enable", "q:register", "q:awake", "q:enable"}));
    parent->SetActive(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"p:disable", "q:disable"}));
    EXPECT_FALSE(child->activeInHierarchy());
    Step();
    EXPECT_TRUE(events.empty()) << "inactive objects get no start or update";
    // Switching the child off under an inactive parent logs nothing, as it was already disabled.
    // Its own flag then keeps it off when the parent returns, so only "p:enable" appears, and no
    // second awake.
    child->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"p:enable"}));
}

TEST_F(SceneGraph, DestroyIsDeferredToTheEndOfTheFrameAndEmptiesHandles) {
    scene().Load();
    auto* holder = scene().CreateGameObject("holder");
    auto* shape = scene().CreateGameObject("shape", &holder->transform());
    auto* rec = Add(shape, "s");
    // Runs the start callback and drops the log, so what follows belongs to the frame of the
    // destroy.
    Step();
    Take();
    Handle<GameObject> h(shape);
    Handle<Recorder> hr(rec);

    // Destroyed during Update: still there, still found by name, until the frame ends.
    struct Killer : Cloneable<Killer> {
        GameObject* victim = nullptr;
        bool sawAfter = false;
        void Update() override {
            // The victim is cleared after the first pass, so Destroy is requested only once.
            if (!victim) return;
            scene().Destroy(victim);
            // Evaluated right after Destroy: the victim must still hang under its parent and be
            // found there by name.
            sawAfter = transform().parent() == nullptr && victim->transform().parent()->Find("shape") == &victim->transform();
            victim = nullptr;
        }
    };
    auto* killer = scene().CreateGameObject("killer")->AddComponent<Killer>();
    killer->victim = shape;
    Step();
    EXPECT_TRUE(killer->sawAfter);
    EXPECT_FALSE(h);
    EXPECT_FALSE(hr);
    EXPECT_EQ(holder->transform().Find("shape"), nullptr);
    auto ev = Take();
    // Guards the two tail lookups below. Only the tail is compared, because the victim may still
    // get its ordinary callbacks earlier in the same frame.
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[ev.size() - 2], "s:disable");
    EXPECT_EQ(ev.back(), "s:destroy");

    auto* now = scene().CreateGameObject("now");
    Handle<GameObject> hn(now);
    // No Step follows: the handle and the root lookup must be empty as soon as the call returns.
    scene().DestroyImmediate(now);
    EXPECT_FALSE(hn);
    EXPECT_EQ(scene().FindRoot("now"), nullptr);
}

TEST_F(SceneGraph, ReparentingKeepsTheWorldPoseUnderRotationAndNonUniformScale) {
    scene().Load();
    auto* parent = scene().CreateGameObject("parent");
    parent->transform().SetLocalPosition({1, 2, 3});
    parent->transform().SetLocalRotation(math::Euler(0, 90, 0));
    parent->transform().SetLocalScale({2, 1, 0.5f});
    auto* obj = scene().CreateGameObject("obj");
    obj->transform().SetLocalPosition({4, 0, 0});
    obj->transform().SetLocalScale({1, 3, 1});

    // The world offset from the parent is (4,0,0) - (1,2,3) = (3,-2,-3). The parent's +X points
    // along world -Z with scale 2, so local x becomes 3 / 2 = 1.5, and local y stays -2.
    obj->transform().SetParent(&parent->transform(), true);
    EXPECT_NEAR(glm::distance(obj->transform().position(), Vector3(4, 0, 0)), 0, 1e-5);
    // Turned 90 about Y, the parent's +Z points along world +X and is scaled 0.5: local z = 3 / 0.5.
    EXPECT_NEAR(obj->transform().localPosition().z, 6, 1e-5);
    // The object's X axis now lies along the parent's Z, which is scaled 0.5, so its local x scale
    // has to be 1 / 0.5 = 2 for the world scale to stay 1.
    EXPECT_NEAR(obj->transform().lossyScale().x, 1, 1e-5);
    EXPECT_NEAR(obj->transform().lossyScale().y, 3, 1e-5);
    EXPECT_NEAR(obj->transform().lossyScale().z, 1, 1e-5);
    EXPECT_NEAR(math::Angle(obj->transform().rotation(), math::Identity()), 0, 1e-3);

    obj->transform().SetParent(nullptr, false);
    EXPECT_NEAR(obj->transform().position().z, 6, 1e-5) << "without keeping the pose the local values stay";
    // A detached object joins the end of the root list.
    EXPECT_EQ(scene().roots().back().get(), obj);
}

TEST_F(SceneGraph, InstantiateCopiesASubtreeAndAwakesTheCopy) {
    Prefab prefab = Scene::CreatePrefab("template");
    prefab->transform().SetLocalPosition({0, 1, 0});
    Add(prefab.get(), "t");
    auto* child = Scene::CreatePrefabChild(*prefab, "part");
    child->transform().SetLocalScale({2, 2, 2});
    scene().Load();
    // Drops whatever was logged up to here, so the list below holds only the callbacks of the
    // copy.
    Take();
    auto* holder = scene().CreateGameObject("holder");
    holder->transform().SetLocalPosition({10, 0, 0});
    GameObject* copy = scene().Instantiate(*prefab, &holder->transform());
    EXPECT_EQ(copy->name(), "template(Clone)");
    EXPECT_EQ(copy->transform().parent(), &holder->transform());
    // The copy keeps the template's local position under its new parent: x = 10 + 0.
    EXPECT_NEAR(copy->transform().position().x, 10, 1e-6);
    ASSERT_NE(copy->transform().Find("part"), nullptr);
    EXPECT_EQ(copy->transform().Find("part")->localScale(), Vector3(2));
    EXPECT_EQ(Take(), (std::vector<std::string>{"t:register", "t:awake", "t:enable"}));
    EXPECT_TRUE(events.empty());
    // The copy logs under "t" as well, so the tag was cloned; the template must still have its
    // own.
    EXPECT_EQ(prefab->GetComponent<Recorder>()->tag, "t");
}

TEST_F(SceneGraph, FixedStepsFollowScaledTimeAndPauseReachesEveryone) {
    auto* go = scene().CreateGameObject("g");
    Add(go, "g");
    scene().Load();
    Take();
    // Set explicitly, because the step counts below depend on it.
    scene().time().fixedDeltaTime = 0.02f;
    Step(0.05); // two fixed steps, 0.01 left over
    Step(0.01); // a third
    int fixed = 0;
    for (auto& e : Take()) fixed += e == "g:fixed";
    EXPECT_EQ(fixed, 3);
    scene().SetApplicationPaused(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"g:pause"}));
}

TEST_F(SceneGraph, AFailingCallbackIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Cloneable<Thrower> {
        void Awake() override { throw std::invalid_argument("boom"); }
    };
    tuvo::test::LogCapture log;
    // Created before the good object, so its exception comes first and the good object's callbacks
    // prove that loading went on.
    scene().CreateGameObject("bad")->AddComponent<Thrower>();
    Add(scene().CreateGameObject("good"), "ok");
    scene().Load();
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(Take(), (std::vector<std::string>{"ok:register", "ok:awake", "ok:enable"}));
}

} // namespace
