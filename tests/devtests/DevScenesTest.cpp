// The developer test scenes as `--dev-scene NAME` opens them, driven through
// the gesture recogniser.
#include <gtest/gtest.h>

#include "app/DevScenes.h"
#include "app/Options.h"
#include "devtests/CreationRename.h"
#include "devtests/DevComponents.h"
#include "devtests/QrcodeTestComponent.h"
#include "host/qr/Qr.h"
#include "scene/CreationFile.h"
#include "frame/SmallWidgets.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/mesh/Mesh.h"
#include "host/render/Graphics.h"
#include "host/services/Clipboard.h"
#include "host/services/Services.h"
#include "support/ProgramHost.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using host::Vector2;

// A drawing service whose screen is a known pattern: each pixel's red is its x
// (mod 256), green its y (mod 256).
class PatternGraphics final : public host::render::Graphics {
public:
    // Keeps a reference, so the renderer has to outlive this object. The fixture's renderer
    // belongs to its base class and is destroyed after the fixture's own members.
    explicit PatternGraphics(host::render::Renderer& r) : r_(r) {}
    host::render::Renderer& renderer() override { return r_; }
    host::Image CaptureCamera(host::Scene&, const host::Camera&, int w, int h, host::Color) override { return host::Image(w, h); }
    host::Image CaptureScreen() override {
        // Takes the size from the current screen, so a screen coordinate can be used directly as a
        // pixel index into the capture.
        host::Image img(host::Screen::width, host::Screen::height);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                auto* p = img.Pixel(x, y);
                // The cast keeps the low eight bits: x = 300 is stored as 44. A test must narrow
                // its expected coordinate in the same way before comparing.
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = 0;
                p[3] = 255;
            }
        return img;
    }

private:
    host::render::Renderer& r_;
};

// Opens one scene per test and drives it with simulated fingers on a hand-advanced clock. Tests
// find objects by name and read the scene's text labels to see what a gesture did. Input, screen
// size, graphics and clipboard are global state, so SetUp installs them before any scene is built.
class DevScenes : public GlHost {
protected:
    void SetUp() override {
        GlHost::SetUp();
        // The base may skip or fail the test, and then nothing below is created. TearDown still
        // runs in that case and copes with the null members.
        if (IsSkipped() || HasFatalFailure()) return;
        host::Input::Reset();
        host::Screen::SetSize(1080, 1920);
        graphics_ = std::make_unique<PatternGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        clipboard_ = std::make_shared<host::MemoryClipboard>();
        host::Services::SetClipboard(clipboard_);
    }
    void TearDown() override {
        // The scene goes first, while the clipboard and graphics it may use are still installed.
        // The global pointers are then cleared before the objects behind them are freed with the
        // fixture.
        app_.reset();
        host::Services::SetClipboard(nullptr);
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
    }
    // Builds the scene on the fixture's clock, then runs three frames so that objects are started
    // and laid out before a test asks for their positions.
    void Open(const std::string& name) {
        app_ = tuvo::app::BuildDevScene(name, clock_);
        ASSERT_TRUE(app_);
        Frames(3);
    }
    // Advances the clock by exactly 1/60 s before each frame, so timing never depends on the speed
    // of the machine: Frames(60) is one second of scene time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 60);
            app_->scene().RunFrame();
        }
    }
    // Searches the roots in order and returns the first match, or null when no object has that
    // name.
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    // Gives the screen centre of a named widget. A name such as "row/RenameButton" is split at its
    // first slash and the second part is searched for below the first, which picks one row's
    // button out of several with the same name.
    Vector2 Centre(const std::string& name) {
        host::GameObject* go = nullptr;
        if (auto slash = name.find('/'); slash != std::string::npos) {
            if (auto* parent = Find(name.substr(0, slash))) go = FindDeep(*parent, name.substr(slash + 1));
        } else {
            go = Find(name);
        }
        EXPECT_NE(go, nullptr) << name;
        Vector2 c[4];
        host::ui::RectOf(*go)->GetScreenCorners(c);
        // Corners 0 and 2 are diagonally opposite, so their mean is the centre.
        return (c[0] + c[2]) * 0.5f;
    }
    // A missing object or label gives a marker string instead of a null access, so the comparison
    // fails with a readable message.
    std::string Text(const std::string& name) {
        auto* go = Find(name);
        auto* t = go ? go->GetComponentInChildren<host::ui::Text>() : nullptr;
        return t ? t->text : "<no text>";
    }
    // The finger stays down for one frame. The 30 frames after the lift are half a second of clock
    // time, enough for the tap to be reported and handled before the caller looks at the result.
    void Tap(Vector2 p) {
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(30);
    }
    // Moves the finger in equal steps, one per frame, so the step count sets the speed: 300 pixels
    // in 4 steps is 75 pixels a frame, a quick swipe, while 200 in 12 is about 17.
    void Drag(Vector2 from, Vector2 by, int steps) {
        host::Input::FingerDown(0, from);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            // The float division matters: with integers i / steps would be 0 until the last step
            // and the finger would jump.
            host::Input::FingerMove(0, from + by * (float(i) / steps));
            Frames(1);
        }
        host::Input::FingerUp(0, from + by);
        Frames(5);
    }

    // Shared with the scene, which reads the time that Frames advances.
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<host::render::Graphics> graphics_;
    std::shared_ptr<host::MemoryClipboard> clipboard_;
    std::unique_ptr<tuvo::app::Application> app_;
};

