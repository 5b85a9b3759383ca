#pragma once
// Fakes of the device services, installed for one test and removed after it.
#include <memory>
#include <string>
#include <vector>

#include "host/services/Services.h"

namespace tuvo::test {

class FakePermissions final : public host::Permissions {
public:
    std::vector<std::string> requested;
    void Request(const std::string& p) override { requested.push_back(p); }
    bool Has(const std::string& p) const override {
        for (auto& r : requested)
            if (r == p) return true;
        return false;
    }
};

// Installs a fake for as long as it lives.
class ScopedPermissions {
public:
    ScopedPermissions() : fake_(std::make_shared<FakePermissions>()) { host::Services::SetPermissions(fake_); }
    ~ScopedPermissions() { host::Services::SetPermissions(nullptr); }
    FakePermissions& operator*() { return *fake_; }
    FakePermissions* operator->() { return fake_.get(); }

private:
    std::shared_ptr<FakePermissions> fake_;
};

} // namespace tuvo::test

#include <filesystem>

#include "host/services/Share.h"

namespace tuvo::test {

// The share sheet of a test: records what it was offered, installed while it lives.
class FakeShareSheet final : public host::ShareSheet {
public:
    std::vector<std::filesystem::path> shared;
    host::ShareResult ShareFiles(const std::vector<std::filesystem::path>& files) override {
        shared.insert(shared.end(), files.begin(), files.end());
        return {host::ShareResult::Kind::Offered, {}, {}};
    }
};

class ScopedShareSheet {
public:
    ScopedShareSheet() : fake_(std::make_shared<FakeShareSheet>()) { host::ShareSheet::Set(fake_); }
    ~ScopedShareSheet() { host::ShareSheet::Set(nullptr); }
    FakeShareSheet* operator->() { return fake_.get(); }

private:
    std::shared_ptr<FakeShareSheet> fake_;
};

} // namespace tuvo::test
