#pragma once
// Small builders the program's screens share for laying out widgets.
#include <string>

#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace tuvo::app {

// A widget object under parent with its rectangle set.
host::GameObject* Widget(host::Scene& scene, host::GameObject* parent, const std::string& name, host::Vector2 anchorMin,
                         host::Vector2 anchorMax, host::Vector2 pivot, host::Vector2 position, host::Vector2 size);
// A widget object filling its parent.
host::GameObject* Stretched(host::Scene& scene, host::GameObject* parent, const std::string& name);

// The phrase of the program's language.
const char* Label(const char* zh, const char* en);

host::ui::Image* AddImage(host::GameObject& go, host::Color color, bool takesPointers = true, float cornerRadius = 0);
host::ui::Text* AddLabel(host::Scene& scene, host::GameObject& parent, const std::string& text, float size,
                         host::ui::TextAnchor alignment = host::ui::TextAnchor::MiddleCenter);
// A labelled button whose face shows whether it can be pressed.
host::ui::Button* AddButton(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& label,
                            host::Vector2 anchor, host::Vector2 pivot, host::Vector2 position, host::Vector2 size);

// Button faces show whether they can be pressed; the widgets themselves draw no state.
class ButtonLook final : public host::Cloneable<ButtonLook> {
public:
    host::Handle<host::ui::Button> button;
    host::Handle<host::ui::Image> face;
    host::Handle<host::ui::Text> label;
    void LateUpdate() override;
    void OnCloned(const host::CloneMap& map) override {
        button = map.Remap(button);
        face = map.Remap(face);
        label = map.Remap(label);
    }
};

} // namespace tuvo::app
