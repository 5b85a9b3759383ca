// The QR panel's texts and the codes' links: info lines by tab and payload,
// the validity of exclusive pages across a day boundary, the records, print
// and pay links with their escaping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "qrcode/QrcodeText.h"
#include "shop/PayQrCode.h"

namespace tuvo::test {
namespace {

using namespace Qrcode;

// Runs the test in one zone, restoring the old one after.
class FixedZone {
public:
    // The old value is copied into a string before setenv, since setenv may invalidate the pointer
    // getenv returned. tzset then makes the C library read TZ again, otherwise local times could
    // still follow the zone from before.
    explicit FixedZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~FixedZone() {
        // A TZ that was unset is removed again rather than set to an empty text, because an empty
        // TZ is not the same as none.
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Holds no value when TZ was unset at construction, which is how the destructor tells that
    // case from an empty value.
    std::optional<std::string> old_;
};

// From 24 hours up the text is in whole days, rounded down, so 36 hours gives 1 day and 48 gives
// 2. Below that the hours are shown as they are, so 23 stays 23.
TEST(QrcodeInfoLines, ExclusivePageValidityInDaysFromADayUp) {
    struct Row {
        std::int64_t hours;
        const char* shown;
    } rows[] = {{36, "1天"}, {24, "1天"}, {23, "23时"}, {5, "5时"}, {48, "2天"}, {1, "1时"}};
    for (auto r : rows) {
        EXPECT_EQ(ExclusiveValidity(r.hours), r.shown) << r.hours;
        EXPECT_NE(ExclusiveInfoLineForDuration(r.hours).find(std::string("扫码成功后【") + r.shown + "】过期"), std::string::npos);
    }
}

// The zone is pinned because the expected dates hold at +08:00 and would differ on a machine set
// elsewhere. 15:59:59Z is 23:59:59 there, the last second of the old year. 01:00 at +09:00 is
// exactly midnight on March 1, and 23:30 at -05:00 is 12:30 on March 1.
TEST(QrcodeInfoLines, ExpiryShowsTheLocalDate) {
    FixedZone zone("Asia/Shanghai");
    struct Row {
        const char* text;
        std::optional<std::string> shown;
    } rows[] = {
        // 20:00 UTC is already the next day (and year) at +08:00.
        {"2026-12-31T20:00:00Z", "27年01月01日"},
        {"2026-12-31T15:59:59Z", "26年12月31日"},
        {"2027-03-01T01:00:00+09:00", "27年03月01日"},
        {"2027-02-28T23:30:00-05:00", "27年03月01日"},
        // Without a zone the time is taken as written.
        {"2026-12-31T23:00:00", "26年12月31日"},
        {"not a time", std::nullopt},
        {"", std::nullopt},
    };
    for (auto& r : rows) EXPECT_EQ(LocalExpiryDate(r.text), r.shown) << r.text;
    auto line = ExclusiveInfoLineForExpiry("2026-12-31T20:00:00Z");
    // The line is optional, as an unreadable time has no date to show, so this has to stop the
    // test before the dereference below.
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "专属页面二维码<size=30>【长按二维码重新生成】</size>\n<size=30>二维码将于【27年01月01日】过期 "
                     "<color=#009AFF>查看扫码记录</color></size>");
}

// The last argument counts the devices that are not available, and the first number shown is the
// total minus it: 10 and 3 give 7 / 10, while 5 and 5 give 0 / 5. An rfind from position 0 that
// returns 0 is a test for a prefix.
TEST(QrcodeInfoLines, ModeLinesCountAvailableDevices) {
    EXPECT_EQ(ModeInfoLine(QrcodeType::PavilionMode, 10, 3),
              "展馆模式 7 / 10<size=30>（点击二维码保存）</size>\n<size=30>（可用设备数 / 总设备数）<color=#009AFF>点击查看详情</color></size>");
    EXPECT_EQ(ModeInfoLine(QrcodeType::BlessingMode, 5, 5).rfind("祈福模式 0 / 5", 0), 0u);
    EXPECT_EQ(ModeInfoLine(QrcodeType::MysteryBoxMode, 2, 0).rfind("盲盒模式 2 / 2", 0), 0u);
}

TEST(QrcodeInfoLines, SaveNamesAndScanHintsPerTab) {
    struct Row {
        QrcodeType type;
        const char* name;
        const char* tips;
    } rows[] = {
        {QrcodeType::PavilionMode, "展馆模式.png", "使用墨垣3D（扫一扫）"},
        {QrcodeType::ExclusiveComponent, "专属页面.png", "使用墨垣3D（扫一扫）"},
        {QrcodeType::ExclusiveLink, "专属邀请链接.png", "使用微信或支付宝（扫一扫）"},
        {QrcodeType::BlessingMode, "祈福模式.png", "使用墨垣3D（扫一扫）"},
        {QrcodeType::MirrorCreation, "作品镜像.png", "使用墨垣3D（扫一扫）"},
        {QrcodeType::PrintAgent, "作品打印.png", "使用微信或支付宝（扫一扫）"},
        {QrcodeType::MysteryBoxMode, "盲盒模式.png", "使用墨垣3D（扫一扫）"},
        {QrcodeType::DeviceIdentity, "设备识别码.png", "使用墨垣3D（扫一扫）"},
        {QrcodeType::Print3D, "二维码.png", "使用墨垣3D（扫一扫）"},
    };
    for (auto& r : rows) {
        EXPECT_EQ(SaveFileName(r.type), r.name);
        EXPECT_EQ(ScanTips(r.type), r.tips);
    }
}

// The h parameter is the percent-encoded UTF-8 of the title 扫码记录, and it is left out when the flag
// is true. The host may end in a slash or not; both give a single slash before the page.
TEST(QrcodeLinks, RecordsLinkNamesTheTitleOnlyWithoutTheRight) {
    EXPECT_EQ(RecordsLink("https://w.invalid/", "abc", false),
              "https://w.invalid/competition-record.html?q=abc&h=%E6%89%AB%E7%A0%81%E8%AE%B0%E5%BD%95&size=10");
    EXPECT_EQ(RecordsLink("https://w.invalid", "abc", true), "https://w.invalid/competition-record.html?q=abc&size=10");
    // An owner cannot add parameters of its own.
    EXPECT_EQ(RecordsLink("https://w.invalid/", "a&size=99#x", true),
              "https://w.invalid/competition-record.html?q=a%26size%3D99%23x&size=10");
}

TEST(QrcodeLinks, PrintAgentLinkEscapesTheHash) {
    EXPECT_EQ(PrintAgentLink("https://w.invalid/", 123, "h"), "https://w.invalid/print3d.html?q=123&s=h");
    // This number is 2^53 + 1, the first whole number a double cannot hold. An id that passed
    // through a double on its way into the link would come out ending in 992.
    EXPECT_EQ(PrintAgentLink("https://w.invalid/", 9007199254740993, "a+b/c="),
              "https://w.invalid/print3d.html?q=9007199254740993&s=a%2Bb%2Fc%3D");
}

// The flag picks the host, true for the second of the pair and false for the first, and the page
// name is appended unchanged. The code is escaped, as a bare plus in a query is commonly read as a
// space.
TEST(QrcodeLinks, PayLinksPerServerType) {
    WebHosts hosts{"https://prod.invalid/", "https://test.invalid/"};
    struct Row {
        bool test;
        const char* page;
        const char* link;
    } rows[] = {
        {true, "blessing.html", "https://test.invalid/blessing.html?q=a1b2c3"},
        {false, "blessing.html", "https://prod.invalid/blessing.html?q=a1b2c3"},
        {false, "pavilion.html", "https://prod.invalid/pavilion.html?q=a1b2c3"},
        {true, "mystery.html", "https://test.invalid/mystery.html?q=a1b2c3"},
    };
    for (auto& r : rows) EXPECT_EQ(Shop::PayQrCodeLink(hosts, r.test, r.page, "a1b2c3"), r.link);
    EXPECT_EQ(Shop::PayQrCodeLink(hosts, false, "pavilion.html", "x+y/z"), "https://prod.invalid/pavilion.html?q=x%2By%2Fz");
}

} // namespace
} // namespace tuvo::test
