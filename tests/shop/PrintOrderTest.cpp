// The 3D-print order form and the counted STL export against the device
// server peer: the print options' sliders and choices, the estimate, the
// form's checks, the order after the upload and the payment hand-off, and
// the checks before an STL export. The printable-creation upload itself is
// a fake here: it records what it was given and the test finishes it.
#include <gtest/gtest.h>

#include <cmath>

#include "account/AccountFixture.h"
#include "app/PrintOrderAssembly.h"
#include "net/EventBusType.h"
#include "shop/PrintOrderForm.h"

namespace tuvo::test {
namespace {

using Network::EventBusType;
using Json = nlohmann::ordered_json;

// Each row fixes one rounding case. Since the estimate is rounded up, the smallest surplus above a
// whole number costs a full extra unit, so the row landing on exactly 102 is the one that notices
// a change in the precision or the order of the arithmetic. The rows with a fraction show the
// usual step up, such as 17.5 to 18.
TEST(PrintEstimate, IsComputedInSinglePrecisionAndRoundedUp) {
    struct Case {
        int size;
        float accuracy;
        int optionPrice;
        int price;
    } cases[] = {
        {10, 0.2f, 2, 18},  // p = 17.5
        {20, 0.1f, 5, 102}, // p = 102 exactly: no stray rounding up to 103
        {15, 0.1f, 2, 48},  // p = 47.625
        {6, 0.1f, 0, 11},   // p = 10.32
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shop::PrintOrderForm::EstimatePrice(c.size, c.accuracy, c.optionPrice), c.price)
            << c.size << " cm, " << c.accuracy << " mm, option " << c.optionPrice;
    // Dividing by a zero accuracy has no price, rather than an integer made of infinity.
    EXPECT_EQ(Shop::PrintOrderForm::EstimatePrice(10, 0.0f, 2), std::nullopt);
}

// The reply is judged field by field and by type. A missing "success" is accepted and only a false
// one refuses. A price given as text, an order number given as a number or a price too big for an
// int gives no order at all, and so does text that is no JSON object. These cases come back as an
// empty optional, so callers need no exception handling.
TEST(PrintUploadReply, NeedsTheOrderNumberThePriceAndTheSignature) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"out_trade_no": "T1", "price": 102, "sign": "s"})", true},
        {R"({"success": true, "out_trade_no": "T1", "price": 102, "sign": "s"})", true},
        {R"({"success": false, "out_trade_no": "T1", "price": 102, "sign": "s"})", false},
        {R"({"out_trade_no": "T1", "sign": "s"})", false},
        {R"({"out_trade_no": "T1", "price": "102", "sign": "s"})", false},
        {R"({"out_trade_no": 7, "price": 102, "sign": "s"})", false},
        {R"({"out_trade_no": "T1", "price": 102})", false},
        {R"({"out_trade_no": "T1", "price": 1e30, "sign": "s"})", false},
        {"not json", false},
        {"[]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Shop::PrintOrderService::ParseOrderReply(c.text).has_value(), c.ok) << c.text;
}

