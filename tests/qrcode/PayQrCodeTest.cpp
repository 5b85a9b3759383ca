// The display modes' pay-code panels and a creation's pay-code panel: the
// code leads to the mode's page, a tap on the code saves it once, taps
// elsewhere or after hiding save nothing, and a failed save is told.
#include <gtest/gtest.h>

#include "QrcodeFixture.h"
#include "shop/PayQrCode.h"
#include "shop/PayQrCodeShowArea.h"
#include "qrcode/QrcodeHelper.h"

namespace tuvo::test {
namespace {

// Builds the mode panels beside the hub for each test. Taps are raised straight on the onSimpleTap
// event, so no finger input or screen position matters here: a panel judges a tap only by the
// widget the gesture names.
class PayCodes : public QrcodeFixture {
protected:
    void SetUp() override {
        BuildHub();
        codes = tuvo::app::BuildModePayQrCodePanels(scene());
        Step();
    }
    // A null widget makes a tap outside the GUI: isOverGui is false and nothing is picked. Any
    // other widget is reported as the one under the single finger.
    static host::Gesture TapOver(host::GameObject* widget) {
        host::Gesture g;
        g.touchCount = 1;
        g.isOverGui = widget != nullptr;
        g.pickedUIElement = widget;
        return g;
    }
    std::shared_ptr<Shop::ModePayQrCodes> codes;
};

TEST_F(PayCodes, EachModeShowsItsPageAndSavesUnderItsName) {
    // The second host is the one expected under the fixture's own server type, the first after the
    // switch to Production at the end of the test.
    hub->webHosts = {"https://prod.invalid/", "https://test.invalid/"};
    // The hash holds characters with a meaning of their own in a link, so it must arrive
    // percent-encoded: a+b/c becomes a%2Bb%2Fc. A bare plus could be read back as a space.
    manager->DeviceIdHash = "a+b/c";
    // Pointers to members let one loop body put the three modes through the same steps, so they
    // cannot drift apart in what is checked.
    struct Row {
        void (Shop::ModePayQrCodes::*generate)();
        void (Shop::ModePayQrCodes::*hide)();
        Qrcode::TapSaveQrcodePanel* panel;
        const char* link;
        const char* name;
    } rows[] = {
        {&Shop::ModePayQrCodes::GenerateBlessingPayQrCode, &Shop::ModePayQrCodes::HideBlessingPayQrcode,
         codes->blessingQrCodeShowArea.Get(), "https://test.invalid/blessing.html?q=a%2Bb%2Fc", "祈福链接.png"},
        {&Shop::ModePayQrCodes::GeneratePavilionPayQrCode, &Shop::ModePayQrCodes::HidePavilionPayQrcode,
         codes->pavilionQrCodeShowArea.Get(), "https://test.invalid/pavilion.html?q=a%2Bb%2Fc", "展馆打印.png"},
        {&Shop::ModePayQrCodes::GenerateMysteryBoxPayQrCode, &Shop::ModePayQrCodes::HideMysteryBoxPayQrcode,
         codes->mysteryBoxQrCodeShowArea.Get(), "https://test.invalid/mystery.html?q=a%2Bb%2Fc", "盲盒打印.png"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        ((*codes).*r.generate)();
        ASSERT_TRUE(r.panel->IsShown());
        auto texture = r.panel->qrCodeImage->texture;
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width, 600);
        // Reading the code back from the texture checks the link that was really drawn, escapes
        // included.
        EXPECT_EQ(host::qr::Decode(*texture), r.link);
        // A tap beside the code saves nothing; on a child of the code area it saves once.
        host::Gestures::onSimpleTap.Invoke(TapOver(&r.panel->gameObject()));
        host::Gestures::onSimpleTap.Invoke(TapOver(nullptr));
        EXPECT_FALSE(std::filesystem::exists(Album() / r.name));
        // The child lies below the gesture area, so the picked widget is not the area itself. The
        // panel has to accept descendants as well.
        auto* child = host::ui::CreateWidget(scene(), "Child", r.panel->gestureArea.Get());
        // Emptied first, so that the phrase found below comes from this save and not from the
        // previous mode's.
        tipText->text.clear();
        host::Gestures::onSimpleTap.Invoke(TapOver(child));
        EXPECT_TRUE(std::filesystem::exists(Album() / r.name));
        EXPECT_EQ(tipText->text, Phrase(Common::LocalizedType::QrCodeHasSavedToGallery));
        // The picture is loaded again from the PNG, so a file that exists but holds another or a
        // damaged code fails too.
        host::Image saved;
        ASSERT_TRUE(host::Image::LoadPng((Album() / r.name).string(), saved));
        EXPECT_EQ(host::qr::Decode(saved), r.link);
        ((*codes).*r.hide)();
        EXPECT_FALSE(r.panel->IsShown());
        // The file must go before the last tap, or the check after Hide would find the one saved
        // earlier.
        std::filesystem::remove(Album() / r.name);
        host::Gestures::onSimpleTap.Invoke(TapOver(child));
        EXPECT_FALSE(std::filesystem::exists(Album() / r.name)) << "after Hide taps save nothing";
    }
    // Changed while the panels already exist and have made codes, so the host has to be chosen on
    // each generation and not once at the start.
    settings->serverType = Config::ServerType::Production;
    codes->GenerateBlessingPayQrCode();
    EXPECT_EQ(host::qr::Decode(*codes->blessingQrCodeShowArea->qrCodeImage->texture),
              "https://prod.invalid/blessing.html?q=a%2Bb%2Fc");
}

TEST_F(PayCodes, ShownTwiceATapSavesOnce) {
    // This gallery counts attempts and returns no path, so one test covers both the number of
    // saves and the message for a failed one.
    auto refusing = std::make_shared<RefusingGallery>();
    host::PhotoGallery::Set(refusing);
    codes->GenerateBlessingPayQrCode();
    // Generated again without a Hide between. If each showing added one more tap listener, the
    // single tap below would make two attempts.
    codes->GenerateBlessingPayQrCode();
    host::Gestures::onSimpleTap.Invoke(TapOver(codes->blessingQrCodeShowArea->gestureArea.Get()));
    EXPECT_EQ(refusing->attempts, 1);
    EXPECT_NE(tipText->text, Phrase(Common::LocalizedType::QrCodeHasSavedToGallery)) << "a failed save is not called saved";
    EXPECT_EQ(tipText->text, "二维码未能保存到相册");
}

TEST_F(PayCodes, TheModeSwitchShowsAndHidesTheCode) {
    // As the program joins them.
    manager->hooks.generateBlessingPayQrCode = [this] { codes->GenerateBlessingPayQrCode(); };
    manager->hooks.hideBlessingPayQrcode = [this] { codes->HideBlessingPayQrcode(); };
    manager->SetBlessingMode(true);
    EXPECT_TRUE(codes->blessingQrCodeShowArea->IsShown());
    const auto first = codes->blessingQrCodeShowArea->qrCodeImage->texture;
    // Switching on a mode that is already on must not generate again. The check below compares the
    // texture objects and not their pixels, because a code made anew from the same link would look
    // the same.
    manager->SetBlessingMode(true);
    EXPECT_EQ(codes->blessingQrCodeShowArea->qrCodeImage->texture, first) << "made once per switch-on";
    manager->SetBlessingMode(false);
    EXPECT_FALSE(codes->blessingQrCodeShowArea->IsShown());
}

TEST_F(PayCodes, ACreationsPayCodeSavesUnderItsId) {
    auto* go = host::ui::CreateWidget(scene(), "PayQrCodeShowArea", canvas);
    auto* area = host::ui::CreateWidget(scene(), "Code", go);
    auto* panel = go->AddComponent<Shop::PayQrCodeShowArea>();
    panel->qrCodeImage = area->AddComponent<host::ui::Image>();
    panel->gestureArea = area;
    // Starts inactive, so the code is encoded while the panel is hidden and it is Show that has to
    // bring it up.
    go->SetActive(false);
    panel->Encode(Qrcode::QrcodeHelper::GenerateTextQrcode("https://pay.invalid/42", 600), 42);
    panel->Show();
    EXPECT_TRUE(panel->IsShown());
    // Zero offsets at both corners mean the panel's edges lie exactly on its anchors after Show.
    EXPECT_EQ(host::ui::RectOf(*go)->offsetMin(), host::Vector2(0, 0));
    EXPECT_EQ(host::ui::RectOf(*go)->offsetMax(), host::Vector2(0, 0));
    host::Gestures::onSimpleTap.Invoke(TapOver(area));
    // The id given to Encode ends the file name, so 42 gives 3D打印作品42.png and codes of different
    // creations do not overwrite each other.
    EXPECT_TRUE(std::filesystem::exists(Album() / "3D打印作品42.png"));
    EXPECT_EQ(tipText->text, Phrase(Common::LocalizedType::QrCodeHasSavedToGallery));
    panel->Hide();
    // Hiding keeps the id of the last encoded creation.
    EXPECT_EQ(panel->CreationId(), 42);
}

} // namespace
} // namespace tuvo::test
