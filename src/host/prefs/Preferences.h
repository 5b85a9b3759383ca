#pragma once
// The preference store of integers and strings by key, kept as one JSON file
// in the persistent data directory and written atomically on Save.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace host {

class Preferences {
public:
    // The process-wide store, opened on first use from the persistent data directory.
    static Preferences& Instance();
    // Points the process-wide store at another file (tests, --data-dir); unsaved changes are dropped.
    static void Reopen(const std::filesystem::path& file);
    static std::filesystem::path DefaultFile();

    explicit Preferences(std::filesystem::path file);

    bool HasKey(const std::string& key) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the store to disk; returns false when the file could not be written.
    bool Save();

private:
    void LoadFile();
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::variant<int, std::string>> values_;
};

} // namespace host
