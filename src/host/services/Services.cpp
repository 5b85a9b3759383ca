#include "host/services/Services.h"

namespace host {
namespace {
std::shared_ptr<Permissions>& PermissionsSlot() {
    static std::shared_ptr<Permissions> slot = std::make_shared<DesktopPermissions>();
    return slot;
}
} // namespace

Permissions& Services::permissions() { return *PermissionsSlot(); }
void Services::SetPermissions(std::shared_ptr<Permissions> p) {
    PermissionsSlot() = p ? std::move(p) : std::make_shared<DesktopPermissions>();
}

} // namespace host
