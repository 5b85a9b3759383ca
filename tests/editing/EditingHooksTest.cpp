// The calls touch editing makes into controllers the scene connects later.
#include <gtest/gtest.h>

#include <map>

#include "TouchScene.h"
#include "tools/ExtensionHelper.h"

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;

// Replaces five of the input's hooks with counters, so a test can check how often a gesture calls
// each one.
class EditingHooks : public TouchScene {
protected:
    EditingHooks() {
        auto& h = input->hooks;
        // The list holds pointers to the hooks, so assigning through them replaces the real
        // members.
        for (auto [name, hook] : std::initializer_list<std::pair<const char*, std::function<void()>*>>{
                 {"mark", &h.markCreationCannotBeDeleted},
                 {"position", &h.showPosition},
                 {"rotation", &h.showRotation},
                 {"scale", &h.showScale},
                 {"align", &h.alignCorrect}}) {
            // A copy for the lambda to own, which gives each counter its own key.
            std::string n = name;
            *hook = [this, n] { ++calls[n]; };
        }
    }
    // Reading a name that was never called creates it with 0, so the tests can compare without
    // checking for it first.
    std::map<std::string, int> calls;
};

TEST_F(EditingHooks, GesturesTellTheTransformPanelTheGalleryAndTheAlignment) {
    settings->enableDragToMoveOperation = true;
    auto& s = AddShape("S");
    Step();
    Tap(ScreenOf(s));
    EXPECT_EQ(calls["mark"], 1) << "a tap on a shape marks the creation as changed";
    calls.clear();
    Drag(ScreenOf(s), ScreenOf(s) + Vector2(100, 0), 4);
    // One call for each of the four moves, and the creation is marked as changed each time too.
    EXPECT_EQ(calls["position"], 4);
    EXPECT_EQ(calls["mark"], 4);
    calls.clear();
    Drag({540, 300}, {640, 300}, 6);
    // Six moves, but the first may still lie within the tap radius and turn nothing.
    EXPECT_GE(calls["rotation"], 5);
    calls.clear();
    TwoDown({340, 1200}, {740, 1200});
    TwoMove({-10, 0}, {10, 0}, 5);
    TwoUp();
    // Two-finger moves are handled once every five reports, so five spreading moves scale once.
    EXPECT_EQ(calls["scale"], 1);
    EXPECT_EQ(calls["align"], 0) << "a two-finger touch-up never aligns";

    // With auto-correct on and nothing selected, a one-finger touch-up aligns the model.
    settings->enableAutoCorrectOperation = true;
    calls.clear();
    Drag({540, 300}, {640, 300}, 6);
    EXPECT_EQ(calls["align"], 0) << "something is still selected";
    Tap(ScreenOf(s)); // releases it (Arbitrary)
    calls.clear();
    Drag({540, 300}, {640, 300}, 6);
    EXPECT_EQ(calls["align"], 1);
}

TEST_F(EditingHooks, PaintingByTapColoursEachObjectAroundTheFingerInTurn) {
    settings->selectedAndPaint = false;
    bool painting = true;
    input->hooks.allowPainting = [&] { return painting; };
    std::vector<std::string> painted;
    input->hooks.paintSetColor = [&](const host::RaycastHit& hit) {
        painted.push_back(hit.collider->gameObject().name());
    };
    auto& a = AddShape("A", nullptr, {0, 0, 0}, {0.2f, 0.2f, 0.2f});
    AddShape("B", nullptr, {0.25f, 0, 0}, {0.2f, 0.2f, 0.2f});
    auto& other = AddShape("Selected", nullptr, {3, 0, 0});
    other.SetParent(&pivot(), true);
    auto i = std::make_shared<int>(0);
    // The first call and every 22nd after it give the far sideways offset. The others have no x
    // part, so they stay in line with A, and B can be found only through the sideways one.
    input->insideUnitCircle = [i] { return (*i)++ % 22 == 0 ? Vector2(0.95f, 0) : Vector2(0, 0.1f); };
    Step();
    // All three taps land on A, yet the second paints B, because objects already painted in this
    // round are passed over.
    for (int k = 0; k < 3; ++k) Tap(ScreenOf(a));
    EXPECT_EQ(painted, (std::vector<std::string>{"A", "B", "A"})) << "once all are painted, it starts over";
    EXPECT_TRUE(input->ColorTargets.empty());
    EXPECT_EQ(other.parent(), &root()) << "painting by tap releases the selection";
    EXPECT_EQ(CommandCount(), 0) << "the paint tool records its own steps";
}

} // namespace
} // namespace tuvo::test
