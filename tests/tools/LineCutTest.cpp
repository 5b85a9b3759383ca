/*
 * Drives the line cut on a small scene and checks what it leaves in three places: the live
 * objects, the bin with its backups, and the undo history. A test places shapes, lets a frame
 * pass, draws a line through the controller and then compares names and volumes. Steps between the
 * actions matter, because created and destroyed objects settle at a frame's end. Volume is the
 * main measure: pieces must add up to what was there before the cut.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "history/SceneHolders.h"
#include "host/core/Screen.h"
#include "scene/BasicShape.h"
#include "support/EditorScene.h"
#include "tools/split/MeshCutter.h"
#include "tools/split/MeshCutting.h"
#include "tools/split/SplitController.h"
#include "tools/split/SplitMessage.h"

namespace {

using host::Vector3;

// Sums the signed mesh volumes below t, each multiplied by its world scale on the three axes. A
// cube of side 1 at scale 2, 2, 2 counts as 1 * 2 * 2 * 2 = 8.
double WorldVolume(const host::Transform& t) {
    double v = 0;
    for (auto* f : t.gameObject().GetComponentsInChildren<host::MeshFilter>(false)) {
        const auto& s = f->transform().lossyScale();
        v += Manual::Cutting::SignedVolume(*f->sharedMesh) * s.x * s.y * s.z;
    }
    return v;
}

// The orthographic camera and the square screen make the way from world height to line position
// linear, so tests can give cuts in world units.
class LineCut : public tuvo::test::EditorScene {
protected:
    LineCut() {
        host::Screen::SetSize(1000, 1000);
        auto* camera = scene().CreateGameObject("Main Camera");
        camera->tag = "MainCamera";
        camera->transform().SetPosition({0, 0, -10});
        auto* c = camera->AddComponent<host::Camera>();
        c->orthographic = true;
        c->orthographicSize = 5; // the view spans -5 to 5 in x and y
        split = scene().CreateGameObject("SplitController")->AddComponent<Manual::SplitController>();
        split->partSeconds = 0;
        Step();
    }
    // The two added components set this apart from AddShape, whose bare shapes the line leaves
    // whole.
    host::Transform& Cuttable(const std::string& name, host::Transform* parent, Vector3 position, Vector3 scale = {1, 1, 1}) {
        auto& t = AddShape(name, parent, position, scale);
        t.gameObject().AddComponent<Manual::MeshCutter>();
        t.gameObject().AddComponent<Manual::SplitMessage>();
        return t;
    }
    // A line across the whole view at world height y.
    void CutAt(float y) {
        // The view is 10 units high with world 0 in its middle, so -5 to 5 becomes 0 to 1; a
        // height of 0.3 gives 0.53.
        const float v = y / 10 + 0.5f;
        split->SetLine({0, v}, {1, v});
        split->SplitHandle();
        Step(); // the cut shapes are destroyed at the frame's end
    }
    int Steps() const { return history->InsertIndex(); }
    Manual::SplitController* split = nullptr;
};

TEST_F(LineCut, AShapeIsReplacedByItsPiecesAndUndoBringsItBack) {
    Cuttable("cube", nullptr, {0, 0, 0}, {2, 2, 2});
    Step();
    CutAt(0.3f);
    auto names = Names(root());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"cube"})) << "one backup, inactive, in the bin";
    // The cube has side 2, hence a volume of 8, and the cut must neither lose nor add any.
    EXPECT_NEAR(WorldVolume(*root().Find(names[0])) + WorldVolume(*root().Find(names[1])), 8, 1e-3);
    for (auto& n : names) {
        // A piece has a mesh of its own, so it no longer counts as a built-in cube, and its mesh
        // carries the object's name.
        auto* shape = root().Find(n)->gameObject().GetComponent<Basic::BasicShape>();
        EXPECT_EQ(shape->type, Basic::BasicShapeType::Customize);
        EXPECT_EQ(shape->MeshName(), n);
    }
    // The plane is horizontal: one piece lies above it, one below.
    const float y0 = Manual::MeshCutter::PieceCentre(root().Find(names[0])->gameObject()).y;
    const float y1 = Manual::MeshCutter::PieceCentre(root().Find(names[1])->gameObject()).y;
    EXPECT_LT(std::min(y0, y1), 0.3f);
    EXPECT_GT(std::max(y0, y1), 0.3f);

    history->GoBack();
    Step();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"cube"}));
    EXPECT_NEAR(WorldVolume(*root().Find("cube")), 8, 1e-4);
    history->GoAhead();
    Step();
    auto again = Names(root());
    // Redo has to restore the same set of pieces; their order among the siblings is left open.
    std::sort(again.begin(), again.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(again, names) << "redo puts every piece back where it was recorded";
}

// The line at 0.1 passes through a and b, which reach from -0.5 to 0.5, and misses top and bottom
// at heights 3 and -3.
TEST_F(LineCut, AGroupAcrossTheLineBecomesOneGroupPerSide) {
    auto& g = AddGroup("group", &pivot());
    Cuttable("a", &g, {-2, 0, 0});
    Cuttable("b", &g, {2, 0, 0});
    Cuttable("top", &g, {0, 3, 0});
    Cuttable("bottom", &g, {0, -3, 0});
    Step();
    CutAt(0.1f);
    auto groups = Names(pivot());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(Names(bin()), (std::vector<std::string>{"group"})) << "two cut colliders of one group: one backup";
    for (auto& n : groups) {
        EXPECT_NE(n, "group") << "both sides get new names";
        auto kids = Names(*pivot().Find(n));
        EXPECT_EQ(kids.size(), 3u) << "two pieces and the uncut shape of that side";
        const bool hasTop = std::count(kids.begin(), kids.end(), "top") == 1;
        const bool hasBottom = std::count(kids.begin(), kids.end(), "bottom") == 1;
        // The two flags must differ: a side holds exactly one of the uncut shapes, not both and
        // not neither.
        EXPECT_NE(hasTop, hasBottom);
    }
    history->GoBack();
    Step();
    EXPECT_EQ(Names(pivot()), (std::vector<std::string>{"group"}));
    // Compared without sorting, so undo must also bring back the order of the children.
    EXPECT_EQ(Names(*pivot().Find("group")), (std::vector<std::string>{"a", "b", "top", "bottom"}));
}

TEST_F(LineCut, ADissolvedSideLeavesNoExtraObjectAfterUndo) {
    auto& g = AddGroup("group");
    Cuttable("a", &g, {0, 0, 0});
    Cuttable("above", &g, {0, 3, 0});
    Step();
    CutAt(0.2f);
    // Above: a piece and the uncut shape, still a group; below: one piece, which takes the group's place.
    auto names = Names(root());
    ASSERT_EQ(names.size(), 2u);
    int groups = 0, shapes = 0;
    // The conditional picks the counter to raise: an object with children is a group, one without
    // is a shape.
    for (auto& n : names) (root().Find(n)->childCount() > 0 ? groups : shapes)++;
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(shapes, 1);
    history->GoBack();
    Step();
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"group"})) << "the piece that took the group's place went too";
    history->GoAhead();
    Step();
    EXPECT_EQ(Names(root()).size(), 2u);
}

TEST_F(LineCut, NothingToCutRecordsNothing) {
    Cuttable("cube", nullptr, {0, 0, 0});
    AddShape("plain", nullptr, {3, 0, 0}); // no cutter
    Step();
    const int before = Steps();
    // Line points are fractions of the view. Height 0.95 is world 4.5, far above the cube's top at
    // 0.5. The slanted line is at x = 0.8 halfway up, which is world (3, 0), the centre of the
    // shape without a cutter.
    struct Case {
        const char* what;
        host::Vector2 a, b;
    } cases[] = {
        {"a tap draws a line of no length", {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"a line that meets no collider", {0, 0.95f}, {1, 0.95f}},
        {"a line through a shape that cannot be cut", {0.75f, 0}, {0.85f, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        split->SetLine(c.a, c.b);
        split->SplitHandle();
        Step();
        // An unchanged index shows that a cut without effect adds no empty undo step.
        EXPECT_EQ(Steps(), before);
        EXPECT_EQ(Names(root()), (std::vector<std::string>{"cube", "plain"}));
        EXPECT_TRUE(Names(bin()).empty());
    }
}

// The tool spans 0.5 to 1.5 on each axis and the target -1 to 1, so they share a corner of side
// 0.5 with volume 0.125. The pieces must add up to 7.875; a sum of 8 would mean that the old mesh
// had been cut.
TEST_F(LineCut, ACutAfterASubtractionCutsTheNewMesh) {
    auto& target = Cuttable("target", nullptr, {0, 0, 0}, {2, 2, 2});
    AddShape("tool", &pivot(), {1, 1, 1});
    Step();
    meshes->Update();
    meshes->Combine();
    ASSERT_NEAR(WorldVolume(target), 8 - 0.125, 1e-3);
    // Only the target is cut: the tool is moved away first.
    pivot().Find("tool")->SetPosition({0, 40, 0});
    Step();
    // This height passes below the missing corner, which begins at 0.5, so the notch ends up in
    // one piece.
    CutAt(-0.5f);
    auto names = Names(root());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NEAR(WorldVolume(*root().Find(names[0])) + WorldVolume(*root().Find(names[1])), 7.875, 1e-3);
}

TEST_F(LineCut, TheToolRunsFromTouchStartToTouchUpOverThePanel) {
    auto* panel = host::ui::CreateWidget(scene(), "CutLinePanel", nullptr);
    split->cutLinePanel = panel;
    panel->SetActive(false);
    Cuttable("cube", nullptr, {0, 0, 0}, {2, 2, 2});
    split->EnableLineCut();
    Step();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(host::Camera::main()->orthographic);
    // The gesture has to lie over the panel itself, and positions are in pixels of the 1000 by
    // 1000 screen.
    host::Gesture g;
    g.touchCount = 1;
    g.isOverGui = true;
    g.pickedUIElement = panel;
    g.position = {300, 520};
    split->On_TouchStart(g);
    g.position = {700, 540}; // the finger moved: a horizontal line at its height
    split->On_TouchDown(g);
    // The finger moved 400 pixels across and 20 up, so the line is taken as horizontal. It spans
    // the whole width at the latest height, 540 / 1000 = 0.54, and the starting height of 520 is
    // dropped.
    EXPECT_EQ(split->LinePoint(0), host::Vector2(0, 0.54f));
    EXPECT_EQ(split->LinePoint(1), host::Vector2(1, 0.54f));
    split->On_TouchUp(g);
    Step();
    // Lifting the finger makes the cut and also ends the mode, which gives the camera its
    // perspective view back.
    EXPECT_FALSE(split->LineCutEnabled());
    EXPECT_FALSE(host::Camera::main()->orthographic);
    EXPECT_EQ(Names(root()).size(), 2u);
    // Squared, because the normal may point up or down.
    EXPECT_NEAR(split->SplitPlane.normal.y * split->SplitPlane.normal.y, 1, 1e-6) << "the plane is horizontal";
}

} // namespace
