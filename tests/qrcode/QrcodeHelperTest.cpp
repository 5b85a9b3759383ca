// QR pictures: what is encoded reads back, Chinese text included; the icon
// variant keeps its icon inside the picture, unmirrored, and still reads.
#include <gtest/gtest.h>

#include <cstring>

#include "devtests/QrcodeTestComponent.h"
#include "host/qr/Qr.h"
#include "qrcode/QrcodeHelper.h"
#include "qrcode/QrcodeManager.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using Qrcode::QrcodeHelper;

// Walks the picture four bytes a pixel and accepts only opaque pure black or white, so a single
// grey pixel from smoothing fails it. A picture without pixels passes.
bool OnlyBlackAndWhite(const host::Image& image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const auto* p = &image.pixels[i];
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0, white = p[0] == 255 && p[1] == 255 && p[2] == 255;
        if ((!black && !white) || p[3] != 255) return false;
    }
    return true;
}

TEST(QrcodePictures, EncodedTextReadsBack) {
    // Plain ASCII, a link with percent escapes, Chinese text, and JSON with line breaks and
    // quotes: each must come back byte for byte.
    const std::string texts[] = {
        "abc",
        "https://www.tuvo.invalid/blessing.html?q=a%2Bb%2F",
        "墨垣3D 作品镜像二维码",
        "{\n    \"type\": 1,\n    \"device\": \"设备-42\",\n    \"limit\": 10,\n    \"count\": 3\n}",
    };
    for (const auto& text : texts) {
        auto picture = QrcodeHelper::GenerateTextQrcode(text, 600);
        ASSERT_TRUE(picture) << text;
        EXPECT_EQ(picture->width, 600);
        EXPECT_EQ(picture->height, 600);
        EXPECT_TRUE(OnlyBlackAndWhite(*picture)) << text;
        EXPECT_EQ(host::qr::Decode(*picture), text);
    }
}

TEST(QrcodePictures, EachCallMakesANewPicture) {
    auto a = QrcodeHelper::GenerateTextQrcode("x", 600), b = QrcodeHelper::GenerateTextQrcode("x", 600);
    ASSERT_TRUE(a && b);
    // Two objects with equal pixels: the same text always draws the same code, yet a caller who
    // alters one picture leaves the other untouched.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->pixels, b->pixels);
}

TEST(QrcodePictures, TextTooLongOrNoSizeGivesNoPicture) {
    // Even the largest QR symbol at its lowest correction level holds 2953 bytes, so 4000 cannot
    // fit. The result is then null and not a blank picture.
    EXPECT_FALSE(QrcodeHelper::GenerateTextQrcode(std::string(4000, 'x'), 600));
    EXPECT_FALSE(QrcodeHelper::GenerateTextQrcode("x", 0));
}

class QrcodeTestScene : public HeadlessHost {};

TEST_F(QrcodeTestScene, TheHubMakesItsSizeWhateverTheKind) {
    auto* hub = scene().CreateGameObject("QrcodeManager")->AddComponent<Qrcode::QrcodeManager>();
    // A size other than the 600 used above shows that the hub's own field decides the width.
    hub->qrcodeSize = 480;
    auto a = hub->GenerateQrcode("mirror", Qrcode::QrcodeType::MirrorCreation);
    auto b = hub->GenerateQrcode("mirror", Qrcode::QrcodeType::Print3D);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 480);
    // The kind does not enter the picture: the same text gives the same pixels for both.
    EXPECT_EQ(a->pixels, b->pixels);
}

// An icon whose quadrants differ: red top left, green top right, blue bottom
// left, and a transparent bottom right.
host::Image QuadrantIcon(int side) {
    host::Image icon(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = &icon.pixels[(static_cast<std::size_t>(y) * side + x) * 4];
            // Row 0 is the top. With a side of 64, pixel (40, 40) is neither left nor top, so all
            // four of its bytes are 0 and it is transparent.
            const bool left = x < side / 2, top = y < side / 2;
            p[0] = left && top ? 255 : 0;
            p[1] = !left && top ? 255 : 0;
            p[2] = left && !top ? 255 : 0;
            p[3] = left || top ? 255 : 0;
        }
    return icon;
}

