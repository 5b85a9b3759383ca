#pragma once
// Text rules of the account panels: mobile numbers, typed money amounts,
// shown amounts and the income records' times. Money is an integer number of
// hundredths throughout; typed amounts are read from their decimal text
// exactly, never through a binary float, so "0.29" is 29 and not 28.
#include <cstdint>
#include <optional>
#include <string>

namespace Account {

// The text without white space at either end (ASCII and the ideographic space).
std::string Trim(const std::string& s);
// Null-like: empty or only white space.
bool IsBlank(const std::string& s);

// Every run of 3+4+4 digits becomes "ddd****dddd"; a blank number shows "未绑定".
std::string MaskMobile(const std::optional<std::string>& mobile);

// A typed amount in hundredths, truncated toward zero: "12.5" -> 1250,
// "0.299" -> 29. Surrounding white space and one sign are allowed; anything
// else (exponents, "NaN", "Infinity", separators, more than an int holds)
// is not a number.
std::optional<int> ParseHundredths(const std::string& text);

// Hundredths shown in the general number format: 250 -> "2.5", 1000 -> "10",
// 29 -> "0.29", -1999 -> "-19.99".
std::string FormatHundredths(std::int64_t hundredths);

// A server time "yyyy-MM-ddTHH:mm:ss[.fff][Z|±hh:mm]" (a space may stand for
// the "T"). The clock fields are kept as written; `offsetMinutes` is the zone
// it names, none meaning UTC.
struct RecordTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::optional<int> offsetMinutes;
};
std::optional<RecordTime> ParseRecordTime(const std::string& text);
// The clock fields as "yyyy-MM-ddTHH:mm:ss", with no zone conversion.
std::string FormatCursor(const RecordTime& t);
// The instant in the device's local time as "yyyy年MM月dd日 HH:mm".
std::string FormatLocal(const RecordTime& t);

} // namespace Account
