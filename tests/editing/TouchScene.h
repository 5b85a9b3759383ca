#pragma once
// An editing scene seen by a camera on a 1080 x 1920 screen, with the
// gesture recogniser, the settings and an overlay canvas, driven by
// synthetic fingers through the frame loop.
#include <string>
#include <vector>

#include "frame/SettingController.h"
#include "history/SelectionCommands.h"
#include "host/core/Screen.h"
#include "host/input/Gestures.h"
#include "host/input/Input.h"
#include "host/ui/Widgets.h"
#include "support/EditorScene.h"

namespace tuvo::test {

class TouchScene : public EditorScene {
protected:
    TouchScene() {
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        auto* cam = scene().CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform().SetPosition({0, 0, -10});
        camera = cam->AddComponent<host::Camera>();
        recognizer = scene().CreateGameObject("Gestures")->AddComponent<host::GestureRecognizer>();
        settings = scene().CreateGameObject("SettingController")->AddComponent<Config::SettingController>();
        canvas = host::ui::CreateCanvas(scene(), "Canvas");
        Step();
    }
    ~TouchScene() override { host::Input::Reset(); }

    host::Vector2 ScreenOf(host::Vector3 world) const { return host::Vector2(camera->WorldToScreenPoint(world)); }
    host::Vector2 ScreenOf(const host::Transform& t) const { return ScreenOf(t.position()); }

    // One finger.
    void Down(host::Vector2 p, int finger = 0) {
        host::Input::FingerDown(finger, p);
        Step();
    }
    void MoveTo(host::Vector2 p, int finger = 0) {
        host::Input::FingerMove(finger, p);
        Step();
    }
    void Up(host::Vector2 p, int finger = 0) {
        host::Input::FingerUp(finger, p);
        Step();
    }
    // A tap, then enough time for the next one not to count as a double tap.
    void Tap(host::Vector2 p) {
        Down(p);
        Up(p);
        StepFrames(30);
    }
    void Drag(host::Vector2 a, host::Vector2 b, int steps) {
        Down(a);
        for (int i = 1; i <= steps; ++i) MoveTo(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps)));
        Up(b);
    }
    // Two fingers landing together, each then moved by its own step per frame.
    void TwoDown(host::Vector2 a, host::Vector2 b) {
        host::Input::FingerDown(0, a);
        host::Input::FingerDown(1, b);
        Step();
        fingerA_ = a;
        fingerB_ = b;
    }
    void TwoMove(host::Vector2 da, host::Vector2 db, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            fingerA_ += da;
            fingerB_ += db;
            host::Input::FingerMove(0, fingerA_);
            host::Input::FingerMove(1, fingerB_);
            Step();
        }
    }
    void TwoUp() {
        host::Input::FingerUp(0, fingerA_);
        host::Input::FingerUp(1, fingerB_);
        Step();
        StepFrames(2);
    }

    // Commands recorded since the history was empty.
    int CommandCount() const { return history->InsertIndex() + 1; }
    template <class C>
    const C* Newest() const {
        return history->InsertIndex() < 0 ? nullptr : dynamic_cast<const C*>(history->Slot(history->InsertIndex()));
    }

    host::Camera* camera = nullptr;
    host::GestureRecognizer* recognizer = nullptr;
    Config::SettingController* settings = nullptr;
    host::GameObject* canvas = nullptr;

private:
    host::Vector2 fingerA_{0}, fingerB_{0};
};

} // namespace tuvo::test
