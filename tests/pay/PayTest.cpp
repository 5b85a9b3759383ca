// The top-up panel against the device server peer, the typed amounts, the
// store receipts and the login-token verifier.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "account/AccountFixture.h"
#include "app/PayAssembly.h"
#include "host/core/Files.h"
#include "host/services/Store.h"
#include "net/JwtVerifier.h"
#include "pay/IapController.h"
#include "pay/PayController.h"
#include "pay/PayItemShowArea.h"
#include "support/ScopedEnv.h"

namespace tuvo::test {
namespace {

using Network::FormatHundredths;
using Network::ParseHundredths;

// Exact amount arithmetic is checked first without a scene, then the pay panels run against a
// server peer whose request counts and bodies the tests read. Each Pay test opens one service
// type, waits for its cells, acts on a cell or field, and steps frames until the peer, the
// recorded host calls or the tips show the result. Receipts adds a fake store that must be current
// before the panels are built; a purchase then goes through the controller to the peer and comes
// back as a confirmation. The last test needs neither fixture.
TEST(TypedAmount, IsParsedExactlyFromItsDecimalText) {
    struct Case {
        const char* text;
        // nullopt means the text is no amount, which differs from a valid 0. Digits past the
        // second are cut, not rounded: 5.678 gives 567. 0.29 and 4.35 catch a detour through
        // double, where 0.29 * 100 falls just below 29 and would be cut to 28. The twenty nines
        // exceed the int64 range and must be refused, not wrapped.
        std::optional<std::int64_t> hundredths;
    } cases[] = {{"20", 2000},       {"5.678", 567},   {"0", 0},        {" 12.34 ", 1234}, {".5", 50},
                 {"-1.5", -150},     {"", std::nullopt}, {"  ", std::nullopt}, {"1e3", std::nullopt},
                 {"nan", std::nullopt}, {"inf", std::nullopt}, {"1.2.3", std::nullopt}, {".", std::nullopt},
                 {"99999999999999999999", std::nullopt}, {"0.29", 29}, {"4.35", 435}};
    for (const auto& c : cases) EXPECT_EQ(ParseHundredths(c.text), c.hundredths) << c.text;
    EXPECT_EQ(FormatHundredths(1234), "12.34");
    // Below one unit the fraction still needs two digits, so 5 is 0.05 and not 0.5; a negative
    // amount carries its sign once, in front.
    EXPECT_EQ(FormatHundredths(5), "0.05");
    EXPECT_EQ(FormatHundredths(-150), "-1.50");
}

class Pay : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        auto* canvas = scene().FindRoot("Canvas");
        pay = tuvo::app::BuildPayPanels(scene(), canvas);
        // Each tip is stored as one string, "ok " or "error " plus the type's name, which is the
        // form HasTip and WaitTip are given. The hooks are set before the first Step so that
        // nothing reported from that frame on is missed.
        pay->hooks.tip = [this](bool ok, Common::LocalizedType type) {
            tips.push_back(std::string(ok ? "ok " : "error ") + std::string(Common::LocalizedTypeName(type)));
        };
        pay->hooks.loading = [this](float s) { spinner.push_back(s); };
        pay->hooks.stopLoading = [this] { ++spinnerStops; };
        Step();
    }
    Network::PayItemShowArea& area() { return *pay->payItemShowArea; }
    void Open(std::uint8_t type) {
        pay->StartCoroutine(pay->ShowPrintService(type));
        // Being shown is not enough: the cells depend on a fetched reply, so the wait also asks
        // for a non-empty list before a test indexes it.
        ASSERT_TRUE(StepUntil([&] { return area().IsShown() && !area().Items().empty(); }));
    }
    Network::PayController* pay = nullptr;
};

