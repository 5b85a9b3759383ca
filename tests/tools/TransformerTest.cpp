/*
 * Tests the numeric keypad that edits the selected shape, first its plain text functions and then
 * the whole path through the controller. In the second part a tap on a field opens the keypad,
 * keys build up a text, and confirming parses it and applies it as one history step. Lengths are
 * typed and shown in hundredths of a unit, so 150 means 1.5, while angles are in degrees. What
 * gets edited depends on the selection: a shape, a group, or the model root when nothing is left
 * unselected.
 */
#include <gtest/gtest.h>

#include "host/ui/Widgets.h"
#include "scene/BasicShape.h"
#include "support/EditorScene.h"
#include "tools/transformer/TransformerController.h"

namespace {

using host::Vector3;
using namespace Manual::Transformer;

// The rows pin down where common formatting differs: rounding halves to even would turn 12.5 into
// 12 and 2.5 into 2, and a plain sign would show -0.4 as "-0".
TEST(KeypadTexts, FormatF0IsLocaleFreeHalvesAwayFromZeroWithoutNegativeZero) {
    struct Row {
        double in;
        const char* out;
    } rows[] = {{12.5, "13"}, {-12.5, "-13"}, {-0.4, "0"}, {0.4, "0"}, {-0.5, "-1"}, {0, "0"},
                {149.99, "150"}, {1234567.0, "1234567"}, {-0.0, "0"}, {2.5, "3"}};
    for (auto& r : rows) EXPECT_EQ(FormatF0(r.in), r.out) << r.in;
}

// The limit is three digits and the sign is not one of them, so "-99" accepts another digit while
// "100" does not.
TEST(KeypadTexts, KeyRules) {
    struct Row {
        const char* what;
        std::vector<std::string> keys; // digits, "neg" or "del"
        std::string text;
    } rows[] = {
        {"the fourth digit is refused", {"1", "2", "3", "4"}, "123"},
        {"a sign first", {"neg", "9", "9", "9"}, "-999"},
        {"negate on a lone sign does nothing", {"neg", "neg"}, "-"},
        {"negate on zero", {"0", "neg"}, "0"},
        {"negate twice", {"5", "neg", "neg"}, "5"},
        {"delete the last", {"1", "2", "del"}, "1"},
        {"delete on empty", {"del"}, ""},
        {"after 100 no digit fits", {"1", "0", "0", "7"}, "100"},
        {"-99 still takes one", {"neg", "9", "9", "1"}, "-991"},
    };
    for (auto& r : rows) {
        std::string t;
        // Feeds each key's result into the next call, since these functions return the new text
        // and keep no state.
        for (auto& k : r.keys) t = k == "neg" ? NegateText(t) : k == "del" ? BackspaceText(t) : AppendKey(t, k);
        EXPECT_EQ(t, r.text) << r.what;
    }
    // A lone sign can stand in the field while typing but is not a number, so parsing has to
    // refuse it just as it refuses an empty text.
    int v = 0;
    EXPECT_FALSE(ParseInteger("-", v));
    EXPECT_FALSE(ParseInteger("", v));
    EXPECT_TRUE(ParseInteger("-999", v));
    EXPECT_EQ(v, -999);
}

class Keypad : public tuvo::test::EditorScene {
protected:
    Keypad() {
        controller = scene().CreateGameObject("TransformerController")->AddComponent<TransformerController>();
        keyboard = scene().CreateGameObject("Keyboard");
        keyboard->SetActive(false);
        controller->keyboard = keyboard;
        auto* go = scene().CreateGameObject("Field");
        // One field serves all tests; Type and Shown change its type before using it.
        field = go->AddComponent<TextClickFeedback>();
        field->text = go->AddComponent<host::ui::Text>();
        Step();
    }
    // Taps the field of this type, types the keys and confirms.
    void Type(TransformerType type, const std::string& digits) {
        field->type = type;
        field->OnClick();
        EXPECT_TRUE(keyboard->activeSelf());
        // The tap clears the old value, so typing starts from an empty text and not after the
        // number shown.
        EXPECT_EQ(field->text->text, "");
        for (char c : digits) {
            // The sign is a key of its own that flips the text, so it does not go through the
            // digit input.
            if (c == '-') controller->Negate();
            else controller->OnKeyboardInput(std::string(1, c));
        }
        // Closes the keypad whether or not the text is a number, so the check below also holds for
        // "" and "-".
        controller->OnKeyboardInputCompleted();
        EXPECT_FALSE(keyboard->activeSelf());
    }
    std::string Shown(TransformerType type) {
        field->type = type;
        // The field shows the new type's value only after a frame has passed.
        Step();
        return field->text->text;
    }
    int Steps() const { return history->InsertIndex(); }
    TransformerController* controller = nullptr;
    host::GameObject* keyboard = nullptr;
    TextClickFeedback* field = nullptr;
};

TEST_F(Keypad, SizesScaleOneAxisAboutTheBoundsCentre) {
    auto& cube = AddShape("cube", &pivot(), {1, 2, 3});
    Step();
    EXPECT_EQ(Shown(TransformerType::ScaleX), "100");
    // Measured from the rendered bounds, since that is the point which must stay still while the
    // size goes from 1 to 2.5.
    const Vector3 centre = Basic::BasicInputController::Center(Basic::BasicInputController::RenderersOf(cube));
    Type(TransformerType::ScaleX, "250");
    EXPECT_NEAR(cube.lossyScale().x, 2.5f, 1e-5f);
    EXPECT_NEAR(cube.lossyScale().y, 1, 1e-6f);
    EXPECT_NEAR(cube.lossyScale().z, 1, 1e-6f);
    const Vector3 after = Basic::BasicInputController::Center(Basic::BasicInputController::RenderersOf(cube));
    EXPECT_NEAR(glm::length(after - centre), 0, 1e-5f);
    EXPECT_EQ(Shown(TransformerType::ScaleX), "250");
    history->GoBack();
    EXPECT_NEAR(cube.lossyScale().x, 1, 1e-6f);
}

TEST_F(Keypad, PositionRotationAndRepeats) {
    auto& cube = AddShape("cube", &pivot());
    Step();
    Type(TransformerType::PositionX, "150");
    EXPECT_NEAR(cube.position().x, 1.5f, 1e-6f);
    EXPECT_EQ(Shown(TransformerType::PositionX), "150");
    // A relative count, because the edit above has already added to the history.
    const int before = Steps();
    Type(TransformerType::PositionX, "150");
    EXPECT_EQ(Steps(), before + 1) << "the same value again is still recorded";
    EXPECT_NEAR(cube.position().x, 1.5f, 1e-6f);
    Type(TransformerType::RotationZ, "90");
    EXPECT_NEAR(cube.eulerAngles().z, 90, 1e-3f);
    EXPECT_NEAR(cube.eulerAngles().x, 0, 1e-3f);
    EXPECT_EQ(Shown(TransformerType::RotationZ), "90");
    // An empty field or a lone sign closes the keypad and records nothing.
    const int now = Steps();
    Type(TransformerType::PositionY, "");
    Type(TransformerType::PositionY, "-");
    EXPECT_EQ(Steps(), now);
    EXPECT_FALSE(field->Interrupted);
}

TEST_F(Keypad, AGroupScalesUniformly) {
    auto& g = AddGroup("group", &pivot());
    AddShape("a", &g, {-1, 0, 0});
    AddShape("b", &g, {1, 0, 0});
    Step();
    // The group is 1 unit tall, so 200 asks for a factor of 2, and that factor goes to all three
    // axes although only Y was typed.
    Type(TransformerType::ScaleY, "200");
    EXPECT_NEAR(g.lossyScale().y, 2, 1e-5f);
    EXPECT_NEAR(g.lossyScale().x, 2, 1e-5f);
    EXPECT_NEAR(g.lossyScale().z, 2, 1e-5f);
}

TEST_F(Keypad, EverythingSelectedEditsTheModelRootAndStaysSelected) {
    AddShape("a", &pivot(), {-1, 0, 0});
    AddShape("b", &pivot(), {1, 0, 0});
    Step();
    // The condition for this case: the model root has no children left because both shapes are
    // under the pivot.
    ASSERT_EQ(root().childCount(), 0);
    Type(TransformerType::PositionY, "100");
    EXPECT_NEAR(root().position().y, 1, 1e-6f) << "with nothing left unselected the model root moves";
    // The shapes must end up under the pivot in their old order, although the edit was applied to
    // the root.
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root().childCount(), 0);
    history->GoBack();
    EXPECT_NEAR(root().position().y, 0, 1e-6f);
}