TEST_F(DevScenes, TheFlagNamesAScene) {
    const char* argv[] = {"tuvo", "--dev-scene", "widgets"};
    tuvo::app::Options o;
    std::string error;
    // The count includes the program name, as in a real argv.
    ASSERT_TRUE(tuvo::app::ParseOptions(3, const_cast<char**>(argv), o, error)) << error;
    EXPECT_EQ(o.devScene, "widgets");
    // Compares addresses, so the lookup has to return the table's own entry and the table has to
    // stay the same object between calls.
    for (const auto& s : tuvo::app::DevSceneTable()) EXPECT_EQ(tuvo::app::FindDevScene(s.name), &s);
    // Has to exist before the call, or the message would be logged without being captured.
    LogCapture log;
    EXPECT_EQ(tuvo::app::BuildDevScene("no-such-scene", clock_), nullptr);
    EXPECT_TRUE(log.Contains("widgets")) << "the error lists the scenes there are";
}

TEST_F(DevScenes, TheWidgetsSceneShowsTheFourWidgetsWorking) {
    Open("widgets");
    EXPECT_EQ(Text(tuvo::app::kDevTitle), "widgets");

    // The date picker starts on today; a tap on a month item picks that month.
    auto* picker = app_->scene().FindObjectOfType<Common::DateSelector>();
    ASSERT_NE(picker, nullptr);
    // Read from the picker so that the expected text holds in whatever year the test runs.
    const auto today = picker->SelectedDate();
    picker->SetSelectedDate({today.year, 1, 31});
    Frames(60);
    // Screens count from 0, so 3 is April, the fourth month. The second of frames that follows
    // lets the scroll settle and the readout change.
    picker->monthScrollSnap->GoToScreen(3);
    Frames(60);
    char want[16];
    std::snprintf(want, sizeof want, "%04d-04-30", today.year);
    EXPECT_EQ(Text(tuvo::app::kDevDateReadout), want) << "day 31 switched to April gives 30";

    // A sideways drag: the bar follows in x only.
    auto* bar = host::ui::RectOf(*Find(tuvo::app::kDevDragBar));
    const Vector2 start = bar->anchoredPosition;
    Drag(Centre(tuvo::app::kDevDragBar), {200, 150}, 12);
    // A loose bound: the bar must clearly follow, but not by the full 200 pixels.
    EXPECT_GT(bar->anchoredPosition.x, start.x + 50);
    EXPECT_FLOAT_EQ(bar->anchoredPosition.y, start.y);
    EXPECT_NE(Text(tuvo::app::kDevDragReadout), "offset 0, 0");
    EXPECT_NE(Text(tuvo::app::kDevDragReadout).find(", 0"), std::string::npos) << Text(tuvo::app::kDevDragReadout);

    // A quick swipe up over the area.
    Drag(Centre(tuvo::app::kDevSwipeArea), {0, 300}, 4);
    Frames(5);
    EXPECT_EQ(Text(tuvo::app::kDevSwipeReadout), "swipe: up");
    // Starts 200 pixels right of the centre, so the 400 pixel swipe ends 200 pixels left of it and
    // stays balanced over the area.
    Drag(Centre(tuvo::app::kDevSwipeArea) + Vector2(200, 0), {-400, 0}, 4);
    Frames(5);
    EXPECT_EQ(Text(tuvo::app::kDevSwipeReadout), "swipe: left");

    // The copied text lands on the clipboard.
    const std::string shown = Text(tuvo::app::kDevCopiedText);
    Tap(Centre(tuvo::app::kDevCopiedText));
    EXPECT_EQ(clipboard_->GetText(), shown);
    // Uses the text read before the tap, so a label that changed while being tapped would be
    // noticed.
    EXPECT_EQ(Text(tuvo::app::kDevClipboardReadout), "clipboard: " + shown);
}

TEST_F(DevScenes, TheQrcodeSceneMakesAReadableCodeWithItsIconOnAButton) {
    Open("qrcode");
    auto* test = app_->scene().FindObjectOfType<::Test::QrcodeHelperTest>();
    ASSERT_NE(test, nullptr);
    ASSERT_NE(test->RawImage(), nullptr);
    EXPECT_FALSE(test->RawImage()->texture) << "nothing is made before the button";
    Tap(Centre(tuvo::app::kDevQrcodeButton));
    auto picture = test->RawImage()->texture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, test->size);
    // The badge covers the centre, and the code still reads.
    const std::uint8_t* centre = picture->Pixel(picture->width / 2, picture->height / 2);
    EXPECT_EQ(centre[1], 154);
    // Decodes the finished picture, badge included, which proves that the code tolerates the
    // covered modules.
    EXPECT_EQ(host::qr::Decode(*picture), test->content);
}

