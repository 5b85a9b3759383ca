#pragma once
// The platform's runtime permission requests.
#include <string>

namespace host {

class Permissions {
public:
    virtual ~Permissions() = default;
    // Asks for one permission; the answer comes to the platform, not to the caller.
    virtual void Request(const std::string& permission) = 0;
    virtual bool Has(const std::string& permission) const = 0;
};

// A desktop grants what a program may do as the user who runs it.
class DesktopPermissions final : public Permissions {
public:
    void Request(const std::string&) override {}
    bool Has(const std::string&) const override { return true; }
};

} // namespace host
