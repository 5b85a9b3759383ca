/*
 * Puts the account panels under a canvas in the device fixture's scene and replaces the
 * controller's hooks with lambdas that write into members, so a test reads what the user would
 * have been shown. SetUp installs those hooks before Build, links the manager and auth username
 * hooks back to the controller, steps until start-up is done, and then empties tips and calls. A
 * test acts through the panel accessors or LogIn, steps frames until the peer has answered, and
 * compares the recordings. Input and browser are process-wide, so the constructor sets them and
 * the destructor puts them back.
 */
#pragma once
// The account controller with the program's panels, against the device
// server peer, with every tip, confirm window and spinner call recorded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/AccountController.h"
#include "app/AccountAssembly.h"
#include "device/DeviceFixture.h"
#include "frame/LocalizedType.h"
#include "host/input/Input.h"
#include "host/services/Browser.h"
#include "host/services/Services.h"
#include "support/ScopedEnv.h"

namespace tuvo::test {

class AccountFixture : public DeviceFixture {
protected:
    static constexpr const char* kMobile = "13800138000";

    AccountFixture() {
        host::Input::Reset();
        // Member initialisers run before the constructor body, so browser already exists here
        // although it is declared further down.
        host::Services::SetBrowser(browser);
    }
    ~AccountFixture() override {
        host::Services::SetBrowser(nullptr);
        host::Input::Reset();
    }

    void SetUp() override {
        MarkRegistered();
        auto* canvas = host::ui::CreateWidget(scene(), "Canvas", nullptr);
        canvas->AddComponent<host::ui::Canvas>();
        account = tuvo::app::BuildAccountPanels(scene(), canvas);
        auto& h = account->hooks;
        h.tip = [this](bool ok, Common::LocalizedType type) {
            tips.push_back(std::string(ok ? "ok " : "error ") + std::string(Common::LocalizedTypeName(type)));
        };
        // The confirm window is not answered here. A test presses its button by calling
        // confirmSubmit, and leaving it uncalled means the user has not agreed.
        h.confirm = [this](const std::string& text, std::function<void()> onSubmit) {
            confirmText = text;
            confirmSubmit = std::move(onSubmit);
        };
        h.loading = [this](float s) { spinner.push_back(s); };
        h.stopLoading = [this] { ++spinnerStops; };
        h.updateToolsUsername = [this] { calls.push_back("tools username"); };
        h.copyToClipboard = [this](const std::string& text) { copied = text; };
        Build();
        manager->hooks.updateUsername = [this] { account->UpdateUsername(); };
        auth->hooks.updateUsername = [this] { account->UpdateUsername(); };
        ASSERT_TRUE(StepUntil([&] { return StartUpDone(); }));
        Settle();
        // Spinner recordings are not cleared, so a test that compares the whole spinner list also
        // covers start-up.
        tips.clear();
        calls.clear();
    }

    Account::LoginPanel& login() { return *account->loginPanel; }
    Account::BindMobilePanel& bind() { return *account->bindMobilePanel; }
    Account::AccountInfoPanel& info() { return *account->accountInfoPanel; }
    Account::WithdrawToAlipayPanel& withdraw() { return *account->withdrawToAlipayPanel; }
    Account::FeedbackPanel& feedback() { return *account->feedbackPanel; }
    Account::AccountDeletePanel& deletion() { return *account->accountDeletePanel; }

    bool HasTip(const std::string& tip) const { return std::find(tips.begin(), tips.end(), tip) != tips.end(); }
    // Looks through the tips since the last clear, so an equal tip from an earlier step satisfies
    // it at once. Clear tips first when the same one is expected twice.
    bool WaitTip(const std::string& tip) {
        return StepUntil([&] { return HasTip(tip); });
    }
    // Logs in through the login panel with the peer's check code.
    void LogIn(const std::string& mobile = kMobile) {
        server.RegisterMobile(mobile);
        account->ShowLogin();
        // The spaces around number and code are deliberate: the login has to trim both for the
        // peer to accept them.
        login().SetLoginInfo("  " + mobile + " ", std::string(" ") + DeviceServerPeer::kCheckCode);
        login().Login();
        // A failed assertion here leaves LogIn but not the test that called it.
        ASSERT_TRUE(StepUntil([&] { return manager->LoginToken == server.TokenOf(mobile) && manager->BoundMobile == mobile; }));
        Settle(10);
    }

    std::shared_ptr<host::MemoryBrowser> browser = std::make_shared<host::MemoryBrowser>();
    Account::AccountController* account = nullptr;
    std::vector<std::string> tips;
    std::vector<float> spinner;
    int spinnerStops = 0;
    std::string confirmText;
    std::function<void()> confirmSubmit;
    std::string copied;
};

} // namespace tuvo::test
