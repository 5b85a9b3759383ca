// The check code with its countdown, login, binding and the cross-over between them.
#include <gtest/gtest.h>

#include "AccountFixture.h"

namespace tuvo::test {
namespace {

using Account::CountdownPanel;
using Json = Network::Json;

class SignIn : public AccountFixture {
protected:
    // Withdrawal and deletion are included because the four panels share one countdown held by the
    // controller.
    std::vector<CountdownPanel*> Countdowns() { return {&login(), &bind(), &withdraw(), &deletion()}; }
    // The panel's name is added to a failure, since the loop would otherwise not tell which of the
    // four was out of step.
    void ExpectLabels(const std::string& label, bool usable) {
        for (auto* p : Countdowns()) {
            EXPECT_EQ(p->sendCheckCodeShowArea->text, label) << p->gameObject().name();
            EXPECT_EQ(p->sendCheckCodeButton->interactable, usable) << p->gameObject().name();
        }
    }
};

TEST_F(SignIn, MobileNumbersAreElevenDigitsStartingWithOne) {
    // The last entry starts with a full-width digit, which looks like a 1 but is not an ASCII
    // digit. Surrounding spaces are refused too, so callers have to trim before they ask.
    const std::pair<const char*, bool> cases[] = {
        {"13800138000", true},  {"19999999999", true},   {"23800138000", false}, {"1380013800", false},
        {"138001380000", false}, {"1380013800a", false}, {"", false},            {"   ", false},
        {" 13800138000", false}, {"13800138000 ", false}, {"１3800138000", false},
    };
    for (auto& [text, ok] : cases) EXPECT_EQ(account->IsMobile(text), ok) << "\"" << text << "\"";
    // End of editing takes the text as typed; send and submit trim it.
    login().Show();
    login().EndMobileInput(" 13800138000");
    EXPECT_FALSE(login().sendCheckCodeButton->interactable);
    login().EndMobileInput("13800138000");
    EXPECT_TRUE(login().sendCheckCodeButton->interactable);
    login().SetLoginInfo(" 13800138000 ", "");
    login().SendCheckCode();
    EXPECT_TRUE(account->Sending());
    ASSERT_TRUE(StepUntil([&] { return server.Count("fetch_check_code_unchecked") == 1; }));
    // The field held spaces around the number, but the request must carry it trimmed.
    EXPECT_EQ(server.Bodies("fetch_check_code_unchecked")[0]["mobile"], "13800138000");
    // The number is valid here and the code empty, so this reaches the code check; the next
    // attempt has a code and fails on the number instead.
    login().Login();
    EXPECT_EQ(tips.back(), "error CheckCodeIsEmpty");
    login().SetLoginInfo("2380013800", "1234");
    login().Login();
    EXPECT_EQ(tips.back(), "error InvalidMobile");
    Settle(10);
    // Neither refused login may have reached the peer, even after some more frames.
    EXPECT_EQ(server.Count("mobile_login_unchecked"), 0u);
}

TEST_F(SignIn, OneCountdownTicksOnAllFourPanelsAndASecondSendDoesNothing) {
    // Frame time is capped at this value, so without raising it a step of half a second could
    // count for less and the ticks would come later.
    scene().time().maximumDeltaTime = 1; // whole half-second frames
    account->SendCheckCode(kMobile);
    ExpectLabels("60 s", false);
    // At half a second a frame the first tick is on frame three (the rest over a second is dropped).
    const std::pair<int, const char*> frames[] = {{1, "60 s"}, {2, "60 s"}, {3, "59 s"}, {4, "59 s"}, {5, "59 s"}, {6, "58 s"}};
    // A tick needs more than a full second: the sum is 0.5, 1.0 and then 1.5 on frame three, where
    // it ticks and starts from zero. The next three frames repeat this, so 58 appears on frame
    // six.
    for (auto& [frame, label] : frames) {
        Step(0.5);
        EXPECT_EQ(login().sendCheckCodeShowArea->text, label) << "frame " << frame;
        EXPECT_EQ(deletion().sendCheckCodeShowArea->text, label) << "frame " << frame;
    }
    account->SendCheckCode("13912345678");
    // The second number is ignored while the countdown runs. A restart would have put the time
    // back to 60.
    EXPECT_EQ(account->TimeLeft(), 58);
    ASSERT_TRUE(WaitTip("ok SendCheckCodeSuccessfully"));
    Settle(10);
    EXPECT_EQ(server.Count("fetch_check_code_unchecked"), 1u);
    // The submit buttons appear once a code went out.
    EXPECT_TRUE(login().loginButton->gameObject().activeSelf());
    EXPECT_TRUE(bind().bindButton->gameObject().activeSelf());
    // At 0.6 s a frame the sum passes one second on the second frame, so a tick takes two frames
    // and the remaining 58 need about 116. The limit of 200 ends the loop if the countdown hangs.
    for (int i = 0; i < 200 && account->Sending(); ++i) Step(0.6);
    EXPECT_FALSE(account->Sending());
    ExpectLabels("发送验证码", true);
}

TEST_F(SignIn, ACheckCodeErrorOrALostRequestRestoresAllFourPanels) {
    // Error is an answer that reports failure and Close is no answer at all. Both must end the
    // countdown, or the user would have to wait out the minute before trying again.
    for (auto answer : {DeviceServerPeer::Answer::Error, DeviceServerPeer::Answer::Close}) {
        tips.clear();
        server.SetAnswer("fetch_check_code_unchecked", answer);
        deletion().Show();
        // Moves the deletion panel on to its second step before the code is requested.
        deletion().Next();
        account->SendCheckCode(kMobile);
        // In the second round this also shows that the first failure left sending possible again.
        ExpectLabels("60 s", false);
        ASSERT_TRUE(WaitTip("error SendCheckCodeFailed"));
        EXPECT_FALSE(account->Sending());
        ExpectLabels("发送验证码", true);
    }
}

TEST_F(SignIn, ALoginStoresTheTokenAndTheRecordFillsThePanels) {
    info().Show();
    EXPECT_EQ(info().mobileShowArea->text, "138****0000"); // the peer's record before the login
    LogIn();
    EXPECT_FALSE(login().IsShown());
    EXPECT_FALSE(account->Sending());
    // The number and code were typed with spaces around them, and the body has them trimmed.
    EXPECT_EQ(server.Bodies("mobile_login_unchecked").at(0).dump(),
              R"({"mobile":"13800138000","code":"246810","ip":"203.0.113.7","device_id":"mac-1"})");
    EXPECT_EQ(info().mobileShowArea->text, "138****8000");
    EXPECT_EQ(info().usernameShowArea->text, "小明");
    EXPECT_EQ(info().learnCoinsShowArea->text, "123.45");
    EXPECT_EQ(info().incomeShowArea->text, "￥8");
    EXPECT_TRUE(info().logoutButton->gameObject().activeSelf());
    EXPECT_FALSE(info().loginButton->gameObject().activeSelf());
    EXPECT_GT(CountCalls("tools username"), 0u);
    EXPECT_TRUE(StepUntil([&] { return server.Count("find_own_auth") >= 2; }));
    // Logging out clears the token and the panel follows the record.
    info().Logout();
    // Logging out only asks at first; the token is dropped when the window is confirmed.
    EXPECT_EQ(confirmText, "退出当前账号？");
    confirmSubmit();
    EXPECT_FALSE(manager->LoginToken);
    // The token goes at once, but the buttons change only after later frames, so this has to wait.
    ASSERT_TRUE(StepUntil([&] { return info().loginButton->gameObject().activeSelf(); }));
    EXPECT_EQ(info().mobileShowArea->text, "未绑定");
    EXPECT_FALSE(info().deleteAccountButton->gameObject().activeSelf());
}

TEST_F(SignIn, AWrongCodeKeepsTheFormAndASuccessWithoutTokenLogsNobodyIn) {
    server.RegisterMobile(kMobile);
    account->ShowLogin();
    login().SetLoginInfo(kMobile, "000000");
    login().Login();
    ASSERT_TRUE(WaitTip("error InvalidCheckCode"));
    // The form stays open after a wrong code, so the user can correct it without typing the number
    // again.
    EXPECT_TRUE(login().IsShown());
    // Feeds the reply straight to the handler. It claims success but has no token, so it is
    // treated as a connection error and the panel stays open.
    account->OnCompleted(Network::EventBusType::MobileLogin, Json::parse(R"({"data":{"success":true}})"));
    EXPECT_EQ(tips.back(), "error NetConnectError");
    EXPECT_TRUE(login().IsShown());
    EXPECT_FALSE(manager->LoginToken);
    // Replies of the wrong shape fail quietly.
    for (const char* body : {R"({"data":{"success":"yes"}})", R"({"data":[1]})", R"({"data":{"success":false,"code":"1"}})", "{}"})
        account->OnCompleted(Network::EventBusType::MobileLogin, Json::parse(body));
    EXPECT_TRUE(login().IsShown());
    // One of those replies has its code as the text 1. Had it been accepted as the number 1, it
    // would have opened the offer to bind the device.
    EXPECT_TRUE(confirmText.empty());
}

TEST_F(SignIn, CodeOneCrossesBetweenLoginAndBindingBothWays) {
    // Not registered: the login offers binding with the same number and code.
    account->ShowLogin();
    // The spaces around the code test that the trimmed value is what the cross-over remembers and
    // sends on.
    login().SetLoginInfo(kMobile, " 135790 ");
    server.ForceCode("mobile_login_unchecked", 1);
    server.ForceCode("device_bind_mobile_unchecked", 1);
    login().Login();
    ASSERT_TRUE(StepUntil([&] { return !confirmText.empty(); }));
    EXPECT_EQ(confirmText, "该手机号还未注册，是否绑定当前设备？");
    EXPECT_FALSE(login().IsShown());
    // Emptied so that the wait further down sees the next window and not this one. The same is
    // done before the second confirmation.
    confirmText.clear();
    confirmSubmit();
    // Confirming binds directly with the number and code already typed, without showing the
    // binding form.
    EXPECT_FALSE(bind().IsShown());
    ASSERT_TRUE(StepUntil([&] { return server.Count("device_bind_mobile_unchecked") == 1; }));
    EXPECT_EQ(server.Bodies("device_bind_mobile_unchecked")[0].dump(),
              R"({"device_id":"mac-1","mobile":"13800138000","code":"135790","ip":"203.0.113.7"})");
    // Bound elsewhere: the binding offers a login, which answers code 1 again.
    ASSERT_TRUE(StepUntil([&] { return !confirmText.empty(); }));
    EXPECT_EQ(confirmText, "该手机号已绑定其它设备，是否登录？");
    confirmText.clear();
    confirmSubmit();
    ASSERT_TRUE(StepUntil([&] { return server.Count("mobile_login_unchecked") == 2; }));
    // The second login reuses the code that has by now passed through the binding, so the values
    // survive both crossings.
    EXPECT_EQ(server.Bodies("mobile_login_unchecked")[1]["code"], "135790");
    ASSERT_TRUE(StepUntil([&] { return !confirmText.empty(); }));
    // The offer comes back after a full round, so neither direction uses up the other.
    EXPECT_EQ(confirmText, "该手机号还未注册，是否绑定当前设备？");
}

TEST_F(SignIn, ABindingClosesItsPanelAndKeepsTheBindingsToken) {
    account->ShowBindMobile();
    // A different number from the other tests, so that its token cannot be confused with the one
    // for the usual mobile.
    bind().SetBindInfo("13912345678", DeviceServerPeer::kCheckCode);
    bind().BindMobile();
    ASSERT_TRUE(StepUntil([&] { return manager->LoginToken.has_value(); }));
    EXPECT_EQ(*manager->LoginToken, server.TokenOf("13912345678"));
    EXPECT_FALSE(bind().IsShown());
    // The bound number is waited for separately, because it need not be there yet when the token
    // is.
    ASSERT_TRUE(StepUntil([&] { return manager->BoundMobile == "13912345678"; }));
}

TEST_F(SignIn, ALoginThatGetsNoReplyShowsTheConnectionError) {
    server.SetAnswer("mobile_login_unchecked", DeviceServerPeer::Answer::Close);
    // Called on the controller itself with no panel open, so the error tip cannot depend on the
    // form.
    account->Login(kMobile, "1");
    ASSERT_TRUE(WaitTip("error NetConnectError"));
    // A single spinner call. As SetUp does not clear this list, it also shows that start-up made
    // none.
    EXPECT_EQ(spinner, std::vector<float>{0.8f});
}

} // namespace
} // namespace tuvo::test
