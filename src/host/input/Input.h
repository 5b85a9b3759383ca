#pragma once
// The frame's view of touches, mouse buttons and keys. The window (or a test)
// feeds raw events at any time; the first read in a frame takes everything
// fed since the previous frame, so every reader in one frame sees the same
// state. Positions are screen pixels with the origin at the bottom left.
#include <string>
#include <vector>

#include "host/math/Math.h"

namespace host {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0};
    Vector2 deltaPosition{0}; // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode { None, Backspace, Delete, Return, Escape, Tab, LeftArrow, RightArrow, Home, End, LeftAlt, LeftShift, LeftControl };

class Input {
public:
    // Raw feed.
    static void FingerDown(int fingerId, Vector2 position);
    static void FingerMove(int fingerId, Vector2 position);
    static void FingerUp(int fingerId, Vector2 position);
    static void FingerCancel(int fingerId);
    static void MousePosition(Vector2 position);
    static void MouseButton(int button, bool down);
    static void MouseWheel(float delta);
    static void Key(KeyCode key, bool down);
    static void Text(const std::string& utf8);
    // Forgets everything (tests start from no touch and no key).
    static void Reset();

    // Frame view.
    static const std::vector<Touch>& touches();
    static int touchCount() { return static_cast<int>(touches().size()); }
    static Touch GetTouch(int index) { return touches().at(static_cast<std::size_t>(index)); }
    static Vector2 mousePosition();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static float mouseScrollDelta();
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Text typed since the previous frame.
    static const std::string& inputString();
    // True while a finger touches or the primary mouse button is held.
    static bool AnyPointerHeld() { return touchCount() > 0 || GetMouseButton(0); }
};

} // namespace host
