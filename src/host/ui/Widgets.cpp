/*
 * Computes where widgets lie, converts between screen and widget space, and holds the behaviour of
 * toggles, sliders, input fields and dropdowns. A rectangle is derived on demand from its anchors
 * and its parent's size, up to the root canvas, which takes its size from the screen.
 * SyncTransforms writes these results into the scene's transforms, and both the corner queries and
 * the pointer conversions call it first. The controls share one pattern: a setter limits the new
 * value, stores it, updates the visuals and then raises the change event if asked to.
 */
#include "host/ui/Widgets.h"

#include <cmath>

#include "host/ui/EventSystem.h"
#include "host/ui/Layout.h"
#include "host/ui/RichText.h"

namespace host::ui {

// ---- canvas -----------------------------------------------------------------

float Canvas::scaleFactor() const {
    // At least one pixel, because the logarithm of zero is not finite.
    const float w = static_cast<float>(std::max(1, Screen::width));
    const float h = static_cast<float>(std::max(1, Screen::height));
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // Blends in log space so that doubling one side and halving the other cancel out. With a
    // reference of 1920 by 1080 and a screen of 3840 by 1080, lw = 1 and lh = 0; a match of 0.5
    // gives the square root of 2, about 1.41.
    const float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(lw + (lh - lw) * m);
}

// The screen measured in canvas units. At a scale of 2, a screen 1920 wide is 960 units wide.
Vector2 Canvas::size() const {
    const float s = scaleFactor();
    return {static_cast<float>(Screen::width) / s, static_cast<float>(Screen::height) / s};
}

void Canvas::ForceUpdateCanvases() {
    Scene* s = Scene::Current();
    if (!s) return;
    // A nested canvas fails the comparison with its root, so rebuilding starts from the outermost
    // ones.
    for (auto& r : s->roots())
        for (auto* c : r->GetComponentsInChildren<Canvas>())
            if (RectOf(c->gameObject()) && RectOf(c->gameObject())->rootCanvas() == c) LayoutSystem::RebuildCanvas(*c);
}

// ---- rect transform -----------------------------------------------------------

RectTransform* RectOf(const GameObject& go) { return go.GetComponent<RectTransform>(); }

// Looks one level up. A parent without a RectTransform gives null and so ends the chain for the
// methods that climb it.
RectTransform* RectTransform::parentRect() const {
    const GameObject* p = gameObject().parentObject();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

// The search goes on after a hit, so the outermost canvas wins. The object's own canvas counts as
// well.
Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    for (const GameObject* g = &gameObject(); g; g = g->parentObject())
        if (auto* c = g->GetComponent<Canvas>()) found = c;
    return found;
}

// The rectangle in local space, with the pivot at the origin. A root canvas ignores its anchors
// and is centred. For other widgets the size is the anchored share of the parent plus sizeDelta:
// under a parent 400 wide, anchors 0 and 1 with sizeDelta -20 give 380, and a pivot of 0.5 puts x
// at -190.
Rect RectTransform::rect() const {
    Vector2 size;
    if (auto* c = gameObject().GetComponent<Canvas>(); c && c == rootCanvas()) {
        size = c->size();
        return {-0.5f * size.x, -0.5f * size.y, size.x, size.y};
    }
    const RectTransform* p = parentRect();
    const Vector2 ps = p ? p->size() : Vector2(0);
    size = (anchorMax - anchorMin) * ps + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// Solves the size formula of rect() for sizeDelta. A width of 100 under a parent 400 wide with
// anchors 0.25 and 0.75 needs 100 - 200 = -100.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float s) {
    const RectTransform* p = parentRect();
    const Vector2 ps = p ? p->size() : Vector2(0);
    sizeDelta[axis] = s - (anchorMax[axis] - anchorMin[axis]) * ps[axis];
}

void RectTransform::SetOffsetMin(Vector2 v) {
    const Vector2 offset = v - (anchoredPosition - sizeDelta * pivot);
    sizeDelta -= offset;
    anchoredPosition += offset * (Vector2(1) - pivot);
}

// The mirror case, where the lower left corner stays. From the same start, asking for 80 gives
// size 130 and position 15, and the near edge remains at -50.
void RectTransform::SetOffsetMax(Vector2 v) {
    const Vector2 offset = v - (anchoredPosition + sizeDelta * (Vector2(1) - pivot));
    sizeDelta += offset;
    anchoredPosition += offset * pivot;
}

namespace {
// Where a widget's pivot lies in its parent's space.
Vector2 LocalPivotPosition(const RectTransform& rt) {
    const RectTransform* p = rt.parentRect();
    if (!p) return rt.anchoredPosition;
    const Rect pr = p->rect();
    const Vector2 ps(pr.width, pr.height);
    const Vector2 minPoint = Vector2(pr.x, pr.y) + rt.anchorMin * ps;
    const Vector2 span = (rt.anchorMax - rt.anchorMin) * ps;
    // The anchored position counts from the point that the pivot marks within the anchor span. In
    // a centred parent 400 wide, anchors 0 and 1, pivot 0.5 and position 10 give -200 + 200 + 10 =
    // 10.
    return minPoint + span * rt.pivot + rt.anchoredPosition;
}

void PlaceCanvas(const Canvas& c) {
    Transform& t = c.transform();
    const float s = c.scaleFactor();
    // With a camera, the canvas stands planeDistance in front of it and is scaled to fill the
    // view's height. An orthographic size of 5 shows 10 units, so a canvas 1000 high gets a scale
    // of 0.01.
    if (Camera* cam = c.eventCamera()) {
        const Transform& ct = cam->transform();
        const float viewHeight = cam->orthographic
                                     ? cam->orthographicSize * 2
                                     : 2 * c.planeDistance * std::tan(cam->fieldOfView * 0.5f * math::Deg2Rad);
        const float k = viewHeight / std::max(1.0f, c.size().y);
        t.SetPositionAndRotation(ct.position() + ct.forward() * c.planeDistance, ct.rotation());
        t.SetLocalScale(Vector3(k));
    } else {
        // Without a camera, one world unit is one pixel. WorldToScreenPoint relies on this when it
        // returns x and y unchanged.
        t.SetPositionAndRotation(Vector3(Screen::width * 0.5f, Screen::height * 0.5f, 0), math::Identity());
        t.SetLocalScale(Vector3(s));
    }
}
} // namespace

// Brings the transforms of this widget and the rects above it in line with their anchors. Although
// const, it writes to the Transform components, so callers must expect positions to change.
void RectTransform::SyncTransforms() const {
    std::vector<const RectTransform*> chain;
    for (const RectTransform* r = this; r; r = r->parentRect()) chain.push_back(r);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const RectTransform& r = **it;
        if (auto* c = r.gameObject().GetComponent<Canvas>(); c && c == r.rootCanvas()) {
            PlaceCanvas(*c);
            continue;
        }
        // A rect with neither a parent rect nor a canvas has nothing to be anchored to and stays
        // where it is.
        if (!r.parentRect()) continue;
        const Vector2 p = LocalPivotPosition(r);
        Transform& t = r.transform();
        // Layout decides x and y; depth is kept as it was set.
        t.SetLocalPosition(Vector3(p, t.localPosition().z));
    }
}