// Builds the real service and form in the test scene and replaces the outward hooks with
// recorders. A test drives the form, then reads what reached the lists below. Nothing is packed,
// paid or written to disk here, and an upload stays pending until the test calls its callbacks.
class PrintOrder : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        // A failed ASSERT in the base only returns from the base's SetUp, so without this check
        // the lines below would run on a half-built scene.
        if (HasFatalFailure()) return;
        auto* canvas = scene().FindRoot("Canvas");
        service = tuvo::app::BuildPrintOrderPanels(scene(), canvas);
        form = service->printOrderForm.Get();
        auto& h = service->hooks;
        h.tipError = [this](Common::LocalizedType t) { tips.push_back("error " + std::string(Common::LocalizedTypeName(t))); };
        // The form holds its own tip and loading callbacks next to the service's hooks. Both get
        // the same recorder, so a test sees one list of tips whichever of the two raised them.
        form->tipError = h.tipError;
        h.loading = [this](float s) { spinner.push_back(s); };
        form->loading = h.loading;
        h.stopLoading = [this] { ++spinnerStops; };
        // The hooks read the fixture's members when they are called. A test can therefore change
        // the shape count, the network state or the package result midway, without wiring anything
        // again.
        h.countInScene = [this] { return shapes; };
        h.networkAvailable = [this] { return online; };
        h.showNicknamePanel = [this] { got.push_back("nickname panel"); };
        h.generateTempCreationZip = [this] { return FakeZip(); };
        // Only stores the request. The test plays the server by calling completable with a reply
        // body, and callback for the clean-up, in the order it wants to check.
        h.multipleFilesUpload = [this](Shop::PrintableUpload u) { uploads.push_back(std::move(u)); };
        h.printAwakeAlipay = [this](const std::string& order) { got.push_back("alipay " + order); };
        h.printAwakeWechat = [this](const std::string& order) { got.push_back("wechat " + order); };
        h.export3DPrintFile = [this] { got.push_back("stl written"); };
        // The question is kept instead of shown, and the handler for declining is dropped. The
        // stored answer stays callable, so one question can be confirmed several times in a test.
        h.confirm = [this](const std::string& text, std::function<void()> yes, std::function<void()>) {
            confirmText = text;
            confirmSubmit = std::move(yes);
        };
        // Comes after the wiring, so that whatever this step starts already finds the recorders.
        Step();
    }

    // Stands in for packing the scene and creates no files. The counter rises even when the
    // package comes out empty, so it counts attempts. It also numbers the paths: the first package
    // of a test is 1.es.zip with 1.png.
    host::Task<Gallery::TempCreationZip> FakeZip() {
        ++packages;
        Gallery::TempCreationZip zip;
        // An empty archive path is how a failed package is reported; the picture path is filled in
        // either way.
        zip.archivePath = packageEmpty ? "" : "/tmp/temp/" + std::to_string(packages) + ".es.zip";
        zip.picturePath = "/tmp/temp/" + std::to_string(packages) + ".png";
        zip.cleanUp = [this] { ++cleanUps; };
        co_return zip;
    }

    // Opens the form against the peer and waits for the shop list and the print options.
    void Open() {
        // Started and not awaited, because the form fills from two replies that arrive later. The
        // wait below needs both, since the target device comes from the shop list and the estimate
        // from the print options.
        service->StartCoroutine(service->ShowPrintOrderForm());
        ASSERT_TRUE(StepUntil([&] { return form->SpecReady() && !form->PrintShopModels().empty(); }));
    }
    // Passes the texts on exactly as given, blanks included, which the checks on untrimmed input
    // depend on.
    void Deliver(const std::string& address, const std::string& phone, const std::string& recipient) {
        form->expressAddressInputArea->SetText(address);
        form->expressPhoneInputArea->SetText(phone);
        form->expressRecipientInputArea->SetText(recipient);
    }
    // Lists the option items in hierarchy order, so index 0 is the first option of the reply.
    // Items already marked for destruction can still be among the children after a rebuild;
    // without the filter they would be counted together with their replacements.
    std::vector<Shop::PrintSpecItem*> Options() const {
        std::vector<Shop::PrintSpecItem*> out;
        for (auto& c : form->specSelectionPanel->gameObject().children())
            if (!c->IsDestroyPending())
                if (auto* item = c->GetComponent<Shop::PrintSpecItem>()) out.push_back(item);
        return out;
    }
    // Hands a print-options reply straight to the listeners, without the server. The handlers have
    // run when this returns, so a test can look at the form on the next line.
    void Reply81(Json data) { Network::NetEvent::onCompletedEvent.Invoke(EventBusType::QueryPrintSpecList, Json{{"data", data}}); }

    Shop::PrintOrderService* service = nullptr;
    Shop::PrintOrderForm* form = nullptr;
    int shapes = 3;
    bool online = true;
    bool packageEmpty = false;
    int packages = 0, cleanUps = 0;
    std::vector<Shop::PrintableUpload> uploads;
    // The nickname panel, the payment services and the STL file, in the order they were reached.
    std::vector<std::string> got;
};

