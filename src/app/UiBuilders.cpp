/*
 * Creates widgets in layers: Widget and Stretched make an object and its rectangle, AddImage and
 * AddLabel put graphics on it, and AddButton combines them into a pressable face with text.
 * ButtonLook then keeps the colours of that face and text in step with the button's state.
 */
#include "app/UiBuilders.h"

#include "app/Palette.h"
#include "host/locale/Localization.h"

namespace tuvo::app {

namespace ui = host::ui;

host::GameObject* Widget(host::Scene& scene, host::GameObject* parent, const std::string& name, host::Vector2 anchorMin,
                         host::Vector2 anchorMax, host::Vector2 pivot, host::Vector2 position, host::Vector2 size) {
    auto* go = host::ui::CreateWidget(scene, name, parent);
    auto* rt = host::ui::RectOf(*go);
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return go;
}

host::GameObject* Stretched(host::Scene& scene, host::GameObject* parent, const std::string& name) {
    auto* go = host::ui::CreateWidget(scene, name, parent);
    host::ui::RectOf(*go)->Stretch();
    return go;
}

// The language is read at the call, so text already placed in a widget doesn't follow a later
// change. Languages other than "zh" get English.
const char* Label(const char* zh, const char* en) { return host::Localization::language() == "zh" ? zh : en; }

ui::Image* AddImage(host::GameObject& go, host::Color color, bool takesPointers, float cornerRadius) {
    auto* img = go.AddComponent<ui::Image>();
    img->color = color;
    img->raycastTarget = takesPointers;
    img->cornerRadius = cornerRadius;
    return img;
}

ui::Text* AddLabel(host::Scene& scene, host::GameObject& parent, const std::string& text, float size,
                   ui::TextAnchor alignment) {
    auto* go = Stretched(scene, &parent, "Label");
    auto* t = go->AddComponent<ui::Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = alignment;
    t->color = palette::Text;
    // The label covers its whole parent, so it must not take pointers itself; presses are left to
    // the face behind it.
    t->raycastTarget = false;
    return t;
}

ui::Button* AddButton(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& label,
                      host::Vector2 anchor, host::Vector2 pivot, host::Vector2 position, host::Vector2 size) {
    // Using one anchor for both corners fixes the button's size, which then doesn't stretch with
    // the parent.
    auto* go = Widget(scene, parent, name, anchor, anchor, pivot, position, size);
    auto* face = AddImage(*go, palette::ButtonFace, true, 16);
    auto* button = go->AddComponent<ui::Button>();
    button->targetGraphic = face;
    auto* text = AddLabel(scene, *go, label, palette::FontMedium);
    auto* look = go->AddComponent<ButtonLook>();
    look->button = button;
    look->face = face;
    look->label = text;
    return button;
}

// Rewrites both colours on each update, so a colour set elsewhere on the face or label doesn't
// last. Either of the two may be missing.
void ButtonLook::LateUpdate() {
    auto* b = button.Get();
    if (!b) return;
    const bool on = b->IsInteractable();
    if (auto* f = face.Get()) f->color = on ? palette::ButtonFace : palette::ButtonFaceDisabled;
    if (auto* l = label.Get()) l->color = on ? palette::Text : palette::ButtonLabelDisabled;
}

} // namespace tuvo::app
