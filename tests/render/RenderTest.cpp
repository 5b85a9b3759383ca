/*
 * Draws small scenes and checks pixels of the image read back, mostly against thresholds because
 * shading and edges make exact values unreliable. The fixture tests place a camera and objects,
 * load the scene, then render and sample. Where a sample position comes from the camera's
 * projection, the screen size is first set to the image size. Screen size and ambient light are
 * shared by all tests, so those that change them put them back. The outline's colour over time is
 * also tested directly, without a scene.
 */
#include <gtest/gtest.h>

#include "host/core/Screen.h"
#include "host/render/Components.h"
#include "host/render/Graphics.h"
#include "host/render/Primitives.h"
#include "host/render/RenderTexture.h"
#include "support/GlFixture.h"

namespace tuvo::test {
namespace {

using host::Color;
using host::Vector3;

// Compares red, green and blue, each on its own, and ignores alpha. With tol 2, a blue of 253
// passes for 255 and 252 does not.
bool Near(const std::uint8_t* p, int r, int g, int b, int tol = 40) {
    return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
}

class RenderTest : public GlHost {};

TEST_F(RenderTest, LitCubeInTheCentreIsShadedAndTheCornersShowTheBackground) {
    // Blue behind a red cube lets the blue channel alone tell background from shape.
    AddCamera()->backgroundColor = Color(0, 0, 1, 1);
    auto* sun = scene().CreateGameObject("Sun");
    sun->transform().SetEulerAngles({30, 20, 0});
    sun->AddComponent<host::Light>();
    auto* cube = AddShape("Cube", host::render::MakeCube(1), {0, 0, 0}, Color(1, 0, 0, 1));
    // Turned so that several faces are in view; seen head-on, one flat face would fill the centre
    // with a single shade.
    cube->transform().SetEulerAngles({20, 30, 0});
    scene().Load();
    auto img = Render(64, 64);
    const auto* c = img.Pixel(32, 32);
    EXPECT_GT(c[0], 60);
    EXPECT_LT(c[1], 30);
    EXPECT_LT(c[2], 30);
    EXPECT_TRUE(Near(img.Pixel(1, 1), 0, 0, 255, 2));
    EXPECT_TRUE(Near(img.Pixel(62, 62), 0, 0, 255, 2));
    // Two faces that meet the light at different angles get different shades.
    int minR = 255, maxR = 0;
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x) {
            const auto* p = img.Pixel(x, y);
            // Background pixels have no red. Counting one would set minR to 0 and let the test
            // pass without any shading.
            if (p[2] > 100) continue;
            minR = std::min(minR, int(p[0]));
            maxR = std::max(maxR, int(p[0]));
        }
    EXPECT_GT(maxR - minR, 15);
}

TEST_F(RenderTest, ShapesAppearWhereTheCameraProjectsThem) {
    for (bool ortho : {false, true}) {
        // Clears the camera and shapes of the first pass, which would otherwise show up in the
        // second.
        ResetScene();
        auto* cam = AddCamera({0, 0, -10});
        cam->orthographic = ortho;
        cam->orthographicSize = 3;
        // Off the axis on purpose: a projection that ignored the camera's position would send the
        // samples below to the wrong pixels.
        cam->transform().SetPosition({1, 0.5f, -10});
        // The right shape lies 3 units deeper, which moves it towards the centre of the picture in
        // perspective but not in the orthographic pass.
        const Vector3 left(-2, 1, 0), right(2.5f, -1.5f, 3);
        AddShape("Left", host::render::MakeSphere(0.6f), left, Color(0, 1, 0, 1));
        AddShape("Right", host::render::MakeCube(0.6f), right, Color(1, 1, 0, 1));
        scene().Load();
        host::Screen::SetSize(160, 90);
        auto img = Render(160, 90);
        // The flags give the channels to expect: the left shape is pure green, the right one
        // yellow, so both have green and only the right has red.
        for (auto [pos, green, red] : {std::tuple{left, true, false}, std::tuple{right, true, true}}) {
            const Vector3 s = cam->WorldToScreenPoint(pos);
            const auto* p = img.Pixel(int(s.x), int(s.y));
            EXPECT_GT(p[1], 80) << "ortho " << ortho << " at " << s.x << "," << s.y;
            if (red) EXPECT_GT(p[0], 80);
            else EXPECT_LT(p[0], 40);
        }
        // The background between them stays clear.
        const Vector3 mid = cam->WorldToScreenPoint({0.25f, 3, 0});
        // x = 0.25 is halfway between -2 and 2.5, and y = 3 is above both shapes. Green is tested
        // because both shapes have it.
        EXPECT_LT(img.Pixel(int(mid.x), int(mid.y))[1], 10);
    }
    host::Screen::SetSize(1080, 1920);
}

TEST_F(RenderTest, TransparentShapeBlendsWithWhatIsBehindIt) {
    AddCamera();
    AddShape("Back", host::render::MakeCube(4), {0, 0, 5}, Color(0, 0, 1, 1));
    AddShape("Glass", host::render::MakeCube(1), {0, 0, 0}, Color(1, 0, 0, 0.5f), host::RenderMode::Transparent);
    scene().Load();
    auto img = Render(64, 64);
    const auto* c = img.Pixel(32, 32);
    EXPECT_GT(c[0], 20) << "the glass tints";
    EXPECT_GT(c[2], 20) << "the back shows through";
    // The same glass made opaque hides the back.
    scene().FindRoot("Glass")->GetComponent<host::MeshRenderer>()->sharedMaterials[0]->renderMode =
        host::RenderMode::Opaque;
    // Mode and alpha are changed on the material already in use; the next Render has to pick them
    // up without another Load.
    scene().FindRoot("Glass")->GetComponent<host::MeshRenderer>()->sharedMaterials[0]->color = Color(1, 0, 0, 1);
    img = Render(64, 64);
    EXPECT_LT(img.Pixel(32, 32)[2], 40);
}

TEST_F(RenderTest, OutlineFollowsEnabledFlagAndColourAlpha) {
    AddCamera();
    auto* cube = AddShape("Cube", host::render::MakeCube(1), {0, 0, 0}, Color(0.5f, 0.5f, 0.5f, 1));
    auto* h = cube->AddComponent<host::Outline>();
    h->constantColor = Color(0, 1, 0, 1);
    h->width = 4;
    h->SetEnabled(true);
    scene().Load();
    // The unit cube at distance 5 with a 60 degree view spans about 11 of 64 pixels.
    auto edgeGreen = [&](const host::Image& img) {
        int n = 0;
        for (int x = 0; x < 64; ++x) {
            const auto* p = img.Pixel(x, 32);
            // The cube is grey, with equal red and green, so its own pixels can't meet both
            // conditions. The row crosses the outline on both sides of the cube, and both are
            // counted together.
            if (p[1] > 200 && p[0] < 60) ++n;
        }
        return n;
    };
    auto img = Render(64, 64);
    EXPECT_GE(edgeGreen(img), 4);
    EXPECT_LT(img.Pixel(32, 32)[1], 200) << "the inside keeps the shape's colour";
    h->constantColor.a = 0;
    EXPECT_EQ(edgeGreen(Render(64, 64)), 0);
    // Alpha goes back to 1 before the component is disabled, so the last check proves that the
    // flag alone hides the outline.
    h->constantColor.a = 1;
    h->SetEnabled(false);
    EXPECT_EQ(edgeGreen(Render(64, 64)), 0);
}

TEST(OutlineColour, EndlessPulseKeepsGoingAndCountedPulseComesToRest) {
    host::Outline o;
    o.mode = host::Outline::Mode::Tween;
    o.tweenColor = Color(1, 1, 1, 1);
    // The duration covers one way, from faint to full, so a whole pulse takes 1 second. Halfway
    // up, at 0.25, alpha is 0.2 + 0.8 * 0.5 = 0.6.
    o.tweenDuration = 0.5f;
    // A count of -1 repeats without end.
    o.tweenRepeatCount = -1;
    EXPECT_NEAR(host::OutlineColorAt(o, 0).a, 0.2f, 1e-4) << "starts faint";
    EXPECT_NEAR(host::OutlineColorAt(o, 0.25f).a, 0.6f, 1e-4);
    EXPECT_NEAR(host::OutlineColorAt(o, 0.5f).a, 1.0f, 1e-4);
    EXPECT_NEAR(host::OutlineColorAt(o, 100.25f).a, 0.6f, 1e-4) << "still pulsing much later";
    o.tweenRepeatCount = 2;
    EXPECT_NEAR(host::OutlineColorAt(o, 1.25f).a, 0.6f, 1e-4) << "second pulse";
    // Two pulses of 1 second are over at 2.0. The outline then rests at full alpha, not at the
    // faint value it started from.
    EXPECT_EQ(host::OutlineColorAt(o, 2.1f).a, 1.0f) << "at rest after two";
    // Constant mode returns its colour as it is, even with alpha 0, whatever the time.
    o.mode = host::Outline::Mode::Constant;
    o.constantColor = Color(1, 0, 0, 0);
    EXPECT_EQ(host::OutlineColorAt(o, 0.3f), Color(1, 0, 0, 0));
}

TEST_F(RenderTest, OutlinePulseRestartsWhenSwitchedOnAgain) {
    AddCamera();
    auto* cube = AddShape("Cube", host::render::MakeCube(1), {0, 0, 0}, Color(0.5f, 0.5f, 0.5f, 1));
    auto* h = cube->AddComponent<host::Outline>();
    h->mode = host::Outline::Mode::Tween;
    h->tweenColor = Color(0, 1, 0, 1);
    h->tweenDuration = 0.5f;
    h->tweenRepeatCount = -1;
    h->width = 4;
    h->SetEnabled(true);
    auto edgeGreen = [&] {
        auto img = Render(64, 64);
        int best = 0;
        // The cube begins near column 26, so this looks only at the strip to its left. Green minus
        // red cancels any grey, and starting from 0 gives 0 when there is no outline.
        for (int x = 0; x < 26; ++x) best = std::max(best, int(img.Pixel(x, 32)[1]) - int(img.Pixel(x, 32)[0]));
        return best;
    };
    scene().Load();
    Step(0.01);
    const int start = edgeGreen();
    // This brings the pulse to 0.51 seconds, just past its peak at 0.5.
    Step(0.5);
    const int top = edgeGreen();
    EXPECT_GT(top, start + 100) << "faint at first, full half a second later";
    h->SetEnabled(false);
    Step(0.1);
    EXPECT_EQ(edgeGreen(), 0);
    h->SetEnabled(true);
    // A pulse that had run on while disabled would be at about 0.62 seconds, still bright; only a
    // restart gives a faint outline here.
    Step(0.01);
    EXPECT_LT(edgeGreen(), top - 100) << "switched on again, the pulse starts over";
}

TEST_F(RenderTest, WireBoxDrawsItsEdgesAndCornerBoxLeavesTheMiddleEmpty) {
    AddCamera({0, 0, -5});
    auto* go = scene().CreateGameObject("Frame");
    auto* w = go->AddComponent<host::WireFrame>();
    // A flat box from -1 to 1 in x and y, so its right edge is at x = 1.
    w->SetSize({2, 2, 0});
    w->color = Color(1, 1, 1, 1);
    w->lineWidth = 1;
    scene().Load();
    // The box's right edge at x = 1 is seen at column ...
    auto* cam = host::Camera::main();
    ASSERT_NE(cam, nullptr);
    host::Screen::SetSize(100, 100);
    auto img = Render(100, 100);
    const Vector3 edgeMid = cam->WorldToScreenPoint({1, 0, 0});
    // The line is one pixel wide and the projected point is cut to whole numbers, so a
    // neighbouring pixel counts too.
    auto whiteNear = [&](const host::Image& im, Vector3 s) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (im.Pixel(int(s.x) + dx, int(s.y) + dy)[0] > 200) return true;
        return false;
    };
    EXPECT_TRUE(whiteNear(img, edgeMid));
    EXPECT_EQ(w->mesh()->vertices.size(), 8u);
    w->style = host::WireFrameStyle::CornerBox;
    img = Render(100, 100);
    EXPECT_FALSE(whiteNear(img, edgeMid));
    // Close to the corner at (1, 1) the edge is still drawn, which shows that the style left out
    // the middle and not the whole frame.
    EXPECT_TRUE(whiteNear(img, cam->WorldToScreenPoint({1, 0.9f, 0})));
    host::Screen::SetSize(1080, 1920);
}

