#include <gtest/gtest.h>

#include "host/core/Screen.h"
#include "host/render/Image.h"
#include "host/render/RenderTexture.h"
#include "StoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;

class Preview : public StoreScene {
protected:
    host::Image Load(const std::string& name) {
        host::Image img;
        EXPECT_TRUE(host::Image::LoadPng((Screenshots() / name).string(), img)) << name;
        return img;
    }
    std::string Shot() { return Await(capture->CaptureScreenShot()); }
};

TEST_F(Preview, TheTransparentPictureShowsTheModelOnAClearBackground) {
    AddShape("A", {0, 0, 0});
    const std::string name = Shot();
    ASSERT_FALSE(name.empty());
    const host::Image img = Load(name);
    EXPECT_EQ(name.substr(0, 7 + std::to_string(img.width).size() + 1 + std::to_string(img.height).size()),
              "screen_" + std::to_string(img.width) + "x" + std::to_string(img.height));
    // The model fills the middle; the margin around it stays clear.
    const auto* centre = img.Pixel(img.width / 2, img.height / 2);
    EXPECT_EQ(centre[3], 255);
    EXPECT_GT(centre[0], centre[2] + 40) << "the shape's red, lit";
    for (auto [x, y] : {std::pair{1, 1}, std::pair{img.width - 2, 1}, std::pair{1, img.height - 2},
                        std::pair{img.width - 2, img.height - 2}})
        EXPECT_EQ(img.Pixel(x, y)[3], 0) << x << "," << y;
    // Scaled to 1.5 units across, a unit cube fills about the same part of
    // the screen as a 1.5 cube would; the picture is that part plus 20 px on each side.
    const host::Vector3 a = camera->WorldToScreenPoint({-0.75f, -0.75f, 0});
    const host::Vector3 b = camera->WorldToScreenPoint({0.75f, 0.75f, 0});
    EXPECT_NEAR(img.width, (b.x - a.x) + 40, 3);
    EXPECT_NEAR(img.height, (b.y - a.y) + 40, 3);
    EXPECT_EQ(root().localScale(), host::Vector3(1)) << "the model is back at its scale";
}

TEST_F(Preview, TheModelIsScaledForTheShotAboutItsCentreAndBackAfterwards) {
    auto& t = AddShape("Long", {0.5f, 0.25f, 0}, {3, 1, 1});
    const host::Vector3 before = t.position();
    host::Vector3 scaleDuring{0}, centreDuring{0};
    graphics->onCapture = [&] {
        scaleDuring = root().localScale();
        centreDuring = t.position();
    };
    ASSERT_FALSE(Shot().empty());
    EXPECT_NEAR(scaleDuring.x, 0.5f, 1e-5f);
    EXPECT_NEAR(scaleDuring.y, 0.5f, 1e-5f);
    EXPECT_NEAR(glm::length(centreDuring - before), 0, 1e-5f) << "the bounds centre stays where it was";
    EXPECT_EQ(root().localScale(), host::Vector3(1));
    EXPECT_NEAR(glm::length(t.position() - before), 0, 1e-5f);

    // Without the fixed size the model is taken as it is.
    capture->enableFixedSize = false;
    ASSERT_FALSE(Shot().empty());
    EXPECT_EQ(scaleDuring, host::Vector3(1));
}

