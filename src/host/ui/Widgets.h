#pragma once
// The first widgets the scene logic needs. The widget layer grows here.
#include <string>

#include "host/core/Event.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace host::ui {

// A canvas: the root of a widget tree, scaled from a reference resolution.
class Canvas final : public Cloneable<Canvas> {
public:
    Vector2 referenceResolution{1080, 1920};
    // 0 matches the screen's width, 1 its height.
    float matchWidthOrHeight = 0;
    int sortingOrder = 0;
};

// The rectangle of a widget relative to its parent's rectangle.
class RectTransform final : public Cloneable<RectTransform> {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
};

class Toggle final : public Cloneable<Toggle> {
public:
    bool isOn() const { return isOn_; }
    // Changes the state and tells the listeners when it changed.
    void SetIsOn(bool on) {
        if (on == isOn_) return;
        isOn_ = on;
        onValueChanged.Invoke(on);
    }
    // Changes the state without telling anyone.
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    bool interactable = true;
    Event<bool> onValueChanged;

private:
    bool isOn_ = false;
};

} // namespace host::ui
