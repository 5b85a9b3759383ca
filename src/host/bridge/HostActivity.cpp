/*
 * Supplies device strings, payment answers and a model file search on a Linux desktop. Payment and
 * search requests take a callback and pass a job to RunOnOwnThread, which starts a thread and
 * records it in runners_ under mutex_; the destructor joins the threads still recorded. Jobs carry
 * copies of what they need, so they do not read the object's options while running. Device
 * information is read in the caller's thread from files, environment variables and uname, and an
 * empty string means "not found" until a fallback is chosen.
 */
#include "host/bridge/HostActivity.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "host/core/Files.h"
#include "host/core/Log.h"

namespace host {
namespace fs = std::filesystem;

namespace {

// The base() call turns the reverse iterator into the position just past the last non-space, so
// the second erase drops the tail. A string of spaces is emptied by the first erase, leaving the
// second nothing to do. The unsigned char parameter keeps isspace defined for bytes above 127.
std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// A missing, unreadable or blank first line gives the same empty string, so callers need one test
// before moving to the next source.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return Trim(line);
}

fs::path HomeDir() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path();
}

// The locale name the C library would use for messages.
std::string LocaleName() {
    // The order is the rule: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable set to
    // an empty string counts as unset.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "C";
}

} // namespace

// ---- desktop activity ----

DesktopHostActivity::DesktopHostActivity(DesktopHostOptions options) : options_(std::move(options)) {}

DesktopHostActivity::~DesktopHostActivity() {
    std::vector<Runner> runners;
    {
        // The threads are moved out under the lock and joined after it is released, so a callback
        // that needs mutex_ to finish is not held up by the join.
        std::lock_guard lock(mutex_);
        runners.swap(runners_);
    }
    for (auto& r : runners)
        if (r.thread.joinable()) r.thread.join();
}

template <class F>
void DesktopHostActivity::RunOnOwnThread(F job) {
    std::lock_guard lock(mutex_);
    // Threads that have finished are joined as new ones start.
    std::erase_if(runners_, [](Runner& r) {
        // The flag is stored as the thread's last step, so the join below returns almost at once;
        // a runner still at work stays in the list.
        if (!r.done->load()) return false;
        r.thread.join();
        return true;
    });
    // The flag lives on the heap, shared by thread and Runner, because Runner objects move when
    // the vector grows or erases while the thread keeps using its pointer.
    auto done = std::make_shared<std::atomic<bool>>(false);
    runners_.push_back({std::thread([job = std::move(job), done]() mutable {
                            job();
                            done->store(true);
                        }),
                        done});
}

std::string DesktopHostActivity::getMacAddress() {
    for (const auto& file : options_.machineIdFiles) {
        const std::string id = FirstLine(file);
        // The text before the id keeps this hash different from the one in DeviceUniqueIdentifier,
        // even for equal input. A file without an id falls through to the next.
        if (!id.empty()) return SystemInfo::Sha256Hex("tuvo device id\n" + id);
    }
    return {};
}

void DesktopHostActivity::payRequest(const std::string&, std::shared_ptr<PayResultCallback> callback) {
    if (!callback) return;
    // The failure is reported from another thread, as the interface promises, and the captured
    // shared_ptr keeps the callback alive until then.
    RunOnOwnThread([callback] { callback->onFailed(kPaymentsUnavailable); });
}

void DesktopHostActivity::wechatPayRequest(const std::string&, std::shared_ptr<PayResultCallback> callback) {
    if (!callback) return;
    RunOnOwnThread([callback] { callback->onFailed(kPaymentsUnavailable); });
}

void DesktopHostActivity::findAllModelFiles(std::shared_ptr<SearchFilesCallback> callback) {
    if (!callback) return;
    // Roots and limits are copied before the thread starts; the job captures no pointer to this
    // object.
    auto roots = options_.searchRoots.empty() ? DefaultSearchRoots() : options_.searchRoots;
    const auto depth = options_.maxDepth;
    const auto files = options_.maxFiles;
    const auto entries = options_.maxEntries;
    RunOnOwnThread([callback, roots = std::move(roots), depth, files, entries] {
        callback->onSuccess(FindModelFiles(roots, depth, files, entries));
    });
}