TEST_F(Preview, PicturesAtTheScreensEdgesLoseTheirOuterMargin) {
    capture->enableFixedSize = false;
    // Without perspective the model's outline is exactly the rectangle the cut is made around.
    camera->orthographic = true;
    camera->orthographicSize = 3;
    // Entirely off screen: the 100 x 100 fallback area from the bottom-left corner.
    auto& far = AddShape("Far", {40, 0, 0});
    std::string name = Shot();
    EXPECT_EQ(Load(name).width, 110);
    EXPECT_EQ(Load(name).height, 110);
    EXPECT_EQ(name.find("screen_110x110_"), 0u);

    // Near the left edge: less than 20 px on that side.
    far.SetLocalPosition({0, 0, 0});
    const host::Vector3 left = camera->ScreenToWorldPoint({3, 240, 6});
    far.SetPosition({left.x + 0.5f, 0, 0});
    const host::Image img = Load(Shot());
    int firstOpaque = -1;
    for (int x = 0; x < img.width && firstOpaque < 0; ++x)
        if (img.Pixel(x, img.height / 2)[3] == 255) firstOpaque = x;
    EXPECT_GE(firstOpaque, 0);
    EXPECT_LT(firstOpaque, 20);
    const int lastOpaque = [&] {
        for (int x = img.width - 1; x >= 0; --x)
            if (img.Pixel(x, img.height / 2)[3] == 255) return x;
        return -1;
    }();
    EXPECT_NEAR(img.width - 1 - lastOpaque, 20, 2) << "the right margin is whole";
}

TEST_F(Preview, AFailedCaptureLeavesTheModelAndTheBackgroundAsTheyWere) {
    auto* background = scene().CreateGameObject("Background");
    capture->meshBackground = background;
    AddShape("A", {0.3f, 0, 0}, {2, 1, 1});
    const host::Vector3 position = root().localPosition();
    bool hidden = false;
    graphics->onCapture = [&] {
        hidden = !background->activeSelf();
        throw std::runtime_error("the GPU went away");
    };
    EXPECT_THROW(Shot(), std::runtime_error);
    EXPECT_TRUE(hidden) << "the background is hidden for the shot";
    EXPECT_TRUE(background->activeSelf());
    EXPECT_EQ(root().localScale(), host::Vector3(1));
    EXPECT_EQ(root().localPosition(), position);
    EXPECT_TRUE(FilesIn(Screenshots()).empty());

    // Nothing to draw with at all: the save stops and writes nothing.
    graphics->onCapture = nullptr;
    host::render::Graphics::SetCurrent(nullptr);
    {
        LogCapture log;
        Run(gallery->SaveCreation());
        EXPECT_TRUE(log.Contains("could not be saved"));
    }
    EXPECT_TRUE(FilesIn(Creations()).empty());
    EXPECT_TRUE(FilesIn(Screenshots()).empty());
    EXPECT_TRUE(background->activeSelf());
    EXPECT_EQ(root().localScale(), host::Vector3(1));
    EXPECT_EQ(gallery->KnownCount(), 0u);
    EXPECT_TRUE(tipsOk.empty());
}

TEST_F(Preview, TheOpaqueCaptureTakesWhatTheSecondCameraDrew) {
    AddShape("A");
    auto* go = scene().CreateGameObject("ShotCamera");
    go->transform().SetPosition({0, 0, -4});
    auto* cam = go->AddComponent<host::Camera>();
    cam->backgroundColor = host::Color(0, 0, 1, 1);
    cam->targetTexture = std::make_shared<host::RenderTexture>(64, 48);
    cam->SetEnabled(false);
    capture->screenShotCamera = cam;
    capture->captureType = Common::Util::CaptureType::Opaque;

    // With no frame drawn the capture fails and the camera is switched off again.
    EXPECT_THROW(Shot(), std::runtime_error);
    EXPECT_FALSE(cam->enabled());

    scene().SetRenderer([this] { Render(32, 32); });
    const std::string name = Shot();
    EXPECT_EQ(name.find("screen_64x48_"), 0u);
    const host::Image img = Load(name);
    ASSERT_EQ(img.width, 64);
    EXPECT_EQ(img.Pixel(1, 1)[3], 255);
    EXPECT_GT(img.Pixel(1, 1)[2], 200) << "the camera's own background";
    EXPECT_GT(img.Pixel(32, 24)[0], 100) << "the model";
    EXPECT_FALSE(cam->enabled());
    scene().SetRenderer(nullptr);
}

} // namespace
} // namespace tuvo::test
