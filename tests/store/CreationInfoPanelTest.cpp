// The creation info panel as the program builds it: what filling it from
// each kind of tile sets and leaves, the second tap, the slide-in, the size
// buttons, the balance check and the confirm text, and the purchase reply,
// which refreshes the device record first and opens only the tile it was for.
#include <gtest/gtest.h>

#include <ctime>

#include "app/PrintOrderAssembly.h"
#include "net/NetEvent.h"
#include "store/CreationInfoShowArea.h"
#include "store/GalleryItem.h"
#include "support/UiFixture.h"

namespace tuvo::test {
namespace {

using Gallery::GalleryType;
using Network::EventBusType;
using Json = nlohmann::ordered_json;

// A network tile that notes when the panel opens its creation.
class FakeTile final : public host::Component, public Gallery::NetworkCreationTile {
public:
    // Stays null for a tile made without the fixture's Tile(), so the load below checks it before
    // writing.
    std::vector<std::string>* log = nullptr;
    host::Task<void> LoadCreationInScene() override {
        if (log) log->push_back("load " + gameObject().name());
        co_return;
    }
};

// Every hook and tile writes into the one log, so a test can compare the order of spinner, device
// fetch, tip and load with a single equality. Values a test may change, such as balance and
// onlyView, are read through this at call time and can be set after construction.
class CreationInfoPanel : public UiHost {
protected:
    // The scene objects are built before the hooks are assigned, and the closing Step runs one
    // frame so the tests start from a panel that has already been through an update.
    CreationInfoPanel() {
        auto* panel = AddPanel("CreationListPanel", {0, 0}, {760, 1920});
        info = panel->AddComponent<Gallery::CreationInfoShowArea>();
        tuvo::app::BuildCreationInfoPanel(scene(), *info);
        info->username = [] { return std::string("小明"); };
        info->onlyViewCreation = [this] { return onlyView; };
        auto& h = info->hooks;
        h.balance = [this] { return balance; };
        h.deviceId = [] { return std::string("device-1"); };
        h.fetchDeviceInfo = [this] { return Fetch(); };
        h.showTopUp = [this] { log.push_back("top up"); };
        // The question is only stored, never answered here: a test plays the user by calling
        // confirmYes, and the cancel callback is dropped. A non-empty confirmText therefore also
        // tells that the balance check let the purchase through.
        h.confirm = [this](const std::string& text, std::function<void()> yes, std::function<void()>) {
            confirmText = text;
            confirmYes = std::move(yes);
        };
        h.tipError = [this](Common::LocalizedType t) { log.push_back("tip " + std::string(Common::LocalizedTypeName(t))); };
        h.loading = [this](float) { log.push_back("spinner"); };
        h.stopLoading = [this] { log.push_back("spinner stopped"); };
        h.send = [this](EventBusType kind, Json body) { return Send(kind, std::move(body)); };
        Step();
    }

    host::Task<void> Fetch() {
        log.push_back("fetch device info");
        co_return;
    }
    // Completes at once without an answer. Sending and replying are separate steps, so a test
    // delivers the reply itself through NetEvent and can change the panel in between.
    host::Task<void> Send(EventBusType kind, Json body) {
        sent.push_back({kind, std::move(body)});
        co_return;
    }

