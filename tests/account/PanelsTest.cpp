// Withdrawal, feedback, deletion, the web pages and the income record pages.
#include <gtest/gtest.h>

#include "AccountFixture.h"

namespace tuvo::test {
namespace {

using Json = Network::Json;

class Panels : public AccountFixture {
protected:
    // Amounts are in hundredths, so the defaults allow withdrawals from 10 to 500. This writes to
    // the manager directly and leaves the peer's record as it is.
    void SetIncome(int income, int down = 1000, int up = 50000) {
        manager->CreationIncome = income;
        manager->WithdrawAmountDown = down;
        manager->WithdrawAmountUp = up;
        manager->BoundMobile = kMobile;
    }
    // Filling without notification keeps the fields' callbacks from running, so the checks in
    // Withdraw are the ones under test and not those at the end of editing.
    void FillWithdrawal(const std::string& amount) {
        withdraw().alipayIdentityInputArea->SetTextWithoutNotify("pay@example.com");
        withdraw().alipayIdentityNameInputArea->SetTextWithoutNotify("张三");
        withdraw().checkCodeInputArea->SetTextWithoutNotify(DeviceServerPeer::kCheckCode);
        withdraw().withdrawAmountInputField->SetTextWithoutNotify(amount);
    }
    // Makes rows newest first, one second apart: row 0 is at 10:00:59 on the 28th, row 59 at
    // 10:00:00, and row 60 starts again at second 59 on the 27th. Row 0 is the negative one, so a
    // test can recognise the newest record. Use first to continue the series from a later row.
    std::vector<Json> Rows(int n, int first = 0) {
        std::vector<Json> rows;
        for (int i = first; i < first + n; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2024-03-%02dT10:00:%02d", 28 - i / 60, 59 - i % 60);
            rows.push_back({{"record_value", i == 0 ? -250 : 1000}, {"origin_income", 2000}, {"record_time", time}});
        }
        return rows;
    }
    int RowCount() { return account->accountIncomeRecordListShowArea->content->gameObject().transform().childCount(); }
};

TEST_F(Panels, WithdrawalLimitsAndTheExactAmountSent) {
    auto record = server.Record();
    // The peer is given the same income as the manager, so both sides agree on what can be
    // withdrawn.
    record["creation_income"] = 2000;
    server.SetRecord(record);
    SetIncome(2000);
    account->ShowWithdrawPanel();
    ASSERT_TRUE(withdraw().IsShown());
    // The upper end is the smaller of income and configured maximum: 2000 against 50000 gives 20.
    // The lower end is the minimum of 1000, shown as 10.
    EXPECT_EQ(withdraw().withdrawAmountPlaceholder->text, "可提现金额范围￥【10~20】");
    EXPECT_EQ(withdraw().mobileShowArea->text, "138****8000");
    // 25 and 20.01 lie above the income of 20, 5 and 0.29 lie below the minimum of 10, and the
    // last kind cannot be read as an amount. Each kind has its own tip.
    const std::pair<const char*, const char*> typed[] = {
        {"25", "error WithdrawAmountIsInvalid"}, {"5", "error NotSupportWithdraw"}, {"0.29", "error NotSupportWithdraw"},
        {"NaN", "error InputError"},             {"1e3", "error InputError"},     {"20.01", "error WithdrawAmountIsInvalid"},
    };
    for (auto& [text, tip] : typed) {
        tips.clear();
        withdraw().withdrawAmountInputField->SetTextWithoutNotify(text);
        withdraw().EndWithdrawAmountInput(text);
        // Comparing the whole list also proves that one mistake gives one tip and not several.
        EXPECT_EQ(tips, std::vector<std::string>{tip}) << text;
        // A refused amount is wiped from the field, so it cannot be submitted afterwards.
        EXPECT_EQ(withdraw().withdrawAmountInputField->text(), "") << text;
    }
    for (const char* ok : {"12.5", "19.99"}) {
        tips.clear();
        withdraw().withdrawAmountInputField->SetTextWithoutNotify(ok);
        withdraw().EndWithdrawAmountInput(ok);
        EXPECT_TRUE(tips.empty()) << ok;
        EXPECT_EQ(withdraw().withdrawAmountInputField->text(), ok);
    }
    // The button checks the amount again, so NaN typed and pressed at once sends nothing.
    FillWithdrawal("NaN");
    withdraw().Withdraw();
    EXPECT_EQ(tips.back(), "error InputError");
    FillWithdrawal("12.5");
    withdraw().Withdraw();
    ASSERT_TRUE(WaitTip("ok AlipayWithdrawSuccessfully"));
    // Element 0 is the first request the peer received. It carries 1250, so the NaN attempt before
    // it sent nothing. The dump also fixes the order of the members.
    EXPECT_EQ(server.Bodies("withdraw_cash_to_alipay").at(0).dump(),
              R"({"device_id":"mac-1","mobile":"13800138000","code":"246810","withdraw_amount":1250,)"
              R"("alipay_identity":"pay@example.com","alipay_identity_name":"张三","ip":"203.0.113.7"})");
    EXPECT_FALSE(withdraw().IsShown());
    EXPECT_EQ(spinner.back(), 5.0f);
}

TEST_F(Panels, WithdrawalReplyCodes) {
    // The stays member says whether the form remains open. Codes 2 and 5 concern something the
    // user can correct, so the panel stays and the countdown goes on; codes 6 and 9 end the
    // attempt, closing the panel and stopping the countdown.
    const struct {
        int code;
        const char* tip;
        bool stays;
    } cases[] = {{2, "error InvalidCheckCode", true},
                 {5, "error AlipayPayeeNotExist", true},
                 {6, "error AlipayWithdrawNotInstant", false},
                 {9, "error InvalidRequest", false}};
    for (auto& c : cases) {
        SetIncome(2000);
        server.ForceCode("withdraw_cash_to_alipay", c.code);
        account->ShowWithdrawPanel();
        // Starts a countdown, so that Sending can show afterwards whether the reply stopped it.
        account->SendCheckCode(kMobile);
        FillWithdrawal("19.99");
        tips.clear();
        withdraw().Withdraw();
        ASSERT_TRUE(WaitTip(c.tip)) << c.code;
        EXPECT_EQ(withdraw().IsShown(), c.stays) << c.code;
        EXPECT_EQ(account->Sending(), c.stays) << c.code;
        // For codes 2 and 5 the countdown is still running, and a second send during it would be
        // ignored, so it is ended by hand before the next case.
        account->ResetSendCodeButton();
        withdraw().Hide();
    }
    // 19.99 must arrive as 1999; a floating-point product cut to an integer would have sent 1998.
    EXPECT_EQ(server.Bodies("withdraw_cash_to_alipay").back()["withdraw_amount"], 1999);
}

TEST_F(Panels, WithdrawalDoesNotOpenBelowTheMinimumOrWithoutAMobile) {
    // 500 is below the default minimum of 1000, so the panel is refused before it opens.
    SetIncome(500);
    account->ShowWithdrawPanel();
    EXPECT_FALSE(withdraw().IsShown());
    EXPECT_EQ(tips.back(), "error NotSupportWithdraw");
    SetIncome(2000);
    // A number of blanks counts as not bound, the same as a missing one.
    manager->BoundMobile = "  ";
    account->ShowWithdrawPanel();
    EXPECT_FALSE(withdraw().IsShown());
    EXPECT_EQ(tips.back(), "error DeviceHasNotBoundMobile");
}

TEST_F(Panels, FeedbackClosesOnlyOnACompletedReply) {
    account->OpenFeedback();
    // Both fields are still empty, so this is refused on the spot with no wait for the peer.
    feedback().CommitFeedback();
    EXPECT_EQ(tips.back(), "error InputError");
    server.SetAnswer("commit_device_feedback", DeviceServerPeer::Answer::Error);
    feedback().subjectInputArea->SetText("颜色");
    feedback().descInputArea->SetText("想要更多颜色");
    feedback().CommitFeedback();
    // The button is off while the request is under way, which stops a second press from sending
    // the feedback twice.
    EXPECT_FALSE(feedback().commitFeedbackButton->interactable);
    ASSERT_TRUE(WaitTip("error NetConnectError"));
    EXPECT_TRUE(feedback().IsShown());
    EXPECT_TRUE(feedback().commitFeedbackButton->interactable);
    // After a failure the typed text must survive, so that the user can press again without
    // writing it anew.
    EXPECT_EQ(feedback().descInputArea->text(), "想要更多颜色");
    server.SetAnswer("commit_device_feedback", DeviceServerPeer::Answer::Normal);
    feedback().CommitFeedback();
    ASSERT_TRUE(WaitTip("ok ThankYouForYourKindFeedback"));
    EXPECT_FALSE(feedback().IsShown());
    EXPECT_EQ(server.Bodies("commit_device_feedback").back().dump(),
              R"({"device_id":"mac-1","subject":"颜色","desc":"想要更多颜色","ip":"203.0.113.7"})");
    account->customerServiceContact = "QQ: 12345";
    feedback().CopyQQToClipboard();
    EXPECT_EQ(copied, "QQ: 12345");
}

TEST_F(Panels, DeletionIsTwoStepsAndCarriesTheLoginTokenAsDeviceId) {
    account->DeleteAccount();
    EXPECT_TRUE(deletion().firstStep->activeSelf());
    EXPECT_FALSE(deletion().nextStep->activeSelf());
    // The button to the second step stays off until the terms are ticked.
    EXPECT_FALSE(deletion().nextButton->interactable);
    deletion().readTermToggle->SetIsOn(true);
    EXPECT_TRUE(deletion().nextButton->interactable);
    deletion().Next();
    EXPECT_TRUE(deletion().nextStep->activeSelf());
    // Without a login there is nothing to delete, and nothing is sent.
    deletion().checkCodeInput->SetText(DeviceServerPeer::kCheckCode);
    deletion().ConfirmToDeleteAccount();
    EXPECT_EQ(tips.back(), "error InvalidRequest");
    // Gives a wrongly sent request time to reach the peer; without these frames a count of zero
    // would prove little.
    Settle(10);
    EXPECT_EQ(server.Count("delete_account"), 0u);

    LogIn();
    // Copied as a string because the manager's token is cleared by the deletion, and the expected
    // body below still needs it.
    const std::string token = *manager->LoginToken;
    account->DeleteAccount();
    // Opening the panel again starts over: the tick from the first round is gone.
    EXPECT_FALSE(deletion().readTermToggle->isOn());
    deletion().readTermToggle->SetIsOn(true);
    deletion().Next();
    deletion().ConfirmToDeleteAccount();
    // The check code typed in the first round is gone as well, which is why this press finds the
    // form incomplete.
    EXPECT_EQ(tips.back(), "error IncompleteFormInput");
    deletion().checkCodeInput->SetText(std::string(" ") + DeviceServerPeer::kCheckCode);
    deletion().ConfirmToDeleteAccount();
    ASSERT_TRUE(WaitTip("ok DeleteAccountSuccessfully"));
    EXPECT_EQ(server.Bodies("delete_account").at(0).dump(),
              R"({"device_id":")" + token + R"(","code":"246810","ip":"203.0.113.7"})");
    // Deleting the account also logs the device out, and the peer no longer holds a token for the
    // number.
    EXPECT_FALSE(manager->LoginToken);
    EXPECT_FALSE(deletion().IsShown());
    EXPECT_EQ(server.TokenOf(kMobile), "");
}

TEST_F(Panels, PagesOpenOnTheWebHostOnlyOverHttps) {
    // This host has no slash at its end, yet the opened addresses have one before the page name,
    // so the controller supplies it when joining.
    account->webHost = "https://web.example.com";
    info().OpenUserTerm();
    info().OpenPrivacyPolicy();
    deletion().OpenUserTermAboutAccountDelete();
    EXPECT_EQ(browser->opened, (std::vector<std::string>{"https://web.example.com/useTerm.html",
                                                         "https://web.example.com/privacyPolicy.html",
                                                         "https://web.example.com/accountDelete.html"}));
    account->webHost = "http://web.example.com/";
    info().OpenUserTerm();
    account->webHost = "file:///etc/";
    info().OpenUserTerm();
    // The count is still 3, so neither the plain http host nor the file address was passed on to
    // the browser.
    EXPECT_EQ(browser->opened.size(), 3u);
}

TEST_F(Panels, IncomePagesFollowTheCursorAndStopAtAShortPage) {
    // The rows show local time, so the zone is fixed at UTC to make the expected texts independent
    // of the machine.
    ScopedEnv tz(std::map<std::string, std::optional<std::string>>{{"TZ", "UTC0"}});
    tzset();
    auto rows = Rows(18);
    // A row without its value is skipped; it still counts toward a full page.
    rows.insert(rows.begin() + 3, Json{{"origin_income", 1}, {"record_time", "2024-03-28T10:00:56.5"}});
    // There are 19 records: 18 good ones and the incomplete one in fourth place. The first page
    // has 10 records and shows 9; the second has the remaining 9, and being shorter than 10 it is
    // the last.
    server.SetIncomeRecords(rows);
    settings->fixedRefreshInterval = 0.1f;
    account->ViewIncomeRecordList();
    EXPECT_FALSE(info().IsShown());
    ASSERT_TRUE(StepUntil([&] { return server.Count("page_query_income_record_list") >= 2 && !account->IncomeListLoading(); }));
    auto bodies = server.Bodies("page_query_income_record_list");
    EXPECT_EQ(bodies[0].dump(), R"({"device_id":"mac-1","pageSize":10,"ip":"203.0.113.7"})");
    // The first request has no cursor. The second carries the time of the last record received:
    // the first page ends with row 8 of the series, whose second is 59 minus 8, hence 51.
    EXPECT_EQ(bodies[1]["last_time"], "2024-03-28T10:00:51");
    EXPECT_EQ(RowCount(), 9 + 9);
    EXPECT_FALSE(account->HasNextPage());
    auto& first = *account->accountIncomeRecordListShowArea->content->gameObject().transform().GetChild(0);
    EXPECT_EQ(first.gameObject().GetComponent<Account::AccountIncomeRecord>()->recordInfoText->text,
              "<color=red>2024年03月28日 10:00 账户收益 <b>-</b> ￥2.5</color>");
    auto& second = *account->accountIncomeRecordListShowArea->content->gameObject().transform().GetChild(1);
    EXPECT_EQ(second.gameObject().GetComponent<Account::AccountIncomeRecord>()->RecordValue, 1000);
    Settle(30);
    // The short page ended the list, so more frames bring no third request.
    EXPECT_EQ(server.Count("page_query_income_record_list"), 2u);
    // Reopening asks for the first page again and replaces the rows.
    account->ViewIncomeRecordList();
    ASSERT_TRUE(StepUntil([&] { return server.Count("page_query_income_record_list") >= 3 && !account->IncomeListLoading(); }));
    Settle(10);
    // If the old rows had been kept, the count would have grown past 18.
    EXPECT_EQ(RowCount(), 9 + 9);
}

TEST_F(Panels, NoPageIsAskedForWhileAFingerIsOnTheList) {
    // 25 records fill more than two pages, so the missing second request can only be due to the
    // finger.
    server.SetIncomeRecords(Rows(25));
    account->ViewIncomeRecordList();
    host::Input::FingerDown(0, {10, 10});
    // The finger does not hold up a request already on its way: the first page still arrives and
    // is shown.
    ASSERT_TRUE(StepUntil([&] { return RowCount() == 10 && !account->IncomeListLoading(); }));
    Settle(30);
    EXPECT_EQ(server.Count("page_query_income_record_list"), 1u);
    host::Input::FingerUp(0, {10, 10});
    // One frame lets the list see the finger lifted before the input state is wiped.
    Step();
    host::Input::Reset();
    ASSERT_TRUE(StepUntil([&] { return server.Count("page_query_income_record_list") == 2; }));
}

TEST_F(Panels, AFailedPageRequestFreesTheList) {
    // The connection is closed without an answer, so no completed reply comes to end the loading
    // state; the failure path has to do it, or the list could not load again.
    server.SetAnswer("page_query_income_record_list", DeviceServerPeer::Answer::Close);
    account->ViewIncomeRecordList();
    EXPECT_TRUE(account->IncomeListLoading());
    ASSERT_TRUE(StepUntil([&] { return !account->IncomeListLoading(); }));
    EXPECT_GT(spinnerStops, 0);
}

} // namespace
} // namespace tuvo::test
