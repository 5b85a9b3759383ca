#pragma once
// The retained widget tree. Widgets are components on scene objects: every
// widget object carries a RectTransform placed in its parent's rectangle by
// anchors, pivot, anchored position and size delta; the root of a tree
// carries a Canvas that scales a reference resolution to the screen. Logic
// and tests drive the widgets directly or through the event system; a view
// draws them each frame, and nothing here depends on drawing.
//
// Coordinates: canvas units with y up. Screen points are pixels with the
// origin at the bottom left.
//
// Copies: Instantiate copies a widget's settings but not the listeners of its
// events, which point at the original's world; code that builds widgets from
// a template binds the copy's listeners itself.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/core/Screen.h"
#include "host/math/Math.h"
#include "host/render/Image.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/ui/Pointer.h"

namespace host::ui {

class RectTransform;

// An event whose copy starts without listeners.
template <class... Args>
class WidgetEvent : public Event<Args...> {
public:
    WidgetEvent() = default;
    WidgetEvent(const WidgetEvent&) : Event<Args...>() {}
    WidgetEvent& operator=(const WidgetEvent&) { return *this; }
};

// A canvas: the root of a widget tree, scaled from a reference resolution.
class Canvas final : public Cloneable<Canvas> {
public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };
    Vector2 referenceResolution{1080, 1920};
    // 0 matches the screen's width, 1 its height; between, a blend in log space.
    float matchWidthOrHeight = 0;
    int sortingOrder = 0;
    // On a canvas inside another: its subtree is drawn after the rest of the
    // root canvas, in sortingOrder, and takes pointers before it (tips and
    // dialogs over every panel).
    bool overrideSorting = false;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // Camera mode: the canvas fills this camera's view at planeDistance in front of it.
    Handle<Camera> worldCamera;
    float planeDistance = 100;

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The canvas size in canvas units (the screen divided by the scale factor).
    Vector2 size() const;
    // The camera that sees the canvas (none for overlay canvases).
    Camera* eventCamera() const {
        return renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.Get() : nullptr;
    }
    // Runs the layout of every canvas of the current scene now.
    static void ForceUpdateCanvases();
};

// The rectangle of a widget relative to its parent's rectangle.
class RectTransform final : public Cloneable<RectTransform> {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    // This rectangle in its own space (origin at the pivot).
    Rect rect() const;
    Vector2 size() const {
        const Rect r = rect();
        return {r.width, r.height};
    }
    // The parent's rectangle (the canvas size for a canvas's direct child).
    RectTransform* parentRect() const;
    // The root canvas this widget belongs to, or none.
    Canvas* rootCanvas() const;
    // Sets the size keeping the anchors (sizeDelta follows).
    void SetSizeWithCurrentAnchors(int axis, float size);
    Vector2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vector2 offsetMax() const { return anchoredPosition + sizeDelta * (Vector2(1) - pivot); }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    // Stretches over the whole parent.
    void Stretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        anchoredPosition = {0, 0};
        sizeDelta = {0, 0};
    }

    // World corners bottom-left, top-left, top-right, bottom-right. Overlay
    // canvases live in screen space, so there the world is screen pixels.
    void GetWorldCorners(Vector3 corners[4]) const;
    // Corners on the screen, in the same order.
    void GetScreenCorners(Vector2 corners[4]) const;
    // Writes the positions of this widget's ancestors and itself into their transforms.
    void SyncTransforms() const;
};

// Position and size helpers across screen, world and widget space.
struct RectTransformUtility {
    // The point of the rectangle's plane under a screen point, in the rectangle's
    // local space; false when the plane is not hit.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rt, Vector2 screen, Vector2& local);
    static bool ScreenPointToWorldPointInRectangle(const RectTransform& rt, Vector2 screen, Vector3& world);
    static bool RectangleContainsScreenPoint(const RectTransform& rt, Vector2 screen);
    static Vector2 WorldToScreenPoint(const Canvas& canvas, Vector3 world);
};

// Fits its rectangle to the screen's safe area (put it on a full-screen child of the canvas).
class SafeArea final : public Cloneable<SafeArea> {
public:
    void Awake() override { Apply(); }
    void Update() override { Apply(); }
    void Apply();
};

