#pragma once
// Money and coins are counted in hundredths; a typed amount is read from its
// decimal text exactly, never through a float (0.29 stays 29).
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// "[+|-]digits[.digits]" in hundredths, truncated toward zero: "5.678" -> 567,
// "20" -> 2000, ".5" -> 50, "-1.5" -> -150. Nothing else is a number: blank
// text, white space, exponents, "nan", "inf", separators, or a value outside int64.
std::optional<std::int64_t> ParseHundredths(std::string_view text);

} // namespace host