// The order is bottom left, top left, top right, bottom right. The drawing code and Dropdown::Show
// pick corners by index and depend on it.
void RectTransform::GetWorldCorners(Vector3 c[4]) const {
    SyncTransforms();
    const Rect r = rect();
    const Transform& t = transform();
    c[0] = t.TransformPoint({r.x, r.y, 0});
    c[1] = t.TransformPoint({r.x, r.yMax(), 0});
    c[2] = t.TransformPoint({r.xMax(), r.yMax(), 0});
    c[3] = t.TransformPoint({r.xMax(), r.y, 0});
}

void RectTransform::GetScreenCorners(Vector2 out[4]) const {
    Vector3 w[4];
    GetWorldCorners(w);
    const Canvas* c = rootCanvas();
    // Without a canvas the world position is taken as the screen position.
    for (int i = 0; i < 4; ++i) out[i] = c ? RectTransformUtility::WorldToScreenPoint(*c, w[i]) : Vector2(w[i]);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Canvas& canvas, Vector3 world) {
    if (Camera* cam = canvas.eventCamera()) return Vector2(cam->WorldToScreenPoint(world));
    return Vector2(world);
}

// Meets the pointer's ray with the plane of the widget. Returns false, leaving the output
// untouched, if the ray runs along the plane and has no single meeting point.
bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rt, Vector2 screen, Vector3& world) {
    rt.SyncTransforms();
    const Canvas* c = rt.rootCanvas();
    Ray ray;
    if (Camera* cam = c ? c->eventCamera() : nullptr) {
        ray = cam->ScreenPointToRay(Vector3(screen, 0));
    } else {
        // Without a camera the ray goes straight into the screen, starting well in front of the
        // widgets.
        ray.origin = Vector3(screen, -10000);
        ray.direction = Vector3(0, 0, 1);
    }
    const Vector3 n = rt.transform().forward();
    const float denom = glm::dot(n, ray.direction);
    if (std::abs(denom) < 1e-6f) return false;
    const float d = glm::dot(rt.transform().position() - ray.origin, n) / denom;
    world = ray.GetPoint(d);
    return true;
}

