/*
 * Round-trips text through Encode, Render and Decode and compares it byte for byte, then checks
 * pixel positions directly. Each step feeds the next, so a failed Encode ends the test before its
 * result is dereferenced.
 */
#include "host/qr/Qr.h"

#include <gtest/gtest.h>

namespace {

using host::qr::EcLevel;

TEST(Qr, RenderedCodesReadBackExactly) {
    struct Case {
        std::string text;
        EcLevel level;
        int pixels;
    };
    const std::vector<Case> cases = {
        {"https://example.org/a?q=1&s=%E4%B8%AD", EcLevel::M, 600},
        {"墨垣3D 作品：蓝色的房子", EcLevel::H, 600},
        {R"({"type":4,"device":"d1","creation":"a.creation"})", EcLevel::H, 256},
        {std::string(300, 'x'), EcLevel::L, 600},
    };
    for (const auto& c : cases) {
        const auto modules = host::qr::Encode(c.text, c.level);
        ASSERT_TRUE(modules) << c.text;
        const host::Image picture = host::qr::Render(*modules, c.pixels, 2);
        EXPECT_EQ(picture.width, c.pixels);
        EXPECT_EQ(picture.height, c.pixels);
        EXPECT_EQ(host::qr::Decode(picture), c.text);
    }
}

TEST(Qr, QuietZoneAndCornersFollowTheModules) {
    const auto modules = host::qr::Encode("abc", EcLevel::M);
    ASSERT_TRUE(modules);
    const host::Image picture = host::qr::Render(*modules, 100, 2);
    // Two quiet modules on each side add 4 to the size. With 21 modules: scale = 100 / 25 = 4,
    // offset = (100 - 84) / 2 = 8, so leftover pixels widen the margin.
    const int scale = 100 / (modules->size + 4);
    const int offset = (100 - modules->size * scale) / 2;
    // Top-left pixel is quiet zone (white); the first module (finder corner) is dark.
    EXPECT_EQ(picture.pixels[0], 255);
    const std::size_t corner = (static_cast<std::size_t>(offset) * 100 + offset) * 4;
    EXPECT_EQ(picture.pixels[corner], 0);
    EXPECT_EQ(picture.pixels[corner + 3], 255); // opaque, dark or light
}

TEST(Qr, NothingIsReadFromAPictureWithoutACode) {
    host::Image blank(64, 64);
    EXPECT_FALSE(host::qr::Decode(blank));
    EXPECT_FALSE(host::qr::Decode(host::Image{}));
    // Level H holds at most 1273 bytes, so 8000 cannot fit any QR version.
    EXPECT_FALSE(host::qr::Encode(std::string(8000, 'x'), EcLevel::H));
}

} // namespace
