/*
 * Shows the selection's position, rotation and size in text fields and writes typed whole numbers
 * back to it. Clicking a field makes it the current one and stops its refresh; the keys then edit
 * its text by the string rules below, and confirming passes the parsed number to Apply, which
 * changes the transform and adds a history step. Fields not being edited are rewritten through
 * FieldText on each LateUpdate, and CloseKeyBoard returns the current field to that refresh.
 */
#include "tools/transformer/TransformerController.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "history/ToolCommands.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"

namespace Manual::Transformer {

using Basic::BasicInputController;
using host::Vector3;

// ---- texts and key rules ----

std::string FormatF0(double value) {
    // Infinity and NaN have no whole-number form, and converting them to long long below would be
    // undefined.
    if (!std::isfinite(value)) return "0";
    const double r = std::round(value); // halves away from zero
    if (r == 0) return "0";             // also for -0.4: no "-0"
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(r));
    return ec == std::errc() ? std::string(buf, end) : "0";
}

// The whole text must be consumed, so "-" and "12a" fail, as does a number too large for an int.
// On failure value may still have been written: "12a" leaves 12 in it.
bool ParseInteger(const std::string& text, int& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

std::string AppendKey(const std::string& text, const std::string& input) {
    int v = 0;
    // A key is taken while the number has an absolute value of at most 99: "99" and "5" give
    // "995", after which further keys are ignored.
    if (text.empty() || text == "-" || (ParseInteger(text, v) && std::abs(v) <= 99)) return text + input;
    return text;
}

std::string NegateText(const std::string& text) {
    // Lets the sign be typed before the digits.
    if (text.empty()) return "-";
    int v = 0;
    if (ParseInteger(text, v)) return std::to_string(-v);
    return text;
}

std::string BackspaceText(const std::string& text) { return text.empty() ? text : text.substr(0, text.size() - 1); }

namespace {

host::Transform* Pivot() {
    auto* input = BasicInputController::Instance;
    return input ? input->auxiliaryObject.Get() : nullptr;
}
host::Transform* Root() {
    auto* player = Basic::PlayerController::Instance;
    return player ? player->ModelTransform() : nullptr;
}

// The enum lists x, y and z in turn for each kind, so RotationY, 4, gives axis 1.
int Axis(TransformerType t) { return static_cast<int>(t) % 3; }

// Equal within a millionth of the larger value: 100 and 100.00005 match, as the tolerance is
// 0.0001. The tiny lower bound is needed because the comparison is strict, and two zeros would
// otherwise count as different.
bool AboutEqual(float a, float b) {
    const float tolerance =
        std::max(0.000001f * std::max(std::abs(a), std::abs(b)), 8 * std::numeric_limits<float>::denorm_min());
    return std::abs(a - b) < tolerance;
}

host::Vector3 CenterOf(const host::Transform& t) {
    return BasicInputController::Center(BasicInputController::RenderersOf(t));
}

} // namespace

// ---- the panel ----

void TransformerController::EnableOrDisableTransformer() {
    EnableTransformer = !EnableTransformer;
    if (EnableTransformer)
        if (auto* tips = Common::TipsController::Instance)
            tips->TipError(Common::LocalizedType::TransformerInstruction, Common::Align::Top, 1);
}

void TransformerController::ShowPosition() {
    if (auto* p = positionPanel.Get()) p->SetAsFirstSibling();
}
void TransformerController::ShowRotation() {
    if (auto* p = rotationPanel.Get()) p->SetAsFirstSibling();
}
void TransformerController::ShowScale() {
    if (auto* p = scalePanel.Get()) p->SetAsFirstSibling();
}

// Calls one of the hooks on each update and not just on a change, so both must bear being
// repeated. The panel shows for a single selected object that is a BasicShape.
void TransformerController::Update() {
    host::Transform* pivot = Pivot();
    const bool one = EnableTransformer && pivot && pivot->childCount() == 1 &&
                     pivot->GetChild(0)->gameObject().GetComponent<Basic::BasicShape>();
    const auto& f = one ? hooks.showTransformModifier : hooks.hideTransformModifier;
    if (f) f();
}

host::Transform* TransformerController::ShownTarget() const {
    auto* input = BasicInputController::Instance;
    if (input && input->DragObject) return input->DragObject.Get();
    host::Transform* pivot = Pivot();
    const int n = pivot ? pivot->childCount() : 0;
    if (n == 1) return pivot->GetChild(0);
    if (n == 0) return Root();
    // With several objects selected and none left under the root, everything is selected and the
    // root stands for it. Apply chooses its target by the same rule.
    return Root() && Root()->childCount() > 0 ? pivot : Root();
}

std::string TransformerController::FieldText(TransformerType type) const {
    host::Transform* t = ShownTarget();
    if (!t) return "";
    const int axis = Axis(type);
    // The comparisons rely on the enum's order of position, rotation, scale. A position of 1.25
    // shows as "125".
    if (type <= TransformerType::PositionZ) return FormatF0(static_cast<double>(t->position()[axis]) * 100);
    if (type <= TransformerType::RotationZ) return FormatF0(t->eulerAngles()[axis]);
    const Vector3 s = t->lossyScale();
    if (auto* shape = t->gameObject().GetComponent<Basic::BasicShape>()) {
        // Halves to even, as the integer conversion of the measured size does.
        double v = static_cast<double>(s[axis]) * shape->SizeScale()[axis] * 100;
        if (!std::isfinite(v) || std::abs(v) > 1e15) v = 0; // a flat axis has no measured size
        return std::to_string(static_cast<long long>(std::nearbyint(v)));
    }
    return FormatF0(static_cast<double>(s[axis]) * 100);
}

// Typing starts from an empty text and not from the value shown before.
void TransformerController::OpenKeyboard() {
    if (auto* k = keyboard.Get()) k->SetActive(true);
    if (auto* f = CurrentTextClickFeedback.Get())
        if (auto* t = f->text.Get()) t->text.clear();
}

void TransformerController::OnKeyboardInput(const std::string& input) {
    auto* f = CurrentTextClickFeedback.Get();
    auto* t = f ? f->text.Get() : nullptr;
    if (t) t->text = AppendKey(t->text, input);
}

void TransformerController::Negate() {
    auto* f = CurrentTextClickFeedback.Get();
    auto* t = f ? f->text.Get() : nullptr;
    if (t) t->text = NegateText(t->text);
}

void TransformerController::Backspace() {
    auto* f = CurrentTextClickFeedback.Get();
    auto* t = f ? f->text.Get() : nullptr;
    if (t) t->text = BackspaceText(t->text);
}

// Ending the interruption lets the field's next LateUpdate replace the typed text with the actual
// value. The flag is cleared before the handle, which is the way to the field.
void TransformerController::CloseKeyBoard() {
    if (auto* f = CurrentTextClickFeedback.Get()) f->Interrupted = false;
    CurrentTextClickFeedback.Reset();
    if (auto* k = keyboard.Get()) k->SetActive(false);
}

void TransformerController::OnKeyboardInputCompleted() {
    auto* f = CurrentTextClickFeedback.Get();
    auto* t = f ? f->text.Get() : nullptr;
    int v = 0;
    // An empty text or a lone "-" closes the keypad without an edit or a history step.
    if (!f || !t || !ParseInteger(t->text, v)) {
        CloseKeyBoard();
        return;
    }
    Apply(f->type, v);
}

void TransformerController::Apply(TransformerType type, int v) {
    host::Transform* pivot = Pivot();
    host::Transform* root = Root();
    if (!pivot || !root) {
        CloseKeyBoard();
        return;
    }
    const int n = pivot->childCount();
    const int m = root->childCount();
    host::Transform* t = nullptr;
    bool singleShape = false, moved = false;
    if (n == 1) {
        t = pivot->GetChild(0);
        // A lone object without children can be sized along one axis; other targets are scaled as
        // a whole.
        singleShape = t->childCount() == 0;
    } else if (n == 0) {
        t = root;
    } else if (m >= 1) {
        t = pivot;
    } else {
        // Everything is selected: the model root itself takes the edit.
        for (host::Transform* c : pivot->Children()) c->SetParent(root, true);
        t = root;
        moved = true;
    }
    // World values before the edit, kept for undo and as the base for the axes that do not change.
    const Vector3 P = t->position(), E = t->eulerAngles(), S = t->lossyScale();
    const Vector3 C0 = CenterOf(*t);
    const int axis = Axis(type);
    // Turning or scaling about the transform's own origin can shift the visible centre, so the
    // object is moved back by that shift. If the centre went from (1, 0, 0) to (0, 1, 0), the
    // position changes by (1, -1, 0).
    auto recentre = [&] { t->SetPosition(t->position() - (CenterOf(*t) - C0)); };

    if (type <= TransformerType::PositionZ) {
        const float x = static_cast<float>(v) / 100;
        if (!AboutEqual(x, P[axis])) {
            Vector3 p = P;
            p[axis] = x;
            t->SetPosition(p);
        }
    } else if (type <= TransformerType::RotationZ) {
        const float x = static_cast<float>(v);
        if (!AboutEqual(x, E[axis])) {
            Vector3 e = E;
            e[axis] = x;
            t->SetEulerAngles(e);
            recentre();
        }
    } else {
        auto* shape = t->gameObject().GetComponent<Basic::BasicShape>();
        const float size = shape ? shape->SizeScale()[axis] : 1.0f;
        // A flat axis (no measured size, or no scale) takes no typed size.
        if (size != 0 && S[axis] != 0 && std::isfinite(size)) {
            // Typing 300 for a measured size of 1.5 gives 200 here and a scale of 2 after the
            // division by 100. A quotient of zero or below fails the next test and changes
            // nothing.
            float s = static_cast<float>(v) / size;
            if (s >= std::numeric_limits<float>::denorm_min()) {
                s /= 100;
                if (!AboutEqual(s, S[axis])) {
                    if (singleShape) {
                        Vector3 ns = S;
                        ns[axis] = s;
                        Common::ExtensionHelper::SetGlobalScale(*t, ns);
                    } else {
                        // Scales all axes by the same factor to keep the proportions: with S = (1,
                        // 2, 4) and a new y scale of 4, the factor is 2 and the result (2, 4, 8).
                        Common::ExtensionHelper::SetGlobalScale(*t, S * (s / S[axis]));
                    }
                    recentre();
                }
            }
        }
    }
    // Runs after the edit, so the objects carry the root's change back with them. The root was
    // empty before they came, so its first n children are these, and taking the first each time
    // keeps their order.
    if (moved) {
        for (int i = 0; i < n && root->childCount() > 0; ++i) root->GetChild(0)->SetParent(pivot, true);
    }
    CloseKeyBoard();

    auto command = std::make_unique<Basic::Cmd::TransformerCommand>();
    command->UpdateTransform = t;
    command->OldPosition = P;
    command->OldRotation = E;
    command->OldScale = S;
    // Read back from the transform and not taken from the typed number, since recentring also
    // changes the position.
    command->NewPosition = t->position();
    command->NewRotation = t->eulerAngles();
    command->NewScale = t->lossyScale();
    if (auto* history = Basic::SceneHistoryManager::Instance) history->AddCommand(std::move(command));
}

// ---- fields and keys ----

void TextClickFeedback::OnClick() {
    auto* c = TransformerController::Instance;
    if (!c) return;
    // Another field being edited gives up its edit and shows its value again.
    if (auto* other = c->CurrentTextClickFeedback.Get(); other && other != this) other->Interrupted = false;
    c->CurrentTextClickFeedback = this;
    // Keeps LateUpdate from writing the live value over the text being typed.
    Interrupted = true;
    c->OpenKeyboard();
}

void TextClickFeedback::LateUpdate() {
    if (Interrupted) return;
    auto* c = TransformerController::Instance;
    auto* t = text.Get();
    if (c && t) t->text = c->FieldText(type);
}

void KeyboardInput::OnClick() {
    if (auto* c = TransformerController::Instance) c->OnKeyboardInput(input);
}

} // namespace Manual::Transformer