    // The object's name is what later appears in the log as "load <name>", so tests that check a
    // load need a name they can recognise.
    FakeTile& Tile(const std::string& name) {
        auto* t = scene().CreateGameObject(name)->AddComponent<FakeTile>();
        t->log = &log;
        return *t;
    }
    // Prices are in hundredths of a coin, so 250 is shown as 2.5.
    static Gallery::NetworkTileInfo Info(std::int64_t id, int price, const std::string& subject = "小车",
                                         const std::string& text = "会跑") {
        Gallery::NetworkTileInfo i;
        i.id = id;
        i.price = price;
        i.username = "作者";
        i.subject = subject;
        i.info = text;
        // Months count from zero, so 2 is March. mktime reads the fields as local time, and noon
        // leaves hours of margin on both sides, so a daylight saving shift of an hour cannot move
        // the expected date off March 9.
        std::tm day{};
        day.tm_year = 2024 - 1900;
        day.tm_mon = 2;
        day.tm_mday = 9;
        day.tm_hour = 12;
        i.submitTime = std::mktime(&day);
        return i;
    }
    // Shows the panel offering a purchase of a fresh component tile.
    FakeTile& Offer(int price, std::int64_t id = 42) {
        auto& t = Tile("tile" + std::to_string(id));
        info->InitNetworkTile(GalleryType::Component, t, Info(id, price));
        info->Show(false);
        // Lets the slide-in finish, since 15 frames are a quarter of a second. Tests that compare
        // Y() with the resting place rely on this.
        StepFrames(40);
        return t;
    }
    // Half the height when the panel rests on the bottom edge, minus half the height when it lies
    // wholly below it. The height changes when the details fold, so compare against a fresh H().
    float Y() const { return info->viewableArea->anchoredPosition.y; }
    float H() const { return info->viewableArea->rect().height; }

