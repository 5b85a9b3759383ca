/*
 * Writes and reads whole files, and decides where the program's data and assets live. The write
 * goes through a temporary file and a rename, while the two readers return nullopt on failure;
 * ReadDataFile adds checks on file type and size. The two directories are chosen on first request,
 * or set beforehand, and then kept in globals guarded by one mutex.
 */
#include "host/core/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/core/Log.h"

namespace host {

bool WriteFileAtomic(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // An error here is not examined, because the open below fails if the folder is still missing.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::random_device rd;
    // The temporary file sits beside the target so that the rename stays within one filesystem,
    // where it replaces the old file in one step.
    const fs::path tmp = path.string() + ".tmp" + std::to_string(rd() % 1000000);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Debug::LogError("cannot write " + path.string());
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop continues from done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the target name is not given to contents that have
    // yet to reach the disk. A failed close also counts, as some filesystems report write errors
    // there.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(tmp, ec);
        Debug::LogError("cannot write " + path.string());
    }
    return ok;
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    // An empty file sets the fail bit on ss, not on in, so it comes back as an empty string rather
    // than nullopt.
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<std::string> ReadDataFile(const fs::path& path, std::uintmax_t maxBytes) {
    // Non-blocking, so opening a FIFO returns at once; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW, opening a symbolic link fails with ELOOP, which gets its own message.
        if (errno == ELOOP) Debug::LogWarning("skipped " + path.string() + ": a symbolic link is not followed");
        else if (errno != ENOENT) Debug::LogWarning("cannot read " + path.string());
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> out;
    // The check uses the open descriptor, not the path, so the file examined is the file read even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        Debug::LogWarning("cannot read " + path.string());
    } else if (!S_ISREG(st.st_mode)) {
        Debug::LogWarning("skipped " + path.string() + ": not a regular file");
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        Debug::LogWarning("skipped " + path.string() + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                          std::to_string(maxBytes) + " allowed");
    } else {
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        bool ok = true;
        // Never more than the cap, even if the file grows while it is read.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            // End of file before the expected size means the file shrank; the resize below trims
            // the buffer to what arrived.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        if (ok) out = std::move(bytes);
        else Debug::LogWarning("cannot read " + path.string());
    }
    ::close(fd);
    return out;
}

namespace {
std::mutex g_pathMutex;
// An empty path means "not chosen yet".
fs::path g_dataDir;
fs::path g_assetDir;
} // namespace

fs::path Paths::PersistentDataPath() {
    std::lock_guard lock(g_pathMutex);
    // The environment is consulted until a directory is stored; later changes to the variables
    // have no effect. Variables set to an empty string are passed over.
    if (g_dataDir.empty()) {
        if (const char* env = std::getenv("TUVO_DATA_DIR"); env && *env) {
            g_dataDir = env;
        } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
            g_dataDir = fs::path(xdg) / "tuvo";
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            g_dataDir = fs::path(home) / ".local" / "share" / "tuvo";
        } else {
            g_dataDir = fs::temp_directory_path() / "tuvo";
        }
        std::error_code ec;
        fs::create_directories(g_dataDir, ec);
    }
    return g_dataDir;
}

void Paths::SetPersistentDataPath(const fs::path& dir) {
    std::lock_guard lock(g_pathMutex);
    // Replaces an earlier choice too; paths already handed out are copies and do not change.
    g_dataDir = dir;
    std::error_code ec;
    fs::create_directories(g_dataDir, ec);
}

fs::path Paths::StreamingAssetsPath() {
    std::lock_guard lock(g_pathMutex);
    // Unlike the data directory, this folder is not created here.
    if (g_assetDir.empty()) {
        if (const char* env = std::getenv("TUVO_ASSET_DIR"); env && *env)
            g_assetDir = env;
        else
            g_assetDir = TUVO_ASSET_DIR;
    }
    return g_assetDir;
}

void Paths::SetStreamingAssetsPath(const fs::path& dir) {
    std::lock_guard lock(g_pathMutex);
    g_assetDir = dir;
}

} // namespace host