TEST_F(PrintOrder, OpeningAsksForShopsThenShowsTheFirstPageAndAsksForTheSpecification) {
    // The pay page and an old address are left over on purpose: opening must go back to the first
    // page and empty the fields, not just show the form.
    form->payForPrintConfirmPanel->SetActive(true);
    form->expressAddressInputArea->SetText("old address");
    Open();
    const auto actions = server.Actions();
    const auto shops = std::find(actions.begin(), actions.end(), "page_query_shop_list");
    const auto spec = std::find(actions.begin(), actions.end(), "query_print_spec_list");
    // Both requests have to be found before their positions are compared; with one missing, its
    // iterator would be the end and the order check could pass for no reason.
    ASSERT_NE(shops, actions.end());
    ASSERT_NE(spec, actions.end());
    EXPECT_LT(shops, spec) << "the shop list is asked for before the form asks for the print options";
    EXPECT_TRUE(form->IsShown());
    EXPECT_TRUE(form->printSpecSelectionPanel->activeSelf());
    EXPECT_FALSE(form->payForPrintConfirmPanel->activeSelf());
    EXPECT_FALSE(form->shopSelectionArea->gameObject().activeSelf());
    EXPECT_EQ(form->expressAddressInputArea->text(), "");
    // The whole opening shows the spinner once and stops it once, although it makes two requests.
    EXPECT_EQ(spinner, std::vector<float>{0.8f});
    EXPECT_EQ(spinnerStops, 1);
    ASSERT_EQ(form->PrintShopModels().size(), 2u);
    EXPECT_EQ(form->PrintShopModels()[1].ShopId, 9002);
    EXPECT_EQ(form->shopSelectionArea->options.at(0).text, "墨垣打印店");
    // The shop dropdown is hidden but filled, and the first shop in it is the one whose device
    // will receive the order.
    EXPECT_EQ(form->GetPrintTargetDeviceId(), "shop-device-1");
}

TEST_F(PrintOrder, OpeningDoesNothingOfflineAndRefusesAnEmptyScene) {
    online = false;
    // Offline the opening ends without a tip, while an empty scene is explained to the user. The
    // shape count is still 3 here, so only the network can be the reason.
    Await(service->ShowPrintOrderForm());
    EXPECT_FALSE(form->IsShown());
    EXPECT_TRUE(tips.empty());
    online = true;
    shapes = 0;
    Await(service->ShowPrintOrderForm());
    EXPECT_FALSE(form->IsShown());
    EXPECT_EQ(tips, std::vector<std::string>{"error EmptyCreation"});
    // Gives a stray request time to reach the server; without the wait, the zero below would prove
    // little.
    Settle(5);
    EXPECT_EQ(server.Count("page_query_shop_list"), 0u);
}

