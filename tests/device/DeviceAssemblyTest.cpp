// The device state in the program scene: its settings keys, its joins to the
// request layer and its hidden nickname panels.
#include <gtest/gtest.h>

#include <fstream>

#include "app/SceneAssembly.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "net/AuthManager.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

class DeviceInProgram : public HeadlessHost {};

TEST_F(DeviceInProgram, TheSceneHoldsTheDeviceStateWithItsSettingsAndPanels) {
    auto path = dataDir() / "settings.json";
    std::ofstream(path) << R"({"NetManager.echoUrl": "https://127.0.0.1:9/", "NetManager.retryInterval": 3,
                              "NetManager.maxRetryInterval": 30, "NetManager.echoTimeout": 4,
                              "NetManager.networkRequestInterval": 0.5, "NetEvent.testHost": "127.0.0.1"})";
    tuvo::app::Options options;
    options.settingsFile = path.string();
    auto app = tuvo::app::BuildApplication(options, std::make_shared<host::ManualClock>());
    ASSERT_TRUE(app);
    auto* manager = app->scene().FindObjectOfType<Network::NetManager>(true);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(app->scene().FindObjectOfType<Network::AuthManager>(true), nullptr);
    EXPECT_EQ(manager->echoUrl, "https://127.0.0.1:9/");
    EXPECT_FLOAT_EQ(manager->retryInterval, 3);
    EXPECT_FLOAT_EQ(manager->maxRetryInterval, 30);
    EXPECT_FLOAT_EQ(manager->echoTimeout, 4);
    EXPECT_FLOAT_EQ(manager->networkRequestInterval, 0.5f);

    // The request layer reads the token and the id from the device state.
    auto* net = app->scene().FindObjectOfType<Network::NetEvent>(true);
    manager->LoginToken = "tok";
    ASSERT_TRUE(net->hooks.loginToken && net->hooks.deviceId && net->hooks.ip && net->hooks.clearLoginToken &&
                net->hooks.fetchDeviceInfo && net->hooks.refreshAuth && net->hooks.internetReachable);
    EXPECT_EQ(net->hooks.loginToken(), "tok");
    EXPECT_EQ(net->hooks.deviceId(), manager->DeviceId());

    // Both panels wait hidden, each with its input and its confirm button bound.
    ASSERT_TRUE(manager->nicknameSettingPanel && manager->nicknameSettingFixedPanel);
    EXPECT_FALSE(manager->nicknameSettingPanel->gameObject().activeSelf());
    EXPECT_FALSE(manager->nicknameSettingFixedPanel->gameObject().activeSelf());
    ASSERT_TRUE(manager->nicknameInput && manager->updateNicknameButton && manager->nicknameFixedInput &&
                manager->updateNicknameFixedButton);
    EXPECT_EQ(manager->updateNicknameButton->onClick.ListenerCount(), 1u);
    EXPECT_EQ(manager->updateNicknameFixedButton->onClick.ListenerCount(), 1u);

    std::string error;
    EXPECT_FALSE(tuvo::app::ApplySceneSettings(app->scene(), nlohmann::json{{"NetManager.echoUrl", 5}}, error));
}

} // namespace
} // namespace tuvo::test
