/*
 * Finds the widget under a pointer and delivers pointer events to its handlers. Hit testing walks
 * the canvases in drawing order and reverses the result, so the last drawn object comes first.
 * PointerDown stores a record per pointer id with the press and drag objects, PointerMove turns it
 * into a drag once it has gone far enough, and PointerUp or PointerCancel removes it. Update feeds
 * these methods from the frame's touches, then handles the wheel and the keys for the focused
 * field. Layout is rebuilt before canvases are drawn and before each press.
 */
#include "host/ui/EventSystem.h"

#include <algorithm>

#include "host/input/Input.h"
#include "host/ui/Layout.h"

namespace host::ui {

namespace {

// Lowest sortingOrder first. The stable sort keeps canvases of equal order in hierarchy order,
// which hit testing relies on to pick the top one. Nested canvases are left out because their root
// is another canvas.
std::vector<Canvas*> RootCanvases(const Scene& scene) {
    std::vector<Canvas*> out;
    for (auto& r : scene.roots()) {
        if (!r->activeSelf()) continue;
        for (auto* c : r->GetComponentsInChildren<Canvas>()) {
            auto* rt = RectOf(c->gameObject());
            if (c->enabled() && rt && rt->rootCanvas() == c) out.push_back(c);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

struct Deferred {
    const GameObject* go;
    int order;
};

// Hits in drawing order; nested canvases that sort over the rest are left in
// `deferred` and collected after it, as they are drawn.
void Collect(const GameObject& go, Vector2 screen, std::vector<GameObject*>& hits, std::vector<Deferred>& deferred,
             bool sortingRoot = false) {
    // An early return here or below drops the whole subtree, not just this object.
    if (!go.activeSelf()) return;
    // A deferred canvas is visited again with sortingRoot set; without the flag it would be
    // deferred again in every round.
    if (!sortingRoot)
        if (auto* c = go.GetComponent<Canvas>(); c && c->enabled() && c->overrideSorting) {
            deferred.push_back({&go, c->sortingOrder});
            return;
        }
    if (auto* cg = go.GetComponent<CanvasGroup>(); cg && cg->enabled() && !cg->blocksRaycasts) return;
    auto* rt = go.GetComponent<RectTransform>();
    if (!rt) return;
    // Outside the mask's rectangle the children take no pointers either, even where their own
    // rectangles reach beyond it.
    if (auto* m = go.GetComponent<RectMask2D>(); m && m->enabled() &&
                                               !RectTransformUtility::RectangleContainsScreenPoint(*rt, screen))
        return;
    for (auto* g : go.GetComponents<Graphic>()) {
        if (g->enabled() && g->raycastTarget && RectTransformUtility::RectangleContainsScreenPoint(*rt, screen)) {
            hits.push_back(const_cast<GameObject*>(&go));
            // An object with several graphics counts as one hit.
            break;
        }
    }
    for (auto& c : go.children()) Collect(*c, screen, hits, deferred);
}

// Deferred canvases are visited in rounds of ascending order. With orders 5 and 2, the 2 goes
// first; a sorting canvas nested inside it waits for the next round and so lands above the 5.
void CollectCanvas(const GameObject& canvas, Vector2 screen, std::vector<GameObject*>& hits) {
    std::vector<Deferred> deferred;
    Collect(canvas, screen, hits, deferred, true);
    while (!deferred.empty()) {
        auto round = std::move(deferred);
        deferred.clear();
        std::stable_sort(round.begin(), round.end(), [](const Deferred& a, const Deferred& b) { return a.order < b.order; });
        for (const auto& d : round) Collect(*d.go, screen, hits, deferred, true);
    }
}

// The search starts at the object itself and climbs to the root, so a press on a button's label
// reaches the button.
GameObject* FindHandlerObject(GameObject* go, unsigned mask) {
    for (GameObject* g = go; g; g = g->parentObject())
        if (!HandlersOf(*g, mask).empty()) return g;
    return nullptr;
}

// Targets are gathered as handles before the first call, since a handler may destroy components or
// change the object's list. Each handle is resolved again just before its call, and a component
// destroyed meanwhile is skipped.
template <class F>
void Send(GameObject* go, unsigned event, F&& call) {
    if (!go) return;
    std::vector<Handle<Component>> targets;
    for (auto& c : go->Components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get());
            h && c->isActiveAndEnabled() && (h->PointerEventMask() & event))
            targets.emplace_back(c.get());
    for (auto& t : targets)
        if (Component* c = t.Get())
            if (auto* h = dynamic_cast<PointerHandler*>(c)) call(*h);
}

} // namespace

// One matching bit of the mask is enough. The pointers are raw and hold only as long as the
// components live.
std::vector<PointerHandler*> HandlersOf(const GameObject& go, unsigned event) {
    std::vector<PointerHandler*> out;
    for (auto& c : go.Components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get());
            h && c->isActiveAndEnabled() && (h->PointerEventMask() & event))
            out.push_back(h);
    return out;
}

EventSystem* EventSystem::current() {
    Scene* s = Scene::Current();
    return s ? s->FindObjectOfType<EventSystem>() : nullptr;
}

GameObject* EventSystem::RaycastTop(const Scene& scene, Vector2 screen, std::vector<GameObject*>* all) {
    std::vector<GameObject*> hits;
    for (Canvas* c : RootCanvases(scene)) CollectCanvas(c->gameObject(), screen, hits);
    std::reverse(hits.begin(), hits.end());
    if (all) *all = hits;
    return hits.empty() ? nullptr : hits.front();
}

bool EventSystem::IsPointerOverUI(Vector2 screen) {
    Scene* s = Scene::Current();
    return s && RaycastTop(*s, screen) != nullptr;
}

void EventSystem::Awake() {
    Scene* sc = &scene();
    // The id is kept so that OnDestroy can remove the callback; 0 means none is registered.
    layoutCallback_ = sc->AddBeforeCanvas([sc] {
        for (Canvas* c : RootCanvases(*sc)) LayoutSystem::RebuildCanvas(*c);
    });
}

void EventSystem::OnDestroy() {
    if (layoutCallback_) scene().RemoveBeforeCanvas(layoutCallback_);
    layoutCallback_ = 0;
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    GameObject* old = selected_.Get();
    if (old == go) return;
    // Stored before the notifications, so handlers that ask for the selected object already see
    // the new one.
    selected_ = go;
    if (old)
        for (auto* s : old->GetComponents<Selectable>()) s->OnDeselect();
    if (go)
        for (auto* s : go->GetComponents<Selectable>()) s->OnSelect();
}

void EventSystem::PointerDown(int id, Vector2 pos) {
    // Hit testing reads the rectangles, which may be out of date if widgets changed since the last
    // layout.
    for (Canvas* c : RootCanvases(scene())) LayoutSystem::RebuildCanvas(*c);
    PointerEventData& e = pointers_[id] = PointerEventData{};
    e.pointerId = id;
    e.position = e.pressPosition = pos;
    e.pressTime = scene().time().realtimeSinceStartup;
    e.eligibleForClick = true;
    GameObject* hit = RaycastTop(scene(), pos);
    e.pointerCurrentRaycast = hit;
    // Pressing anything but the focused widget takes the focus away.
    GameObject* selectable = nullptr;
    // The nearest input field above the hit counts, so pressing a child of the focused field keeps
    // the focus.
    for (GameObject* g = hit; g && !selectable; g = g->parentObject())
        if (g->GetComponent<InputField>()) selectable = g;
    if (selected_ && selected_.Get() != selectable) SetSelectedGameObject(nullptr);

    GameObject* press = FindHandlerObject(hit, kPointerDown);
    // A widget that takes only clicks is still remembered as pressed, though it gets no down
    // event.
    if (!press) press = FindHandlerObject(hit, kPointerClick);
    e.pointerPress = press;
    Send(press, kPointerDown, [&](PointerHandler& h) { h.OnPointerDown(e); });
    // The drag object is found separately from the press: a button inside a scrolling list can
    // take the press while the list takes the drag.
    GameObject* drag = FindHandlerObject(hit, kDrag | kBeginDrag);
    e.pointerDrag = drag;
    Send(drag, kInitializePotentialDrag, [&](PointerHandler& h) { h.OnInitializePotentialDrag(e); });
}

void EventSystem::PointerMove(int id, Vector2 pos) {
    auto it = pointers_.find(id);
    // Moves of an id without a press are ignored, so there are no hover events.
    if (it == pointers_.end()) return;
    PointerEventData& e = it->second;
    e.delta = pos - e.position;
    e.position = pos;
    if (e.delta == Vector2(0)) return;
    // The distance counts from the press, not from the last move, so slow movement adds up. With
    // the default of 10, an offset of (6, 8) just starts a drag.
    if (!e.dragging && e.pointerDrag && glm::length(pos - e.pressPosition) >= dragThreshold) {
        // The drag goes to the nearest object whose handlers all take it.
        GameObject* target = e.pointerDrag.Get();
        while (target) {
            bool accepts = true;
            for (auto* h : HandlersOf(*target, kDrag | kBeginDrag))
                if (!h->AcceptsDrag(e)) accepts = false;
            if (accepts) break;
            target = FindHandlerObject(target->parentObject(), kDrag | kBeginDrag);
        }
        if (target != e.pointerDrag.Get()) {
            // This object was not told of a possible drag at the press, so it hears of it now,
            // before OnBeginDrag.
            Send(target, kInitializePotentialDrag, [&](PointerHandler& h) { h.OnInitializePotentialDrag(e); });
            // An empty target is stored too, which stops later moves from searching again.
            e.pointerDrag = target;
        }
        if (!target) return; // nobody takes this drag: the press stays a press
        Send(e.pointerDrag.Get(), kBeginDrag, [&](PointerHandler& h) { h.OnBeginDrag(e); });
        e.dragging = true;
        // When another object takes the drag, the pressed one is released now and loses its click.
        // Clearing it keeps PointerUp from sending a second up event. If both are the same object,
        // a click can still follow.
        if (e.pointerPress.Get() != e.pointerDrag.Get()) {
            Send(e.pointerPress.Get(), kPointerUp, [&](PointerHandler& h) { h.OnPointerUp(e); });
            e.eligibleForClick = false;
            e.pointerPress.Reset();
        }
    }
    if (e.dragging) Send(e.pointerDrag.Get(), kDrag, [&](PointerHandler& h) { h.OnDrag(e); });
}

void EventSystem::PointerUp(int id, Vector2 pos) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // The last stretch of movement is handled first, as it may start a drag and cancel the click.
    if (pos != it->second.position) PointerMove(id, pos);
    // The handlers work on a copy, and the record is gone before they run, so the id is already
    // free for a new press. They are called in the order up, click, end of drag.
    PointerEventData e = it->second;
    pointers_.erase(id);
    GameObject* press = e.pointerPress.Get();
    Send(press, kPointerUp, [&](PointerHandler& h) { h.OnPointerUp(e); });
    GameObject* hit = RaycastTop(scene(), pos);
    e.pointerCurrentRaycast = hit;
    // The release must lead to the same click object as the press; releasing over a different
    // child of the same button still clicks.
    if (press && e.eligibleForClick && FindHandlerObject(hit, kPointerClick) == press)
        Send(press, kPointerClick, [&](PointerHandler& h) { h.OnPointerClick(e); });
    if (e.dragging) Send(e.pointerDrag.Get(), kEndDrag, [&](PointerHandler& h) { h.OnEndDrag(e); });
}

// Ends the press and any drag as PointerUp does, but without a final move or a click.
void EventSystem::PointerCancel(int id) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    PointerEventData e = it->second;
    pointers_.erase(id);
    Send(e.pointerPress.Get(), kPointerUp, [&](PointerHandler& h) { h.OnPointerUp(e); });
    if (e.dragging) Send(e.pointerDrag.Get(), kEndDrag, [&](PointerHandler& h) { h.OnEndDrag(e); });
}

