#pragma once
// A headless host with a canvas (1080 x 1920 reference, screen of the same
// size), an event system and helpers to drive fingers through the frame loop.
#include <string>

#include "host/input/Input.h"
#include "host/ui/EventSystem.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {

class UiHost : public HeadlessHost {
protected:
    UiHost();
    ~UiHost() override;

    host::GameObject* canvas() { return canvas_; }
    host::ui::EventSystem& events() { return *events_; }
    // A widget under parent (the canvas when null) with its rectangle centred
    // at `centre` (canvas units from the parent's centre) of the given size.
    host::GameObject* AddWidget(const std::string& name, host::Vector2 centre, host::Vector2 size,
                                host::GameObject* parent = nullptr);
    // A widget with a graphic that takes pointers.
    host::GameObject* AddPanel(const std::string& name, host::Vector2 centre, host::Vector2 size,
                               host::GameObject* parent = nullptr);
    // The screen point of a widget's centre.
    host::Vector2 ScreenCentre(const host::GameObject& go);

    // Fingers through the frame loop: each call feeds Input and runs one frame.
    void Down(host::Vector2 p, int finger = 0, double dt = 1.0 / 60);
    void Move(host::Vector2 p, int finger = 0, double dt = 1.0 / 60);
    void Up(host::Vector2 p, int finger = 0, double dt = 1.0 / 60);
    void Tap(host::Vector2 p) {
        Down(p);
        Up(p);
    }
    // Down at a, `steps` moves to b, then up at b (or not, to keep holding).
    void Drag(host::Vector2 a, host::Vector2 b, int steps, bool release = true, double dt = 1.0 / 60);

private:
    host::GameObject* canvas_ = nullptr;
    host::ui::EventSystem* events_ = nullptr;
};

} // namespace tuvo::test
