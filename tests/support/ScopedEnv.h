/*
 * Changes the environment of the whole process on construction and puts the earlier values back on
 * destruction.
 */
#pragma once
// Sets (or, with nullopt, unsets) environment variables for one scope.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tuvo::test {

class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied before Apply overwrites it; nullopt records a variable that
            // was unset, so the destructor removes it again.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            Apply(name, value);
        }
    }
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) Apply(name, value);
    }
    // A copy would restore the saved values a second time, possibly undoing later changes.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace tuvo::test
