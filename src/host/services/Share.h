#pragma once
// The system share sheet: offers files to other programs. On the desktop it
// is the file chooser of the XDG desktop portal (the user saves a copy where
// they choose); where no portal runs, a copy goes into the user's documents
// folder. Tests install a fake.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Event.h"

namespace host {

struct ShareResult {
    enum class Kind {
        Offered, // handed to the share sheet; the user goes on there
        Copied,  // no share sheet: copied to `copy`, which the user should be told
        Failed,
    };
    Kind kind = Kind::Failed;
    std::filesystem::path copy;
    std::string error;
    bool ok() const { return kind != Kind::Failed; }
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual ShareResult ShareFiles(const std::vector<std::filesystem::path>& files) = 0;

    static ShareSheet& Current();
    // Null restores the desktop implementation.
    static void Set(std::shared_ptr<ShareSheet> sheet);

    // Raised on the main thread when a file the sheet was given has been saved
    // where the user chose (the path), or could not be (empty path).
    static inline Event<const std::filesystem::path&> onSaved;
};

// The desktop form: the portal's save dialog, one per file, when a portal
// answers on the session bus; otherwise a copy in the documents folder.
class DesktopShareSheet final : public ShareSheet {
public:
    DesktopShareSheet();
    ~DesktopShareSheet() override;
    ShareResult ShareFiles(const std::vector<std::filesystem::path>& files) override;

    // The user's documents folder: XDG_DOCUMENTS_DIR from the user-dirs file
    // of $XDG_CONFIG_HOME (or ~/.config), else ~/Documents.
    static std::filesystem::path DocumentsFolder();
    // Copies file into folder under its own name, or "name (2).ext", "name (3).ext", ...
    // when that is taken; never replaces a file. The new path, or empty with why.
    static std::filesystem::path CopyUnderFreshName(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder, std::string* why);
    // Whether a desktop portal answers (or can be started) on the session bus.
    static bool PortalAvailable();

private:
    struct Portal;
    std::unique_ptr<Portal> portal_;
};

} // namespace host