    Gallery::CreationInfoShowArea* info = nullptr;
    bool onlyView = true;
    int balance = 1000;
    std::vector<std::string> log;
    std::vector<std::pair<EventBusType, Json>> sent;
    std::string confirmText;
    std::function<void()> confirmYes;
};

// Each row starts from marker values no tile carries, 777 and "before", so a field the panel left
// alone can be told from one it wrote. Purchase and Share must keep both markers, while the other
// kinds end with 250 and its text.
TEST_F(CreationInfoPanel, EachKindOfTileSetsItsOwnValuesAndLeavesTheRest) {
    struct Case {
        GalleryType kind;
        const char* subject;
        bool setsPrice;
        bool showsSubject;
    } cases[] = {
        {GalleryType::Component, "小车", true, true},
        {GalleryType::Library, "小车", true, true},
        {GalleryType::Purchase, "小车", false, true},
        {GalleryType::Share, "小车", false, false},
        {GalleryType::Component, "  ", true, false}, // a blank subject is hidden
    };
    for (const auto& c : cases) {
        info->Price = 777;
        info->priceText->text = "before";
        auto& t = Tile("t");
        info->InitNetworkTile(c.kind, t, Info(5, 250, c.subject));
        EXPECT_EQ(info->Type, c.kind);
        EXPECT_EQ(info->Id, 5);
        EXPECT_EQ(info->Price, c.setsPrice ? 250 : 777);
        EXPECT_EQ(info->priceText->text, c.setsPrice ? "2.5 学习币" : "before");
        EXPECT_EQ(info->usernameText->text, "作者");
        // Two separate reasons hide the subject: the Share kind hides it although the tile has
        // one, and a Component tile hides it when it holds nothing but spaces. The info text
        // depends on the kind alone.
        EXPECT_EQ(info->subjectText->gameObject().activeSelf(), c.showsSubject) << static_cast<int>(c.kind);
        EXPECT_EQ(info->infoText->gameObject().activeSelf(), c.kind != GalleryType::Share);
        EXPECT_EQ(info->dateText->text, "2024年03月09日");
        EXPECT_TRUE(info->Same(c.kind, t));
    }
    // Zero has a wording of its own instead of an amount of 0 coins.
    EXPECT_EQ(Gallery::CreationInfoShowArea::PriceText(0), "免费获取");
    EXPECT_EQ(Gallery::CreationInfoShowArea::PriceText(250), "2.5 学习币");
}

// The first eight digits of the id are the date: 20230105 becomes 2023年01月05日, and the remaining
// digits do not show. Id and Price are preset to 9 and 300 to prove that Init leaves them as they
// were.
TEST_F(CreationInfoPanel, ALocalTileShowsTheOwnNicknameAndTheDateFromItsId) {
    auto* go = scene().CreateGameObject("local");
    auto* tile = go->AddComponent<Gallery::GalleryItem>();
    tile->Id = "20230105081500123";
    info->Id = 9;
    info->Price = 300;
    info->Init(*tile);
    EXPECT_EQ(info->Type, GalleryType::Local);
    EXPECT_EQ(info->Id, 9);
    EXPECT_EQ(info->Price, 300);
    EXPECT_EQ(info->usernameText->text, "小明");
    EXPECT_EQ(info->dateText->text, "2023年01月05日");
    EXPECT_FALSE(info->subjectText->gameObject().activeSelf());
    // An id too short for a date gives none.
    tile->Id = "2023";
    // The same panel is filled again, so the date of the first fill has to be cleared and its
    // object hidden, not merely left unset.
    info->Init(*tile);
    EXPECT_EQ(info->dateText->text, "");
    EXPECT_FALSE(info->dateText->gameObject().activeSelf());
}

// One tile is remembered per kind, and Type picks the one Same compares with. After the second
// fill the Library tile is still remembered, but the current kind is Component, so asking for
// Library fails until that tile is filled in again.
TEST_F(CreationInfoPanel, SameHoldsOnlyForTheRememberedTileOfTheCurrentKindAndHideForgetsEveryKind) {
    auto& a = Tile("a");
    auto& b = Tile("b");
    info->InitNetworkTile(GalleryType::Library, a, Info(1, 0));
    info->InitNetworkTile(GalleryType::Component, b, Info(2, 100));
    EXPECT_TRUE(info->Same(GalleryType::Component, b));
    EXPECT_FALSE(info->Same(GalleryType::Library, a)) << "the kind decides which remembered tile counts";
    EXPECT_FALSE(info->Same(GalleryType::Component, a));
    info->InitNetworkTile(GalleryType::Library, a, Info(1, 0));
    EXPECT_TRUE(info->Same(GalleryType::Library, a));
    info->Hide();
    EXPECT_FALSE(info->Same(GalleryType::Library, a));
    // Hide leaves Type at Library, so asking for Component would fail on the kind alone. Switching
    // Type by hand shows that the Component tile itself was forgotten too.
    info->Type = GalleryType::Component;
    EXPECT_FALSE(info->Same(GalleryType::Component, b));
    // Type, Id and Price stay.
    EXPECT_EQ(info->Id, 1);
    EXPECT_EQ(info->Price, 0);
    EXPECT_NEAR(Y(), -H() / 2, 0.01f);
}

TEST_F(CreationInfoPanel, OfferingThePurchaseSlidesThePanelInFromBelow) {
    auto& t = Tile("t");
    info->InitNetworkTile(GalleryType::Component, t, Info(3, 250));
    info->Show(false);
    EXPECT_TRUE(info->purchaseButton->activeSelf());
    // The height is taken after Show, and the positions below are measured against it: the slide
    // runs from -h/2 to h/2, a distance of one full height.
    const float h = H();
    EXPECT_GT(h, 200);
    EXPECT_NEAR(Y(), -h / 2, 0.01f);
    // No frame has run up to here, so the check above sees the starting place. After 15 frames the
    // panel must be strictly between both ends, and after 45 it must have arrived.
    StepFrames(15); // a quarter of a second
    EXPECT_GT(Y(), -h / 2);
    EXPECT_LT(Y(), h / 2);
    StepFrames(30);
    EXPECT_NEAR(Y(), h / 2, 0.01f);
    EXPECT_TRUE(info->Shown());
    info->Hide();
    EXPECT_FALSE(info->Shown());
}

TEST_F(CreationInfoPanel, TheSizeButtonsFoldTheDetailsAndKeepThePanelOnTheEdge) {
    Offer(250);
    const float whole = H();
    // No frame is stepped between a size button and its checks: height and position must both be
    // right when the call returns. Without the matching move, the shorter panel would float above
    // the edge or sink below it.
    info->Minimize();
    EXPECT_FALSE(info->creationInfoArea->activeSelf());
    EXPECT_LT(H(), whole);
    EXPECT_NEAR(Y(), H() / 2, 0.01f);
    // Minimize and Maximize set a state, so a second Minimize changes nothing, whereas Collapse
    // below flips the state on each call.
    info->Minimize();
    EXPECT_FALSE(info->creationInfoArea->activeSelf());
    info->Maximize();
    EXPECT_TRUE(info->creationInfoArea->activeSelf());
    EXPECT_NEAR(H(), whole, 0.01f);
    EXPECT_NEAR(Y(), whole / 2, 0.01f);
    info->Collapse();
    EXPECT_FALSE(info->creationInfoArea->activeSelf());
    info->Collapse();
    EXPECT_TRUE(info->creationInfoArea->activeSelf());
}

// With 100 against a price of 250 the panel hides and only the top-up list opens; neither the
// question nor a request follows. The comparison is strict, so a balance of exactly 250 is enough.
TEST_F(CreationInfoPanel, TooFewCoinsOpenTheTopUpListAndSendNothing) {
    balance = 100;
    Offer(250);
    info->Purchase();
    EXPECT_EQ(log, std::vector<std::string>{"top up"});
    EXPECT_FALSE(info->Shown());
    EXPECT_TRUE(confirmText.empty());
    EXPECT_TRUE(sent.empty());
    // A balance equal to the price asks.
    balance = 250;
    // The top-up path hid the panel and Hide forgets its tile, so the purchase has to be offered
    // anew.
    Offer(250);
    info->Purchase();
    EXPECT_FALSE(confirmText.empty());
}

// Both amounts arrive in hundredths and lose trailing zeros: 1000 becomes 10, 250 becomes 2.5,
// while 29 keeps both decimals as 0.29.
TEST_F(CreationInfoPanel, TheConfirmTextShowsTheAmountsInTheirShortestForm) {
    EXPECT_EQ(Gallery::CreationInfoShowArea::ConfirmText(250, 1000),
              "您将花费2.5<size=40>学习币</size>购买当前作品，可用余额10<size=40>学习币</size>？");
    EXPECT_EQ(Gallery::CreationInfoShowArea::ConfirmText(29, 12345),
              "您将花费0.29<size=40>学习币</size>购买当前作品，可用余额123.45<size=40>学习币</size>？");
}

TEST_F(CreationInfoPanel, ThePurchaseNamesTheCreationAndWhereItComesFrom) {
    struct Case {
        GalleryType kind;
        int from;
    } cases[] = {{GalleryType::Library, 3}, {GalleryType::Component, 2}, {GalleryType::Share, 0}, {GalleryType::Purchase, 0}};
    for (const auto& c : cases) {
        sent.clear();
        auto& t = Tile("t");
        // This id is 2^53 + 1, the first whole number a double cannot hold. If it passed through a
        // floating-point value on its way into the request, it would arrive as one less and the
        // comparison below would fail.
        info->InitNetworkTile(c.kind, t, Info(9007199254740993LL, 250));
        // Share and Purchase tiles do not set Price, so it is set for every row to keep the rows
        // independent of their order.
        info->Price = 250;
        info->Purchase();
        ASSERT_TRUE(confirmYes);
        confirmYes();
        Step();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, EventBusType::PurchaseCreation);
        // An ordered_json object compares its members in sequence, so the order of the four keys
        // is checked along with their values.
        EXPECT_EQ(sent[0].second, (Json{{"device_id", "device-1"}, {"device_name", "小明"}, {"id", 9007199254740993LL},
                                        {"creation_from", c.from}}));
        // Ends this row's purchase, so the next row starts with none outstanding.
        Network::NetEvent::onErrorEvent.Invoke(EventBusType::PurchaseCreation, "refused");
    }
}

// Confirming only starts the spinner, and the tile is not opened until the server agrees. After
// the reply the order is fixed: the spinner stops, the device record is fetched, then the creation
// loads.
TEST_F(CreationInfoPanel, ABoughtCreationOpensAfterTheDeviceRecordIsAskedFor) {
    auto& t = Offer(250);
    info->Purchase();
    confirmYes();
    Step();
    EXPECT_EQ(log, std::vector<std::string>{"spinner"});
    Network::NetEvent::onCompletedEvent.Invoke(EventBusType::PurchaseCreation, Json{{"success", true}});
    StepFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"spinner", "spinner stopped", "fetch device info", "load " + t.gameObject().name()}));
    EXPECT_FALSE(info->purchaseButton->activeSelf());
    EXPECT_FALSE(info->Shown()) << "the panel hides once the creation is open";
}