// Compares the last extension without regard to case: "Chair.FBX" gives ".fbx" and matches. A file
// named just ".obj" has no extension for std::filesystem and does not.
bool DesktopHostActivity::IsModelFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> kFormats = {".obj", ".fbx", ".stl", ".ply", ".3ds", ".dae", ".gltf", ".glb"};
    return kFormats.count(ext) > 0;
}

std::vector<fs::path> DesktopHostActivity::DefaultSearchRoots() {
    const fs::path home = HomeDir();
    std::vector<fs::path> roots;
    if (home.empty()) return roots;

    // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
    fs::path config;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        config = x;
    else
        config = home / ".config";
    // These defaults stand unless a usable line in user-dirs.dirs replaces them; their order is
    // the search order.
    std::vector<std::pair<std::string, fs::path>> wanted = {
        {"XDG_DOCUMENTS_DIR", home / "Documents"}, {"XDG_DOWNLOAD_DIR", home / "Downloads"}, {"XDG_DESKTOP_DIR", home / "Desktop"}};
    std::ifstream in(config / "user-dirs.dirs");
    for (std::string line; in && std::getline(in, line);) {
        line = Trim(line);
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home /home/u, "$HOME/Docs" loses its first five characters and becomes
        // /home/u/Docs. Other values must be absolute, or the line is ignored and the default
        // kept.
        if (value.rfind("$HOME", 0) == 0)
            value = home.string() + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        for (auto& [key, dir] : wanted)
            if (key == name) dir = value;
    }
    // A folder set to home itself (or named twice) is searched once, home last.
    std::error_code ec;
    // Paths are compared in resolved form, so a folder reached through a link is recognised as
    // home or as a duplicate.
    const fs::path realHome = fs::weakly_canonical(home, ec);
    for (auto& [key, dir] : wanted) {
        if (!fs::is_directory(dir, ec)) continue;
        const fs::path real = fs::weakly_canonical(dir, ec);
        if (ec || real == realHome || std::find(roots.begin(), roots.end(), real) != roots.end()) continue;
        roots.push_back(real);
    }
    if (fs::is_directory(home, ec)) roots.push_back(realHome);
    return roots;
}

