/*
 * Collects raw input as it arrives and offers it as a steady picture per frame. The feeding calls
 * append to queues in one shared State; the first query in a new frame runs Snapshot, which
 * replays the queues into touches, buttons, keys, text and wheel, and later queries in that frame
 * read the same result. The mouse position is the exception and is read live. Nothing is locked,
 * so feeding and asking belong on one thread.
 */
#include "host/input/Input.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/scene/Scene.h"

namespace host {
namespace {

struct RawEvent {
    enum Kind { Down, Move, Up, Cancel } kind;
    int id;
    Vector2 pos;
};

struct State {
    // Raw events since the last snapshot.
    std::vector<RawEvent> fingerEvents;
    std::vector<std::pair<int, bool>> buttonEvents;
    std::vector<std::pair<KeyCode, bool>> keyEvents;
    std::string text;
    float wheel = 0;
    Vector2 mouse{0};

    // Snapshot of the current frame.
    long frame = -1;
    const Scene* scene = nullptr;
    std::vector<Touch> touches;
    std::map<int, Vector2> fingerPos; // fingers down now
    std::vector<RawEvent> deferred;   // lifts of fingers that also began in the last snapshot
    std::set<int> buttonsHeld, buttonsDown, buttonsUp;
    std::set<KeyCode> keysHeld, keysDown, keysUp;
    std::string frameText;
    float frameWheel = 0;
};

State& S() {
    // Built on first use, so it is ready whatever the order of static set-up.
    static State s;
    return s;
}

void Snapshot() {
    State& s = S();
    Scene* scene = Scene::Current();
    const long frame = scene ? scene->time().frameCount : 0;
    // The scene is compared as well, so that two scenes at the same frame count are told apart.
    if (scene == s.scene && frame == s.frame) return;
    s.scene = scene;
    s.frame = frame;

    // Touches that ended last frame are gone now.
    std::vector<Touch> next;
    std::map<int, Touch> byId;
    // Keeps the landing order, which the map loses by sorting on the id.
    std::vector<int> order;
    for (auto& t : s.touches) {
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        Touch c = t;
        c.phase = TouchPhase::Stationary;
        c.deltaPosition = Vector2(0);
        byId[c.fingerId] = c;
        order.push_back(c.fingerId);
    }
    // Lifts held over from the last snapshot go first, as they are older than anything queued
    // since.
    std::vector<RawEvent> events = std::move(s.deferred);
    s.deferred.clear();
    events.insert(events.end(), s.fingerEvents.begin(), s.fingerEvents.end());
    s.fingerEvents.clear();
    std::set<int> began;
    for (auto& e : events) {
        auto it = byId.find(e.id);
        switch (e.kind) {
        case RawEvent::Down:
            if (it != byId.end()) break; // already down
            byId[e.id] = Touch{e.id, e.pos, Vector2(0), TouchPhase::Began};
            order.push_back(e.id);
            began.insert(e.id);
            break;
        case RawEvent::Move:
            if (it == byId.end()) break;
            if (began.count(e.id)) {
                it->second.position = e.pos; // moved before its first frame: starts there
            } else if (it->second.phase != TouchPhase::Ended && it->second.phase != TouchPhase::Canceled) {
                // Steps add up within a frame: going from x = 10 through 12 to 15 gives a delta of
                // 5.
                it->second.deltaPosition += e.pos - it->second.position;
                it->second.position = e.pos;
                if (it->second.deltaPosition != Vector2(0)) it->second.phase = TouchPhase::Moved;
            }
            break;
        case RawEvent::Up:
        case RawEvent::Cancel:
            if (it == byId.end()) break;
            // A touch shorter than a frame shows as Began now and as Ended or Canceled in the next
            // snapshot.
            if (began.count(e.id)) {
                // A touch is seen down for at least one frame.
                s.deferred.push_back(e);
                break;
            }
            // A cancel carries no real position, so the touch ends where it was last seen.
            if (e.kind == RawEvent::Up && e.pos != it->second.position) {
                it->second.deltaPosition += e.pos - it->second.position;
                it->second.position = e.pos;
            }
            it->second.phase = e.kind == RawEvent::Up ? TouchPhase::Ended : TouchPhase::Canceled;
            break;
        }
    }
    for (int id : order) next.push_back(byId[id]);
    s.touches = std::move(next);

    s.buttonsDown.clear();
    s.buttonsUp.clear();
    for (auto [b, down] : s.buttonEvents) {
        // A repeated down of a held button is ignored. A press and release between two snapshots
        // set both buttonsDown and buttonsUp while the button is not held, so a quick click is not
        // lost.
        if (down && !s.buttonsHeld.count(b)) {
            s.buttonsHeld.insert(b);
            s.buttonsDown.insert(b);
        } else if (!down && s.buttonsHeld.count(b)) {
            s.buttonsHeld.erase(b);
            s.buttonsUp.insert(b);
        }
    }
    s.buttonEvents.clear();
    s.keysDown.clear();
    s.keysUp.clear();
    for (auto [k, down] : s.keyEvents) {
        // The same rules as for buttons: auto-repeat while a key is held does not count as a new
        // press.
        if (down && !s.keysHeld.count(k)) {
            s.keysHeld.insert(k);
            s.keysDown.insert(k);
        } else if (!down && s.keysHeld.count(k)) {
            s.keysHeld.erase(k);
            s.keysUp.insert(k);
        }
    }
    s.keyEvents.clear();
    s.frameText = std::move(s.text);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    s.text.clear();
    s.frameWheel = s.wheel;
    s.wheel = 0;
}

} // namespace

void Input::FingerDown(int id, Vector2 p) { S().fingerEvents.push_back({RawEvent::Down, id, p}); }
void Input::FingerMove(int id, Vector2 p) { S().fingerEvents.push_back({RawEvent::Move, id, p}); }
void Input::FingerUp(int id, Vector2 p) { S().fingerEvents.push_back({RawEvent::Up, id, p}); }
void Input::FingerCancel(int id) { S().fingerEvents.push_back({RawEvent::Cancel, id, Vector2(0)}); }
void Input::MousePosition(Vector2 p) { S().mouse = p; }
void Input::MouseButton(int b, bool down) { S().buttonEvents.emplace_back(b, down); }
// Adds up until the next snapshot: 1, 1 and -0.5 are read as 1.5.
void Input::MouseWheel(float d) { S().wheel += d; }
void Input::Key(KeyCode k, bool down) { S().keyEvents.emplace_back(k, down); }
void Input::Text(const std::string& t) { S().text += t; }
// Held buttons and keys are dropped without an up being reported, and queued events are lost.
void Input::Reset() { S() = State(); }

// The next snapshot replaces the list, so copy a touch to keep it across frames; a pointer into
// the list would not last.
const std::vector<Touch>& Input::touches() {
    Snapshot();
    return S().touches;
}
Vector2 Input::mousePosition() { return S().mouse; }
bool Input::GetMouseButton(int b) {
    Snapshot();
    return S().buttonsHeld.count(b) > 0;
}
bool Input::GetMouseButtonDown(int b) {
    Snapshot();
    return S().buttonsDown.count(b) > 0;
}
bool Input::GetMouseButtonUp(int b) {
    Snapshot();
    return S().buttonsUp.count(b) > 0;
}
float Input::mouseScrollDelta() {
    Snapshot();
    return S().frameWheel;
}
bool Input::GetKey(KeyCode k) {
    Snapshot();
    return S().keysHeld.count(k) > 0;
}
bool Input::GetKeyDown(KeyCode k) {
    Snapshot();
    return S().keysDown.count(k) > 0;
}
bool Input::GetKeyUp(KeyCode k) {
    Snapshot();
    return S().keysUp.count(k) > 0;
}
const std::string& Input::inputString() {
    Snapshot();
    return S().frameText;
}

} // namespace host
