/*
 * Checks that the application can be built and started with its controllers in place, and that a
 * JSON settings file can override values in the scene. Settings are applied while building, so
 * accepted values can be read without starting the application, and a refused file yields no
 * application at all.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/SceneAssembly.h"
#include "frame/SettingController.h"
#include "net/NetEvent.h"
#include "scene/ModelController.h"
#include "scene/PlayerController.h"
#include "support/HeadlessHost.h"

namespace {

class Assembly : public tuvo::test::HeadlessHost {
protected:
    std::string error_;
};

TEST_F(Assembly, TheProgramSceneStartsWithItsControllersAndAFreshModel) {
    auto app = tuvo::app::BuildApplication({}, std::make_shared<host::ManualClock>());
    ASSERT_TRUE(app);
    tuvo::app::StartApplication(*app);
    ASSERT_NE(Config::SettingController::Instance, nullptr);
    EXPECT_EQ(Config::SettingController::Instance->version, 3) << "records are written with a version the height fix leaves alone";
    ASSERT_NE(Basic::PlayerController::Instance, nullptr);
    ASSERT_NE(Basic::PlayerController::Instance->ModelTransform(), nullptr);
    EXPECT_NE(Config::SettingController::Instance->MainCamera(), nullptr);
    EXPECT_NE(Config::SettingController::Instance->CanvasRectTransform(), nullptr);
    EXPECT_EQ(Gallery::BasicModel::ModelController::Instance->modelDict.TemplateCount(), 342u);
    // Nothing is asserted after these frames; the point is that the started scene gets through
    // them.
    for (int i = 0; i < 3; ++i) app->scene().RunFrame();
}

TEST_F(Assembly, SettingsOverrideSceneValuesAndRefuseUnknownKeys) {
    // Each call overwrites the same file, so the returned options must be used before the next
    // call.
    auto write = [&](const std::string& text) {
        auto path = dataDir() / "settings.json";
        std::ofstream(path) << text;
        tuvo::app::Options o;
        o.settingsFile = path.string();
        return o;
    };
    auto app = tuvo::app::BuildApplication(write(
        R"({"SettingController.serverType": 0, "SettingController.smoothAngle": 30.5, "NetEvent.testHost": "127.0.0.1", "NetEvent.testPort": 9000})"));
    ASSERT_TRUE(app);
    // The application is built but not started, so the components are looked up in the scene and
    // not through their Instance pointers.
    auto* s = app->scene().FindObjectOfType<Config::SettingController>();
    EXPECT_EQ(s->serverType, Config::ServerType::Test);
    EXPECT_FLOAT_EQ(s->smoothAngle, 30.5f);
    auto* net = app->scene().FindObjectOfType<Network::NetEvent>();
    EXPECT_EQ(net->settings.test.host, "127.0.0.1");
    EXPECT_EQ(net->settings.test.port, 9000);
    // The key is known but its value has the wrong type: text where a port number belongs.
    EXPECT_FALSE(tuvo::app::ApplySceneSettings(app->scene(), nlohmann::json{{"NetEvent.testPort", "x"}}, error_));
    // The first application is released before others are built.
    app.reset();

    tuvo::test::LogCapture log;
    // Three kinds of bad file are refused: an unknown key, a known key with a value of the wrong
    // type, and valid JSON that is not an object.
    EXPECT_FALSE(tuvo::app::BuildApplication(write(R"({"SettingController.nope": 1})")));
    EXPECT_TRUE(log.Contains("unknown setting"));
    EXPECT_FALSE(tuvo::app::BuildApplication(write(R"({"SettingController.version": "x"})")));
    EXPECT_FALSE(tuvo::app::BuildApplication(write("[1]")));
}

} // namespace
