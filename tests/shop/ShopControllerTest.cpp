// The shop controller against the device-server peer and the HTTPS peer:
// opening the upload form, its targets and prices, publishing, edits, the
// move panel and the reply dispatch.
#include <gtest/gtest.h>

#include "ShopScene.h"

namespace tuvo::test {
namespace {

using Gallery::GalleryType;
using Json = nlohmann::ordered_json;
using Shop::ManagedCreation;
using Shop::UploadTargetItem;

// The one target that does not come from the server's tree. Tests compare it as a whole value with
// the current selection.
const UploadTargetItem kLibrary{GalleryType::Library, "需求板", 0, 0, std::nullopt};

// Adds to the shop scene what publishing needs: the fixed target, a model to publish and a package
// maker. Tests open the form through the same entry as the publish button and then read the
// dropdowns and the recorded requests.
class Shop_ : public ShopScene {
protected:
    Shop_() {
        // Fixed targets come before the tree's entries, so this one is index 0 of the upload list
        // and the tree's mains start at 1.
        shop->fixedUploadTargetItems = {kLibrary};
        // Without a child under the model the scene counts as empty, and each upload would stop at
        // that check.
        AddModelChild();
        // The coroutine uses the captured fixture pointer after it starts. That works because the
        // hook keeps the closure alive.
        shop->hooks.generateTempCreationZip = [this]() -> host::Task<Gallery::TempCreationZip> {
            ++packages;
            Gallery::TempCreationZip zip;
            zip.archivePath = (dataDir() / "p.es.zip").string();
            zip.picturePath = (dataDir() / "p.png").string();
            // Real files are written because the component upload sends their contents to the
            // HTTPS peer.
            host::WriteFileAtomic(zip.archivePath, "zip");
            host::WriteFileAtomic(zip.picturePath, "png");
            zip.cleanUp = [this] { ++cleanUps; };
            co_return zip;
        };
    }
    // Opens the form through the publish entry and waits for both replies.
    void OpenForm() {
        // Counts the replies so far, so the form can be opened several times in one test and each
        // opening waits for its own two replies.
        const std::size_t trees = Replies("query_classification_tree_new");
        const std::size_t prices = Replies("fetch_creation_price_items");
        shop->StartCoroutine(shop->Upload());
        ASSERT_TRUE(WaitForAction("query_classification_tree_new", trees + 1));
        ASSERT_TRUE(WaitForAction("fetch_creation_price_items", prices + 1));
        ASSERT_TRUE(StepUntil([&] { return !form->priceSelectArea->options.empty(); }));
    }
    std::vector<std::string> MainNames() const { return Names(form->mainClassificationDropdown.Get()); }
    std::vector<std::string> SubNames() const { return Names(form->childClassificationDropdown.Get()); }
    bool SubShown() const { return form->childClassificationDropdown->gameObject().activeSelf(); }
    void Type(host::Handle<host::ui::InputField>& field, const std::string& text) { field->SetText(text); }

