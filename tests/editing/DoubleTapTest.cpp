// Double taps as the recogniser reports them: the first tap of a double tap
// arrives as a simple tap, then the second as a double tap.
#include <gtest/gtest.h>

#include "input/AlignController.h"
#include "TouchScene.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;
namespace math = host::math;

// Adds a real align controller behind a counting hook, so a test can see both that aligning was
// asked for and what it did to the model.
class DoubleTap : public TouchScene {
protected:
    DoubleTap() {
        align = scene().CreateGameObject("AlignController")->AddComponent<Basic::AlignController>();
        input->hooks.alignCorrect = [this] {
            ++aligns;
            align->Correct();
        };
        // Six units visible in height: a model three units tall fits with ratio 0.75.
        input->ScreenBound = {-100, 100, -3, 3};
        // Runs a frame so that the new controller is started before the first gesture.
        Step();
    }
    // Two taps at p, the second landing within the double-tap time.
    void Double(Vector2 p) {
        Down(p);
        Up(p);
        StepFrames(3);
        Down(p);
        Up(p);
        // Waits long enough that the next tap in a test starts afresh and is not joined to this
        // pair.
        StepFrames(40);
    }
    // Counts whatever lies in the model root or the selection pivot under a name other than "a" or
    // "b". The tests therefore name their own shapes only "a" and "b", and a copy is recognised by
    // its different name.
    int Copies() const {
        int n = 0;
        for (auto* holder : {&root_(), &pivot_()})
            for (auto* c : holder->Children())
                if (c->name() != "a" && c->name() != "b") ++n;
        return n;
    }
    host::Transform& root_() const { return *Basic::PlayerController::Instance->ModelTransform(); }
    host::Transform& pivot_() const { return *input->auxiliaryObject; }

    Basic::AlignController* align = nullptr;
    int aligns = 0;
    // A screen point that misses the shapes these tests place near the middle.
    const Vector2 empty{150, 1500};
};

TEST_F(DoubleTap, OnEmptySpaceTheTapBeforeDecidesBetweenAligningAndFitting) {
    struct Case {
        const char* what;
        bool shapeTappedBefore;
        bool focus;
        bool fits;
    };
    const Case cases[] = {
        {"after a shape tap: only aligns", true, true, false},
        {"after a blank tap, focus on: fits", false, true, true},
        {"after a blank tap, focus off: nothing", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* t : root().Children()) scene().Destroy(&t->gameObject());
        for (auto* t : pivot().Children()) scene().Destroy(&t->gameObject());
        // The fitting case leaves the root scaled, so each case starts again from a neutral
        // transform.
        root().SetLocalScale({1, 1, 1});
        root().SetPosition({0, 0, 0});
        root().SetRotation(math::Identity());
        StepFrames(2);
        // Three units tall about the origin, so it reaches 1.5 up and down. Half the visible
        // height is 3 and the fit aims at 2 of it, so the scale becomes 1 / 0.75 = 4/3 and the
        // shape 4 units tall.
        auto& a = AddShape("a", nullptr, {0, 0, 0}, {1, 3, 1});
        StepFrames(2);
        settings->enableFocus = c.focus;
        if (c.shapeTappedBefore) {
            Tap(ScreenOf(a));
            // Confirms that the tap selected the shape, since the case depends on it.
            ASSERT_EQ(a.parent(), &pivot());
        } else {
            Tap(empty);
        }
        // Cleared after the preparing tap, so that only calls made during the double tap count.
        aligns = 0;
        Double(empty);
        EXPECT_GE(aligns, c.shapeTappedBefore ? 1 : 0);
        if (c.fits)
            EXPECT_NEAR(root().localScale().y, 4.0f / 3.0f, 1e-3) << "ratio 1.5 / (6 / 3) = 0.75";
        else
            EXPECT_EQ(root().localScale(), Vector3(1)) << "no fit";
        EXPECT_EQ(Copies(), 0);
    }
}

TEST_F(DoubleTap, OnAShapeTheFirstTapSelectsAndTheSecondCopiesWhenQuickCopyIsOn) {
    struct Case {
        const char* what;
        bool copyOn;
        bool selectBothFirst;
        int copies;
    };
    const Case cases[] = {
        {"quick copy off: only the first tap's selection", false, false, 0},
        {"an unselected shape: copies it alone", true, false, 1},
        {"a shape of the selection: copies the whole former selection", true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* t : root().Children()) scene().Destroy(&t->gameObject());
        for (auto* t : pivot().Children()) scene().Destroy(&t->gameObject());
        // Starts each case with an empty history, so the undo steps counted below come from this
        // double tap alone.
        history->Reset();
        StepFrames(2);
        settings->enableCopyQuicklyOperation = c.copyOn;
        auto& a = AddShape("a", nullptr, {-1.5f, 0, 0});
        auto& b = AddShape("b", nullptr, {1.5f, 0, 0});
        StepFrames(2);
        if (c.selectBothFirst) {
            // Selects by reparenting instead of tapping, which leaves no step in the history. The
            // rotation centre then has to be recalculated by hand.
            a.SetParent(&pivot(), true);
            b.SetParent(&pivot(), true);
            input->ReCalcRotateCenter();
        }
        // Read before the double tap, as the copy's place is compared with where its source stood.
        const Vector3 where = a.position();
        Double(ScreenOf(a));
        EXPECT_EQ(Copies(), c.copies);
        // With a copy made, the source goes back to the root and the copy takes its place in the
        // pivot. Without one, the first tap's selection remains.
        EXPECT_EQ(a.parent(), c.copies ? &root() : &pivot()) << "the copies are selected instead of their sources";
        if (c.copies) {
            EXPECT_EQ(static_cast<int>(pivot().childCount()), c.copies);
            // A copy is shifted by 0.1 in x and y from its source. With two copies, the first
            // child is the one made from "a".
            EXPECT_NEAR(glm::distance(pivot().GetChild(0)->position(), where + Vector3(0.1f, 0.1f, 0)), 0, 1e-4);
            // Undone in two steps: the copy, then the first tap's selection.
            history->GoBack();
            EXPECT_EQ(Copies(), 0);
            history->GoBack();
            EXPECT_FALSE(history->CanGoBack());
        }
    }
}

} // namespace
} // namespace tuvo::test
