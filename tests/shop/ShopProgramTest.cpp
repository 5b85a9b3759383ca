// The shop in the whole program, set up as the peer runner sets it up and
// driven through the gesture recogniser: publish from the creation menu, then
// edit and move the creation as the device's own network creation.
#include <gtest/gtest.h>

#include <fstream>

#include "app/SceneAssembly.h"
#include "app/ShopAssembly.h"
#include "app/ToolBar.h"
#include "frame/TipsController.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "shop/ShopController.h"
#include "shop/UploadCreationInfo.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/HttpsPeer.h"
#include "support/PeerSettings.h"
#include "support/ProgramHost.h"
#include "tools/ToolsManager.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Stands for a tile of the component list: the device's own published creation.
class OwnTile final : public host::Cloneable<OwnTile> {
public:
    // OpenOwnCreation fills this and the componentTile hook hands it back, so the shop sees these
    // values as the open creation's data.
    Shop::ManagedCreation fields;
};

class ShopProgram : public ProgramHost {
protected:
    ShopProgram() : ProgramHost(1.0 / 60, 600) {}
    // The peers are given their data first, then their ports go into a settings file that the
    // program finds through the returned options. The file lives in scratch_, so it exists as long
    // as the fixture does.
    tuvo::app::Options ProgramOptions() override {
        bus_.SetRandomCreation(std::nullopt);
        bus_.SetClassificationTree(DeviceServerPeer::DefaultClassificationTree());
        const fs::path settings = scratch_.path() / "peers.json";
        WritePeerSettings(settings, bus_.port(), https_);
        tuvo::app::Options o;
        o.settingsFile = settings.string();
        return o;
    }
    // The web service and the port are static, so a later test would inherit this test's peer
    // without the reset. The program is torn down first, while both still have the values it ran
    // with.
    void TearDown() override {
        ProgramHost::TearDown();
        host::Services::SetWeb(nullptr);
        Network::NetRequestConfig::port = 443;
    }
    // One frame, with a little time for the peers' threads; notes whether the progress bar showed.
    void Frame() {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        // The flag is set and never cleared, because the bar is hidden again by the time a test
        // can look; sampling once a frame catches it in between. Early frames may run before the
        // controller exists, hence the null checks.
        if (auto* tips = Common::TipsController::Instance)
            if (auto* bar = tips->fakeProgressPanel.Get(); bar && bar->gameObject().activeSelf()) barSeen_ = true;
    }
    // Replies come from other threads: waits in real time.
    bool Until(const std::function<bool()>& done) {
        // The condition is tested before the deadline, so one that already holds runs no frame.
        // After 20 seconds the result is false, which the caller has to assert on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
        }
        return true;
    }
    // Presses and releases in separate frames, at the centre measured before the five settling
    // frames, so the target must already be in its place. A failed assertion ends only this
    // helper; the calling test goes on.
    void Tap(const std::string& name) {
        auto* go = Find(name);
        ASSERT_TRUE(go && go->activeInHierarchy()) << name;
        const host::Vector2 p = Centre(*go);
        for (int i = 0; i < 5; ++i) Frame();
        host::Input::FingerDown(0, p);
        Frame();
        host::Input::FingerUp(0, p);
        for (int i = 0; i < 5; ++i) Frame();
    }
    // Opens a dropdown and taps its option.
    void Choose(const std::string& dropdown, int index, const std::string& text) {
        Tap(dropdown);
        // Options are found by object name, so index and text must both match: index 1 with "动物"
        // taps "Item 1: 动物".
        Tap("Item " + std::to_string(index) + ": " + text);
    }
    // The text call names no field, so the tap has to select the input first; the frame afterwards
    // lets the text be processed.
    void Type(const std::string& input, const std::string& text) {
        Tap(input);
        host::Input::Text(text);
        Frame();
    }
    std::string LastTip() {
        auto* tips = Common::TipsController::Instance;
        auto* loc = tips && tips->tipTxt ? tips->tipTxt->gameObject().GetComponent<host::LocalizedText>() : nullptr;
        // The program's phrase paths are "Tips/<LocalizedType>".
        const std::string path = loc ? loc->phrasePath().value_or("") : "";
        // For "Tips/UploadSuccessfully" the slash is at 4 and the text from 5 on is returned.
        // Without a slash rfind gives npos, npos + 1 wraps to 0 and the whole path comes back, so
        // an empty path stays empty.
        return path.substr(path.rfind('/') + 1);
    }
    Shop::UploadCreationInfo* Form() { return Shop::ShopController::Instance->uploadCreationForm.Get(); }
    // Waits until the panel reports itself shown, then lets five more frames pass before the
    // caller taps a button in it.
    void OpenMenu() {
        Tap(tuvo::app::kCreationMenuButton);
        ASSERT_TRUE(Until([&] { return Manual::ToolsManager::Instance->CreationMenuPanelIsShow(); }));
        for (int i = 0; i < 5; ++i) Frame();
    }
    // The device's own published creation is open, as its tile leaves it.
    void OpenOwnCreation(Shop::ManagedCreation fields) {
        auto* tile = app_->scene().CreateGameObject("OwnTile")->AddComponent<OwnTile>();
        tile->fields = fields;
        // Captures nothing, so it can stay in the hook after this function returns. A component of
        // another type yields nullopt.
        auto read = [](host::Component& c) -> std::optional<Shop::ManagedCreation> {
            if (auto* t = dynamic_cast<OwnTile*>(&c)) return t->fields;
            return std::nullopt;
        };
        Shop::ShopController::Instance->hooks.componentTile = read;
        // An open item together with AllowToPublish false is the state in which the menu offers
        // editing and moving instead of a first publish.
        Gallery::GalleryController::Instance->NetworkComponentCreationItem = tile;
        Gallery::GalleryController::Instance->AllowToPublish = false;
    }

    TempDir scratch_;
    HttpsPeer https_;
    DeviceServerPeer bus_;
    bool barSeen_ = false;
};

