#pragma once
// The host application's current activity: the device id, the payment
// services and the search for model files. On Android it is the Java
// activity reached through the host's bridge; on a desktop it is
// DesktopHostActivity. The method names and argument orders are the host's.
//
// Callbacks are called on a thread of the host's own, never on the main
// thread. Their implementations only store a value and then a flag, or post
// their work to the main thread (host::Scheduler::Post).
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

// "com.tuvo.tuvo.alipay.PayResultCallback"
class PayResultCallback {
public:
    virtual ~PayResultCallback() = default;
    virtual void onSuccess(const std::string& payResult) = 0;
    virtual void onFailed(const std::string& payResult) = 0;
};

// "com.tuvo.tuvo.alipay.SearchFilesCallback"
class SearchFilesCallback {
public:
    virtual ~SearchFilesCallback() = default;
    virtual void onSuccess(const std::vector<std::string>& searchResult) = 0;
};

class HostActivity {
public:
    virtual ~HostActivity() = default;
    // A stable per-device string; empty when there is none.
    virtual std::string getMacAddress() = 0;
    // Pays an order through Alipay; exactly one later call of onSuccess or onFailed.
    virtual void payRequest(const std::string& orderInfo, std::shared_ptr<PayResultCallback> callback) = 0;
    // The same through WeChat Pay.
    virtual void wechatPayRequest(const std::string& orderInfo, std::shared_ptr<PayResultCallback> callback) = 0;
    // One later call of onSuccess with the full paths of the model files found.
    virtual void findAllModelFiles(std::shared_ptr<SearchFilesCallback> callback) = 0;
};

struct DesktopHostOptions {
    // The machine's id, read from the first of these that has one.
    std::vector<std::filesystem::path> machineIdFiles = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    // Folders searched for model files, in order; empty for the user's usual
    // folders (Documents, Downloads, Desktop, then the home folder).
    std::vector<std::filesystem::path> searchRoots;
    // Folder levels below a root that are searched (0: the root's own files only).
    int maxDepth = 4;
    // At most this many files are returned.
    std::size_t maxFiles = 500;
    // At most this many directory entries are looked at in one search.
    std::size_t maxEntries = 50000;
};

class DesktopHostActivity final : public HostActivity {
public:
    // The text of the failure every payment gets on a desktop.
    static constexpr const char* kPaymentsUnavailable = "payments are unavailable on this platform";

    explicit DesktopHostActivity(DesktopHostOptions options = {});
    // Waits for the callbacks still running.
    ~DesktopHostActivity() override;

    // The SHA-256 (hex) of the machine's id, so the raw id is not sent anywhere.
    std::string getMacAddress() override;
    void payRequest(const std::string& orderInfo, std::shared_ptr<PayResultCallback> callback) override;
    void wechatPayRequest(const std::string& orderInfo, std::shared_ptr<PayResultCallback> callback) override;
    void findAllModelFiles(std::shared_ptr<SearchFilesCallback> callback) override;

    // The formats the model importer reads.
    static bool IsModelFile(const std::filesystem::path& path);
    // XDG Documents, Downloads and Desktop (from user-dirs.dirs), then home; those that exist.
    static std::vector<std::filesystem::path> DefaultSearchRoots();
    // The search itself: breadth first, names in order, hidden entries and
    // linked folders skipped, each file once.
    static std::vector<std::string> FindModelFiles(const std::vector<std::filesystem::path>& roots, int maxDepth,
                                                   std::size_t maxFiles, std::size_t maxEntries);

private:
    template <class F>
    void RunOnOwnThread(F job);

    struct Runner {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    DesktopHostOptions options_;
    std::mutex mutex_;
    std::vector<Runner> runners_;
};

// Other device information the platform offers.
class SystemInfo {
public:
    // A second stable per-device string: the SHA-256 (hex) of the first
    // hardware network address; empty when there is none.
    static std::string DeviceUniqueIdentifier();
    // The maker and model of the machine, or "PC".
    static std::string DeviceModel();
    // The operating system's name and version with the kernel's.
    static std::string OperatingSystem();
    // The default locale's language and country codes ("zh", "CN"); for the
    // C locale "en" and an empty country.
    static std::string LocaleLanguage();
    static std::string LocaleCountry();
    // SHA-256 of the bytes as lower-case hex.
    static std::string Sha256Hex(const std::string& bytes);
};

} // namespace host