// Each queue entry pairs a folder with its level below the root. Taking from the front and adding
// at the back visits shallow folders first, so files near the root win when a limit ends the
// search early.
std::vector<std::string> DesktopHostActivity::FindModelFiles(const std::vector<fs::path>& roots, int maxDepth,
                                                             std::size_t maxFiles, std::size_t maxEntries) {
    std::vector<std::string> found;
    std::set<fs::path> rootSet, seenFiles;
    std::error_code ec;
    // Roots are stored resolved to match the paths built below from a resolved start, which lets a
    // nested root be left for its own turn.
    for (const auto& r : roots) rootSet.insert(fs::weakly_canonical(r, ec));
    std::size_t looked = 0;

    for (const auto& root : roots) {
        const fs::path start = fs::weakly_canonical(root, ec);
        std::deque<std::pair<fs::path, int>> queue{{start, 0}};
        while (!queue.empty()) {
            auto [dir, depth] = queue.front();
            queue.pop_front();
            std::vector<fs::directory_entry> entries;
            for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
                 it.increment(ec)) {
                // The count runs across all roots. With maxEntries 3, the fourth entry stops the
                // listing, the three already collected are still examined, and then the search
                // returns.
                if (++looked > maxEntries) break;
                entries.push_back(*it);
            }
            // A listing error ends this folder only; entries read before it are kept and the queue
            // goes on.
            ec.clear();
            // Directory order is unspecified, so sorting gives repeatable results.
            std::sort(entries.begin(), entries.end(),
                      [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
            for (const auto& e : entries) {
                const std::string name = e.path().filename().string();
                if (name.empty() || name[0] == '.') continue;
                if (e.is_symlink(ec) && e.is_directory(ec)) continue; // no loops through links
                if (e.is_directory(ec)) {
                    // Another root is searched on its own, in its turn.
                    if (depth < maxDepth && !rootSet.count(e.path())) queue.emplace_back(e.path(), depth + 1);
                } else if (e.is_regular_file(ec) && IsModelFile(e.path())) {
                    // A link to a file is accepted, but duplicates are judged by the resolved
                    // target. The path returned is the one met first, which may be the link's.
                    const fs::path real = fs::weakly_canonical(e.path(), ec);
                    if (!seenFiles.insert(real).second) continue;
                    found.push_back(e.path().string());
                    if (found.size() >= maxFiles) return found;
                }
            }
            if (looked > maxEntries) return found;
        }
    }
    return found;
}

// ---- system information ----

std::string SystemInfo::Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    // Two digits per byte, high half first: 0xAF becomes "af". The 32-byte digest gives 64
    // characters.
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::string SystemInfo::DeviceUniqueIdentifier() {
    std::error_code ec;
    std::vector<fs::path> interfaces;
    for (fs::directory_iterator it("/sys/class/net", ec), end; !ec && it != end; it.increment(ec))
        interfaces.push_back(it->path());
    // Sorted so that the same interface is chosen on later calls while the set of devices stays
    // the same.
    std::sort(interfaces.begin(), interfaces.end());
    for (const auto& dir : interfaces) {
        // Only real devices: virtual ones (bridges, tunnels, veths) have no "device" link.
        if (!fs::exists(dir / "device", ec)) continue;
        const std::string mac = FirstLine(dir / "address");
        if (mac.empty() || mac == "00:00:00:00:00:00") continue;
        return Sha256Hex("tuvo hardware id\n" + mac);
    }
    return {};
}

std::string SystemInfo::DeviceModel() {
    const std::string vendor = FirstLine("/sys/class/dmi/id/sys_vendor");
    const std::string product = FirstLine("/sys/class/dmi/id/product_name");
    // Trimming removes the joining space when either part is missing; with both missing the result
    // is empty and "PC" is used.
    std::string model = Trim(vendor + " " + product);
    return model.empty() ? "PC" : model;
}

std::string SystemInfo::OperatingSystem() {
    std::string name;
    std::ifstream in("/etc/os-release");
    for (std::string line; in && std::getline(in, line);) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // Skips the 12 characters of "PRETTY_NAME=". The loop reads on, so a later such line would
        // replace this one.
        name = line.substr(12);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    }
    utsname u{};
    std::string kernel;
    if (uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    // Either half can stand alone; "Linux" is returned when both are missing.
    if (name.empty()) return kernel.empty() ? "Linux" : kernel;
    return kernel.empty() ? name : name + " / " + kernel;
}

std::string SystemInfo::LocaleLanguage() {
    std::string name = LocaleName();
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return "en";
    // "zh_CN.UTF-8" is cut at index 2, giving "zh". Without a separator the whole name is used.
    std::string lang = name.substr(0, name.find_first_of("_.@"));
    std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return std::tolower(c); });
    return lang.empty() ? "en" : lang;
}

std::string SystemInfo::LocaleCountry() {
    std::string name = LocaleName();
    const auto us = name.find('_');
    if (us == std::string::npos) return {};
    // For "zh_CN.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 3 = 2 characters give
    // "CN". With no suffix the count is huge and substr stops at the end.
    std::string country = name.substr(us + 1, name.find_first_of(".@", us + 1) - (us + 1));
    std::transform(country.begin(), country.end(), country.begin(), [](unsigned char c) { return std::toupper(c); });
    return country;
}

} // namespace host