TEST_F(PrintOrder, TheSpecificationSetsTheSlidersSilentlyAndSelectsTheFirstOption) {
    Open();
    auto& size = *form->printSizeSlider;
    auto& accuracy = *form->printAccuracySlider;
    // Size [6, 30] in steps of 2: 3 to 15, starting at 3.
    EXPECT_EQ(size.minValue, 3);
    EXPECT_EQ(size.maxValue, 15);
    EXPECT_EQ(size.value(), 3);
    // The sliders hold whole step numbers, and the real value is position times step: 3 * 2 = 6 cm
    // here, and 2 * 0.05 = 0.1 mm for the accuracy.
    EXPECT_EQ(form->PrintSize(), 6);
    EXPECT_EQ(form->printSizeDescShowText->text, "大小 6cm");
    // Accuracy [0.1, 0.5] in steps of 0.05: 2 to 10, starting at 2.
    EXPECT_EQ(accuracy.minValue, 2);
    EXPECT_EQ(accuracy.maxValue, 10);
    EXPECT_EQ(accuracy.value(), 2);
    EXPECT_FLOAT_EQ(form->PrintAccuracy(), 0.1f);
    EXPECT_EQ(form->printAccuracyDescShowText->text, "精细度 0.1mm");
    auto options = Options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[1]->Name(), "上色");
    EXPECT_EQ(options[1]->specNameShowText->text, "上色");
    EXPECT_EQ(options[1]->Price, 5);
    EXPECT_EQ(form->SelectedSpecItem, options[0]);
    EXPECT_TRUE(options[0]->selectToggle->isOn());
    EXPECT_FALSE(options[1]->selectToggle->isOn());
    // Filling the sliders raises no change, so the form has to work out this first estimate
    // itself, from 6 cm, 0.1 mm and the first option.
    EXPECT_EQ(form->confirmButtonText->text, "预估价格 ￥12");

    // A slider change writes the captions the other way: the size, the accuracy with two decimals.
    size.SetValue(5);
    EXPECT_EQ(form->printSizeDescShowText->text, "大小 10cm");
    // Position 4 is 4 * 0.05 = 0.2 mm. Together with 10 cm and the first option this is the row of
    // the estimate table that ends at 18.
    accuracy.SetValue(4);
    EXPECT_EQ(form->printAccuracyDescShowText->text, "精细度 0.20mm");
    EXPECT_EQ(form->confirmButtonText->text, "预估价格 ￥18");
    // The option toggles pick the option term.
    size.SetValue(10);
    accuracy.SetValue(2);
    // The toggles form a group: switching this one on switches the first off and moves the
    // selection. With 20 cm and 0.1 mm the option price of 5 leads to the exact 102 of the
    // estimate table.
    options[1]->selectToggle->SetIsOn(true);
    EXPECT_EQ(form->SelectedSpecItem, options[1]);
    EXPECT_FALSE(options[0]->selectToggle->isOn());
    EXPECT_EQ(form->confirmButtonText->text, "预估价格 ￥102");

    // A second reply rebuilds the options and selects the first again.
    Reply81(DeviceServerPeer::DefaultPrintSpec());
    // Lets the replaced items go before the options are listed again.
    Step();
    options = Options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(form->SelectedSpecItem, options[0]);
    // A toggle left over from the old options would show up here as a second active one.
    EXPECT_EQ(form->specSelectionPanel->ActiveToggles().size(), 1u);
}

// Size positions drop the remainder: 7 / 2 gives 3 and 31 / 2 gives 15. The caption still says 7
// cm, because right after a reply it shows the reply's minimum and not position times step. The
// accuracy numbers are exact in binary, so 0.125 / 0.25 and 0.375 / 0.25 are true ties and the
// rounding rule alone decides.
TEST_F(PrintOrder, SliderPositionsUseIntegerDivisionForTheSizeAndHalfToEvenForTheAccuracy) {
    Open();
    Reply81(Json::array({Json{{"desc", "大小"}, {"values", {7, 31, 2}}}, Json{{"desc", "精细度"}, {"values", {0.125, 0.375, 0.25}}},
                         Json{{"desc", "后处理"}, {"values", {Json{{"desc", "无"}, {"price", 0}}}}}}));
    EXPECT_EQ(form->printSizeSlider->minValue, 3);
    EXPECT_EQ(form->printSizeSlider->maxValue, 15);
    EXPECT_EQ(form->printSizeDescShowText->text, "大小 7cm");
    // 0.5 goes to 0 and 1.5 to 2.
    EXPECT_EQ(form->printAccuracySlider->minValue, 0);
    EXPECT_EQ(form->printAccuracySlider->maxValue, 2);
    EXPECT_EQ(form->printAccuracyDescShowText->text, "精细度 0.125mm");
}

