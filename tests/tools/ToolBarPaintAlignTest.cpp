/*
 * Checks four editor tools through their effect on the scene and on the undo history: aligning the
 * model to right angles, fitting it to the screen with idle playback, painting, and switching
 * tools. Each fixture adds the controllers it needs to the shared editor scene, where pivot()
 * holds the selection and root() the rest of the model. Alignment and fitting run over several
 * frames, so those tests start the action, step frames and then look at the result. Painting and
 * toggling are checked right after the call. Many tests end by counting undo steps, because an
 * action must record exactly one step, or none if it changed nothing.
 */
#include <gtest/gtest.h>

#include "frame/SettingController.h"
#include "history/SelectionCommands.h"
#include "host/input/Gestures.h"
#include "input/AlignController.h"
#include "scene/BasicShape.h"
#include "support/EditorScene.h"
#include "tools/PaintController.h"
#include "tools/ToolsManager.h"

namespace tuvo::test {
namespace {

using host::Quaternion;
using host::Vector3;
namespace math = host::math;

// ---- alignment ----

class Alignment : public EditorScene {
protected:
    Alignment() {
        align = scene().CreateGameObject("AlignController")->AddComponent<Basic::AlignController>();
    }
    // Has to outlast a whole turn, because the tests expect Correcting() to be false and the
    // history step to be recorded afterwards.
    void Turn() { StepFrames(45); }
    Basic::AlignController* align = nullptr;
};

// The switch from one right angle to the next lies between 30 and 50 degrees, the halfway point
// being 45. An angle of 320 is -40, so it goes to 0 and not to 270.
TEST_F(Alignment, TheAlignedRotationSnapsToTheNearestRightAngle) {
    struct Case {
        const char* what;
        Vector3 euler;
        Quaternion expected;
    };
    const Case cases[] = {
        {"30 degrees about z goes back", {0, 0, 30}, math::Identity()},
        {"50 degrees about z goes on to 90", {0, 0, 50}, math::Euler(0, 0, 90)},
        {"-40 degrees about z goes back", {0, 0, 320}, math::Identity()},
        {"a little about x and y", {10, 20, 0}, math::Identity()},
    };
    for (const auto& c : cases) {
        auto& t = AddShape(c.what, nullptr, {}, {1, 1, 1});
        t.SetRotation(math::Euler(c.euler));
        EXPECT_TRUE(Basic::AlignController::SameRotation(Basic::AlignController::Correct(t), c.expected)) << c.what;
    }
    // Lying on its side (up into the screen): up along z, right along the nearest screen axis.
    auto& side = AddShape("side");
    side.SetRotation(math::Euler(-90, 0, 10));
    const Quaternion end = Basic::AlignController::Correct(side);
    // Absolute values, because either direction along the axis counts as aligned. A component of
    // length 1 also means that the other two are zero.
    EXPECT_NEAR(std::abs((end * Vector3(0, 1, 0)).z), 1, 1e-4);
    EXPECT_NEAR(std::abs((end * Vector3(1, 0, 0)).x), 1, 1e-4);
}

// A quaternion and its negation describe the same turn. A full turn about z has a half angle of
// 180 degrees and so w = -1, the negation of the identity. Comparing component by component would
// call an aligned model unaligned and start a needless turn.
TEST_F(Alignment, RotationsAreComparedAsTurnsSoQAndMinusQAreTheSame) {
    const Quaternion q = math::Euler(0, 0, 90);
    EXPECT_TRUE(Basic::AlignController::SameRotation(q, -q));
    EXPECT_FALSE(Basic::AlignController::SameRotation(q, math::Identity()));
    // 0 and 360 degrees are unequal Euler triples but the same rotation.
    EXPECT_TRUE(Basic::AlignController::SameRotation(math::Euler(0, 0, 0), math::Euler(0, 0, 360)));
}

TEST_F(Alignment, AnAlignedModelRecordsNothingAndATurnIsOneStep) {
    AddShape("a", nullptr, {1, 0, 0});
    // Nothing is selected here, so the model root is what gets aligned.
    align->Correct();
    Turn();
    EXPECT_FALSE(history->CanGoBack()) << "already aligned";

    root().SetRotation(math::Euler(0, 0, 30));
    // Kept because the turn also re-centres the model, so undo has to restore the position as well
    // as the rotation.
    const Vector3 before = root().position();
    align->Correct();
    EXPECT_TRUE(align->Correcting());
    align->Correct(); // ignored while turning
    Turn();
    EXPECT_FALSE(align->Correcting());
    EXPECT_TRUE(Basic::AlignController::SameRotation(root().rotation(), math::Identity()));
    ASSERT_TRUE(history->CanGoBack());
    history->GoBack();
    EXPECT_TRUE(Basic::AlignController::SameRotation(root().rotation(), math::Euler(0, 0, 30)));
    EXPECT_NEAR(glm::distance(root().position(), before), 0, 1e-4) << "the re-centring is undone too";
    // This also shows that the second Correct call, made during the turn, left no step of its own.
    EXPECT_FALSE(history->CanGoBack()) << "one step for the whole turn";
}

TEST_F(Alignment, EverythingSelectedTurnsTheModelAndUndoTurnsTheObjectsBack) {
    root().SetRotation(math::Euler(0, 0, 30));
    auto& a = AddShape("a", nullptr, {1, 0, 0});
    auto& b = AddShape("b", nullptr, {-1, 0, 0});
    // World poses are noted before the shapes move under the pivot. The move keeps world poses, so
    // the same values serve as the expected result after undo.
    const Quaternion ra = a.rotation(), rb = b.rotation();
    const Vector3 pa = a.position();
    // With both shapes in the pivot the model root is empty, which is what makes this count as
    // everything being selected.
    a.SetParent(&pivot(), true);
    b.SetParent(&pivot(), true);
    align->Correct();
    Turn();
    EXPECT_EQ(a.parent(), &pivot()) << "the objects return under the pivot";
    EXPECT_EQ(b.parent(), &pivot());
    EXPECT_FALSE(Basic::AlignController::SameRotation(a.rotation(), ra)) << "they turned";
    history->GoBack();
    EXPECT_TRUE(Basic::AlignController::SameRotation(a.rotation(), ra));
    EXPECT_TRUE(Basic::AlignController::SameRotation(b.rotation(), rb));
    EXPECT_NEAR(glm::distance(a.position(), pa), 0, 1e-4);
}

TEST_F(Alignment, APartialMultiSelectionIsNotAlignedAndAVanishedTargetRecordsNothing) {
    auto& a = AddShape("a");
    AddShape("b");
    auto& c = AddShape("c");
    a.SetRotation(math::Euler(0, 0, 30));
    c.SetRotation(math::Euler(0, 0, 30));
    a.SetParent(&pivot(), true);
    c.SetParent(&pivot(), true);
    // Two of the three shapes are selected, which is neither a single shape nor the whole model,
    // so no turn starts.
    align->Correct();
    EXPECT_FALSE(align->Correcting());

    c.SetParent(&root(), true);
    align->Correct(); // one selected: the pivot turns
    ASSERT_TRUE(align->Correcting());
    // A few frames, so that the turn is under way and still unfinished when the root disappears.
    StepFrames(3);
    // A load replaces the model root while the pivot turns.
    player->ModelTransform()->gameObject().SetActive(true);
    scene().Destroy(&player->ModelTransform()->gameObject());
    // Long enough for the turn to have ended. It must stop without recording a step that would
    // refer to the destroyed root.
    StepFrames(40);
    EXPECT_FALSE(align->Correcting());
    EXPECT_FALSE(history->CanGoBack());
}

// ---- double tap fit and idle playback ----

class Fit : public EditorScene {
protected:
    Fit() {
        // The visible height runs from 0 to 6, and the fit point sits in its middle at y = 3. The
        // width of 200 is large enough for the height alone to decide the scale.
        input->ScreenBound = {-100, 100, 0, 6};
        input->autoFitCenter = {0, 3, 0};
    }
};

// The height of 3 gives 1.5 / 2 = 0.75, and the scale is its inverse, 4/3. The model ends up 4
// units tall, two thirds of the visible 6.
TEST_F(Fit, AModelThreeUnitsTallInSixVisibleUnitsGrowsByFourThirds) {
    AddShape("tall", nullptr, {0, 3, 0}, {1, 3, 1});
    input->AutoFitScreenSize();
    StepFrames(30);
    EXPECT_NEAR(root().localScale().y, 4.0f / 3.0f, 1e-3) << "ratio 1.5 / (6 / 3) = 0.75";
    const auto c = Basic::BasicInputController::Center(Basic::BasicInputController::RenderersOf(root()));
    EXPECT_NEAR(glm::distance(c, Vector3(0, 3, 0)), 0, 1e-3) << "centred on the fit point";
}

TEST_F(Fit, AFlatModelKeepsItsScale) {
    // No depth at all: a scale derived from that size would divide by zero, and the result would
    // spread into the position as infinity or NaN.
    AddShape("flat", nullptr, {0, 3, 0}, {1, 1, 0});
    input->AutoFitScreenSize();
    StepFrames(30);
    EXPECT_EQ(root().localScale(), Vector3(1));
    EXPECT_TRUE(std::isfinite(root().position().x));
}

TEST_F(Fit, IdlePlaybackStartsAfterTenMinutesAndAgainUntilATouch) {
    int plays = 0;
    int status = Basic::VideoState::StoppedAndUnloading;
    input->hooks.startPlay = [&](bool record) {
        EXPECT_FALSE(record);
        ++plays;
    };
    input->hooks.videoStatus = [&] { return status; };
    // Quarter-second frames (a frame's time is capped at a third of a second).
    StepFrames(599 * 4, 0.25);
    EXPECT_EQ(plays, 0);
    // The first run covers 599 seconds, just under the limit of 600, and these three seconds cross
    // it. The hook leaves the status at stopped, so playback may be requested on more than one
    // frame, which is why the check is for more than zero.
    StepFrames(3 * 4, 0.25);
    EXPECT_GT(plays, 0);
    // Playing: the timer waits; stopped again: it starts again.
    status = Basic::VideoState::Playing;
    const int during = plays;
    StepFrames(5, 0.25);
    EXPECT_EQ(plays, during);
    status = Basic::VideoState::StoppedAndLoading;
    // A single frame is enough, so playing did not put the idle time back to zero.
    StepFrames(1, 0.25);
    EXPECT_GT(plays, during);
    // A touch starts the count from zero.
    host::Gesture touch;
    touch.touchCount = 1;
    // Even a touch that lands on the interface counts as activity.
    touch.isOverGui = true;
    input->On_TouchStart(touch);
    const int touched = plays;
    // This is 100 seconds with the status still stopped. Before the touch one such frame started
    // playback, so the count really began again.
    StepFrames(400, 0.25);
    EXPECT_EQ(plays, touched) << "the finger is still down";
}

// ---- painting ----

TEST(SubMeshSearch, TheTriangleIndexIsCountedThroughTheSubMeshes) {
    // 36 indices are 12 triangles, numbers 0 to 11, and 24 are 8 more, numbers 12 to 19. Number 20
    // is past the end and -1 is no hit, and both give -1. The index values are all zero because
    // only their count matters.
    host::Mesh mesh;
    mesh.SetSubMeshCount(2);
    mesh.SetTriangles(std::vector<int>(36, 0), 0);
    mesh.SetTriangles(std::vector<int>(24, 0), 1);
    const std::pair<int, int> cases[] = {{0, 0}, {11, 0}, {12, 1}, {15, 1}, {19, 1}, {20, -1}, {-1, -1}};
    for (auto [triangle, sub] : cases)
        EXPECT_EQ(Manual::PaintController::SubMeshOfTriangle(mesh, triangle), sub) << "triangle " << triangle;
}

class Painting : public EditorScene {
protected:
    Painting() {
        settings = scene().CreateGameObject("SettingController")->AddComponent<Config::SettingController>();
        // Off by default here, so that choosing a swatch does not paint the selection and a test
        // paints by tapping.
        settings->selectedAndPaint = false;
        tools = scene().CreateGameObject("ToolsManager")->AddComponent<Manual::ToolsManager>();
        paint = scene().CreateGameObject("PaintController")->AddComponent<Manual::PaintController>();
        paint->transparentMaterial = std::make_shared<host::Material>();
        paint->transparentMaterial->color = {1, 1, 1, 0.3f};
        solid = Swatch("red", Basic::MaterialFillType::Solid, {1, 0, 0, 1});
        hollow = Swatch("hollow", Basic::MaterialFillType::Hollow, {1, 1, 1, 0.3f});
        StepFrames(2);
    }
    Manual::ImgColor* Swatch(const char* name, Basic::MaterialFillType fill, host::Color color) {
        auto* go = scene().CreateGameObject(name);
        auto* img = go->AddComponent<host::ui::Image>();
        img->color = color;
        auto* s = go->AddComponent<Manual::ImgColor>();
        s->fillType = fill;
        s->colorImg = img;
        return s;
    }
    // Sets the swatch for both screen orientations, so the result does not depend on which layout
    // the paint controller reads.
    void Choose(Manual::ImgColor* s) {
        s->SwitchColor(true);
        paint->portraitSelectedColor = s;
        paint->landscapeSelectedColor = s;
    }
    // Builds the hit by hand instead of casting a ray. Triangle 0 lies in the first submesh, whose
    // material is the one ColorOf reads.
    host::RaycastHit HitOn(host::Transform& t) {
        host::RaycastHit hit;
        hit.collider = t.gameObject().GetComponent<host::MeshCollider>();
        hit.triangleIndex = 0;
        return hit;
    }
    host::Color ColorOf(host::Transform& t) {
        return t.gameObject().GetComponent<host::MeshRenderer>()->materials().front()->color;
    }
    Basic::BasicShape& Shape(host::Transform& t) { return *t.gameObject().GetComponent<Basic::BasicShape>(); }