// The result is relative to the pivot, the same space rect() uses, so the two can be compared
// directly.
bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rt, Vector2 screen, Vector2& local) {
    Vector3 w;
    if (!ScreenPointToWorldPointInRectangle(rt, screen, w)) return false;
    local = Vector2(rt.transform().InverseTransformPoint(w));
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rt, Vector2 screen) {
    Vector2 l;
    if (!ScreenPointToLocalPointInRectangle(rt, screen, l)) return false;
    const Rect r = rt.rect();
    // Edges count as inside, so a point on a shared edge belongs to both neighbours. The test is
    // made in local space and therefore also holds for rotated widgets.
    return l.x >= r.x && l.y >= r.y && l.x <= r.xMax() && l.y <= r.yMax();
}

// ---- small widgets --------------------------------------------------------------

void SafeArea::Apply() {
    auto* rt = RectOf(gameObject());
    if (!rt || Screen::width <= 0 || Screen::height <= 0) return;
    const Rect a = Screen::safeArea;
    const float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
    // Anchors are fractions of the parent. On a screen 1000 wide, a safe area from 50 to 950 gives
    // 0.05 and 0.95; with the offsets at zero the widget then fills just that part.
    rt->anchorMin = {a.x / w, a.y / h};
    rt->anchorMax = {a.xMax() / w, a.yMax() / h};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, 0};
}

Color Graphic::EffectiveColor() const {
    Color c = color;
    for (const GameObject* g = &gameObject(); g; g = g->parentObject())
        if (auto* cg = g->GetComponent<CanvasGroup>()) c.a *= cg->alpha;
    return c;
}

namespace {
// A static inside a function is built on first use, so the slot exists however early it is asked
// for.
TextMetrics::Measurer& MeasurerSlot() {
    static TextMetrics::Measurer m;
    return m;
}
} // namespace

void TextMetrics::SetMeasurer(Measurer m) { MeasurerSlot() = std::move(m); }

Vector2 TextMetrics::Measure(const std::string& text, float size, bool bold, float wrap) {
    // An installed measurer wins. Otherwise the width is estimated: characters below 0x2E80 count
    // as half the size and the rest as full. "ab" at size 20 gives 20 by 24.
    if (auto& m = MeasurerSlot()) return m(text, size, bold, wrap);
    float lineW = 0, maxW = 0;
    int lines = 1;
    for (std::uint32_t cp : DecodeUtf8(text)) {
        if (cp == '\n') {
            maxW = std::max(maxW, lineW);
            lineW = 0;
            ++lines;
            continue;
        }
        const float w = (cp < 0x2E80 ? 0.5f : 1.0f) * size;
        // Breaks only if the line already holds something, so a character wider than the limit
        // still gets its place.
        if (wrap > 0 && lineW + w > wrap && lineW > 0) {
            maxW = std::max(maxW, lineW);
            lineW = 0;
            ++lines;
        }
        lineW += w;
    }
    maxW = std::max(maxW, lineW);
    return {maxW, static_cast<float>(lines) * size * 1.2f};
}

Vector2 Text::PreferredSize(float width) const {
    const std::string plain = richText ? StripRichText(text) : text;
    // Tags are removed first, as they take no room on screen. A limit of -1 turns wrapping off,
    // because the measurers wrap only above zero.
    Vector2 s = TextMetrics::Measure(plain, fontSize, bold, wrap ? width : -1);
    // The measurers do not know the line spacing, so it is applied here, matching the line height
    // in DrawText.
    s.y *= lineSpacing;
    return s;
}

// One group that is not interactable, on the object or anywhere above it, is enough to switch the
// control off.
bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    for (const GameObject* g = &gameObject(); g; g = g->parentObject())
        if (auto* cg = g->GetComponent<CanvasGroup>(); cg && !cg->interactable) return false;
    return true;
}