TEST_F(PrintOrder, AnUnusableSpecificationGivesNoEstimateAndNoPayPage) {
    Open();
    // The label of the usable reply, for comparison: a refused reply must leave the estimate as it
    // was.
    const std::string before = form->confirmButtonText->text;
    // Three usable entries for the table. Each of the first rows swaps in one bad entry, so a
    // refusal can only come from that entry.
    const Json size = Json{{"desc", "大小"}, {"values", {6, 30, 2}}};
    const Json accuracy = Json{{"desc", "精细度"}, {"values", {0.1, 0.5, 0.05}}};
    const Json options = Json{{"desc", "后处理"}, {"values", {Json{{"desc", "打磨"}, {"price", 2}}}}};
    struct Case {
        const char* what;
        Json data;
    } cases[] = {
        {"size step 0", Json::array({Json{{"desc", "大小"}, {"values", {6, 30, 0}}}, accuracy, options})},
        {"size min above max", Json::array({Json{{"desc", "大小"}, {"values", {40, 30, 2}}}, accuracy, options})},
        {"accuracy step 0", Json::array({size, Json{{"desc", "精细度"}, {"values", {0.1, 0.5, 0}}}, options})},
        {"accuracy min 0", Json::array({size, Json{{"desc", "精细度"}, {"values", {0, 0.5, 0.05}}}, options})},
        {"accuracy min above max", Json::array({size, Json{{"desc", "精细度"}, {"values", {0.6, 0.5, 0.05}}}, options})},
        {"two entries", Json::array({size, accuracy})},
        {"no option", Json::array({size, accuracy, Json{{"desc", "后处理"}, {"values", Json::array()}}})},
        {"size as text", Json::array({Json{{"desc", "大小"}, {"values", {"6", 30, 2}}}, accuracy, options})},
        {"not a list", Json{{"size", 1}}},
    };
    // A fresh form that never had usable print options.
    for (const auto& c : cases) {
        // This loop works on the form that Open() has already filled. A bad reply has to be
        // checked in full before anything is applied, or the options and the label would end up
        // half replaced.
        tips.clear();
        Reply81(c.data);
        EXPECT_EQ(form->confirmButtonText->text, before) << c.what;
        EXPECT_EQ(tips, std::vector<std::string>{"error NetConnectError"}) << c.what;
        EXPECT_EQ(Options().size(), 2u) << c.what << ": the options of the last usable reply stay";
    }

    // The same replies on a form that never had a usable one: no estimate, no second page.
    auto* other = scene().CreateGameObject("OtherForm")->AddComponent<Shop::PrintOrderForm>();
    // Only this page and the tip callback are connected to the second form, so refusing a reply
    // and refusing the pay page must both manage without the other widgets.
    auto* page = scene().CreateGameObject("OtherPayPage");
    page->SetActive(false);
    other->payForPrintConfirmPanel = page;
    other->tipError = form->tipError;
    for (auto& c : cases) {
        // Called directly, with the same "data" wrapping that Reply81 adds.
        other->ParseSpecList(Json{{"data", c.data}});
        EXPECT_FALSE(other->SpecReady()) << c.what;
        other->GoToPaymentPanel();
        EXPECT_FALSE(page->activeSelf()) << c.what;
    }
}

TEST_F(PrintOrder, ThePaymentPageSummarisesTheChoice) {
    Open();
    form->printSizeSlider->SetValue(5);
    form->printAccuracySlider->SetValue(4);
    form->GoToPaymentPanel();
    EXPECT_FALSE(form->printSpecSelectionPanel->activeSelf());
    EXPECT_TRUE(form->payForPrintConfirmPanel->activeSelf());
    // The summary is written from the slider positions and the selected option, accuracy first: 4
    // * 0.05 = 0.20 and 5 * 2 = 10.
    EXPECT_EQ(form->printSelectedSpecDescText->text, "3D打印参数\n精细度0.20mm 大小10cm 打磨");
    EXPECT_EQ(form->payButtonText->text, "确认支付 ￥18");
    form->BackPrintSpecSelection();
    EXPECT_TRUE(form->printSpecSelectionPanel->activeSelf());
    EXPECT_FALSE(form->payForPrintConfirmPanel->activeSelf());
}

