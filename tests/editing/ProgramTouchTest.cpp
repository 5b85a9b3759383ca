// The program's own scene edited with a mouse: clicks select, drags move,
// the emulated second finger turns and pinches, and every step is undone.
#include <gtest/gtest.h>

#include "scene/BasicShape.h"

#include "app/SceneAssembly.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/input/MouseTouch.h"
#include "input/BasicInputController.h"
#include "input/GroupTreeController.h"
#include "input/MultiSelectionController.h"
#include "scene/PlayerController.h"
#include "support/HeadlessHost.h"
#include "support/ProgramShapes.h"
#include "host/services/Services.h"
#include "net/AuthManager.h"
#include "support/FakeDeviceServices.h"
#include "tools/MeshController.h"
#include "tools/split/SplitController.h"
#include "tools/ToolsManager.h"
#include "support/DeviceServerPeer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace tuvo::test {
namespace {

using host::Vector2;
using host::Vector3;

// Runs the assembled application without a window. The tests act through the emulated mouse and
// read results from the scene and the history, so a gesture passes through input, selection and
// commands as it would for a user.
class ProgramTouch : public HeadlessHost {
protected:
    // Input is reset and the screen sized before the application is built, so neither carries over
    // from an earlier test. The emulator's centre has to be half the screen size, here 1080 x 1920
    // giving (540, 960), because twists turn about it. Three frames run before a test sends its
    // first press.
    explicit ProgramTouch(tuvo::app::Options options = {}) {
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        clock_ = std::make_shared<host::ManualClock>();
        app = tuvo::app::BuildApplication(options, clock_);
        tuvo::app::StartApplication(*app);
        tuvo::test::AddPaletteShapes(app->scene()); // a fresh start is an empty root
        mouse.screenCentre = Vector2(540, 960);
        Frames(3);
    }
    // The application goes first, while the input state and the base fixture still exist; the
    // reset then leaves nothing for the next test.
    ~ProgramTouch() override {
        app.reset();
        host::Input::Reset();
    }
    // Within a frame the mouse reports with the current time, then the clock moves on by 1/60 s,
    // then the scene runs. Time in the scene therefore follows the number of frames and not the
    // speed of the machine.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            mouse.Frame(clock_->Now());
            clock_->Advance(1.0 / 60);
            app->scene().RunFrame();
        }
    }
    // The frame between press and release lets the scene see the button held. The 30 frames
    // afterwards are half a second of scene time, which keeps successive clicks apart and lets the
    // interface react before the next lookup.
    void Click(Vector2 p) {
        mouse.ButtonDown(p, false, false);
        Frames(1);
        mouse.ButtonUp(p);
        Frames(30);
    }
    // A drag of `frames` steps of `step`, or a twist about the screen centre by `degrees` a frame.
    void Drag(Vector2 p, Vector2 step, int frames, bool alt = false, bool shift = false) {
        mouse.ButtonDown(p, alt, shift);
        Frames(1);
        // Positions are computed from the starting point, so rounding doesn't add up, and the
        // release repeats the last position so that it adds no movement.
        for (int i = 1; i <= frames; ++i) {
            mouse.Move(p + step * static_cast<float>(i));
            Frames(1);
        }
        mouse.ButtonUp(p + step * static_cast<float>(frames));
        Frames(2);
    }
    // Holds Alt and carries the pointer along a circle about the screen centre. The angle is taken
    // from the starting point each time: with 2 degrees and 10 frames the pointer passes 2, 4 and
    // so on up to 20 degrees. A start at the centre itself would have no radius and so no
    // movement.
    void Twist(Vector2 p, float degrees, int frames) {
        mouse.ButtonDown(p, true, false);
        Frames(1);
        const Vector2 c = mouse.screenCentre;
        Vector2 q = p;
        for (int i = 1; i <= frames; ++i) {
            const float a = degrees * static_cast<float>(i) * host::math::Deg2Rad;
            const Vector2 r = p - c;
            q = c + Vector2(r.x * std::cos(a) - r.y * std::sin(a), r.x * std::sin(a) + r.y * std::cos(a));
            mouse.Move(q);
            Frames(1);
        }
        mouse.ButtonUp(q);
        Frames(2);
    }
    Vector2 ScreenOf(const host::Transform& t) const { return Vector2(host::Camera::main()->WorldToScreenPoint(t.position())); }
    // The number of steps currently applied. The insert index stands at the newest applied step,
    // so it is 0 after the first one, and an undo lowers it; a new step after an undo takes the
    // undone one's place.
    int Steps() const { return Basic::SceneHistoryManager::Instance->InsertIndex() + 1; }
    // Selecting an object reparents it to this transform, so the tests read the selection from its
    // children.
    host::Transform& Pivot() const { return *Basic::BasicInputController::Instance->auxiliaryObject; }

    std::unique_ptr<tuvo::app::Application> app;
    host::MouseTouchEmulator mouse;

