#include <gtest/gtest.h>

#include "app/DemoScene.h"
#include "host/core/Screen.h"
#include "host/render/Components.h"
#include "host/scene/Camera.h"
#include "host/ui/Widgets.h"
#include "host/window/Surface.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

class DemoScene : public HeadlessHost {};

// The whole drawing path of a headless run: 3D view, outline, wire frame and
// widget text, read back as the screenshot would be.
TEST_F(DemoScene, HeadlessFrameShowsTheShapesWhereTheCameraSeesThem) {
    std::string why;
    auto surface = host::window::CreateHeadless(270, 480, &why);
    if (!surface) GTEST_SKIP() << "no OpenGL ES context: " << why;
    EXPECT_EQ(host::Screen::width, 270);
    app::AddHostSystems(scene());
    auto* root = app::AddDemoScene(scene());
    scene().SetRenderer([&] { surface->RenderFrame(scene()); });
    StepFrames(3);
    auto img = surface->CaptureScreen();
    ASSERT_EQ(img.width, 270);
    ASSERT_EQ(img.height, 480);
    auto* cam = host::Camera::main();
    ASSERT_NE(cam, nullptr);
    auto colourAt = [&](const char* name) {
        auto* t = root->transform().Find(name);
        const host::Vector3 s = cam->WorldToScreenPoint(t->position());
        return img.PixelColor(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    const host::Color cube = colourAt("Cube"), sphere = colourAt("Sphere"), cyl = colourAt("Cylinder");
    EXPECT_GT(cube.r, cube.b + 0.2f) << "red cube";
    EXPECT_GT(sphere.b, sphere.r + 0.2f) << "blue sphere";
    EXPECT_GT(cyl.g, cyl.r + 0.1f) << "green glass";
    const host::Color bg = img.PixelColor(5, 5);
    EXPECT_NEAR(bg.r, 0.16f, 0.02f);
    // The title is drawn in the top band: some pixels there are bright.
    int bright = 0;
    for (int y = 380; y < 470; ++y)
        for (int x = 0; x < 270; ++x)
            if (img.PixelColor(x, y).r > 0.8f) ++bright;
    EXPECT_GT(bright, 30);
    scene().SetRenderer(nullptr);
    EXPECT_TRUE(img.SavePng((dataDir() / "demo.png").string()));
    if (const char* keep = std::getenv("TUVO_KEEP_DEMO_PNG")) img.SavePng(keep);
    host::Screen::SetSize(1080, 1920);
}

} // namespace
} // namespace tuvo::test