// Fades and blocks a subtree.
class CanvasGroup final : public Cloneable<CanvasGroup> {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Clips its children to its rectangle, for drawing and for pointers.
class RectMask2D final : public Cloneable<RectMask2D> {};

// Something drawn: a coloured rectangle, a picture or text.
class Graphic : public Component {
public:
    Color color = Color::White();
    // Takes pointers (a widget under it gets them).
    bool raycastTarget = true;
    // Colour with alpha multiplied by the canvas groups above it.
    Color EffectiveColor() const;
};

class Image final : public Cloneable<Image, Graphic> {
public:
    enum class FillMethod { None, Horizontal, Vertical, Radial360 };
    // A picture to show; none draws a filled rectangle of the colour.
    std::shared_ptr<host::Image> texture;
    // Or a PNG file, loaded by the view when first drawn.
    std::string spritePath;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;
    bool preserveAspect = false;
    float cornerRadius = 0; // canvas units
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// Text with an optional rich-text subset: <color=#RRGGBB> or <color=#RRGGBBAA>,
// <size=N>, <b>, each closed by its end tag.
class Text final : public Cloneable<Text, Graphic> {
public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 36;
    bool bold = false;
    bool richText = true;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;

    // The text as laid out for `width` (no wrapping when width <= 0).
    Vector2 PreferredSize(float width = -1) const;
};

// Measures laid-out text; the view installs the font's own measurer, and
// without one an estimate is used (half the size for Latin, the whole size
// for CJK characters).
struct TextMetrics {
    using Measurer = std::function<Vector2(const std::string& plainUtf8, float fontSize, bool bold, float wrapWidth)>;
    static void SetMeasurer(Measurer m);
    static Vector2 Measure(const std::string& plainUtf8, float fontSize, bool bold, float wrapWidth);
};

// Base of the widgets that take input.
class Selectable : public Component, public PointerHandler {
public:
    bool interactable = true;
    Handle<Graphic> targetGraphic;
    // True when this widget and every canvas group above it allow input.
    bool IsInteractable() const;
    bool pressed() const { return pressed_; }
    unsigned PointerEventMask() const override { return kPointerDown | kPointerUp; }
    void OnPointerDown(PointerEventData&) override { pressed_ = true; }
    void OnPointerUp(PointerEventData&) override { pressed_ = false; }
    // Focus from the event system.
    virtual void OnSelect() {}
    virtual void OnDeselect() {}

protected:
    Selectable() = default;
    Selectable(const Selectable& o) : Component(o), interactable(o.interactable), targetGraphic(o.targetGraphic) {}
    void OnCloned(const CloneMap& map) override { targetGraphic = map.Remap(targetGraphic); }

private:
    bool pressed_ = false;
};

class Button final : public Cloneable<Button, Selectable> {
public:
    WidgetEvent<> onClick;
    unsigned PointerEventMask() const override { return kPointerDown | kPointerUp | kPointerClick; }
    void OnPointerClick(PointerEventData&) override {
        if (isActiveAndEnabled() && IsInteractable()) onClick.Invoke();
    }
    // What a tap does, for code that presses the button itself.
    void Press() {
        if (isActiveAndEnabled() && IsInteractable()) onClick.Invoke();
    }
};

class ToggleGroup;

class Toggle final : public Cloneable<Toggle, Selectable> {
public:
    Toggle() = default;
    Toggle(const Toggle& o) : Cloneable(o), graphic(o.graphic), isOn_(o.isOn_), group_(o.group_) {}

    bool isOn() const { return isOn_; }
    // Changes the state and tells the listeners when it changed. In a group
    // that may not be left empty, the last toggle on stays on.
    void SetIsOn(bool on) { Set(on, true); }
    // Changes the state without telling anyone.
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    WidgetEvent<bool> onValueChanged;
    // Shown while on (a check mark).
    Handle<GameObject> graphic;

    ToggleGroup* group() const { return group_.Get(); }
    void SetGroup(ToggleGroup* g);