// The wheel needs no press: the event is built for this call alone and goes to the nearest object
// at or above the hit that takes scrolling.
void EventSystem::Scroll(Vector2 pos, float delta) {
    PointerEventData e;
    e.position = pos;
    e.scrollDelta = delta;
    GameObject* target = FindHandlerObject(RaycastTop(scene(), pos), kScroll);
    Send(target, kScroll, [&](PointerHandler& h) { h.OnScroll(e); });
}

void EventSystem::Update() {
    for (const Touch& t : Input::touches()) {
        switch (t.phase) {
        case TouchPhase::Began:
            PointerDown(t.fingerId, t.position);
            break;
        case TouchPhase::Moved:
            PointerMove(t.fingerId, t.position);
            break;
        case TouchPhase::Ended:
            PointerUp(t.fingerId, t.position);
            break;
        case TouchPhase::Canceled:
            PointerCancel(t.fingerId);
            break;
        default:
            break;
        }
    }
    if (const float w = Input::mouseScrollDelta(); w != 0) Scroll(Input::mousePosition(), w);
    // Keys come after the touches, so text typed in the frame that focuses a field goes to that
    // field. Text is appended before Backspace and Return are handled, so a submit includes it.
    if (GameObject* sel = selected_.Get()) {
        if (auto* field = sel->GetComponent<InputField>(); field && field->isFocused()) {
            if (!Input::inputString().empty()) field->Append(Input::inputString());
            if (Input::GetKeyDown(KeyCode::Backspace)) field->Backspace();
            if (Input::GetKeyDown(KeyCode::Return)) field->Submit();
            if (Input::GetKeyDown(KeyCode::Escape)) field->DeactivateInputField();
        }
    }
}

} // namespace host::ui
