/*
 * Keeps integer and string settings in memory and stores them as one JSON object. The constructor
 * loads the file once; getters and setters then work on the map under mutex_, and changes reach
 * the disk only through Save. Instance creates the shared store on first use, guarded by a
 * separate mutex.
 */
#include "host/prefs/Preferences.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "host/core/Files.h"
#include "host/core/Log.h"

namespace host {
namespace {
std::mutex g_instanceMutex;
std::unique_ptr<Preferences> g_instance;
} // namespace

std::filesystem::path Preferences::DefaultFile() { return Paths::PersistentDataPath() / "prefs.json"; }

Preferences& Preferences::Instance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) g_instance = std::make_unique<Preferences>(DefaultFile());
    return *g_instance;
}

// Destroys the previous store, so references taken earlier from Instance become invalid and its
// unsaved changes are lost.
void Preferences::Reopen(const std::filesystem::path& file) {
    std::lock_guard lock(g_instanceMutex);
    g_instance = std::make_unique<Preferences>(file);
}

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) { LoadFile(); }

void Preferences::LoadFile() {
    // A few keys of short values; anything far larger is not ours.
    auto text = ReadDataFile(file_, std::uintmax_t(4) << 20);
    // No text leaves the store empty without a warning.
    if (!text) return;
    // With exceptions turned off, a syntax error yields a discarded value, which the object check
    // below catches.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) {
        // A damaged store must not stop the program; it starts empty and the bad file stays for a look.
        Debug::LogWarning("preference file is not a JSON object, starting empty: " + file_.string());
        return;
    }
    for (auto& [k, v] : j.items()) {
        // Unsigned values are range-checked as unsigned, because 18446744073709551615 cast to a
        // signed 64-bit number becomes -1 and would seem to fit. Fractions, booleans, null and
        // nested values match neither branch and are skipped.
        if (v.is_number_integer()) {
            // A stored number outside int is refused, never wrapped: 4294967297
            // must not read as 1. The caller's default then stands.
            const bool fits = v.is_number_unsigned()
                                  ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                  : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                        v.get<std::int64_t>() <= std::numeric_limits<int>::max();
            if (fits) values_[k] = static_cast<int>(v.get<std::int64_t>());
            else Debug::LogWarning("preference \"" + k + "\" holds " + v.dump() + ", out of range; ignored");
        }
        else if (v.is_string())
            values_[k] = v.get<std::string>();
    }
}

bool Preferences::HasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

int Preferences::GetInt(const std::string& key, int fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // Types are not converted: a key holding the string "5" gives the fallback here.
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

void Preferences::SetInt(const std::string& key, int value) {
    std::lock_guard lock(mutex_);
    // Replaces whatever the key held, even a string.
    values_[key] = value;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void Preferences::DeleteKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

void Preferences::DeleteAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
}

bool Preferences::Save() {
    // Starts as an object so that an empty store writes {} and not null, which LoadFile would
    // refuse.
    nlohmann::json j = nlohmann::json::object();
    {
        std::lock_guard lock(mutex_);
        for (auto& [k, v] : values_) {
            if (auto* i = std::get_if<int>(&v))
                j[k] = *i;
            else
                j[k] = std::get<std::string>(v);
        }
    }
    // Written after the lock is released, so other threads can read and set values during the disk
    // write.
    return WriteFileAtomic(file_, j.dump(2));
}

} // namespace host