    Config::SettingController* settings = nullptr;
    Manual::ToolsManager* tools = nullptr;
    Manual::PaintController* paint = nullptr;
    Manual::ImgColor *solid = nullptr, *hollow = nullptr;
};

TEST_F(Painting, ASolidTapPaintsTheTappedPartOnceAndOnlyThatShape) {
    auto& a = AddShape("a");
    auto& b = AddShape("b");
    // Taken from b but also used as the original colour of a, since both come from the same
    // template.
    const host::Color was = ColorOf(b);
    Choose(solid);
    paint->SetColor(HitOn(a));
    EXPECT_EQ(ColorOf(a), host::Color(1, 0, 0, 1));
    EXPECT_EQ(ColorOf(b), was) << "shapes made from one template do not share the painted material";
    paint->SetColor(HitOn(a)); // the colour it already has
    history->GoBack();
    EXPECT_EQ(ColorOf(a), was);
    EXPECT_FALSE(history->CanGoBack()) << "the second tap recorded nothing";
}

TEST_F(Painting, HollowTapsAreUndoneAndASolidTapOnAHollowShapeIsUndoneToHollow) {
    auto& a = AddShape("a");
    const host::Color was = ColorOf(a);
    Choose(hollow);
    paint->SetColor(HitOn(a));
    EXPECT_EQ(Shape(a).FillType(), Basic::MaterialFillType::Hollow);
    // Must record nothing, or the two undos below would not reach the start of the history.
    paint->SetColor(HitOn(a)); // already hollow: nothing more
    Choose(solid);
    paint->SetColor(HitOn(a));
    EXPECT_EQ(Shape(a).FillType(), Basic::MaterialFillType::Solid);
    EXPECT_EQ(ColorOf(a), host::Color(1, 0, 0, 1));

    history->GoBack();
    EXPECT_EQ(Shape(a).FillType(), Basic::MaterialFillType::Hollow) << "undo gives back the hollow state";
    // Read from the shape's own materials and not from the renderer: while the shape is hollow,
    // its solid colour is still kept there.
    EXPECT_EQ(Shape(a).ShapeMaterials().front()->color, was);
    history->GoBack();
    EXPECT_EQ(Shape(a).FillType(), Basic::MaterialFillType::Solid);
    EXPECT_EQ(ColorOf(a), was);
    EXPECT_FALSE(history->CanGoBack());
    history->GoAhead();
    history->GoAhead();
    EXPECT_EQ(ColorOf(a), host::Color(1, 0, 0, 1));
}

TEST_F(Painting, PaintOnSelectColoursTheSelectionAsOneStep) {
    settings->selectedAndPaint = true;
    auto& a = AddShape("a");
    auto& b = AddShape("b");
    auto& c = AddShape("c");
    const host::Color was = ColorOf(c);
    a.SetParent(&pivot(), true);
    b.SetParent(&pivot(), true);
    // Switching the swatch on is enough here: with paint-on-select enabled it colours the
    // selection without a tap.
    solid->SwitchColor(true);
    EXPECT_EQ(ColorOf(a), host::Color(1, 0, 0, 1));
    EXPECT_EQ(ColorOf(b), host::Color(1, 0, 0, 1));
    EXPECT_EQ(ColorOf(c), was) << "only the selection";
    EXPECT_EQ(pivot().childCount(), 0) << "then everything is released";
    // One undo has to cover both the new colours and the release of the selection, which is why
    // the history is empty afterwards.
    history->GoBack();
    EXPECT_EQ(ColorOf(a), was);
    EXPECT_EQ(ColorOf(b), was);
    EXPECT_EQ(pivot().childCount(), 2) << "undo gives back the selection too";
    EXPECT_FALSE(history->CanGoBack());
}

// ---- tool toggles ----

class ToolToggles : public EditorScene {
protected:
    ToolToggles() {
        tools = scene().CreateGameObject("ToolsManager")->AddComponent<Manual::ToolsManager>();
        auto* bar = scene().CreateGameObject("Bar");
        group = bar->AddComponent<host::ui::ToggleGroup>();
        // Lets the last active toggle be switched off; without it the mode could not return to
        // None by a tap.
        group->allowSwitchOff = true;
        tools->portraitToolsGroup = group;
        tools->landscapeToolsGroup = group;
        paintItem = Item("Paint", Manual::ToolOperationType::Paint);
        modelItem = Item("Model", Manual::ToolOperationType::Model);
        StepFrames(1);
    }
    Manual::ToolToggleItem* Item(const char* name, Manual::ToolOperationType type) {
        auto* go = scene().CreateGameObject(name);
        auto* area = host::ui::CreateWidget(scene(), std::string(name) + "Area", nullptr);
        area->SetActive(false);
        auto* toggle = go->AddComponent<host::ui::Toggle>();
        toggle->SetGroup(group);
        auto* item = go->AddComponent<Manual::ToolToggleItem>();
        item->toolToggle = toggle;
        item->type = type;
        item->operationArea = host::ui::RectOf(*area);
        // Called by hand once the toggle, type and area are assigned, so that it runs with all of
        // them in place.
        item->Awake();
        return item;
    }
    Manual::ToolsManager* tools = nullptr;
    host::ui::ToggleGroup* group = nullptr;
    Manual::ToolToggleItem *paintItem = nullptr, *modelItem = nullptr;
};

TEST_F(ToolToggles, SwitchingBetweenToolsKeepsTheNewModeAndTheLastOffIsNone) {
    modelItem->toolToggle->SetIsOn(true);
    EXPECT_EQ(tools->Type, Manual::ToolOperationType::Model);
    // Both toggles share a group, so this also switches Model off. The notice of that must not put
    // the mode back to None after Paint has set it.
    paintItem->toolToggle->SetIsOn(true);
    EXPECT_EQ(tools->Type, Manual::ToolOperationType::Paint);
    EXPECT_FALSE(modelItem->operationArea->gameObject().activeSelf());
    EXPECT_TRUE(paintItem->operationArea->gameObject().activeSelf());
    paintItem->toolToggle->SetIsOn(false);
    EXPECT_EQ(tools->Type, Manual::ToolOperationType::None);
}

TEST_F(ToolToggles, ThePaintToolDeselectsAsOneStepAndWithNothingSelectedKeepsRedo) {
    auto& a = AddShape("a");
    auto& b = AddShape("b");
    AddShape("c");
    a.SetParent(&pivot(), true);
    b.SetParent(&pivot(), true);
    paintItem->toolToggle->SetIsOn(true);
    EXPECT_EQ(pivot().childCount(), 0);
    history->GoBack();
    EXPECT_EQ(pivot().childCount(), 2) << "undo reselects them";
    EXPECT_TRUE(history->CanGoAhead());
    input->RevertPlayer();

    paintItem->toolToggle->SetIsOn(false);
    history->GoBack();
    // These two checks set up the last one: a redo step is waiting and nothing is selected.
    // Recording even an empty deselection now would throw that redo step away.
    ASSERT_TRUE(history->CanGoAhead());
    EXPECT_EQ(pivot().childCount(), 0);
    paintItem->toolToggle->SetIsOn(true);
    EXPECT_TRUE(history->CanGoAhead()) << "nothing selected: nothing recorded, the redo step stays";
}

} // namespace
} // namespace tuvo::test