TEST_F(CreationInfoPanel, ALateReplyRefreshesTheDeviceRecordAndOpensNothing) {
    Offer(250);
    info->Purchase();
    confirmYes();
    Step();
    // Hiding forgets the tile, so the reply finds none to open. The device record is still
    // fetched, because the purchase itself went through.
    info->Hide();
    log.clear();
    Network::NetEvent::onCompletedEvent.Invoke(EventBusType::PurchaseCreation, Json{{"success", true}});
    StepFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"spinner stopped", "fetch device info"}));

    // The panel now shows another tile: the answer is not for it.
    auto& first = Offer(250, 50);
    info->Purchase();
    confirmYes();
    Step();
    // Both tiles are Component tiles, so the kind cannot tell them apart; the reply must be
    // matched with the tile the purchase was made for. The new offer has to survive it untouched.
    auto& second = Offer(100, 51);
    log.clear();
    Network::NetEvent::onCompletedEvent.Invoke(EventBusType::PurchaseCreation, Json{{"success", true}});
    StepFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"spinner stopped", "fetch device info"}));
    EXPECT_TRUE(info->Same(GalleryType::Component, second));
    (void)first;

    // A reply with no purchase outstanding is somebody else's.
    log.clear();
    // The reply above already settled the purchase. Success and error alike must now be ignored,
    // without stopping a spinner, fetching or tipping.
    Network::NetEvent::onCompletedEvent.Invoke(EventBusType::PurchaseCreation, Json{{"success", true}});
    Network::NetEvent::onErrorEvent.Invoke(EventBusType::PurchaseCreation, "refused");
    StepFrames(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(CreationInfoPanel, ARefusedPurchaseTipsAndKeepsThePanel) {
    Offer(250);
    info->Purchase();
    confirmYes();
    Step();
    log.clear();
    // The server's own text is not passed on: the tip is the fixed NetConnectError whatever the
    // message says. The panel and its button stay, so the user can try again.
    Network::NetEvent::onErrorEvent.Invoke(EventBusType::PurchaseCreation, "余额不足");
    StepFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"spinner stopped", "tip NetConnectError"}));
    EXPECT_TRUE(info->Shown());
    EXPECT_TRUE(info->purchaseButton->activeSelf());
}

TEST_F(CreationInfoPanel, AnOwnedCreationOpensAtOnceInTheModeTheListWasOpenedFor) {
    auto& t = Tile("owned");
    info->InitNetworkTile(GalleryType::Share, t, Info(8, 0));
    onlyView = false;
    // True means the creation is already owned, so it loads without a question, a request or a
    // balance check.
    info->Show(true);
    StepFrames(2);
    EXPECT_EQ(log, std::vector<std::string>{"load owned"});
    // A tile that went meanwhile opens nothing and the panel stays.
    auto& gone = Tile("gone");
    info->InitNetworkTile(GalleryType::Purchase, gone, Info(9, 0));
    // The tile is destroyed after the panel has remembered it, and the Step lets the removal take
    // effect before Show looks for it.
    scene().Destroy(&gone.gameObject());
    Step();
    log.clear();
    info->Show(true);
    StepFrames(2);
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace tuvo::test
