/*
 * Strips an optional sign, splits at the first dot, checks that both parts hold only digits, then
 * builds the amount in integers and applies the sign last.
 */
#include "host/core/Hundredths.h"

#include <limits>

namespace host {

std::optional<std::int64_t> ParseHundredths(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    // A second dot stays in frac and fails the digit check, so "1.2.3" is refused.
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() && frac.empty()) return std::nullopt;
    for (std::string_view part : {whole, frac})
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (char c : whole) {
        // Tests v * 10 + digit against kMax before multiplying, since signed overflow is
        // undefined.
        if (v > (kMax - (c - '0')) / 10) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > kMax / 100) return std::nullopt;
    v *= 100;
    // Digits past the second are dropped: the amount is truncated.
    if (frac.size() >= 1) v += 10 * (frac[0] - '0');
    if (frac.size() >= 2) v += frac[1] - '0';
    return negative ? -v : v;
}

} // namespace host
