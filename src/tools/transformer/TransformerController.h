#pragma once
// The keypad transform panel: nine value fields (position, rotation and size
// along x, y and z) on three pages, with an on-screen keypad, for typing
// exact values for the selection. Positions are in hundredths of a scene
// unit, rotations in whole degrees, sizes in hundredths of a unit of the
// shape's measured size. Each confirmed value is one undoable step.
#include <functional>
#include <optional>
#include <string>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Manual::Transformer {

enum class TransformerType : int {
    PositionX = 0, PositionY = 1, PositionZ = 2,
    RotationX = 3, RotationY = 4, RotationZ = 5,
    ScaleX = 6, ScaleY = 7, ScaleZ = 8,
};

// "{0:f0}": the nearest integer with halves away from zero, without a
// negative zero, whatever the locale.
std::string FormatF0(double value);
// The field texts are empty, "-" or a whole number; true with the value for a whole number.
bool ParseInteger(const std::string& text, int& value);
// The key rules on a field's text.
std::string AppendKey(const std::string& text, const std::string& input);
std::string NegateText(const std::string& text);
std::string BackspaceText(const std::string& text);

class TextClickFeedback;

class TransformerController final : public host::Component {
public:
    static inline TransformerController* Instance = nullptr;

    // Scene references.
    host::Handle<host::GameObject> keyboard;
    host::Handle<host::Transform> positionPanel, rotationPanel, scalePanel;

    bool EnableTransformer = false;
    host::Handle<TextClickFeedback> CurrentTextClickFeedback;

    // Calls into the tool bar, which shows and hides the panel; the program connects them.
    struct Hooks {
        std::function<void()> showTransformModifier, hideTransformModifier;
    };
    Hooks hooks;

    void EnableOrDisableTransformer();
    void ShowPosition();
    void ShowRotation();
    void ShowScale();
    void OpenKeyboard();
    void OnKeyboardInput(const std::string& input);
    void Negate();
    void Backspace();
    void OnKeyboardInputCompleted();
    void CloseKeyBoard();

    // The text a field of this type shows now.
    std::string FieldText(TransformerType type) const;
    // The object the fields show (the dragged object while one is dragged).
    host::Transform* ShownTarget() const;

    void RegisterInstance() override { Instance = this; }
    void Update() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    void Apply(TransformerType type, int v);
};

class TextClickFeedback final : public host::Cloneable<TextClickFeedback> {
public:
    host::Handle<host::ui::Text> text;
    TransformerType type = TransformerType::PositionX;
    bool Interrupted = false;

    void OnClick();
    void LateUpdate() override;
    void OnCloned(const host::CloneMap& map) override { text = map.Remap(text); }
};

class KeyboardInput final : public host::Cloneable<KeyboardInput> {
public:
    std::string input;
    void OnClick();
};

} // namespace Manual::Transformer
