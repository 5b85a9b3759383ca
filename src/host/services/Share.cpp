/*
 * Offers files through the desktop portal's save dialog, or copies them into the documents folder
 * when no portal can be used. ShareFiles chooses the way. The portal way only queues the dialogs
 * and returns; each answer arrives on the portal's own thread, which copies the file and posts the
 * outcome to the main thread through onSaved. The copying way is finished when ShareFiles returns,
 * and its result carries the path or the error.
 */
#include "host/services/Share.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <libportal/portal.h>

#include "host/core/Log.h"
#include "host/core/Task.h"

namespace host {
namespace fs = std::filesystem;

namespace {
// Never null: it starts filled, and Set replaces null with a new desktop sheet. There is no lock,
// so Set must not overlap a use of the sheet.
std::shared_ptr<ShareSheet>& Slot() {
    static std::shared_ptr<ShareSheet> slot = std::make_shared<DesktopShareSheet>();
    return slot;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Without a trailing separator, so that folders compare equal however they were written.
fs::path Tidy(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // A path that ends in a separator has no filename: "/home/u/Docs/" becomes "/home/u/Docs". The
    // root stays "/", as it has nothing to drop.
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
}

fs::path Home() {
    std::string h = Env("HOME");
    return h.empty() ? fs::path("/") : Tidy(h);
}

// One line of the user-dirs file: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<fs::path> ReadUserDir(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        // The first line with the key decides: a malformed value ends the search instead of trying
        // later lines.
        if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::nullopt;
        v = v.substr(1, v.size() - 2);
        // "$HOME/Documents/" gives "/Documents/" after the cut, then "Documents/" below the home
        // folder, and Tidy removes the last slash. A bare "$HOME/" comes out equal to Home(),
        // which DocumentsFolder tests for.
        if (v.rfind("$HOME", 0) == 0) return Tidy(Home() / fs::path(v.substr(5)).relative_path());
        if (!v.empty() && v.front() == '/') return Tidy(v);
        return std::nullopt; // the file's own rules allow only these two forms
    }
    return std::nullopt;
}

// Writes bytes to path only when no file has that name: the data goes to a
// hidden temporary first, then takes the name with link(), which never replaces.
bool CreateExclusively(const fs::path& path, const std::string& bytes, bool& taken, std::string* why) {
    // Tells the caller which failure it got: true means that another name may work, false that the
    // trouble lies elsewhere.
    taken = false;
    // The temporary sits in the target's folder because link() cannot cross file systems. The
    // process id keeps two programs apart: a.stl in process 42 is written as .a.stl.part42.
    const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".part" + std::to_string(getpid()));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test brings out errors that show only when the last buffer is
        // flushed.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            if (why) *why = "cannot write " + tmp.string();
            return false;
        }
    }
    const int rc = ::link(tmp.c_str(), path.c_str());
    // Saved at once, since removing the temporary may change errno.
    const int err = errno;
    std::error_code ec;
    // After a successful link both names lead to the same data, so removing this one leaves the
    // file under its final name.
    fs::remove(tmp, ec);
    if (rc == 0) return true;
    taken = err == EEXIST;
    if (why) *why = path.string() + ": " + std::strerror(err);
    return false;
}
} // namespace

ShareSheet& ShareSheet::Current() { return *Slot(); }
void ShareSheet::Set(std::shared_ptr<ShareSheet> sheet) { Slot() = sheet ? std::move(sheet) : std::make_shared<DesktopShareSheet>(); }

