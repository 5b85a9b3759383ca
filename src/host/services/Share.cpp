#include "host/services/Share.h"

#include <cstdlib>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/core/Log.h"

extern char** environ;

namespace host {
namespace {
std::shared_ptr<ShareSheet>& Slot() {
    static std::shared_ptr<ShareSheet> slot = std::make_shared<DesktopShareSheet>();
    return slot;
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
} // namespace

ShareSheet& ShareSheet::Current() { return *Slot(); }
void ShareSheet::Set(std::shared_ptr<ShareSheet> sheet) { Slot() = sheet ? std::move(sheet) : std::make_shared<DesktopShareSheet>(); }

void DesktopShareSheet::ShareFiles(const std::vector<std::filesystem::path>& files) {
    std::set<std::string> folders;
    for (auto& f : files) {
        Debug::Log("shared file: " + f.string());
        folders.insert(f.parent_path().string());
    }
    if (!HasDisplay() || access("/usr/bin/xdg-open", X_OK) != 0) return;
    for (const auto& folder : folders) {
        // The path goes as one argument to the program itself, never through a shell.
        std::string program = "/usr/bin/xdg-open";
        std::string arg = folder;
        char* argv[] = {program.data(), arg.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
            // Reaped without waiting: xdg-open returns at once.
            int status = 0;
            waitpid(pid, &status, WNOHANG);
        }
    }
}

} // namespace host