private:
    // Shared with the application, which was built on this same clock; advancing it in Frames
    // moves the application's time.
    std::shared_ptr<host::ManualClock> clock_;
};

TEST_F(ProgramTouch, AMouseSelectsMovesTurnsAndPinchesAndEveryStepIsUndone) {
    ASSERT_NE(Basic::GroupTreeController::Instance, nullptr);
    ASSERT_NE(Basic::MultiSelectionController::Instance, nullptr);
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    ASSERT_NE(root, nullptr);
    // The starter cube of a fresh model.
    host::Transform* cube = nullptr;
    // The loop runs to the end, so with several cubes the last child would be taken.
    for (auto* c : root->Children())
        if (auto* shape = c->gameObject().GetComponent<Basic::BasicShape>(); shape && shape->type == Basic::BasicShapeType::Cube)
            cube = c;
    ASSERT_NE(cube, nullptr);
    auto* history = Basic::SceneHistoryManager::Instance;

    Click(ScreenOf(*cube));
    ASSERT_EQ(cube->parent(), &Pivot()) << "a click selects";
    EXPECT_EQ(Steps(), 1);

    const Vector3 start = cube->position();
    // Eight steps of 15 pixels carry the cube 120 pixels to the right. Each gesture below is
    // undone before the next, so the count returns to 1 and reaches 2 again.
    Drag(ScreenOf(*cube), {15, 0}, 8);
    EXPECT_GT(cube->position().x, start.x + 0.3f) << "a drag moves the selection";
    EXPECT_EQ(Steps(), 2);
    history->GoBack();
    EXPECT_LT(glm::length(cube->position() - start), 1e-4f);

    const host::Quaternion turned = Pivot().rotation();
    Twist(ScreenOf(*cube) + Vector2(0, -300), 2, 10);
    // The absolute dot product of two unit quaternions is the cosine of half the angle between
    // them, and the absolute value is needed because q and -q are the same rotation. A turn of 20
    // degrees gives cos 10 = 0.985, well under 0.9999, while the limit after the undo allows about
    // half a degree.
    EXPECT_LT(std::abs(glm::dot(Pivot().rotation(), turned)), 0.9999f) << "Alt-dragging about the centre twists";
    EXPECT_EQ(Steps(), 2) << "the undone drag was replaced by the twist";
    history->GoBack();
    EXPECT_GT(std::abs(glm::dot(Pivot().rotation(), turned)), 0.99999f);

    // A pinch may stretch the shape along one axis or scale the pivot, depending on how the
    // fingers lie to the shape, so both scales are kept and a change in either one will do.
    const Vector3 size = cube->lossyScale(), pivotScale = Pivot().localScale();
    mouse.Wheel(ScreenOf(*cube), 1);
    Frames(30);
    EXPECT_TRUE(cube->lossyScale() != size || Pivot().localScale() != pivotScale) << "the wheel pinches";
    EXPECT_EQ(Steps(), 2);
    history->GoBack();
    EXPECT_LT(glm::length(cube->lossyScale() - size), 1e-4f);
    EXPECT_EQ(Pivot().localScale(), pivotScale);

    const Vector3 pivotAt = Pivot().position();
    Drag({400, 1300}, {0, 12}, 10, false, true);
    EXPECT_GT(Pivot().position().y, pivotAt.y) << "Shift-dragging moves with two fingers";
    history->GoBack();
    EXPECT_LT(glm::length(Pivot().position() - pivotAt), 1e-4f);

    history->GoBack();
    EXPECT_EQ(cube->parent(), root) << "and the selection itself is undone";
}

// The centre of a named widget on the screen (under a parent of the given name, when one is given).
Vector2 WidgetAt(host::Scene& scene, const std::string& name, const std::string& parent = "") {
    // Unlike Shown, this search leaves out inactive widgets, so a click can't be aimed at a hidden
    // panel. The first match in tree order wins, which is why a name used on several pages needs
    // its parent's name as well; that is compared with the direct parent alone.
    for (auto& r : scene.roots())
        for (auto* rt : r->GetComponentsInChildren<host::ui::RectTransform>(false)) {
            if (rt->gameObject().name() != name) continue;
            if (!parent.empty() && (!rt->transform().parent() || rt->transform().parent()->gameObject().name() != parent))
                continue;
            Vector2 c[4];
            rt->GetScreenCorners(c);
            // Corners 0 and 2 lie diagonally opposite, so their mean is the centre even of a
            // turned widget.
            return (c[0] + c[2]) * 0.5f;
        }
    // This records a failure without stopping, so the test goes on with the point (0, 0).
    ADD_FAILURE() << "no widget " << name;
    return {};
}