    int packages = 0, cleanUps = 0;
};

// The first three rows peel off one obstacle at a time. The first has no nickname, no network and
// an empty scene, and only the nickname panel appears. The second is still offline and empty and
// stays silent. The third is only empty and gets its tip. That is how the order of the checks
// becomes visible.
TEST_F(Shop_, UploadChecksItsGuardsInOrder) {
    struct Row {
        const char* name;
        bool valid, online, empty, published;
        const char* tip;
        bool nicknamePanel, requests;
    };
    const std::vector<Row> rows = {
        {"no nickname", false, false, true, true, "", true, false},
        {"offline", true, false, true, true, "", false, false},
        {"empty scene", true, true, true, true, "EmptyCreation", false, false},
        {"opened from a server list", true, true, false, false, "DisablePurchasedTips", false, false},
        {"ready", true, true, false, true, "", false, true},
    };
    auto* panelGo = host::ui::CreateWidget(scene(), "Nickname", canvas);
    panelGo->SetActive(false);
    manager->nicknameSettingPanel = host::ui::RectOf(*panelGo);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        panelGo->SetActive(false);
        tipText->SetPhrasePath(std::nullopt);
        manager->IsValid = r.valid;
        // The value is copied into the closure because the hook outlives the table row it came
        // from.
        net->hooks.internetReachable = [online = r.online] { return online; };
        // Destroyed at once and not at the end of the frame, so that the upload started below
        // already sees an empty model.
        for (auto* c : player->ModelTransform()->Children()) scene().DestroyImmediate(&c->gameObject());
        if (!r.empty) AddModelChild();
        gallery->AllowToPublish = r.published;
        // The server's counts add up over the rows, so a blocked row has to show no increase
        // instead of zero.
        const std::size_t before = bus.Count("query_classification_tree_new");
        shop->StartCoroutine(shop->Upload());
        StepFrames(20);
        EXPECT_EQ(LastTip(), r.tip);
        EXPECT_EQ(panelGo->activeSelf(), r.nicknamePanel);
        if (r.requests) {
            ASSERT_TRUE(WaitForAction("fetch_creation_price_items"));
            EXPECT_TRUE(form->Shown());
        } else {
            EXPECT_EQ(bus.Count("query_classification_tree_new"), before);
            EXPECT_FALSE(form->Shown());
        }
    }
    const auto actions = bus.Actions();
    const auto tree = std::find(actions.begin(), actions.end(), "query_classification_tree_new");
    const auto price = std::find(actions.begin(), actions.end(), "fetch_creation_price_items");
    // Only the last row gets as far as sending, so both first occurrences belong to the same
    // opening.
    EXPECT_LT(tree - actions.begin(), price - actions.begin()) << "the tree request goes out first";
    EXPECT_EQ(bus.Bodies("query_classification_tree_new").back().value("publish", false), true);
}

TEST_F(Shop_, ANewPublicationFillsTheFormFromTheTreeAndThePrices) {
    OpenForm();
    EXPECT_EQ(MainNames(), (std::vector<std::string>{"需求板", "交通工具", "动物", "小红的专属页"}));
    // Prices are kept in hundredths of the coin shown: 50 reads as 0.5 and 200 as 2. Index 2
    // therefore stands for a price of 200 when the form is sent.
    EXPECT_EQ(Names(form->priceSelectArea.Get()), (std::vector<std::string>{"免费", "0.5 学习币", "2 学习币"}));
    EXPECT_EQ(form->priceSelectArea->value(), 0);
    EXPECT_FALSE(SubShown());
    EXPECT_EQ(shop->CurrentItem, kLibrary);
    // Choosing a main with subs shows them and takes the first.
    shop->ChangeMainClassification(1);
    EXPECT_TRUE(SubShown());
    EXPECT_EQ(SubNames(), (std::vector<std::string>{"汽车", "飞机"}));
    // A main with subs is no target itself; the selection goes straight to its first sub, 8. A
    // main without subs, like the one with id 10 further down, is selected directly.
    EXPECT_EQ(shop->CurrentItem->ComponentId, 8);
    shop->ChangeChildClassification(1);
    EXPECT_EQ(shop->CurrentItem->ComponentId, 9);
    shop->ChangeChildClassification(5);
    EXPECT_EQ(shop->CurrentItem->ComponentId, 9) << "an index past the list changes nothing";
    shop->ChangeMainClassification(2);
    EXPECT_FALSE(SubShown());
    EXPECT_EQ(shop->CurrentItem->ComponentId, 10);
}

TEST_F(Shop_, TheLastPositionsAreOfferedAgainWithinTheNewLists) {
    Json tree = DeviceServerPeer::DefaultClassificationTree();
    bus.SetClassificationTree(tree);
    shop->LastMainClassificationIndex = 1;
    // The two remembered positions are checked separately. Main 1 exists and is kept, while sub 3
    // is past the end and falls back to 0.
    shop->LastChildClassificationIndex = 3;
    OpenForm();
    EXPECT_EQ(form->mainClassificationDropdown->value(), 1);
    EXPECT_EQ(form->childClassificationDropdown->value(), 0) << "main 7 has only two subs";
    EXPECT_EQ(shop->CurrentItem->ComponentId, 8);
    shop->ChangeChildClassification(1);
    // Sets the shown value next to the selection, as a user's choice would leave them, before
    // hiding the form stores both positions.
    form->childClassificationDropdown->SetValueWithoutNotify(1);
    form->Hide();
    EXPECT_EQ(shop->LastMainClassificationIndex, 1);
    EXPECT_EQ(shop->LastChildClassificationIndex, 1);
    // The list has four entries, so 9 cannot be restored and the fixed target at index 0 is
    // selected.
    shop->LastMainClassificationIndex = 9;
    OpenForm();
    EXPECT_EQ(shop->LastMainClassificationIndex, 0) << "a position past the new list starts at the first";
    EXPECT_EQ(shop->CurrentItem, kLibrary);
}

TEST_F(Shop_, EditingAComponentCreationPreselectsItsPlaceAndPrice) {
    // Creation 41 sits in classification 9 at a price of 200. That is the second sub of the main
    // at index 1 and the third price, hence the positions 1, 1 and 2 below.
    OpenComponentTile({41, 9, 0, 200, "旧简介", "旧标题"});
    OpenForm();
    EXPECT_TRUE(form->Modify());
    EXPECT_EQ(form->mainClassificationDropdown->value(), 1);
    EXPECT_EQ(form->childClassificationDropdown->value(), 1);
    // The place is shown but locked while editing; a creation changes its place through the move
    // panel.
    EXPECT_FALSE(form->mainClassificationDropdown->interactable);
    EXPECT_FALSE(form->childClassificationDropdown->interactable);
    EXPECT_EQ(shop->CurrentItem->ComponentId, 9);
    EXPECT_EQ(form->priceSelectArea->value(), 2);
    EXPECT_EQ(form->creationInfoInput->text(), "旧简介");
    EXPECT_EQ(form->creationSubjectInput->text(), "旧标题");
}

TEST_F(Shop_, EditingALibraryCreationStartsAtTheFirstTarget) {
    // A remembered position applies to new publications only. If an edit used it, the form would
    // open at index 2 and not at 0.
    shop->LastMainClassificationIndex = 2;
    OpenLibraryTile({51, 0, 6, 50, "i", "s"});
    OpenForm();
    EXPECT_EQ(form->mainClassificationDropdown->value(), 0);
    EXPECT_FALSE(form->mainClassificationDropdown->interactable);
    EXPECT_EQ(form->priceSelectArea->value(), 1);
}

TEST_F(Shop_, PricesBeforeTheTreeFillTheSameForm) {
    // Holds the tree back so that the prices arrive first, the reverse of the order of the
    // requests.
    bus.SetShopDelay("query_classification_tree_new", std::chrono::milliseconds(400));
    shop->StartCoroutine(shop->Upload());
    ASSERT_TRUE(StepUntil([&] { return !form->priceSelectArea->options.empty(); }));
    // Whether the fixed target is already listed before the tree arrives is left open; only the
    // tree's own entries must not be there yet.
    EXPECT_TRUE(form->mainClassificationDropdown->options.empty() ||
                MainNames() == std::vector<std::string>{"需求板"});
    ASSERT_TRUE(StepUntil([&] { return MainNames().size() == 4; }));
    // Filling in the late tree must not reset the price list that came before it.
    EXPECT_EQ(form->priceSelectArea->options.size(), 3u);
}

TEST_F(Shop_, ATreeReplyWithoutDataHidesTheForm) {
    OpenForm();
    ASSERT_TRUE(form->Shown());
    // The server still answers, but without data. With no targets to offer, the open form is
    // closed instead of staying up with its old list.
    bus.SetClassificationTree(std::nullopt);
    shop->StartCoroutine(shop->InitMainClassification());
    ASSERT_TRUE(WaitForAction("query_classification_tree_new", 2));
    EXPECT_FALSE(form->Shown());
}

TEST_F(Shop_, ErrorRepliesOfTheTreeAndPricesReportANetworkError) {
    for (const char* action : {"query_classification_tree_new", "fetch_creation_price_items"}) {
        for (auto answer : {DeviceServerPeer::Answer::Error, DeviceServerPeer::Answer::SysError}) {
            // Cleared for each round, or the tip of the round before would satisfy the check
            // below.
            tipText->SetPhrasePath(std::nullopt);
            bus.SetAnswer(action, answer);
            const std::size_t trees = Replies("query_classification_tree_new");
            const std::size_t prices = Replies("fetch_creation_price_items");
            shop->StartCoroutine(shop->Upload());
            // Waits for both replies although only one of them fails, so the good one cannot spill
            // over into the next round.
            ASSERT_TRUE(WaitForAction("query_classification_tree_new", trees + 1));
            ASSERT_TRUE(WaitForAction("fetch_creation_price_items", prices + 1));
            EXPECT_EQ(LastTip(), "NetConnectError") << action;
            bus.SetAnswer(action, DeviceServerPeer::Answer::Normal);
        }
    }
}

TEST_F(Shop_, RequestsWithoutAReplyEndLikeErrors) {
    struct Row {
        const char* action;
        const char* tip;
    };
    OpenComponentTile({41, 10, 0, 0, "", ""});
    // Opening the upload form also builds the move lists. This is why the move below has a target
    // although its panel was never opened.
    OpenForm();
    for (Row r : {Row{"move_creation_to_target", "NetConnectError"}, Row{"modify_uploaded_component", "ModifyPublicCreationFailed"},
                  Row{"query_classification_tree_new", "NetConnectError"}}) {
        tipText->SetPhrasePath(std::nullopt);
        bus.SetAnswer(r.action, DeviceServerPeer::Answer::Close);
        const std::size_t before = bus.Count(r.action);
        if (std::string(r.action) == "move_creation_to_target") shop->StartCoroutine(shop->MoveCreationToTarget());
        else if (std::string(r.action) == "modify_uploaded_component") shop->StartCoroutine(form->Ok());
        else shop->StartCoroutine(shop->QueryClassificationTree());
        // The arrival of the request is not enough: the tip comes only once the closed connection
        // has been noticed, so both are waited for.
        ASSERT_TRUE(StepUntil([&] { return bus.Count(r.action) > before && LastTip() == r.tip; })) << r.action;
    }
    EXPECT_TRUE(form->Shown()) << "a failed edit keeps the form";
    // Nobody listening at all: the same report.
    tipText->SetPhrasePath(std::nullopt);
    // Points the client at a port that refuses connections, so this request fails while connecting
    // and not while waiting for an answer.
    net->settings.production = Network::ServerEndpoint{"127.0.0.1", RefusedPort()};
    shop->StartCoroutine(shop->QueryClassificationTree());
    EXPECT_TRUE(StepUntil([&] { return LastTip() == "NetConnectError"; }));
}

// Events are raised directly, since the dispatch is the subject here. Kinds that belong to others
// leave the target list and the tip untouched, the shop's own tree fills the list, and the four
// print kinds are passed on to the print hooks.
TEST_F(Shop_, TheDispatchActsOnTheShopsKindsOnly) {
    using K = Network::EventBusType;
    std::vector<K> printCompleted, printFailed;
    shop->hooks.printOrderCompleted = [&](K k, const Json&) { printCompleted.push_back(k); };
    shop->hooks.printOrderFailed = [&](K k, const std::string&) { printFailed.push_back(k); };
    const Json tree = Json{{"success", true}, {"data", DeviceServerPeer::DefaultClassificationTree()}};
    // The creation list's own tree request (13) is not the shop's.
    Network::NetEvent::onCompletedEvent.Invoke(K::QueryClassificationTreeAndUpdateLayout, tree);
    Network::NetEvent::onErrorEvent.Invoke(K::FirstPageQueryComponents, "x");
    EXPECT_TRUE(shop->UploadTargetItems().empty());
    EXPECT_EQ(LastTip(), "");
    Network::NetEvent::onCompletedEvent.Invoke(K::QueryClassificationTreeAndSelect, tree);
    // The fixed target and the three mains of the default tree.
    EXPECT_EQ(shop->UploadTargetItems().size(), 4u);
    for (K k : {K::PersonalPrintQueryShopList, K::FetchTimesOfExportStlFree, K::CreatePrintAlipayOrder, K::QueryPrintSpecList}) {
        Network::NetEvent::onCompletedEvent.Invoke(k, Json::object());
        Network::NetEvent::onErrorEvent.Invoke(k, "no");
    }
    EXPECT_EQ(printCompleted.size(), 4u);
    EXPECT_EQ(printFailed.size(), 4u);
    // LastTip() shows the latest tip only, here the one for the print options, which come last in
    // the loop.
    EXPECT_EQ(LastTip(), "NetConnectError") << "the order and spec requests report a network error";
}

TEST_F(Shop_, PublishingToAPublicClassificationUploadsThePackage) {
    OpenForm();
    shop->ChangeMainClassification(1);
    shop->ChangeChildClassification(1);
    Type(form->creationSubjectInput, "我的车");
    Type(form->creationInfoInput, " 四个轮子 ");
    // Sets the price without a change event; the form reads the dropdown when it is confirmed, so
    // index 2 is sent as 200.
    form->priceSelectArea->SetValueWithoutNotify(2);
    shop->StartCoroutine(form->Ok());
    // Checked without stepping a frame, so the form has to be hidden before the coroutine first
    // waits.
    EXPECT_FALSE(form->Shown()) << "the form hides as the publication starts";
    // The clean-up marks the end of the upload, and the frames after it leave time for the result
    // tip and the progress bar.
    ASSERT_TRUE(StepUntil([&] { return cleanUps == 1; }));
    StepFrames(2);
    ASSERT_EQ(https.uploads().size(), 1u);
    const auto up = https.uploads()[0];
    EXPECT_EQ(up.path, "/standard/component");
    EXPECT_EQ(up.headers.at("Classification-Id"), "9");
    EXPECT_EQ(up.headers.at("Creation-Price"), "200");
    // Header values are not a place for raw Chinese text, so both texts travel as Base64. The
    // blanks around the info are still there, so nothing is trimmed on the way.
    EXPECT_EQ(up.headers.at("Creation-Subject"), Gallery::Components::EncodeBase64("我的车"));
    EXPECT_EQ(up.headers.at("Creation-Info"), Gallery::Components::EncodeBase64(" 四个轮子 "));
    ASSERT_EQ(up.parts.size(), 2u);
    EXPECT_EQ(up.parts[0].fileName, "p.es.zip");
    EXPECT_TRUE(gallery->IfToRefreshComponent(9));
    EXPECT_EQ(LastTip(), "UploadSuccessfully");
    EXPECT_FALSE(BarShown());
}

TEST_F(Shop_, AFailedComponentUploadCleansUpAndShowsOnlyItsTip) {
    https.SetStandardReply("no", 500);
    OpenForm();
    shop->ChangeMainClassification(2);
    shop->StartCoroutine(form->Ok());
    ASSERT_TRUE(StepUntil([&] { return cleanUps == 1; }));
    EXPECT_EQ(LastTip(), "UploadFailed");
    // A failed publication does not bring the form back, in contrast to a failed edit, which keeps
    // it open with its texts.
    EXPECT_FALSE(form->Shown());
    // The classification is marked for a reload only after a success; here nothing new has arrived
    // in it.
    EXPECT_FALSE(gallery->IfToRefreshComponent(10));
    EXPECT_FALSE(BarShown());
}

TEST_F(Shop_, PublishingToTheBoardOrAnOwnedClassificationOpensItsPageInstead) {
    int boards = 0;
    std::vector<int> owned;
    shop->hooks.publishToDemandBoard = [&boards]() -> host::Task<void> {
        ++boards;
        co_return;
    };
    shop->hooks.publishToOwnedClassification = [&owned](int id) -> host::Task<void> {
        owned.push_back(id);
        co_return;
    };
    OpenForm();
    // Index 0 is the fixed target. Index 3, chosen further down, is the owned classification with
    // id 11, whose id is passed to its page.
    shop->ChangeMainClassification(0);
    shop->StartCoroutine(form->Ok());
    StepFrames(5);
    EXPECT_EQ(boards, 1);
    OpenForm();
    shop->ChangeMainClassification(3);
    shop->StartCoroutine(form->Ok());
    StepFrames(5);
    EXPECT_EQ(owned, std::vector<int>{11});
    // These targets have pages of their own, so the controller must hand over before it packs or
    // uploads anything.
    EXPECT_EQ(packages, 0);
    EXPECT_TRUE(https.uploads().empty());
}

TEST_F(Shop_, EditsSendTheTypedTextsAndEndOnTheirReply) {
    auto* tile = OpenComponentTile({41, 9, 0, 200, "i", "s"});
    OpenForm();
    // An empty title is allowed and sent as such; the edit does not fall back to the old one.
    Type(form->creationSubjectInput, "");
    Type(form->creationInfoInput, " new info ");
    form->priceSelectArea->SetValueWithoutNotify(1);
    // Fails the first attempt so that the second Ok() can show that the form kept the typed values
    // and can simply be sent again.
    bus.SetAnswer("modify_uploaded_component", DeviceServerPeer::Answer::Error);
    shop->StartCoroutine(form->Ok());
    ASSERT_TRUE(WaitForAction("modify_uploaded_component"));
    EXPECT_EQ(LastTip(), "ModifyPublicCreationFailed");
    EXPECT_TRUE(form->Shown());
    EXPECT_EQ(form->creationInfoInput->text(), " new info ");

    bus.SetAnswer("modify_uploaded_component", DeviceServerPeer::Answer::Normal);
    shop->StartCoroutine(form->Ok());
    ASSERT_TRUE(WaitForAction("modify_uploaded_component", 2));
    const Json body = bus.Bodies("modify_uploaded_component").back();
    EXPECT_EQ(body["id"], 41);
    EXPECT_EQ(body["subject"], "");
    EXPECT_EQ(body["info"], " new info ");
    // Index 1 of the price list, 50 hundredths.
    EXPECT_EQ(body["price"], 50);
    EXPECT_EQ(body["device_id"], manager->DeviceId());
    EXPECT_EQ(LastTip(), "ModifyPublishSuccessfully");
    EXPECT_FALSE(form->Shown());
    EXPECT_TRUE(gallery->IfToRefreshComponent(9)) << "the edited tile's classification";
    // A finished edit lets go of the opened tile, so a later upload starts as a new publication.
    EXPECT_FALSE(gallery->NetworkComponentCreationItem);
    (void)tile;
}

TEST_F(Shop_, ALibraryEditWhoseTileWentStillEnds) {
    std::vector<std::int64_t> refreshed;
    shop->hooks.forceToRefreshDemandCreation = [&refreshed](std::int64_t id) { refreshed.push_back(id); };
    auto* tile = OpenLibraryTile({51, 0, 6, 0, "i", "s"});
    OpenForm();
    // Delays the answer long enough for the tile to be destroyed while the request is under way.
    bus.SetShopDelay("modify_uploaded_demand_creation", std::chrono::milliseconds(300));
    shop->StartCoroutine(form->Ok());
    scene().Destroy(&tile->gameObject());
    ASSERT_TRUE(WaitForAction("modify_uploaded_demand_creation"));
    ASSERT_TRUE(StepUntil([&] { return !form->Shown(); }));
    EXPECT_EQ(LastTip(), "ModifyPublishSuccessfully");
    // The 6 comes from the creation's own data. It has to be taken over before the reply, because
    // the tile it was read from no longer exists by then.
    EXPECT_EQ(refreshed, std::vector<std::int64_t>{6});
}

// Reads the move panel's dropdowns instead of the upload form's. The helpers hide those of the
// same names in the base, so inside these tests MainNames() and the others mean the move lists.
class Move : public Shop_ {
protected:
    void OpenPanel() {
        const std::size_t before = Replies("query_classification_tree_new");
        shop->StartCoroutine(shop->ShowMoveCreationPanel());
        ASSERT_TRUE(WaitForAction("query_classification_tree_new", before + 1));
        ASSERT_TRUE(shop->MoveCreationPanelShown());
    }
    std::vector<std::string> MainNames() const { return Names(shop->moveMainClassificationDropdown.Get()); }
    std::vector<std::string> SubNames() const { return Names(shop->moveChildClassificationDropdown.Get()); }
    bool SubShown() const { return shop->moveChildClassificationDropdown->gameObject().activeSelf(); }
};

TEST_F(Move, AComponentCreationInAMainIsOfferedEveryOtherPlace) {
    OpenComponentTile({41, 10, 0, 0, "", ""});
    OpenPanel();
    // Four targets minus the creation's own main, which has no subs and would be empty once its
    // only place is taken out.
    EXPECT_EQ(MainNames(), (std::vector<std::string>{"需求板", "交通工具", "小红的专属页"}));
    EXPECT_FALSE(SubShown());
    EXPECT_EQ(shop->CurrentMoveTarget, kLibrary);
    shop->ChangeMoveMainClassification(1);
    EXPECT_TRUE(SubShown());
    EXPECT_EQ(SubNames(), (std::vector<std::string>{"汽车", "飞机"}));
    EXPECT_EQ(shop->CurrentMoveTarget->ComponentId, 8);
}

TEST_F(Move, ACreationInASubIsOfferedItsMainWithoutItself) {
    OpenComponentTile({41, 8, 0, 0, "", ""});
    OpenPanel();
    // Here the main stays, because another sub is left in it. Only the creation's own place, 8, is
    // missing, so choosing this main selects 9.
    EXPECT_EQ(MainNames().size(), 4u);
    shop->ChangeMoveMainClassification(1);
    EXPECT_EQ(SubNames(), std::vector<std::string>{"飞机"});
    EXPECT_EQ(shop->CurrentMoveTarget->ComponentId, 9);
    shop->StartCoroutine(shop->MoveCreationToTarget());
    ASSERT_TRUE(WaitForAction("move_creation_to_target"));
    const Json body = bus.Bodies("move_creation_to_target").back();
    EXPECT_EQ(body["id"], 41);
    // Code 2 stands for a classification and code 3 for the library, as the other move tests show.
    // A move between two classifications therefore has 2 on both sides.
    EXPECT_EQ(body["creation_from"], 2);
    EXPECT_EQ(body["creation_to"], 2);
    EXPECT_EQ(body["classification_id_to"], 9);
    EXPECT_FALSE(shop->MoveCreationPanelShown());
    EXPECT_TRUE(shop->moveMainClassificationDropdown->options.empty());
    EXPECT_FALSE(gallery->NetworkComponentCreationItem);
    EXPECT_EQ(LastTip(), "MoveCreationSuccessfully");
}

TEST_F(Move, ALibraryCreationGoesToAClassificationNotTheLibrary) {
    OpenLibraryTile({51, 0, 6, 0, "", ""});
    OpenPanel();
    EXPECT_EQ(MainNames(), (std::vector<std::string>{"交通工具", "动物", "小红的专属页"}));
    EXPECT_EQ(shop->CurrentMoveTarget->ComponentId, 8) << "the first main's first sub";
    // The library's entry is left out of this list, so the indices shift by one and 1 means the
    // main with id 10.
    shop->ChangeMoveMainClassification(1);
    shop->StartCoroutine(shop->MoveCreationToTarget());
    ASSERT_TRUE(WaitForAction("move_creation_to_target"));
    const Json body = bus.Bodies("move_creation_to_target").back();
    EXPECT_EQ(body["creation_from"], 3);
    EXPECT_EQ(body["creation_to"], 2);
    EXPECT_EQ(body["classification_id_to"], 10);
}

TEST_F(Move, AMoveToTheLibrarySendsItsCodeAndNoClassification) {
    OpenComponentTile({41, 10, 0, 0, "", ""});
    OpenPanel();
    // Nothing was chosen: the first entry, the library, is already the target when the panel
    // opens.
    shop->StartCoroutine(shop->MoveCreationToTarget());
    ASSERT_TRUE(WaitForAction("move_creation_to_target"));
    const Json body = bus.Bodies("move_creation_to_target").back();
    EXPECT_EQ(body["creation_to"], 3);
    EXPECT_EQ(body["classification_id_to"], 0);
}

TEST_F(Move, WithoutAClassificationALibraryCreationHasNowhereToGo) {
    // Only the library is left as a target, and a creation that is already there is not offered
    // it, so the list ends up empty.
    bus.SetClassificationTree(Json::array());
    OpenLibraryTile({51, 0, 6, 0, "", ""});
    shop->moveChildClassificationDropdown->gameObject().SetActive(false);
    OpenPanel();
    EXPECT_EQ(LastTip(), "NoAvailableMoveTarget");
    EXPECT_TRUE(MainNames().empty());
    EXPECT_FALSE(shop->CurrentMoveTarget) << "a build clears the last target";
    shop->StartCoroutine(shop->MoveCreationToTarget());
    StepFrames(20);
    EXPECT_EQ(bus.Count("move_creation_to_target"), 0u) << "no target sends nothing";
    // Opening the upload form rebuilds the move lists too.
    tipText->SetPhrasePath(std::nullopt);
    OpenForm();
    EXPECT_EQ(LastTip(), "NoAvailableMoveTarget");
}

// The panel still opens when no creation is selected. The empty lists mean there is no target, and
// the move then ends without a request.
TEST_F(Move, NothingOpenMeansNoListsAndNoRequest) {
    OpenPanel();
    EXPECT_TRUE(MainNames().empty());
    shop->StartCoroutine(shop->MoveCreationToTarget());
    StepFrames(20);
    EXPECT_EQ(bus.Count("move_creation_to_target"), 0u);
}

TEST_F(Move, AMoveErrorKeepsThePanelAndItsLists) {
    bus.SetAnswer("move_creation_to_target", DeviceServerPeer::Answer::SysError);
    OpenComponentTile({41, 10, 0, 0, "", ""});
    OpenPanel();
    shop->StartCoroutine(shop->MoveCreationToTarget());
    ASSERT_TRUE(WaitForAction("move_creation_to_target"));
    EXPECT_EQ(LastTip(), "NetConnectError");
    EXPECT_TRUE(shop->MoveCreationPanelShown());
    // The three places offered before are all still there, so the user can try again. Hiding the
    // panel is what empties them.
    EXPECT_EQ(MainNames().size(), 3u);
    shop->HideMoveCreationPanel();
    EXPECT_FALSE(shop->MoveCreationPanelShown());
    EXPECT_TRUE(MainNames().empty());
}

TEST_F(Shop_, DeletingASharedCreationRemovesItsTileOnTheReply) {
    auto* tile = scene().CreateGameObject("ShareTile")->AddComponent<StandInTile>();
    shop->StartCoroutine(shop->DeleteNetworkShareCreation(tile, 77));
    ASSERT_TRUE(WaitForAction("delete_shared_creation"));
    EXPECT_EQ(bus.Bodies("delete_shared_creation").back()["id"], 77);
    EXPECT_EQ(LastTip(), "CreationHasDeleted");
    // The tile is gone only after the server has confirmed, so a refused deletion cannot make a
    // creation vanish from the view.
    EXPECT_EQ(scene().FindRoot("ShareTile"), nullptr);

    bus.SetAnswer("delete_shared_creation", DeviceServerPeer::Answer::Error);
    auto* kept = scene().CreateGameObject("KeptTile")->AddComponent<StandInTile>();
    tipText->SetPhrasePath(std::nullopt);
    shop->StartCoroutine(shop->DeleteNetworkShareCreation(kept, 78));
    ASSERT_TRUE(WaitForAction("delete_shared_creation", 2));
    // The clean tip was set just before, so this shows that a refused deletion stays silent and
    // leaves its tile in place.
    EXPECT_EQ(LastTip(), "");
    EXPECT_NE(scene().FindRoot("KeptTile"), nullptr);
}

} // namespace
} // namespace tuvo::test
