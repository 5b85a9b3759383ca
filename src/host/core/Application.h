#pragma once
// Program-wide state the scene code may ask for: quitting, and the layers.
#include <atomic>
#include <string>

namespace host {

class Application {
public:
    // Asks the frame loop to stop after the current frame.
    static void Quit() { QuitFlag() = true; }
    static bool QuitRequested() { return QuitFlag(); }
    static void ResetQuit() { QuitFlag() = false; }

private:
    static std::atomic<bool>& QuitFlag() {
        static std::atomic<bool> flag{false};
        return flag;
    }
};

struct LayerMask {
    // The scene uses the built-in layer names only; "Default" is layer 0.
    static int NameToLayer(const std::string& name) {
        if (name == "Default") return 0;
        if (name == "UI") return 5;
        return -1;
    }
};

} // namespace host