// ---- toggle -----------------------------------------------------------------------

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) {
        // Nothing changes, but a mark set up out of step with the state is put right.
        ShowGraphic();
        return;
    }
    // Stored before the group is asked, so that AnyTogglesOn sees this toggle in its new state.
    isOn_ = on;
    ToggleGroup* g = group_.Get();
    if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // Entered when the toggle goes on, or when the last lit one goes off in a group that
        // forbids that; it is then lit again. The flag has to be true before the group is
        // notified: the others are switched off through this same method and stay off because they
        // find this one lit.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            isOn_ = true;
            g->NotifyToggleOn(*this, notify);
        }
    }
    ShowGraphic();
    // No event if the group put the toggle back on, since the requested change did not happen.
    if (notify && isOn_ == on) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
    if (auto* g = graphic.Get()) g->SetActive(isOn_);
}

void Toggle::SetGroup(ToggleGroup* g) {
    // Leaves the old group and also sweeps out handles of destroyed toggles. Joining the same
    // group again therefore does not list the toggle twice.
    if (ToggleGroup* old = group_.Get()) std::erase_if(old->toggles_, [this](auto& h) { return !h || h.Get() == this; });
    group_ = g;
    if (!g) return;
    g->toggles_.emplace_back(this);
    // A lit toggle that joins takes over, and the others that are lit go off with their callbacks.
    if (isOn_ && isActiveAndEnabled()) g->NotifyToggleOn(*this, true);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (isActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}

// Registers with the remapped group directly and not through SetGroup, so copying a lit toggle
// does not switch others off or raise events.
void Toggle::OnCloned(const CloneMap& map) {
    Selectable::OnCloned(map);
    graphic = map.Remap(graphic);
    ToggleGroup* g = map.Remap(group_.Get());
    group_.Reset();
    if (g) {
        group_ = g;
        g->toggles_.emplace_back(this);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (auto& t : toggles_)
        if (t && t->isOn()) return true;
    return false;
}

// Returns a new list without dead handles. Loops over it are not disturbed when a callback changes
// the group's own list.
std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (auto& t : toggles_)
        if (t) out.push_back(t.Get());
    return out;
}

// Selects by the lit state; whether the toggle's object is active is not checked.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto* t : toggles())
        if (t->isOn()) out.push_back(t);
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool keep = allowSwitchOff;
    // Allowed for the duration of the loop, because Set would otherwise light the last toggle
    // again. The old setting returns afterwards, so callbacks raised here still see it as true.
    allowSwitchOff = true;
    for (auto* t : toggles()) sendCallback ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
    allowSwitchOff = keep;
}

void ToggleGroup::NotifyToggleOn(Toggle& on, bool sendCallback) {
    for (auto* t : toggles()) {
        if (t == &on || !t->isOn()) continue;
        sendCallback ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
    }
}

// ---- slider -------------------------------------------------------------------------

