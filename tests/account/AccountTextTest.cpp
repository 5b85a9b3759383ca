// The account panels' text rules: typed amounts, shown amounts, masking and record times.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <optional>

#include "account/AccountIncomeRecord.h"
#include "account/AccountText.h"
#include "host/services/Browser.h"
#include "support/ScopedEnv.h"

namespace tuvo::test {
namespace {

using namespace Account;

// The zone for one test; the process's own comes back afterwards.
class ScopedZone {
public:
    // The C library keeps the zone it has read, so changing TZ has no dependable effect on local
    // time until tzset runs.
    explicit ScopedZone(const char* tz) {
        env_.emplace(std::map<std::string, std::optional<std::string>>{{"TZ", tz}});
        tzset();
    }
    ~ScopedZone() {
        // The variable must be restored before tzset, or the test's zone would be read again. The
        // optional makes that order possible, since a plain member would be destroyed after this
        // body.
        env_.reset();
        tzset();
    }

private:
    std::optional<ScopedEnv> env_;
};

TEST(AccountText, TypedAmountsAreReadExactlyAndTruncatedTowardZero) {
    // 0.29 and 19.99 are here because multiplying them by 100 in binary floating point gives
    // slightly less than 29 and 1999, which truncation would turn into 28 and 1998. 0.299 really
    // is cut to 29. 21474836.47 is the largest int in hundredths, and one hundredth more gives no
    // value instead of wrapping.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"12.5", 1250},   {"0.29", 29},    {"19.99", 1999}, {"25", 2500},     {"5", 500},       {"0.299", 29},
        {" 10 ", 1000},   {"-0.5", -50},   {"+3", 300},     {".5", 50},       {"5.", 500},      {"21474836.47", 2147483647},
        {"NaN", {}},      {"nan", {}},     {"Infinity", {}}, {"-inf", {}},    {"1e3", {}},      {"1,000", {}},
        {"", {}},         {"  ", {}},      {".", {}},       {"1.2.3", {}},    {"21474836.48", {}}, {"99999999999", {}},
        {"12a", {}},      {"--1", {}},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(ParseHundredths(text), expected) << "\"" << text << "\"";
}

TEST(AccountText, ShownAmountsUseTheGeneralFormat) {
    // Trailing zeros and a bare decimal point are dropped: 250 hundredths show as 2.5 and 1000 as
    // 10, while 5 keeps its leading zero as 0.05.
    const std::pair<std::int64_t, const char*> cases[] = {
        {250, "2.5"}, {1000, "10"}, {29, "0.29"}, {1999, "19.99"}, {0, "0"}, {-250, "-2.5"}, {5, "0.05"}, {12345, "123.45"},
    };
    for (auto& [value, text] : cases) EXPECT_EQ(FormatHundredths(value), text) << value;
}

TEST(AccountText, MobilesAreMaskedOrShownAsUnbound) {
    EXPECT_EQ(MaskMobile(std::string("13800138000")), "138****8000");
    // Masking works on the numbers inside a longer text and leaves the rest alone; the seven
    // digits in the next case are too short to be touched.
    EXPECT_EQ(MaskMobile(std::string("tel 13800138000 / 13912345678")), "tel 138****8000 / 139****5678");
    EXPECT_EQ(MaskMobile(std::string("1380013")), "1380013");
    EXPECT_EQ(MaskMobile(std::string("   ")), "未绑定");
    EXPECT_EQ(MaskMobile(std::string()), "未绑定");
    EXPECT_EQ(MaskMobile(std::nullopt), "未绑定");
}

TEST(AccountText, RecordTimesKeepTheirClockForTheCursorAndShowLocalTime) {
    // POSIX zone strings count westward, so CST-8 means eight hours ahead of UTC. A time without
    // an offset is taken as UTC, so 23:30 becomes 07:30 on the next day.
    ScopedZone zone("CST-8");
    auto t = ParseRecordTime("2024-03-01T23:30:05");
    ASSERT_TRUE(t);
    EXPECT_EQ(FormatCursor(*t), "2024-03-01T23:30:05");
    EXPECT_EQ(FormatLocal(*t), "2024年03月02日 07:30");
    auto zoned = ParseRecordTime("2024-03-01T23:30:05.123+02:00");
    ASSERT_TRUE(zoned);
    // The cursor keeps the clock as written and drops the fraction and the offset. The shown time
    // does use the offset: 23:30 at +02:00 is 21:30 UTC, which is 05:30 the next day in this zone.
    EXPECT_EQ(FormatCursor(*zoned), "2024-03-01T23:30:05");
    EXPECT_EQ(FormatLocal(*zoned), "2024年03月02日 05:30");
    EXPECT_EQ(FormatLocal(*ParseRecordTime("2024-03-01 10:00:00Z")), "2024年03月01日 18:00");
    // Besides malformed text this covers dates that do not exist, such as 29 February in a common
    // year and hour 24, a cut-off offset, and trailing text after a valid time.
    for (const char* bad : {"", "2024-03-01", "2024-13-01T00:00:00", "2023-02-29T00:00:00", "2024-03-01T24:00:00",
                            "2024-03-01T10:00:00+0", "yesterday", "2024-03-01T10:00:00 junk"})
        EXPECT_FALSE(ParseRecordTime(bad)) << bad;
}

TEST(AccountText, IncomeRowsShowSignColourAndAbsoluteAmount) {
    ScopedZone zone("UTC0");
    const auto time = *ParseRecordTime("2024-03-01T08:05:00");
    // The sign has its own bold mark, so the amount is printed without one; otherwise the minus
    // would appear twice.
    EXPECT_EQ(AccountIncomeRecord::RowText(-250, time), "<color=red>2024年03月01日 08:05 账户收益 <b>-</b> ￥2.5</color>");
    EXPECT_EQ(AccountIncomeRecord::RowText(1000, time), "<color=green>2024年03月01日 08:05 账户收益 <b>+</b> ￥10</color>");
}

TEST(AccountText, OnlyHttpsAddressesReachTheBrowser) {
    for (const char* ok : {"https://www.example.com/useTerm.html", "https://127.0.0.1:8443/a"})
        EXPECT_TRUE(host::IsOpenableAddress(ok)) << ok;
    // The scheme alone is not enough: a missing host, a host starting with a hyphen, and white
    // space or a line break anywhere in the address are refused too.
    for (const char* bad : {"http://www.example.com/", "file:///etc/passwd", "https://", "https:///x", "https://a b",
                            "javascript:alert(1)", "https://-x", " https://x", "https://x\n"})
        EXPECT_FALSE(host::IsOpenableAddress(bad)) << bad;
}

} // namespace
} // namespace tuvo::test