TEST_F(Pay, CellsShowTheirPricesCountsAndColours) {
    Open(1);
    auto items = area().Items();
    ASSERT_EQ(items.size(), 2u);
    // 30/30: only the discount stays visible.
    EXPECT_FALSE(items[0]->totalAmountArea->gameObject().activeSelf());
    EXPECT_EQ(items[0]->discountAmountArea->text, "￥30");
    EXPECT_EQ(items[0]->bodyArea->text, "5 <size=30>次打印</size>");
    // Both colours are compared with the area's own fields, so restyling the scene does not break
    // the test.
    EXPECT_EQ(items[0]->subjectArea->color, area().highlightColor);
    EXPECT_EQ(items[1]->subjectArea->color, area().commonColor);
    EXPECT_TRUE(items[1]->totalAmountArea->gameObject().activeSelf());
    // Without this hide, the type 1 cells still on screen would satisfy the wait in Open(2) at
    // once, and the checks below would read the wrong cells.
    pay->HidePrintService();
    Step();
    Open(2);
    items = area().Items();
    ASSERT_EQ(items.size(), 2u);
    auto* coin = dynamic_cast<Network::CreationPayItem*>(items[0]);
    ASSERT_NE(coin, nullptr);
    // The cell shows the base count 10 with the bonus 2 in red, and 25 as its price, while
    // TotalAmount still reports the undiscounted 30.
    EXPECT_EQ(coin->descText->text, "10<size=40><color=#ff0000>+2</color></size> <size=30>学习币</size>");
    EXPECT_EQ(coin->priceText->text, "￥25");
    EXPECT_EQ(items[0]->TotalAmount(), 30);
    EXPECT_TRUE(area().topArea->gameObject().activeSelf());
}

TEST_F(Pay, AnOrderCarriesThePricesBackExactlyAndReachesTheChosenService) {
    Open(2);
    auto* item = area().Items()[1]; // 29.9
    area().wechatPayToggle->SetIsOn(true);
    // The cell's own button, as a tap presses it: the cells are copies of a template.
    item->PayItemButton->Press();
    // The button is disabled by the press itself, before any reply, so a second tap cannot start
    // another order.
    EXPECT_FALSE(item->PayItemButton->interactable);
    ASSERT_TRUE(StepUntil([&] { return activity->pays().size() == 1; }));
    EXPECT_EQ(activity->pays()[0].method, "wechatPayRequest");
    auto body = server.Bodies("create_pay_order").at(0);
    // The dumped text is compared because it shows every digit sent: a price that had passed
    // through a float would print as 29.899999618530273.
    EXPECT_EQ(body["total_amount"].dump(), "29.9");
    EXPECT_EQ(body["pay_type"], 2);
    // The host's answer comes from another thread and acts on a later frame.
    activity->FirePayResult(0, false, "cancelled");
    // Still disabled here, since the result has been fired but no frame has run; the Step below is
    // what applies it.
    EXPECT_FALSE(area().Items()[1]->PayItemButton->interactable);
    Step();
    EXPECT_TRUE(area().Items()[1]->PayItemButton->interactable);
}

TEST_F(Pay, AnOrderErrorRebuildsTheCellsEnabled) {
    Open(2);
    server.SetAnswer("create_pay_order", DeviceServerPeer::Answer::Error);
    // Opening the panel has already fetched the items once, so the count is taken before the
    // order; only a rise above it proves the refetch.
    const auto fetched = server.Count("fetch_all_pay_items");
    area().Items()[0]->ConfirmOrder();
    ASSERT_TRUE(StepUntil([&] { return server.Count("fetch_all_pay_items") > fetched; }));
    // The peer counts a request before its reply is laid out, hence a second wait for the rebuilt,
    // enabled cells.
    ASSERT_TRUE(StepUntil([&] {
        auto items = area().Items();
        return items.size() == 2 && items[0]->PayItemButton->interactable;
    }));
    EXPECT_TRUE(activity->pays().empty());
}

TEST_F(Pay, ExchangeChecksAndSendsHundredths) {
    // 1234 hundredths are 12.34, the most that can be exchanged: 20 is lowered to it, while 5.678
    // is under it and only loses its third decimal.
    manager->CreationIncome = 1234;
    Open(2);
    auto& field = *area().incomeToBalanceInputField;
    field.SetText("20");
    area().CheckInput();
    EXPECT_EQ(field.text(), "12.34");
    field.SetText("5.678");
    area().CheckInput();
    EXPECT_EQ(field.text(), "5.67");
    field.SetText("0");
    area().Exchange();
    EXPECT_TRUE(HasTip("error InputError"));
    // Cleared so that the empty check below speaks for the blank field alone: zero earns a tip,
    // blank is silently ignored.
    tips.clear();
    field.SetText("");
    area().Exchange();
    EXPECT_TRUE(tips.empty());
    EXPECT_EQ(server.Count("exchange_income_to_learning_coins"), 0u);
    // The peer holds 800: exchange 5.67 of it.
    manager->CreationIncome = 800;
    field.SetText("5.67");
    area().Exchange();
    ASSERT_TRUE(WaitTip("ok ExchangeLearningCoinsSuccessfully"));
    EXPECT_EQ(server.Bodies("exchange_income_to_learning_coins").at(0)["exchange_income"], 567);
    // 800 - 567 = 233. The income and the closing of the panel are waited for together because
    // they may follow the tip by some frames.
    ASSERT_TRUE(StepUntil([&] { return manager->CreationIncome == 233 && !area().IsShown(); }));
}