TEST_F(DevScenes, PrintRectWritesItsSquareUnderTheDataDirectory) {
    Open("print-rect");
    auto* print = app_->scene().FindObjectOfType<::Test::PrintRect>();
    ASSERT_NE(print, nullptr);
    const fs::path out = print->OutputPath();
    EXPECT_EQ(out, dataDir() / "devtests" / "print-rect.png");
    Tap(Centre(tuvo::app::kDevPrintButton));
    ASSERT_EQ(print->written(), 1);
    host::Image img;
    ASSERT_TRUE(host::Image::LoadPng(out.string(), img));
    Vector2 c[4];
    host::ui::RectOf(print->gameObject())->GetScreenCorners(c);
    // The corners are floats, and the picture's size is their difference cut to whole pixels.
    EXPECT_EQ(img.width, static_cast<int>(c[2].x - c[0].x));
    EXPECT_EQ(img.height, static_cast<int>(c[2].y - c[0].y));
    // The picture's bottom-left pixel is the screen's pixel at the square's corner.
    EXPECT_EQ(img.Pixel(0, 0)[0], static_cast<std::uint8_t>(static_cast<int>(c[0].x)));
    EXPECT_EQ(img.Pixel(0, 0)[1], static_cast<std::uint8_t>(static_cast<int>(c[0].y)));

    // A file name that would leave the folder is refused: nothing is written.
    print->fileName = "../escape.png";
    EXPECT_EQ(print->OutputPath(), "");
    print->Print();
    // A few frames pass so that a write put off to a later frame would also be noticed.
    Frames(3);
    EXPECT_EQ(print->written(), 1);
    // One level up from the devtests folder is the data directory itself, where the refused file
    // would have landed.
    EXPECT_FALSE(fs::exists(dataDir() / "escape.png"));
}

TEST_F(DevScenes, TheRenameSceneListsAFoldersCreationsAndRenamesOneAsTyped) {
    const fs::path dir = dataDir() / "Creations";
    fs::create_directories(dir);
    Creation::Model::SaveModel r;
    r.id = "20240102030405001";
    // The file has to be on disk before the load button is tapped, because the rows are made from
    // the folder's content.
    ASSERT_TRUE(Creation::Model::WriteCreationFile(r, dir));
    Open("rename");
    Tap(Centre(tuvo::app::kDevLoadButton));
    auto* handler = app_->scene().FindObjectOfType<::Test::FileHandler>();
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(handler->Rows().size(), 1u);
    auto* row = handler->Rows()[0];
    EXPECT_EQ(row->oldName->text, "20240102030405001.es.creation");
    // Sets the field without its change callback, so the rename can come only from the button.
    row->newName->SetTextWithoutNotify("../outside");
    Tap(Centre(row->gameObject().name() + "/RenameButton"));
    EXPECT_TRUE(fs::exists(dir / "20240102030405001.es.creation")) << "a refused name changes nothing";
    row->newName->SetTextWithoutNotify("first");
    Tap(Centre(row->gameObject().name() + "/RenameButton"));
    EXPECT_TRUE(fs::exists(dir / "first.es.creation"));
    // The row outlives the rename and shows the new name without another load.
    EXPECT_EQ(row->oldName->text, "first.es.creation");
}

TEST(PrintVertex, WorldVerticesAreOrderedByZKeepingTheMeshOrderOfEqualZ) {
    host::Scene scene(std::make_shared<host::ManualClock>());
    auto* go = scene.CreateGameObject("Shape");
    go->transform().SetPosition({10, 0, 0});
    auto mesh = std::make_shared<host::Mesh>();
    // Each x equals the vertex's index, so the output identifies the vertices once the object's
    // offset of 10 is added. By z the order is index 3 (z 0), then 1 and 4 (z 1), then 0 and 2 (z
    // 2), which gives 13, 11, 14, 10, 12.
    mesh->vertices = {{0, 0, 2}, {1, 0, 1}, {2, 0, 2}, {3, 0, 0}, {4, 0, 1}};
    go->AddComponent<host::MeshFilter>()->sharedMesh = mesh;
    auto* pv = go->AddComponent<::Test::PrintVertex>();
    scene.Load();
    // Acts as a one-shot request: the next frame fills worldVertices and clears the flag.
    pv->refreshVertices = true;
    scene.RunFrame();
    std::vector<float> xs;
    for (auto& v : pv->worldVertices) xs.push_back(v.x);
    EXPECT_EQ(xs, (std::vector<float>{13, 11, 14, 10, 12}));
    EXPECT_FALSE(pv->refreshVertices);
}

} // namespace
} // namespace tuvo::test