fs::path DesktopShareSheet::DocumentsFolder() {
    fs::path config = Env("XDG_CONFIG_HOME").empty() ? Home() / ".config" : fs::path(Env("XDG_CONFIG_HOME"));
    // An entry that names the home folder itself is how user-dirs marks a folder as unset, so it
    // falls through to ~/Documents.
    if (auto dir = ReadUserDir(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR"); dir && *dir != Home()) return *dir;
    return Home() / "Documents";
}

// Reads the whole file into memory once, then tries names until one can be created. The creation
// itself is the test for a free name, so no other program can take it between a check and the
// write.
fs::path DesktopShareSheet::CopyUnderFreshName(const fs::path& file, const fs::path& folder, std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot read " + file.string();
        return {};
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    // The error is not looked at here: without the folder the first write fails and fills in why.
    fs::create_directories(folder, ec);
    const std::string stem = file.stem().string(), ext = file.extension().string();
    // With part.stl and part (2).stl present, n = 3 gives part (3).stl. The numbers end at 9999.
    for (int n = 1; n < 10000; ++n) {
        const fs::path candidate = folder / (n == 1 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext);
        bool taken = false;
        if (CreateExclusively(candidate, bytes, taken, why)) return candidate;
        // A full disk or a forbidden folder would fail for the next name too, so the search stops.
        if (!taken) return {};
    }
    if (why) *why = "no free name for " + file.filename().string() + " in " + folder.string();
    return {};
}

bool DesktopShareSheet::PortalAvailable() {
    GError* error = nullptr;
    // Without a bus to talk to GIO would start one through X11: ask only a bus that is there.
    std::error_code ec;
    if (Env("DBUS_SESSION_BUS_ADDRESS").empty() &&
        (Env("XDG_RUNTIME_DIR").empty() || !fs::exists(fs::path(Env("XDG_RUNTIME_DIR")) / "bus", ec)))
        return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    bool found = false;
    // The first question finds a portal that is running, the second one that the bus can start on
    // demand. Each call blocks for up to 2000 ms, and one that fails is skipped.
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        const bool owner = std::strcmp(method, "NameHasOwner") == 0;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            owner ? g_variant_new("(s)", "org.freedesktop.portal.Desktop") : nullptr,
            owner ? G_VARIANT_TYPE("(b)") : G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) continue;
        if (owner) {
            // GLib writes a gboolean here, which is an int, so the address of a C++ bool would not
            // do.
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            found = has;
        } else {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const char* name = nullptr;
            // "&s" lends a pointer into the reply, so the names are compared before the reply is
            // released.
            while (g_variant_iter_next(names, "&s", &name))
                if (std::strcmp(name, "org.freedesktop.portal.Desktop") == 0) found = true;
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (found) break;
    }
    g_object_unref(bus);
    return found;
}

// The portal's replies come through a GLib main loop on a thread of its own,
// so the frame loop never waits for the dialog.
struct DesktopShareSheet::Portal {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    XdpPortal* portal = nullptr;
    std::thread thread;

    // Waits until the thread has tried to make the portal, so that ShareFiles can test `portal`
    // straight after construction. It stays null when that failed.
    Portal() {
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        thread = std::thread([&] {
            // Must come before the portal is made: GLib delivers asynchronous answers to the
            // context that is the thread's default when a call starts.
            g_main_context_push_thread_default(context);
            portal = xdp_portal_new();
            {
                std::lock_guard lock(m);
                ready = true;
            }
            cv.notify_one();
            g_main_loop_run(loop);
            if (portal) g_object_unref(portal);
            g_main_context_pop_thread_default(context);
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ready; });
    }
    // The thread releases the portal itself once the loop ends. The join comes before the last two
    // lines because the thread uses loop and context until it finishes.
    ~Portal() {
        g_main_loop_quit(loop);
        g_main_context_wakeup(context);
        if (thread.joinable()) thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Travels through the C callbacks as a raw pointer. It holds its own copy of the path, since
    // the caller's list may be gone when the user answers.
    struct Request {
        Portal* owner;
        fs::path file;
    };

    // Runs on the portal thread when a dialog closes, and takes the request back into a unique_ptr
    // so that each way out frees it.
    static void Saved(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        GVariant* reply = xdp_portal_save_file_finish(XDP_PORTAL(source), result, &error);
        fs::path saved;
        if (!reply) {
            // A cancelled dialog is the user's answer, not a fault.
            if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                Debug::LogWarning(std::string("the save dialog failed: ") + error->message);
            if (error) g_error_free(error);
        } else {
            const char** uris = nullptr;
            // "^a&s" allocates the array but lends the strings from the reply. So the array alone
            // is freed, with g_free, and the reply must outlive the use of uris[0].
            if (g_variant_lookup(reply, "uris", "^a&s", &uris) && uris && uris[0]) {
                GFile* from = g_file_new_for_path(request->file.c_str());
                GFile* to = g_file_new_for_uri(uris[0]);
                GError* copyError = nullptr;
                // The dialog itself asked before replacing a file the user picked.
                if (g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &copyError)) {
                    char* p = g_file_get_path(to);
                    // A place without a local path gives null; its URI then stands in, so that a
                    // success is never reported as an empty path.
                    saved = p ? fs::path(p) : fs::path(uris[0]);
                    g_free(p);
                } else {
                    Debug::LogError(std::string("the file could not be saved: ") + copyError->message);
                    g_error_free(copyError);
                }
                g_object_unref(from);
                g_object_unref(to);
            }
            g_free(uris);
            g_variant_unref(reply);
        }
        // A cancelled or failed dialog raises no event. A reply whose copy failed raises one with
        // an empty path.
        if (!saved.empty() || reply)
            detail::PostToMain([saved] { ShareSheet::onSaved.Invoke(saved); });
    }

    void Save(const fs::path& file) {
        auto* request = new Request{this, file};
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                auto* r = static_cast<Request*>(data);
                if (!r->owner->portal) {
                    // Only here is the request freed by hand; once the dialog is started, it
                    // belongs to Saved.
                    delete r;
                    return G_SOURCE_REMOVE;
                }
                const std::string name = r->file.filename().string();
                const std::string folder = DocumentsFolder().string();
                xdp_portal_save_file(r->owner->portal, nullptr, "Save a copy", name.c_str(), folder.c_str(), nullptr,
                                     nullptr, nullptr, nullptr, XDP_SAVE_FILE_FLAG_NONE, nullptr, &Portal::Saved, r);
                return G_SOURCE_REMOVE;
            },
            request);
    }
};