TEST_F(Keypad, AFlatAxisTakesNoTypedSize) {
    auto& cube = AddShape("flat", &pivot(), {0, 0, 0}, {1, 0, 1});
    Step();
    EXPECT_EQ(Shown(TransformerType::ScaleY), "0");
    // Reaching 0.5 from a size of 0 would need a division by zero, so the value is ignored and the
    // position stays finite.
    Type(TransformerType::ScaleY, "50");
    EXPECT_EQ(cube.lossyScale().y, 0);
    EXPECT_TRUE(std::isfinite(cube.position().y));
    Type(TransformerType::ScaleX, "0");
    EXPECT_NEAR(cube.lossyScale().x, 1, 1e-6f) << "zero or less is no size";
}

TEST_F(Keypad, ThePanelShowsForExactlyOneSelectedShape) {
    int shows = 0, hides = 0;
    controller->hooks.showTransformModifier = [&] { ++shows; };
    controller->hooks.hideTransformModifier = [&] { ++hides; };
    AddShape("a", &pivot());
    Step();
    EXPECT_EQ(shows, 0) << "the tool is off";
    controller->EnableOrDisableTransformer();
    Step();
    EXPECT_GT(shows, 0);
    AddShape("b", &pivot());
    // Earlier frames may already have asked to hide the panel, so the count restarts here to catch
    // just the effect of the second shape.
    hides = 0;
    Step();
    EXPECT_GT(hides, 0);
}

} // namespace