    unsigned PointerEventMask() const override { return kPointerDown | kPointerUp | kPointerClick; }
    void OnPointerClick(PointerEventData&) override;
    void OnCloned(const CloneMap& map) override;
    void OnDestroy() override { SetGroup(nullptr); }
    // The mark follows the state from the first frame, whatever the template showed.
    void Start() override { ShowGraphic(); }

private:
    void Set(bool on, bool notify);
    void ShowGraphic();
    bool isOn_ = false;
    Handle<ToggleGroup> group_;
};

class ToggleGroup final : public Cloneable<ToggleGroup> {
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& o) : Cloneable(o), allowSwitchOff(o.allowSwitchOff) {}
    bool allowSwitchOff = false;
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    std::vector<Toggle*> toggles() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // Called by a toggle that was switched on: the others go off.
    void NotifyToggleOn(Toggle& on, bool sendCallback);

private:
    friend class Toggle;
    std::vector<Handle<Toggle>> toggles_;
};

class Slider final : public Cloneable<Slider, Selectable> {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    WidgetEvent<float> onValueChanged;
    // Stretched to the value by the slider: the fill and the handle.
    Handle<RectTransform> fillRect, handleRect;

    float value() const { return value_; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * t); }

    unsigned PointerEventMask() const override {
        return kPointerDown | kPointerUp | kInitializePotentialDrag | kBeginDrag | kDrag | kEndDrag;
    }
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnCloned(const CloneMap& map) override {
        Selectable::OnCloned(map);
        fillRect = map.Remap(fillRect);
        handleRect = map.Remap(handleRect);
    }

private:
    void Set(float v, bool notify);
    void FromPointer(Vector2 screen);
    void UpdateVisuals();
    float value_ = 0;
};

class InputField final : public Cloneable<InputField, Selectable> {
public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password };
    enum class LineType { SingleLine, MultiLineNewline };
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    int characterLimit = 0; // characters (not bytes); 0 for none
    Handle<Text> textComponent;
    Handle<Text> placeholder;
    WidgetEvent<const std::string&> onValueChanged;
    WidgetEvent<const std::string&> onEndEdit;
    WidgetEvent<const std::string&> onSubmit;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t) { Set(t, true); }
    void SetTextWithoutNotify(const std::string& t) { Set(t, false); }
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    // Ends the edit (raising onEndEdit) when it was focused.
    void DeactivateInputField();

    // Typing, from the event system while focused.
    void Append(const std::string& utf8);
    void Backspace();
    void Submit();

    unsigned PointerEventMask() const override { return kPointerDown | kPointerUp | kPointerClick; }
    void OnPointerClick(PointerEventData&) override { ActivateInputField(); }
    void OnDeselect() override { DeactivateInputField(); }
    void OnDisable() override { DeactivateInputField(); }
    void OnCloned(const CloneMap& map) override {
        Selectable::OnCloned(map);
        textComponent = map.Remap(textComponent);
        placeholder = map.Remap(placeholder);
    }
    // The text as shown (stars for passwords).
    std::string DisplayText() const;

private:
    void Set(std::string t, bool notify);
    void ShowText();
    bool Accepts(const std::string& current, std::uint32_t c) const;
    std::string text_;
    bool focused_ = false;
};

// A button that opens a list of options; picking one sets the value.
class Dropdown final : public Cloneable<Dropdown, Selectable> {
public:
    struct OptionData {
        std::string text;
    };
    std::vector<OptionData> options;
    Handle<Text> captionText;
    WidgetEvent<int> onValueChanged;
    float itemHeight = 96;

    int value() const { return value_; }
    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    void AddOptions(const std::vector<std::string>& texts) {
        for (auto& t : texts) options.push_back({t});
    }
    void ClearOptions() {
        options.clear();
        value_ = 0;
        RefreshShownValue();
    }
    void RefreshShownValue();
    // The open list (an object under the root canvas above everything), or none.
    GameObject* list() const { return list_.Get(); }
    bool expanded() const { return list_.Get() != nullptr; }
    void Show();
    void Hide();

    unsigned PointerEventMask() const override { return kPointerDown | kPointerUp | kPointerClick; }
    void OnPointerClick(PointerEventData&) override;
    void OnDisable() override { Hide(); }
    void OnCloned(const CloneMap& map) override {
        Selectable::OnCloned(map);
        captionText = map.Remap(captionText);
    }

private:
    void Set(int v, bool notify);
    int value_ = 0;
    Handle<GameObject> list_;
    Handle<GameObject> blocker_;
};

// Makes a widget object: a scene object with a RectTransform under parent
// (which should itself be a widget or carry the canvas).
GameObject* CreateWidget(Scene& scene, const std::string& name, GameObject* parent);
RectTransform* RectOf(const GameObject& go);
// A top-level object with a canvas and its rectangle.
GameObject* CreateCanvas(Scene& scene, const std::string& name);

} // namespace host::ui