TEST_F(RenderTest, MeshChangeRefreshesTheGpuCopy) {
    AddCamera();
    auto mesh = host::render::MakeCube(1);
    AddShape("Cube", mesh, {0, 0, 0}, Color(1, 1, 1, 1));
    scene().Load();
    auto img = Render(64, 64);
    EXPECT_GT(img.Pixel(32, 32)[0], 50);
    // Read after the first Render, so the upload that draw needed is already counted.
    const auto uploads = renderer().meshUploads();
    Render(64, 64);
    EXPECT_EQ(renderer().meshUploads(), uploads) << "unchanged mesh is not uploaded again";
    // The shape uses this same mesh object. The cube reaches 0.5 either side of its middle, so
    // after the shift it spans x from 2.5 to 3.5.
    for (auto& v : mesh->vertices) v += Vector3(3, 0, 0); // moved out of the centre
    // Direct edits to the vertex list have to be followed by this call; it is what makes the next
    // Render upload the mesh again, once.
    mesh->MarkChanged();
    img = Render(64, 64);
    EXPECT_EQ(renderer().meshUploads(), uploads + 1);
    EXPECT_LT(img.Pixel(32, 32)[0], 10);
}

TEST_F(RenderTest, CameraWithTargetTextureDrawsIntoItAndCaptureSavesPng) {
    auto* cam = AddCamera();
    cam->targetTexture = std::make_shared<host::RenderTexture>(32, 16);
    AddShape("Cube", host::render::MakeCube(1), {0, 0, 0}, Color(0, 1, 0, 1));
    scene().Load();
    EXPECT_EQ(cam->pixelWidth(), 32);
    // The size differs from the texture's, so the width of 32 below shows that the camera drew at
    // its target's size.
    Render(8, 8);
    ASSERT_EQ(cam->targetTexture->image.width, 32);
    EXPECT_GT(cam->targetTexture->image.Pixel(16, 8)[1], 60);
    EXPECT_EQ(cam->targetTexture->renderCount, 1u);

    // A cut-out capture on transparent black.
    auto shot = renderer().CaptureCamera(scene(), *cam, 40, 40, Color(0, 0, 0, 0));
    EXPECT_EQ(shot.Pixel(0, 0)[3], 0);
    EXPECT_EQ(shot.Pixel(20, 20)[3], 255);
    const auto path = (dataDir() / "shot.png").string();
    ASSERT_TRUE(shot.SavePng(path));
    host::Image back;
    ASSERT_TRUE(host::Image::LoadPng(path, back));
    EXPECT_EQ(back.width, 40);
    // PNG is lossless, so the bytes must match exactly, alpha included.
    EXPECT_EQ(back.pixels, shot.pixels);
    auto crop = shot.Crop(10, 5, 20, 30);
    EXPECT_EQ(crop.width, 20);
    EXPECT_EQ(crop.height, 30);
    // The crop starts at (10, 5), so its pixel (10, 15) is pixel (20, 20) of the full picture.
    EXPECT_EQ(crop.PixelColor(10, 15), shot.PixelColor(20, 20));
    // From 30, a block of 20 would end at 50, past the picture's 40 pixels.
    EXPECT_TRUE(shot.Crop(30, 30, 20, 20).empty()) << "a block outside the picture is refused";
    std::string why;
    EXPECT_FALSE(host::Image::LoadPng((dataDir() / "missing.png").string(), back, &why));
    EXPECT_FALSE(why.empty());
}

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST_F(RenderTest, MaterialTextureIsMappedByTheMeshUvs) {
    host::Image tex(2, 1);
    const std::uint8_t left[4] = {255, 0, 0, 255}, right[4] = {0, 0, 255, 255};
    std::copy_n(left, 4, tex.Pixel(0, 0));
    std::copy_n(right, 4, tex.Pixel(1, 0));
    const auto path = (dataDir() / "tex.png").string();
    ASSERT_TRUE(tex.SavePng(path));
    AddCamera({0, 0, -4});
    auto* cube = AddShape("Cube", host::render::MakeCube(2), {0, 0, 0}, host::Color(1, 1, 1, 1));
    cube->GetComponent<host::MeshRenderer>()->sharedMaterials[0]->texturePath = path;
    // Full white ambient light keeps the picture's colours bright without any lamp in the scene.
    // The setting is global, so it is put back right after the draw.
    host::RenderSettings::ambientLight = host::Color(1, 1, 1, 1);
    scene().Load();
    auto img = Render(64, 64);
    host::RenderSettings::ambientLight = host::Color(0.32f, 0.33f, 0.36f, 1);
    // Columns 24 and 40 are 8 pixels either side of the centre: well inside the face, yet away
    // from the middle, where the two texels may blend.
    const auto* l = img.Pixel(24, 32);
    const auto* r = img.Pixel(40, 32);
    EXPECT_GT(l[0], l[2] + 60) << "the left of the face shows the left of the picture";
    EXPECT_GT(r[2], r[0] + 60);
    // A missing picture draws the material plain and says so once.
    LogCapture log;
    cube->GetComponent<host::MeshRenderer>()->sharedMaterials[0]->texturePath = (dataDir() / "none.png").string();
    img = Render(64, 64);
    Render(64, 64);
    // The picture holds only red and blue, so green here means that the plain white material was
    // drawn.
    EXPECT_GT(img.Pixel(32, 32)[1], 60);
    int warnings = 0;
    for (auto& line : log.lines())
        if (line.find("texture") != std::string::npos) ++warnings;
    // Two frames were drawn with the missing file, so a warning per frame would give 2.
    EXPECT_EQ(warnings, 1);
}

} // namespace
} // namespace tuvo::test