// Rows follow each other at four bytes a pixel: in a picture 600 wide, (2, 1) starts at byte (600
// + 2) * 4 = 2408. The range is not checked, and the pointer holds only as long as the image's
// pixels do.
const std::uint8_t* At(const host::Image& image, int x, int y) {
    return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

struct IconCase {
    int size, iconSize;
};

TEST(QrcodePictures, IconLiesInsideUnmirroredAndTheCodeStillReads) {
    const std::string text = "https://www.tuvo.invalid/mirror?id=42";
    // A small icon, odd sizes for the rounding, an icon a fifth of the width, and one that covers
    // the whole picture.
    for (IconCase c : {IconCase{800, 100}, IconCase{601, 101}, IconCase{600, 120}, IconCase{300, 300}}) {
        SCOPED_TRACE(std::to_string(c.size) + " / " + std::to_string(c.iconSize));
        const host::Image icon = QuadrantIcon(64);
        auto picture = QrcodeHelper::GenerateTextQrcodeWithIcon(text, c.size, &icon, c.iconSize);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, c.size);
        ASSERT_EQ(picture->height, c.size);
        const int side = std::min(c.iconSize, c.size);
        // Both halves round down on their own. For 601 and 101 that is 300 - 50 = 250, so the icon
        // covers 250 to 350; for 300 and 300 it starts at 0.
        const int left = c.size / 2 - side / 2, top = c.size / 2 - side / 2;
        ASSERT_LE(left + side, c.size);
        ASSERT_LE(top + side, c.size);
        // Corners of the icon's square, a few pixels in: the icon's own quadrants, as drawn.
        const int in = std::max(2, side / 10);
        EXPECT_EQ(At(*picture, left + in, top + in)[0], 255) << "red stays top left";
        EXPECT_EQ(At(*picture, left + side - 1 - in, top + in)[1], 255) << "green stays top right";
        EXPECT_EQ(At(*picture, left + in, top + side - 1 - in)[2], 255) << "blue stays bottom left";
        // Outside the icon (and where it is transparent) the modules are the plain code's, not transposed.
        auto modules = host::qr::Encode(text, host::qr::EcLevel::H);
        ASSERT_TRUE(modules);
        host::Image plain = host::qr::Render(*modules, c.size, 2);
        ASSERT_EQ(plain.width, c.size);
        int differing = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const bool inIcon = x >= left && x < left + side && y >= top && y < top + side;
                // The scaled icon blends a few pixels across its quadrants' edges.
                const bool transparent = x >= left + side / 2 + 4 && y >= top + side / 2 + 4;
                // Pixels under the opaque quadrants and the blended band are skipped. In the
                // transparent quadrant the code must show through unchanged, so those pixels are
                // compared like the ones outside.
                if (inIcon && !transparent) continue;
                // Compares the three colour bytes only; alpha is left out.
                if (std::memcmp(At(*picture, x, y), At(plain, x, y), 3) != 0) ++differing;
            }
        EXPECT_EQ(differing, 0);
        // Level H restores about 30 per cent of the codewords, so reading is expected only while
        // the icon takes at most a quarter of the width. The first three cases qualify (400 of
        // 800, 404 of 601, 480 of 600); 300 in 300 does not.
        if (c.iconSize * 4 <= c.size) EXPECT_EQ(host::qr::Decode(*picture), text) << "level H reads through the icon";
    }
}

TEST(QrcodePictures, NoIconGivesThePlainCodeAtLevelH) {
    // Without an icon its size of 100 has no effect: no square is left blank or tinted in the
    // middle.
    auto picture = QrcodeHelper::GenerateTextQrcodeWithIcon("abc", 400, nullptr, 100);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(OnlyBlackAndWhite(*picture));
    EXPECT_EQ(host::qr::Decode(*picture), "abc");
}

TEST_F(QrcodeTestScene, TheControlShowsTheCodeWithTheIcon) {
    auto* go = scene().CreateGameObject("QrcodeHelperTest");
    go->AddComponent<host::ui::Image>();
    auto* test = go->AddComponent<::Test::QrcodeHelperTest>();
    // Icon and content are set before the scene loads, because the component examines its icon
    // during loading, as the next test shows.
    test->defaultIcon = std::make_shared<host::Image>(QuadrantIcon(40));
    test->content = "墨垣3D";
    scene().Load();
    test->GenerateQrcode();
    auto shown = test->RawImage()->texture;
    ASSERT_TRUE(shown);
    // Nothing here sets a size, so 800 is the component's own.
    EXPECT_EQ(shown->width, 800);
    EXPECT_EQ(host::qr::Decode(*shown), "墨垣3D");
}

TEST_F(QrcodeTestScene, AnIconWithoutPixelsIsReportedAndTheCodeStillShows) {
    // The capture must exist before Load, since the message about the unset icon is expected from
    // loading and not from generating.
    LogCapture log;
    auto* go = scene().CreateGameObject("QrcodeHelperTest");
    go->AddComponent<host::ui::Image>();
    auto* test = go->AddComponent<::Test::QrcodeHelperTest>();
    scene().Load();
    EXPECT_TRUE(log.Contains("默认图标属性需要设置可读取"));
    test->GenerateQrcode();
    ASSERT_TRUE(test->RawImage()->texture);
    // Compared with the component's own content, because this test leaves it at its default.
    EXPECT_EQ(host::qr::Decode(*test->RawImage()->texture), test->content);
}

} // namespace
} // namespace tuvo::test