// Blank address or recipient counts as incomplete, but an empty phone is reported as an invalid
// number. A valid phone has eleven digits and starts with 1. The leading space in the fourth row
// fails because the check reads the raw text, although ExpressPhone() would trim it.
TEST_F(PrintOrder, TheFormChecksTheDeliveryDataOnTheTextsAsTyped) {
    struct Case {
        const char* address;
        const char* phone;
        const char* recipient;
        const char* tip; // nullptr: valid
    } cases[] = {
        {"北京市", "13800000000", "小明", nullptr},
        {"  ", "13800000000", "小明", "error IncompleteFormInput"},
        {"北京市", "13800000000", "", "error IncompleteFormInput"},
        {"北京市", " 13800000000", "小明", "error InvalidMobile"},
        {"北京市", "23800000000", "小明", "error InvalidMobile"},
        {"北京市", "1380000000", "小明", "error InvalidMobile"},
        {"北京市", "", "小明", "error InvalidMobile"},
    };
    for (const auto& c : cases) {
        tips.clear();
        Deliver(c.address, c.phone, c.recipient);
        EXPECT_EQ(form->ValidateForm(), c.tip == nullptr) << c.address << "|" << c.phone << "|" << c.recipient;
        // One problem gives exactly one tip. The null test comes first because a std::string must
        // not be built from a null pointer.
        EXPECT_EQ(tips, c.tip ? std::vector<std::string>{c.tip} : std::vector<std::string>{});
    }
    // The values the upload reads are trimmed.
    Deliver("  北京市 ", " 13800000000 ", " 小明");
    EXPECT_EQ(form->ExpressAddress(), "北京市");
    EXPECT_EQ(form->ExpressPhone(), "13800000000");
    EXPECT_EQ(form->ExpressRecipient(), "小明");
}

TEST_F(PrintOrder, SubmittingUploadsThenOrdersWithThePayTypeOfTheMomentTheOrderArrives) {
    Open();
    form->GoToPaymentPanel();
    Deliver("北京市海淀区", "13800000000", "小明");
    Await(service->SubmitToPrint());
    ASSERT_EQ(uploads.size(), 1u);
    // Refers into the list of uploads, so it stays valid only while no further upload is recorded.
    const auto& u = uploads[0];
    EXPECT_FALSE(u.exportStl);
    EXPECT_EQ(u.targetDeviceId, "shop-device-1");
    EXPECT_EQ(u.zipFile, "/tmp/temp/1.es.zip");
    EXPECT_EQ(u.screenshot, "/tmp/temp/1.png");
    EXPECT_TRUE(form->IsShown()) << "the form stays open";
    // The clean-up runs before the reply is delivered, so creating the order must not need the
    // package files any more.
    u.callback();
    EXPECT_EQ(cleanUps, 1);

    // The upload's reply carries the server's price and its signature.
    server.SetPrintDelay("create_print_alipay_order", std::chrono::milliseconds(200));
    // The server's price of 102 differs from the form's own estimate on purpose: the order must
    // carry the price and signature from the reply.
    const std::string sign = DeviceServerPeer::PrintOrderSign("T-77", 102);
    u.completable(Json{{"out_trade_no", "T-77"}, {"price", 102}, {"sign", sign}}.dump());
    EXPECT_EQ(spinner.back(), 0.8f);
    // The request has arrived but its answer is held back for 200 ms, which leaves room to change
    // the payment choice in between.
    ASSERT_TRUE(StepUntil([&] { return server.Count("create_print_alipay_order") == 1; }));
    const Json body = server.Bodies("create_print_alipay_order").at(0);
    EXPECT_EQ(body["out_trade_no"], "T-77");
    EXPECT_EQ(body["price"], 102);
    EXPECT_EQ(body["sign"], sign);
    EXPECT_EQ(body["pay_type"], 1);
    // Switched to WeChat Pay before the order string came: WeChat Pay takes it.
    form->wechatPayToggle->SetIsOn(true);
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
    // The string still says pay-1, the type sent with the request. Only the service it is handed
    // to follows the toggle at the moment the answer comes.
    EXPECT_EQ(got, std::vector<std::string>{"wechat print-order-1-T-77-price-102-pay-1"});
}

