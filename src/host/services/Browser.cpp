/*
 * Checks that an address is a plain web link and starts xdg-open with it. Open tests the address
 * before anything is spawned, then leaves waiting for the child to a detached thread.
 */
#include "host/services/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "host/core/Log.h"

extern char** environ;

namespace host {

namespace {

// The address after a scheme of `length` characters names a host and holds no
// white space or control characters.
bool RestIsAddress(const std::string& url, std::size_t length) {
    if (url.size() == length) return false;
    const char first = url[length];
    if (first == '/' || first == '.' || first == '-') return false;
    // Scans the whole address. The unsigned type matters: as signed chars, UTF-8 bytes from 0x80
    // up would be negative and count as control characters.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// Only s is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

} // namespace

bool IsOpenableAddress(const std::string& url) {
    static constexpr const char* scheme = "https://";
    return url.rfind(scheme, 0) == 0 && RestIsAddress(url, std::strlen(scheme));
}

bool IsOpenableWebLink(const std::string& url) {
    if (StartsWithNoCase(url, "https://")) return RestIsAddress(url, 8);
    if (StartsWithNoCase(url, "http://")) return RestIsAddress(url, 7);
    return false;
}

bool DesktopBrowser::Open(const std::string& url) {
    if (!IsOpenableWebLink(url)) {
        Debug::LogError("browser: refused an address that is not http(s)");
        return false;
    }
    // argv takes pointers to writable characters, hence the copies.
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Debug::LogError(std::string("browser: xdg-open could not be started: ") + std::strerror(rc));
        return false;
    }
    // xdg-open returns once it has handed the address on; reap it off the frame loop.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace host
