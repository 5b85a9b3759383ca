/*
 * Sets up a canvas and event system on the headless host, then turns finger calls into input
 * followed by a frame. Input and screen size are static state shared between tests, so input is
 * reset at both ends of the fixture's life.
 */
#include "support/UiFixture.h"

#include "host/core/Screen.h"

namespace tuvo::test {

UiHost::UiHost() {
    host::Input::Reset();
    host::Screen::SetSize(1080, 1920);
    canvas_ = host::ui::CreateCanvas(scene(), "Canvas");
    events_ = scene().CreateGameObject("EventSystem")->AddComponent<host::ui::EventSystem>();
    scene().Load();
    // Runs one frame without advancing time.
    Step(0);
}

UiHost::~UiHost() { host::Input::Reset(); }

host::GameObject* UiHost::AddWidget(const std::string& name, host::Vector2 centre, host::Vector2 size,
                                    host::GameObject* parent) {
    auto* go = host::ui::CreateWidget(scene(), name, parent ? parent : canvas_);
    auto* rt = host::ui::RectOf(*go);
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    return go;
}

host::GameObject* UiHost::AddPanel(const std::string& name, host::Vector2 centre, host::Vector2 size,
                                   host::GameObject* parent) {
    auto* go = AddWidget(name, centre, size, parent);
    go->AddComponent<host::ui::Image>();
    return go;
}

host::Vector2 UiHost::ScreenCentre(const host::GameObject& go) {
    host::Vector2 c[4];
    host::ui::RectOf(go)->GetScreenCorners(c);
    // Corners 0 and 2 are diagonally opposite, so their mean is the centre.
    return (c[0] + c[2]) * 0.5f;
}

void UiHost::Down(host::Vector2 p, int finger, double dt) {
    // Input is fed before the step so that this very frame handles it.
    host::Input::FingerDown(finger, p);
    Step(dt);
}
void UiHost::Move(host::Vector2 p, int finger, double dt) {
    host::Input::FingerMove(finger, p);
    Step(dt);
}
void UiHost::Up(host::Vector2 p, int finger, double dt) {
    host::Input::FingerUp(finger, p);
    Step(dt);
}

void UiHost::Drag(host::Vector2 a, host::Vector2 b, int steps, bool release, double dt) {
    Down(a, 0, dt);
    // Moves are evenly spaced and end on b: from x 0 to 100 in 4 steps gives 25, 50, 75, 100.
    for (int i = 1; i <= steps; ++i) Move(a + (b - a) * (static_cast<float>(i) / steps), 0, dt);
    if (release) Up(b, 0, dt);
}

} // namespace tuvo::test