// Defined here because the unique_ptr must see the whole of Portal to delete it, and the header
// only declares it.
DesktopShareSheet::DesktopShareSheet() = default;
DesktopShareSheet::~DesktopShareSheet() = default;

ShareResult DesktopShareSheet::ShareFiles(const std::vector<fs::path>& files) {
    ShareResult result;
    if (files.empty()) {
        result.error = "nothing to share";
        return result;
    }
    if (PortalAvailable()) {
        // Made at the first share that finds a portal and kept for later ones, so its thread
        // starts once.
        if (!portal_) portal_ = std::make_unique<Portal>();
        if (portal_->portal) {
            for (const auto& f : files) portal_->Save(f);
            result.kind = ShareResult::Kind::Offered;
            return result;
        }
    }
    // No portal: the user finds the copy in their documents folder.
    const fs::path folder = DocumentsFolder();
    // The first failure stops the loop. Copies made before it stay on disk, and result.copy still
    // names the first of them although the kind is Failed.
    for (const auto& f : files) {
        std::string why;
        fs::path copy = CopyUnderFreshName(f, folder, &why);
        if (copy.empty()) {
            Debug::LogError("the file could not be copied to the documents folder: " + why);
            result.kind = ShareResult::Kind::Failed;
            result.error = why;
            return result;
        }
        Debug::Log("copied to " + copy.string());
        // With several files only the first copy is named; they all go to the same folder.
        if (result.copy.empty()) result.copy = copy;
    }
    result.kind = ShareResult::Kind::Copied;
    return result;
}

} // namespace host
