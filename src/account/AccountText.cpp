#include "account/AccountText.h"

#include "host/core/Hundredths.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <regex>

namespace Account {
namespace {

std::size_t SpaceAt(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0x80)
        return 3; // U+3000
    return 0;
}

bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

} // namespace

std::string Trim(const std::string& s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t n = SpaceAt(s, begin);
        if (!n) break;
        begin += n;
    }
    std::size_t end = begin, i = begin;
    while (i < s.size()) {
        const std::size_t n = SpaceAt(s, i);
        if (n) {
            i += n;
        } else {
            ++i;
            end = i;
        }
    }
    return s.substr(begin, end - begin);
}

bool IsBlank(const std::string& s) { return Trim(s).empty(); }

std::string MaskMobile(const std::optional<std::string>& mobile) {
    if (!mobile || IsBlank(*mobile)) return "未绑定";
    static const std::regex digits(R"((\d{3})(\d{4})(\d{4}))");
    return std::regex_replace(*mobile, digits, "$1****$3");
}

std::optional<int> ParseHundredths(const std::string& text) {
    const auto value = host::ParseHundredths(Trim(text));
    if (!value || *value > std::numeric_limits<int>::max() || *value < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(*value);
}

std::string FormatHundredths(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / 100);
    const unsigned cents = static_cast<unsigned>(magnitude % 100);
    if (cents) {
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        if (cents % 10) out += static_cast<char>('0' + cents % 10);
    }
    return out;
}

std::optional<RecordTime> ParseRecordTime(const std::string& text) {
    const std::string s = Trim(text);
    RecordTime t;
    if (s.size() < 19 || !Digits(s, 0, 4, t.year) || s[4] != '-' || !Digits(s, 5, 2, t.month) || s[7] != '-' ||
        !Digits(s, 8, 2, t.day) || (s[10] != 'T' && s[10] != ' ') || !Digits(s, 11, 2, t.hour) || s[13] != ':' ||
        !Digits(s, 14, 2, t.minute) || s[16] != ':' || !Digits(s, 17, 2, t.second))
        return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month) || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        t.offsetMinutes = 0;
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i] == '-' ? -1 : 1;
        int h = 0, m = 0;
        if (!Digits(s, i + 1, 2, h)) return std::nullopt;
        std::size_t at = i + 3;
        if (at < s.size() && s[at] == ':') ++at;
        if (!Digits(s, at, 2, m) || h > 23 || m > 59) return std::nullopt;
        t.offsetMinutes = sign * (h * 60 + m);
        i = at + 2;
    }
    if (i != s.size()) return std::nullopt;
    return t;
}

std::string FormatCursor(const RecordTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

std::string FormatLocal(const RecordTime& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    const std::time_t instant = timegm(&fields) - static_cast<std::time_t>(t.offsetMinutes.value_or(0)) * 60;
    std::tm local{};
    localtime_r(&instant, &local);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日 %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return buf;
}

} // namespace Account
