#pragma once
// The system browser. Only web addresses are handed on (https, or http for a
// link the user scanned and confirmed); the desktop form starts xdg-open
// directly (no shell, so nothing in the address is ever read as a command).
#include <string>
#include <vector>

namespace host {

class Browser {
public:
    virtual ~Browser() = default;
    // False when the address is refused or the browser could not be started.
    virtual bool Open(const std::string& url) = 0;
};

// Whether the address may reach a browser: "https://" followed by a host, no
// white space or control characters.
bool IsOpenableAddress(const std::string& url);
// The same for "http://" or "https://" (scheme in any case): what Open accepts.
bool IsOpenableWebLink(const std::string& url);

class DesktopBrowser final : public Browser {
public:
    bool Open(const std::string& url) override;
};

// Records the addresses it was asked to open; what tests install.
class MemoryBrowser final : public Browser {
public:
    bool Open(const std::string& url) override {
        if (!IsOpenableWebLink(url)) return false;
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

} // namespace host
