#pragma once
// Host names under the reserved ".invalid" domain never resolve. The
// program's unconfigured server addresses use it, and connections to them
// fail at once without asking any name server.
#include <algorithm>
#include <cctype>
#include <string_view>

namespace host {

inline bool IsReservedInvalidHost(std::string_view host) {
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    constexpr std::string_view tld = "invalid";
    if (host.size() < tld.size()) return false;
    const std::string_view tail = host.substr(host.size() - tld.size());
    if (!std::equal(tail.begin(), tail.end(), tld.begin(), [&](char a, char b) { return lower(a) == b; })) return false;
    return host.size() == tld.size() || host[host.size() - tld.size() - 1] == '.';
}

} // namespace host
