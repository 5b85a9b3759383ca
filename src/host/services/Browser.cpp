#include "host/services/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "host/core/Log.h"

extern char** environ;

namespace host {

bool IsOpenableAddress(const std::string& url) {
    static constexpr const char* scheme = "https://";
    if (url.rfind(scheme, 0) != 0 || url.size() == std::strlen(scheme)) return false;
    const char first = url[std::strlen(scheme)];
    if (first == '/' || first == '.' || first == '-') return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

bool DesktopBrowser::Open(const std::string& url) {
    if (!IsOpenableAddress(url)) {
        Debug::LogError("browser: refused an address that is not https");
        return false;
    }
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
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
