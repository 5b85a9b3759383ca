#pragma once
// Routes pointers to widgets. Each frame it takes the frame's touches (a
// mouse is fed as a touch by the window) and sends down, up, click and drag
// events to the topmost widget under each pointer; typed text goes to the
// focused input field. Tests can drive the same path with PointerDown,
// PointerMove and PointerUp.
#include <map>
#include <vector>

#include "host/ui/Widgets.h"

namespace host::ui {

class EventSystem final : public Cloneable<EventSystem> {
public:
    // Pixels a pointer must move before a press becomes a drag.
    float dragThreshold = 10;

    // The event system of the current scene.
    static EventSystem* current();
    // The topmost object under a screen point whose graphic takes pointers, or
    // none; `all` receives every such object, topmost first.
    static GameObject* RaycastTop(const Scene& scene, Vector2 screen, std::vector<GameObject*>* all = nullptr);
    static bool IsPointerOverUI(Vector2 screen);

    void PointerDown(int id, Vector2 screen);
    void PointerMove(int id, Vector2 screen);
    void PointerUp(int id, Vector2 screen);
    void PointerCancel(int id);
    void Scroll(Vector2 screen, float delta);
    // Taps at a point: down then up in the same place.
    void Click(Vector2 screen) {
        PointerDown(99, screen);
        PointerUp(99, screen);
    }

    GameObject* currentSelectedGameObject() const { return selected_.Get(); }
    void SetSelectedGameObject(GameObject* go);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::map<int, PointerEventData> pointers_;
    Handle<GameObject> selected_;
    Scene::CallbackId layoutCallback_ = 0;
};

// The pointer handlers of an object, for a given event.
std::vector<PointerHandler*> HandlersOf(const GameObject& go, unsigned event);

} // namespace host::ui