TEST_F(PrintOrder, AnUploadReplyWithoutAnOrderCreatesNone) {
    Open();
    Deliver("北京市", "13800000000", "小明");
    // A refusal, a reply without a signature and a body that is no JSON end the same way, in the
    // upload's own tip and not a network error.
    for (const char* reply : {R"({"success": false, "msg": "refused"})", R"({"out_trade_no": "T", "price": 5})", "<html>"}) {
        uploads.clear();
        tips.clear();
        Await(service->SubmitToPrint());
        ASSERT_EQ(uploads.size(), 1u);
        uploads[0].completable(reply);
        EXPECT_EQ(tips, std::vector<std::string>{"error ShareCreationFailed"}) << reply;
    }
    Settle(10);
    EXPECT_EQ(server.Count("create_print_alipay_order"), 0u);
}

TEST_F(PrintOrder, AnOrderTheServerRefusesIsANetworkError) {
    Open();
    Deliver("北京市", "13800000000", "小明");
    Await(service->SubmitToPrint());
    ASSERT_EQ(uploads.size(), 1u);
    // A price the signature does not cover.
    uploads[0].completable(Json{{"out_trade_no", "T-1"}, {"price", 1}, {"sign", DeviceServerPeer::PrintOrderSign("T-1", 102)}}.dump());
    // Taken after the upload's reply was handled, so the difference below counts only what the
    // refused order adds.
    const int stops = spinnerStops;
    ASSERT_TRUE(StepUntil([&] { return HasTip("error NetConnectError"); }));
    EXPECT_EQ(spinnerStops, stops + 1);
    EXPECT_TRUE(got.empty()) << "nothing is handed to a payment service";
}

TEST_F(PrintOrder, SubmittingStopsBeforeTheUploadWhenSomethingIsMissing) {
    Open();
    // No nickname yet: the nickname panel instead.
    manager->IsValid = false;
    // The delivery data is complete here, which leaves the nickname as the only reason to stop.
    Deliver("北京市", "13800000000", "小明");
    Await(service->SubmitToPrint());
    EXPECT_EQ(got, std::vector<std::string>{"nickname panel"});
    manager->IsValid = true;
    // Incomplete delivery data.
    Deliver("北京市", "13800000000", " ");
    Await(service->SubmitToPrint());
    EXPECT_TRUE(HasTip("error IncompleteFormInput"));
    // No package made.
    Deliver("北京市", "13800000000", "小明");
    packageEmpty = true;
    Await(service->SubmitToPrint());
    packageEmpty = false;
    // No shop to print it: the list came back empty.
    server.SetShops(Json::array());
    service->StartCoroutine(service->ShowPrintOrderForm());
    // Open() cannot be used again because it waits for a list with shops in it. The request count
    // makes sure the second list is meant.
    ASSERT_TRUE(StepUntil([&] { return form->PrintShopModels().empty() && server.Count("page_query_shop_list") == 2; }));
    Settle(10);
    // Opening the form empties the delivery fields, so they are typed again; otherwise the missing
    // data could stop the submission before the shop is looked at.
    Deliver("北京市", "13800000000", "小明");
    const int before = packages;
    Await(service->SubmitToPrint());
    EXPECT_TRUE(HasTip("error NoOptionalShop"));
    EXPECT_EQ(packages, before) << "no package is made for an order nobody can print";
    EXPECT_TRUE(uploads.empty());
}

TEST_F(PrintOrder, WithoutTheUploadTheOrderFailsWithItsTipAndCleansUp) {
    Open();
    Deliver("北京市", "13800000000", "小明");
    // The package is made before the missing upload is noticed, so this path has to clean it up
    // itself.
    service->hooks.multipleFilesUpload = nullptr;
    Await(service->SubmitToPrint());
    EXPECT_TRUE(HasTip("error ShareCreationFailed"));
    EXPECT_EQ(cleanUps, 1);
}