// Hidden widgets are searched too, and the first one with the name decides. A missing widget and a
// hidden one both give false.
bool Shown(host::Scene& scene, const std::string& name) {
    for (auto& r : scene.roots())
        for (auto* rt : r->GetComponentsInChildren<host::ui::RectTransform>(true))
            if (rt->gameObject().name() == name) return rt->gameObject().activeInHierarchy();
    return false;
}

class ProgramTools : public ProgramTouch {
protected:
    explicit ProgramTools(tuvo::app::Options options = {}) : ProgramTouch(std::move(options)) {}
    // Lets the tool bar out and opens the More panel ("Landscape" names in landscape).
    void OpenMore(const std::string& prefix = "") {
        // The buttons are clicked only when their result isn't there yet, since a second click
        // could close what is open. The line cut button stands for the whole panel. A failing
        // ASSERT here leaves this helper but not the calling test.
        if (Shown(app->scene(), "LetDoItButton")) Click(WidgetAt(app->scene(), "LetDoItButton"));
        if (!Shown(app->scene(), prefix + "LineCutButton")) Click(WidgetAt(app->scene(), prefix + "MoreTool"));
        ASSERT_TRUE(Shown(app->scene(), prefix + "LineCutButton"));
    }
    void TypeSizeAndUndo(bool portrait);
    host::Transform* StarterCube() const {
        for (auto* c : Basic::PlayerController::Instance->ModelTransform()->Children())
            if (auto* shape = c->gameObject().GetComponent<Basic::BasicShape>(); shape && shape->type == Basic::BasicShapeType::Cube)
                return c;
        return nullptr;
    }
    // Steps frames, giving other threads time, until pred holds.
    bool FramesUntil(const std::function<bool()>& pred, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        // The limit is in real time because the awaited work runs on other threads, which the
        // manual clock doesn't drive. The condition is tested before the limit, so one that
        // already holds costs no frame.
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(ProgramTools, TheMorePanelsLineCutCutsAlongADragAndIsUndone) {
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    auto* history = Basic::SceneHistoryManager::Instance;
    const int shapes = root->childCount();

    OpenMore();
    Click(WidgetAt(app->scene(), "LineCutButton"));
    ASSERT_TRUE(Manual::SplitController::Instance->LineCutEnabled());
    host::Transform* cube = root->GetChild(0);
    const Vector2 at = ScreenOf(*cube);
    // The stroke runs from 100 pixels left of the first shape to its centre, in ten steps of 10. A
    // shape that is cut leaves two pieces, hence twice the count, and the mode switches itself off
    // after the one stroke.
    Drag({at.x - 100, at.y}, {10, 0}, 10);
    EXPECT_FALSE(Manual::SplitController::Instance->LineCutEnabled());
    EXPECT_EQ(root->childCount(), shapes * 2) << "every starter shape lies across the line";
    history->GoBack();
    Frames(2);
    EXPECT_EQ(root->childCount(), shapes);
}

// Selects the starter cube, opens the keypad with the palette under it, types
// a size, confirms and undoes it, in the orientation the screen has now.
void ProgramTools::TypeSizeAndUndo(bool portrait) {
    // Landscape has its own tool bar and palette whose widgets carry this prefix; the fields and
    // the keypad have the same names in both orientations.
    const std::string prefix = portrait ? "" : "Landscape";
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    auto* history = Basic::SceneHistoryManager::Instance;
    host::Transform* cube = StarterCube();
    ASSERT_NE(cube, nullptr);
    const int shapes = root->childCount();
    Click(ScreenOf(*cube));
    ASSERT_EQ(cube->parent(), &Pivot());
    const Vector3 size = cube->lossyScale();

    OpenMore(prefix);
    Click(WidgetAt(app->scene(), prefix + "TransformerButton"));
    ASSERT_TRUE(Shown(app->scene(), "TransformModifier")) << "one selected shape shows the fields";
    // The palette open under the fields and the keypad: a key's tap must not add a shape.
    Click(WidgetAt(app->scene(), prefix + "ModelTool"));
    ASSERT_TRUE(Shown(app->scene(), portrait ? "PalettePanel" : "LandscapePalettePanel"));
    ASSERT_TRUE(Shown(app->scene(), "TransformModifier"));
    Click(WidgetAt(app->scene(), "FieldX", "ScalePage"));
    ASSERT_TRUE(Shown(app->scene(), "Keypad"));
    // Taken after the selection and the opening of the panels, so the difference below comes from
    // the keys alone.
    const int before = Steps();
    const float typed = 250;
    for (const char* key : {"Key2", "Key5", "Key0", "KeyConfirm"}) Click(WidgetAt(app->scene(), key));
    EXPECT_FALSE(Shown(app->scene(), "Keypad"));
    EXPECT_EQ(Steps(), before + 1) << "the typed size is one step, and no key reached a panel under the keypad";
    EXPECT_EQ(cube->parent(), &Pivot());
    // The selected cube hangs under the pivot and the others under the root, so the sum is what
    // stays constant. A key tap that reached the palette would change it or the cube's parent.
    EXPECT_EQ(root->childCount() + Pivot().childCount(), shapes);
    auto* shape = cube->gameObject().GetComponent<Basic::BasicShape>();
    // The field shows hundredths of a unit, and SizeScale is the shape's own size at scale 1. A
    // typed 250 thus means 2.5 units of width; the height must stay as it was because just the X
    // field was filled in.
    EXPECT_NEAR(cube->lossyScale().x * shape->SizeScale().x * 100, typed, 1.0f);
    EXPECT_NEAR(cube->lossyScale().y, size.y, 1e-4f);

    history->GoBack();
    Frames(2);
    EXPECT_LT(glm::length(cube->lossyScale() - size), 1e-4f);
    EXPECT_EQ(cube->parent(), &Pivot()) << "the undone size leaves the cube selected";
    EXPECT_EQ(root->childCount() + Pivot().childCount(), shapes);

    // Cancel closes the keypad under the finger (in landscape a palette button
    // lies beneath it): nothing else takes that tap.
    const int undone = Steps();
    Click(WidgetAt(app->scene(), "FieldX", "ScalePage"));
    // A digit is entered first, so that closing has something to discard: the step count and the
    // size must both stay put.
    Click(WidgetAt(app->scene(), "Key3"));
    Click(WidgetAt(app->scene(), "KeyClose"));
    EXPECT_FALSE(Shown(app->scene(), "Keypad"));
    EXPECT_EQ(Steps(), undone);
    EXPECT_EQ(cube->parent(), &Pivot()) << "the selection was not replaced";
    EXPECT_LT(glm::length(cube->lossyScale() - size), 1e-4f);
}

TEST_F(ProgramTools, ASizeTypedOnTheKeypadIsOneStepAndUndoingItKeepsTheSelection) { TypeSizeAndUndo(true); }

TEST_F(ProgramTools, InLandscapeTheKeypadBesideTheToolBarTakesItsTapsToo) {
    // The emulator doesn't follow the screen, so its centre is set by hand to half of 1920 x 1080.
    // The frames let the landscape layout appear before its widgets are looked up.
    host::Screen::SetSize(1920, 1080);
    mouse.screenCentre = Vector2(960, 540);
    Frames(3);
    TypeSizeAndUndo(false);
}

// The in-process event-bus server, with a settings file that points the program at it.
struct EventBusServer {
    // Declared before the path so that its port is known when the constructor builds the file
    // name. The port in the name keeps servers running side by side from sharing a file.
    DeviceServerPeer server;
    std::filesystem::path settings;
    EventBusServer() {
        settings = std::filesystem::temp_directory_path() /
                   ("tuvo-program-server-" + std::to_string(server.port()) + ".json");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before an application reads it.
        std::ofstream(settings) << nlohmann::json{{"SettingController.serverType", 0},
                                                  {"NetEvent.testHost", "127.0.0.1"},
                                                  {"NetEvent.testPort", server.port()}}
                                       .dump();
    }
    ~EventBusServer() {
        // With an error code the removal doesn't throw, which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove(settings, ignored);
    }
    tuvo::app::Options Options() const {
        tuvo::app::Options o;
        o.settingsFile = settings.string();
        return o;
    }
};

// The order of the bases matters. The server listens and its settings file exists before
// ProgramTools builds the application from them, and on the way out the application is gone before
// the server and the file are.
class ProgramWithServer : protected EventBusServer, public ProgramTools {
protected:
    ProgramWithServer() : EventBusServer(), ProgramTools(EventBusServer::Options()) {}
};

// The import right comes from the event-bus server, as the program asks for it.
TEST_F(ProgramWithServer, TheImportToggleShownWithTheServersRightImportsAFileAsOneStep) {
    auto fake = std::make_shared<FakeHostActivity>();
    host::Services::SetHostActivity(fake);
    OpenMore();
    EXPECT_FALSE(Shown(app->scene(), "ImportTool")) << "no right, no import";

    server.SetRights(nlohmann::ordered_json::array({0x10008}));
    // The answer arrives from another thread, so frames run until the manager reports the right.
    // The request count is checked as at least one, since the program may ask on its own too. Two
    // further frames let the panel show the button.
    auto refresh = Network::AuthManager::Instance->RefreshAuth();
    ASSERT_TRUE(FramesUntil([] { return Network::AuthManager::Instance->AllowToImportObjModelFile(); }));
    EXPECT_GE(server.Count("find_own_auth"), 1u);
    Frames(2);
    ASSERT_TRUE(Shown(app->scene(), "ImportTool"));
    Click(WidgetAt(app->scene(), "ImportTool"));
    ASSERT_EQ(fake->searches(), 1u);
    EXPECT_FALSE(Shown(app->scene(), "LineCutButton")) << "the Import tool closes the More panel";
    const auto file = dataDir() / "tri.obj";
    // A small closed solid: four vertices and four triangles, with indices counted from 1 as the
    // OBJ format has it.
    std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    // Index 0 answers the first search, the one the click on the import button started.
    fake->CompleteSearch(0, {file.string()});
    Frames(2);
    ASSERT_TRUE(Shown(app->scene(), "SearchModelPanel"));
    const int before = Steps();
    Click(WidgetAt(app->scene(), "ImportModelButton"));
    ASSERT_TRUE(FramesUntil([] { return !Manual::MeshController::Instance->Importing(); }));
    Frames(2);
    EXPECT_EQ(Steps(), before + 1);
    // The imported model arrives selected, which is why it is looked for under the pivot and why
    // the undo has to empty it.
    EXPECT_EQ(Pivot().childCount(), 1);
    EXPECT_FALSE(Shown(app->scene(), "SearchModelPanel"));
    // The search includes inactive objects, because the toggle sits in the More panel, which
    // closed when the tool started.
    auto* toggle = app->scene().FindObjectOfType<Manual::ToolsManager>(true)->importObjModelButton->GetComponent<host::ui::Toggle>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn()) << "the closed list ends the tool";
    Basic::SceneHistoryManager::Instance->GoBack();
    EXPECT_EQ(Pivot().childCount(), 0);
    host::Services::SetHostActivity(nullptr);
}

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

// A notch must prolong the pinch that is already running. Were the fingers lifted between notches,
// the burst would leave up to fifteen steps and one undo would take back just the last.
TEST_F(ProgramTouch, ABurstOfWheelNotchesIsOnePinchAndOneUndoStep) {
    host::Transform* root = Basic::PlayerController::Instance->ModelTransform();
    host::Transform* cube = nullptr;
    for (auto* c : root->Children())
        if (auto* shape = c->gameObject().GetComponent<Basic::BasicShape>(); shape && shape->type == Basic::BasicShapeType::Cube)
            cube = c;
    ASSERT_NE(cube, nullptr);
    Click(ScreenOf(*cube));
    ASSERT_EQ(cube->parent(), &Pivot());
    const int before = Steps();
    const Vector3 size = cube->lossyScale(), pivotScale = Pivot().localScale();
    const Vector2 at = ScreenOf(*cube);
    for (int notch = 0; notch < 15; ++notch) {
        mouse.Wheel(at, 1);
        Frames(4); // a notch every 67 ms, as a finger rolls the wheel
    }
    // One second without a notch lets the emulator lift its fingers, which ends the pinch before
    // the steps are counted.
    Frames(60);
    EXPECT_FALSE(mouse.Wheeling());
    EXPECT_GT(cube->lossyScale().x, size.x * 1.5f) << "fifteen notches grew the shape";
    EXPECT_EQ(Steps(), before + 1) << "the whole burst is one step";
    Basic::SceneHistoryManager::Instance->GoBack();
    EXPECT_LT(glm::length(cube->lossyScale() - size), 1e-4f) << "one undo takes the whole burst back";
    EXPECT_EQ(Pivot().localScale(), pivotScale);
}

} // namespace
} // namespace tuvo::test