// The three actions end in differently named tips, so a tip left over from one step cannot satisfy
// the wait of the next. The tile values passed in between carry the creation's state forward by
// hand: id 901, classification 10, price 200.
TEST_F(ShopProgram, PublishFromTheMenuThenEditAndMoveTheOwnCreation) {
    ASSERT_TRUE(Until([] {
        auto* m = Network::NetManager::Instance;
        return m && m->IsValid && m->AllowToShowPublishButton;
    }));
    Tap(tuvo::app::kLetDoItButton);
    OpenMenu();
    Tap(tuvo::app::kPublishButton);
    // Both lists must be filled before Choose can find an option in them.
    ASSERT_TRUE(Until([&] { return Form()->Shown() && Form()->priceSelectArea->options.size() == 3; }));
    ASSERT_TRUE(Until([&] { return Form()->mainClassificationDropdown->options.size() == 3; }));
    EXPECT_FALSE(Find(tuvo::app::kMoveButton)->activeSelf()) << "no network creation is open";

    Choose(tuvo::app::kUploadMainDropdown, 1, "动物");
    Type(tuvo::app::kUploadSubjectInput, "小狗");
    Choose(tuvo::app::kUploadPriceDropdown, 2, "2 学习币");
    Tap(tuvo::app::kUploadOkButton);
    ASSERT_TRUE(Until([&] { return LastTip() == "UploadSuccessfully"; }))
        << "tip " << LastTip() << ", form shown " << Form()->Shown() << ", uploads " << https_.uploads().size()
        << ", target " << (Shop::ShopController::Instance->CurrentItem ? Shop::ShopController::Instance->CurrentItem->name : "none")
        << ", subject " << Form()->creationSubjectInput->text() << ", price " << Form()->priceSelectArea->value();
    EXPECT_TRUE(barSeen_) << "the progress bar showed while the package went up";
    EXPECT_FALSE(Common::TipsController::Instance->fakeProgressPanel->gameObject().activeSelf());
    EXPECT_FALSE(Form()->Shown());
    ASSERT_EQ(https_.uploads().size(), 1u);
    const auto up = https_.uploads()[0];
    EXPECT_EQ(up.path, "/standard/component");
    EXPECT_EQ(up.headers.at("Classification-Id"), "10");
    // The option labelled 2 goes up as 200, a hundred units to one.
    EXPECT_EQ(up.headers.at("Creation-Price"), "200");
    // Base64 of the UTF-8 text: two characters make six bytes, which give eight Base64 characters
    // without padding.
    EXPECT_EQ(up.headers.at("Creation-Subject"), "5bCP54uX"); // "小狗"
    ASSERT_EQ(up.parts.size(), 2u);
    EXPECT_NE(up.parts[0].fileName.find(".es.zip"), std::string::npos);
    EXPECT_TRUE(Gallery::GalleryController::Instance->IfToRefreshComponent(10));
    EXPECT_FALSE(up.servedPath.empty()) << "the new creation can be fetched from its classification";

    // Reopened from its tile: the publish button edits it, the move button moves it.
    OpenOwnCreation({901, 10, 0, 200, "", "小狗"});
    OpenMenu();
    EXPECT_TRUE(Find(tuvo::app::kMoveButton)->activeSelf());
    EXPECT_EQ(Find(tuvo::app::kPublishButton)->GetComponentInChildren<host::ui::Text>(true)->text, "修改作品");
    Tap(tuvo::app::kPublishButton);
    // The same button opened the form for a new upload before; Modify() shows that this time it
    // edits the open creation.
    ASSERT_TRUE(Until([&] { return Form()->Shown() && Form()->Modify(); }));
    EXPECT_EQ(Form()->creationSubjectInput->text(), "小狗");
    Type(tuvo::app::kUploadInfoInput, "一只小狗");
    Tap(tuvo::app::kUploadOkButton);
    ASSERT_TRUE(Until([&] { return LastTip() == "ModifyPublishSuccessfully"; }));
    const Json edit = bus_.Bodies("modify_uploaded_component").back();
    EXPECT_EQ(edit["id"], 901);
    EXPECT_EQ(edit["info"], "一只小狗");
    // The price was not touched in the form, so the tile's 200 must come through unchanged.
    EXPECT_EQ(edit["price"], 200);

    OpenOwnCreation({901, 10, 0, 200, "一只小狗", "小狗"});
    OpenMenu();
    Tap(tuvo::app::kMoveButton);
    // No dropdown is touched after this wait, so the OK button uses the target the panel has
    // preselected.
    ASSERT_TRUE(Until([&] { return Shop::ShopController::Instance->MovableTargetItems().size() == 2; }));
    ASSERT_TRUE(Find(tuvo::app::kMovePanel)->activeSelf());
    Tap(tuvo::app::kMoveOkButton);
    ASSERT_TRUE(Until([&] { return LastTip() == "MoveCreationSuccessfully"; }));
    const Json move = bus_.Bodies("move_creation_to_target").back();
    EXPECT_EQ(move["id"], 901);
    EXPECT_EQ(move["creation_from"], 2);
    EXPECT_EQ(move["classification_id_to"], 8) << "the first other place: main 7's first sub";
    EXPECT_FALSE(Find(tuvo::app::kMovePanel)->activeSelf());
    // A successful move also drops the open item from the gallery.
    EXPECT_FALSE(Gallery::GalleryController::Instance->NetworkComponentCreationItem);
}

// Starts the panel coroutine directly, without the menu, and waits until the panel is both shown
// and filled, so the reset has something to close and to clear. The checks follow the reset with
// no frame in between, so the closing has to happen within the call itself.
TEST_F(ShopProgram, AResetOfTheEditingScreenClosesTheMovePanel) {
    OpenOwnCreation({901, 10, 0, 0, "", ""});
    auto* shop = Shop::ShopController::Instance;
    shop->StartCoroutine(shop->ShowMoveCreationPanel());
    ASSERT_TRUE(Until([&] { return shop->MoveCreationPanelShown() && !shop->MovableTargetItems().empty(); }));
    Manual::ToolsManager::Instance->ResetMainScene();
    EXPECT_FALSE(shop->MoveCreationPanelShown());
    EXPECT_TRUE(shop->moveMainClassificationDropdown->options.empty());
}

} // namespace
} // namespace tuvo::test