// ---- store receipts ----

class FakeStore final : public host::AppStore {
public:
    std::weak_ptr<host::StoreListener> listener;
    std::vector<std::string> confirmed;
    void Initialize(const std::vector<std::string>&, std::weak_ptr<host::StoreListener> l) override {
        listener = l;
        // The answer comes inside Initialize, so the controller is ready when InitPurchase returns
        // and no frame need be stepped. The listener is held weakly; if it is gone, nothing is
        // called.
        if (auto p = l.lock()) p->OnInitialized();
    }
    // Does nothing, because the test plays the store's part and hands purchases to the controller
    // directly.
    void InitiatePurchase(const std::string&) override {}
    void ConfirmPendingPurchase(const std::string& id) override { confirmed.push_back(id); }
};

class Receipts : public Pay {
protected:
    void SetUp() override {
        // The store has to be in place before Pay::SetUp builds the panels, and the controller
        // instance is read only after that.
        host::AppStore::SetCurrent(store);
        Pay::SetUp();
        iap = Network::IapController::Instance;
    }
    void TearDown() override { host::AppStore::SetCurrent(nullptr); }
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    Network::IapController* iap = nullptr;
};

TEST_F(Receipts, APurchaseDuringAQueuedVerificationSettlesEachOnItsOwn) {
    ASSERT_NE(iap, nullptr);
    iap->InitPurchase();
    EXPECT_TRUE(iap->Initialized());
    server.SetAnswer("verify_ios_receipt", DeviceServerPeer::Answer::Error);
    iap->ProcessPurchase({"com.tuvo.item21", "t1", "receipt-one"});
    // Arrives with no frame stepped since the first purchase, so both are pending together and
    // neither may replace the other.
    iap->ProcessPurchase({"com.tuvo.item22", "t2", "receipt-two"});
    ASSERT_EQ(iap->Pending().size(), 2u);
    // An error keeps both files and backs off.
    ASSERT_TRUE(StepUntil([&] { return server.Count("verify_ios_receipt") == 1 && !iap->Verifying(); }));
    // Ten more frames bring no second request, which shows the retry waits instead of firing on
    // the next frame.
    Settle(10);
    EXPECT_EQ(server.Count("verify_ios_receipt"), 1u);
    EXPECT_EQ(iap->Pending().size(), 2u);
    server.SetAnswer("verify_ios_receipt", DeviceServerPeer::Answer::Normal);
    ASSERT_TRUE(StepUntil([&] { return iap->Pending().empty(); }, 0.1));
    // Receipts and confirmations both keep the order of purchase, and each product is confirmed
    // exactly once despite the failed first try.
    EXPECT_EQ(server.VerifiedReceipts(), (std::vector<std::string>{"receipt-one", "receipt-two"}));
    EXPECT_EQ(store->confirmed, (std::vector<std::string>{"com.tuvo.item21", "com.tuvo.item22"}));
    std::error_code ec;
    // With an error code, is_empty returns false on failure instead of throwing, so a missing
    // directory fails the check.
    EXPECT_TRUE(std::filesystem::is_empty(Network::IapController::ReceiptDirectory(), ec));
}

TEST(NoStore, SetUpFails) {
    auto l = std::make_shared<int>(); // keeps the test independent of the scene
    (void)l;
    host::NoAppStore store;
    struct L final : host::StoreListener {
        std::string failed;
        void OnInitializeFailed(const std::string& r) override { failed = r; }
        bool ProcessPurchase(const host::StorePurchase&) override { return false; }
        void OnPurchaseFailed(const std::string&, const std::string&) override {}
        void OnInitialized() override {}
    };
    auto listener = std::make_shared<L>();
    // The store takes a weak pointer, so the listener needs a named owner during the call. The
    // failure is expected before Initialize returns.
    store.Initialize({}, listener);
    EXPECT_EQ(listener->failed, host::NoAppStore::kReason);
}

} // namespace
} // namespace tuvo::test
