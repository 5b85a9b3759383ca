#pragma once
// Keys that went down this frame. The window feeds it; the frame loop clears it.
#include <set>

namespace host {

enum class Key { Escape, Back, Enter, Backspace, Delete, Z, Y, C, V, S };

class Keyboard {
public:
    static bool WasPressedThisFrame(Key k) { return Pressed().count(k) != 0; }
    static void Press(Key k) { Pressed().insert(k); }
    // Called at the end of every frame.
    static void EndFrame() { Pressed().clear(); }

private:
    static std::set<Key>& Pressed() {
        static std::set<Key> keys;
        return keys;
    }
};

} // namespace host
