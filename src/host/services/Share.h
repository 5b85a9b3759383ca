#pragma once
// The system share sheet: offers files to other programs. The desktop opens
// the folder holding the files in the file manager; tests install a fake.
#include <filesystem>
#include <memory>
#include <vector>

namespace host {

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual void ShareFiles(const std::vector<std::filesystem::path>& files) = 0;

    static ShareSheet& Current();
    // Null restores the desktop implementation.
    static void Set(std::shared_ptr<ShareSheet> sheet);
};

// Opens each file's folder with xdg-open when the desktop has it (no shell
// involved); otherwise logs where the files are.
class DesktopShareSheet final : public ShareSheet {
public:
    void ShareFiles(const std::vector<std::filesystem::path>& files) override;
};

} // namespace host