// The first failing check decides. The third row has no exports left and an empty scene, and
// reports the exports. The last row lacks the nickname, the network and the exports, and gets the
// nickname panel. Being offline with everything else in order ends silently.
TEST_F(PrintOrder, TheStlExportChecksInOrderAndAsksTheRightQuestion) {
    struct Case {
        int freeTimes, credits, shapes;
        bool valid, online;
        const char* outcome; // a tip, a call, or the question asked
    } cases[] = {
        {3, 0, 2, true, true, "当前免费导出STL剩余3<size=30>次</size>?"},
        {0, 2, 2, true, true, "上传并消耗一次打印，当前可用2<size=30>次</size>?"},
        {0, 0, 0, true, true, "error ExportStlTimesLimited"}, // even with an empty scene
        {1, 0, 0, true, true, "error EmptyCreation"},
        {3, 0, 2, false, true, "nickname panel"},
        {3, 0, 2, true, false, ""},
        {0, 0, 2, false, false, "nickname panel"},
    };
    for (const auto& c : cases) {
        tips.clear();
        got.clear();
        confirmText.clear();
        service->FreeTimesOfExportStl = c.freeTimes;
        manager->PrintableTimes = c.credits;
        manager->IsValid = c.valid;
        shapes = c.shapes;
        online = c.online;
        Await(service->ExportStl());
        // Reduces a run to one text, a tip before a call before the question. An empty result
        // means that nothing was shown at all.
        const std::string outcome = !tips.empty() ? tips[0] : !got.empty() ? got[0] : confirmText;
        EXPECT_EQ(outcome, c.outcome) << c.freeTimes << " free, " << c.credits << " credits";
    }
    EXPECT_TRUE(uploads.empty()) << "nothing is uploaded before the question is answered";
}

TEST_F(PrintOrder, AConfirmedStlExportUploadsAsTheOwnDeviceAndWritesTheFileOnlyOnSuccess) {
    // The order form is never opened in this test; the export goes without it and targets the
    // user's own device instead of a shop's.
    service->FreeTimesOfExportStl = 2;
    Await(service->ExportStl());
    ASSERT_TRUE(confirmSubmit);
    confirmSubmit();
    ASSERT_TRUE(StepUntil([&] { return uploads.size() == 1; }));
    EXPECT_TRUE(uploads[0].exportStl);
    EXPECT_EQ(uploads[0].targetDeviceId, manager->DeviceId());
    // A refused upload (its failure path runs only the clean-up) writes nothing.
    uploads[0].callback();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(cleanUps, 1);
    // A success status whose body refuses writes nothing either.
    confirmSubmit();
    ASSERT_TRUE(StepUntil([&] { return uploads.size() == 2; }));
    uploads[1].completable(R"({"success": false, "msg": "no exports left"})");
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(HasTip("error ExportStlFailed"));
    // The export itself does not read the body.
    confirmSubmit();
    ASSERT_TRUE(StepUntil([&] { return uploads.size() == 3; }));
    // This body is no JSON and still counts as success, unlike an order reply, which must parse.
    // Only a body that says it refuses holds the file back.
    uploads[2].completable("OK");
    EXPECT_EQ(got, std::vector<std::string>{"stl written"});
}

TEST_F(PrintOrder, TheFreeExportCountComesWithItsReplyOnly) {
    server.SetFreeStlExports(4);
    // The event object is passed as a parameter and not captured. The closure is a temporary that
    // is gone after this statement, while parameters live in the coroutine's own frame until it
    // ends.
    service->StartCoroutine([](Network::NetEvent* n) -> host::Routine {
        auto t = n->SendEvent(EventBusType::FetchTimesOfExportStlFree, Json::object());
        co_await t;
    }(net));
    ASSERT_TRUE(StepUntil([&] { return service->FreeTimesOfExportStl == 4; }));
    // A reply without data, an error and a count given as text must each leave the known count
    // alone, not set it to zero, and none of them bothers the user with a tip.
    Network::NetEvent::onCompletedEvent.Invoke(EventBusType::FetchTimesOfExportStlFree, Json{{"success", true}});
    Network::NetEvent::onErrorEvent.Invoke(EventBusType::FetchTimesOfExportStlFree, "refused");
    Network::NetEvent::onCompletedEvent.Invoke(EventBusType::FetchTimesOfExportStlFree, Json{{"data", {{"export_stl_times", "9"}}}});
    EXPECT_EQ(service->FreeTimesOfExportStl, 4);
    EXPECT_TRUE(tips.empty());
}

} // namespace
} // namespace tuvo::test