float Slider::normalizedValue() const {
    // An empty range would divide by zero. A reversed one works, as both differences change sign:
    // from 10 down to 0, a value of 7.5 gives 0.25.
    if (maxValue == minValue) return 0;
    return math::Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::Set(float v, bool notify) {
    // The bounds are sorted first because std::clamp requires the lower one in front, and minValue
    // may be the larger.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::round(v);
    // An unchanged value ends here, so dragging within one whole step raises no further events.
    if (v == value_) return;
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

// Shows the value through anchors alone, so the parts follow when the slider is resized. The other
// axis is not touched. At t = 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed, and the
// handle's anchors meet in one point.
void Slider::UpdateVisuals() {
    const float t = normalizedValue();
    const bool horizontalAxis = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = horizontalAxis ? 0 : 1;
    if (auto* f = fillRect.Get()) {
        f->anchorMin[axis] = reverse ? 1 - t : 0;
        f->anchorMax[axis] = reverse ? 1 : t;
    }
    if (auto* h = handleRect.Get()) {
        h->anchorMin[axis] = h->anchorMax[axis] = reverse ? 1 - t : t;
    }
}

void Slider::FromPointer(Vector2 screen) {
    auto* rt = RectOf(gameObject());
    Vector2 l;
    if (!rt || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, screen, l)) return;
    const Rect r = rt->rect();
    const bool horizontalAxis = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    // The share of the track to the left of or below the pointer. With x = -100 and width 200, a
    // local 50 gives 0.75, or 0.25 when reversed. The lower bound on the size avoids a division by
    // zero.
    float t = horizontalAxis ? (l.x - r.x) / std::max(1e-6f, r.width) : (l.y - r.y) / std::max(1e-6f, r.height);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    // Clamped, so a drag beyond the track holds the slider at its end.
    SetNormalizedValue(math::Clamp01(t));
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (isActiveAndEnabled() && IsInteractable()) FromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    if (isActiveAndEnabled() && IsInteractable()) FromPointer(e.position);
}

// ---- input field ------------------------------------------------------------------------

bool InputField::Accepts(const std::string& current, std::uint32_t c) const {
    // Judges a character by the text it would be added to the end of. That is why a minus needs an
    // empty text, and a decimal point a text without one.
    switch (contentType) {
    case ContentType::IntegerNumber:
        return (c >= '0' && c <= '9') || (c == '-' && current.empty());
    case ContentType::DecimalNumber:
        return (c >= '0' && c <= '9') || (c == '-' && current.empty()) ||
               (c == '.' && current.find('.') == std::string::npos);
    case ContentType::Alphanumeric:
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    default:
        return c >= 0x20 || (c == '\n' && lineType == LineType::MultiLineNewline);
    }
}

// The limit counts characters and not bytes: with a limit of 3, five Chinese characters are cut to
// three, which take nine bytes. The text is not checked by Accepts here; Append does that.
void InputField::Set(std::string t, bool notify) {
    if (characterLimit > 0) {
        auto cps = DecodeUtf8(t);
        if (cps.size() > static_cast<std::size_t>(characterLimit)) {
            std::string cut;
            for (std::size_t i = 0; i < static_cast<std::size_t>(characterLimit); ++i) cut += EncodeUtf8(cps[i]);
            t = std::move(cut);
        }
    }
    if (t == text_) return;
    text_ = std::move(t);
    ShowText();
    if (notify) onValueChanged.Invoke(text_);
}

std::string InputField::DisplayText() const {
    if (contentType != ContentType::Password) return text_;
    // One star per character, so a Chinese character does not show as three.
    return std::string(DecodeUtf8(text_).size(), '*');
}

void InputField::ShowText() {
    if (auto* t = textComponent.Get()) t->text = DisplayText();
    if (auto* p = placeholder.Get()) p->gameObject().SetActive(text_.empty());
}

// Adds typed or pasted text while the field has focus. Changes gather in a copy and are stored
// once, so a long paste raises one change event.
void InputField::Append(const std::string& utf8) {
    if (!focused_) return;
    std::string t = text_;
    std::size_t count = DecodeUtf8(t).size();
    for (std::uint32_t c : DecodeUtf8(utf8)) {
        // Dropped so that a Windows line end counts as one line break.
        if (c == '\r') continue;
        if (c == '\n' && lineType == LineType::SingleLine) {
            // The text typed before the break is stored first, so that onSubmit receives it. What
            // follows the break is discarded.
            Set(t, true);
            Submit();
            return;
        }
        if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
        if (!Accepts(t, c)) continue;
        t += EncodeUtf8(c);
        ++count;
    }
    Set(t, true);
}

void InputField::Backspace() {
    if (!focused_ || text_.empty()) return;
    // Removes a whole character. Cutting one byte could leave a broken UTF-8 sequence.
    auto cps = DecodeUtf8(text_);
    cps.pop_back();
    std::string t;
    for (auto c : cps) t += EncodeUtf8(c);
    Set(t, true);
}

void InputField::Submit() {
    if (!focused_) return;
    // In this mode the enter key writes a line break. Append calls Submit only for single lines,
    // so the two do not call each other endlessly.
    if (lineType == LineType::MultiLineNewline) {
        Append("\n");
        return;
    }
    // onSubmit comes first; onEndEdit follows from the deactivation.
    onSubmit.Invoke(text_);
    DeactivateInputField();
}

void InputField::ActivateInputField() {
    if (!isActiveAndEnabled() || !IsInteractable() || focused_) return;
    // Set before the selection changes, so a call that leads back here stops at the guard above.
    focused_ = true;
    if (auto* es = EventSystem::current()) es->SetSelectedGameObject(&gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    // The selection is cleared only if it is still this field. If another object has taken it,
    // that one keeps it.
    if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == &gameObject())
        es->SetSelectedGameObject(nullptr);
    onEndEdit.Invoke(text_);
}

// ---- dropdown -----------------------------------------------------------------------------

void Dropdown::Set(int v, bool notify) {
    // An empty list gives 0. With three options, 7 becomes 2 and -1 becomes 0.
    v = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (v == value_) {
        // The index is the same, but the text of the option may have changed.
        RefreshShownValue();
        return;
    }
    value_ = v;
    RefreshShownValue();
    if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
    // An index outside the options, such as 0 in an empty list, shows an empty caption.
    if (auto* c = captionText.Get())
        c->text = value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[static_cast<std::size_t>(value_)].text
                                                                           : std::string();
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    expanded() ? Hide() : Show();
}

// Builds the open list under the root canvas, which keeps it out of the masks around the dropdown.
// Needs a canvas and does nothing without one. The blocker is made before the list, so that the
// list lies above it.
void Dropdown::Show() {
    if (expanded()) return;
    auto* self = RectOf(gameObject());
    Canvas* canvas = self ? self->rootCanvas() : nullptr;
    if (!canvas) return;
    Scene& sc = scene();
    GameObject* root = &canvas->gameObject();
    // A full-screen blocker closes the list when tapped beside it.
    GameObject* blocker = CreateWidget(sc, "Blocker", root);
    RectOf(*blocker)->Stretch();
    blocker->AddComponent<Image>()->color = Color(0, 0, 0, 0);
    // The listener holds a handle and not a plain pointer, because the dropdown may be destroyed
    // while its list is open.
    blocker->AddComponent<Button>()->onClick.AddListener([h = Handle<Dropdown>(this)] {
        if (h) h->Hide();
    });
    // The list sits under the dropdown, as wide as it.
    Vector3 corners[4];
    self->GetWorldCorners(corners);
    // The corners go through world space into canvas space, as the dropdown may sit deep in other
    // widgets while the list is a child of the root.
    const Vector3 bl = canvas->transform().InverseTransformPoint(corners[0]);
    const Vector3 br = canvas->transform().InverseTransformPoint(corners[3]);
    GameObject* list = CreateWidget(sc, "Dropdown List", root);
    auto* lr = RectOf(*list);
    // With the pivot at its top left, the list hangs down from the dropdown's lower left corner.
    // Five options 30 units high make it 150 high.
    lr->pivot = {0, 1};
    lr->anchoredPosition = Vector2(bl);
    lr->sizeDelta = {br.x - bl.x, itemHeight * static_cast<float>(options.size())};
    list->AddComponent<Image>()->color = Color(1, 1, 1, 1);
    for (std::size_t i = 0; i < options.size(); ++i) {
        GameObject* item = CreateWidget(sc, "Item " + std::to_string(i) + ": " + options[i].text, list);
        auto* ir = RectOf(*item);
        ir->anchorMin = {0, 1};
        ir->anchorMax = {1, 1};
        ir->pivot = {0.5f, 1};
        // Items hang from the top edge of the list: at a height of 30, item 2 sits at -60.
        ir->anchoredPosition = {0, -itemHeight * static_cast<float>(i)};
        ir->sizeDelta = {0, itemHeight};
        auto* img = item->AddComponent<Image>();
        img->color = static_cast<int>(i) == value_ ? Color(0.85f, 0.9f, 1, 1) : Color(1, 1, 1, 1);
        item->AddComponent<Button>()->onClick.AddListener([h = Handle<Dropdown>(this), i] {
            if (!h) return;
            // The list closes before the value changes, so a change listener that opens it again
            // is not undone here.
            h->Hide();
            h->SetValue(static_cast<int>(i));
        });
        GameObject* label = CreateWidget(sc, "Item Label", item);
        RectOf(*label)->Stretch();
        auto* t = label->AddComponent<Text>();
        t->text = options[i].text;
        t->color = Color(0.1f, 0.1f, 0.1f, 1);
        t->alignment = TextAnchor::MiddleLeft;
        if (auto* c = captionText.Get()) t->fontSize = c->fontSize;
    }
    list_ = list;
    blocker_ = blocker;
}

// Does nothing when the list is closed. The objects are deactivated before they are destroyed, so
// they vanish at once even if the scene removes them later.
void Dropdown::Hide() {
    for (auto* h : {&list_, &blocker_}) {
        if (GameObject* g = h->Get()) {
            g->SetActive(false);
            if (g->scene()) g->scene()->Destroy(g);
        }
        h->Reset();
    }
}

// Made without a parent, so the new canvas is its own root.
GameObject* CreateCanvas(Scene& scene, const std::string& name) {
    GameObject* go = CreateWidget(scene, name, nullptr);
    go->AddComponent<Canvas>();
    return go;
}

// The RectTransform is what makes the object part of the UI: DrawNode skips an object without one,
// along with its children. A null parent makes a root object.
GameObject* CreateWidget(Scene& scene, const std::string& name, GameObject* parent) {
    GameObject* go = scene.CreateGameObject(name, parent ? &parent->transform() : nullptr);
    go->AddComponent<RectTransform>();
    return go;
}

} // namespace host::ui
