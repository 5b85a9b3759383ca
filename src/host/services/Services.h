#pragma once
// The device services the scene reaches. The program installs the desktop
// implementations, tests install fakes; each is replaced as a whole.
#include <memory>

#include "host/services/Permissions.h"

namespace host {

class Services {
public:
    static Permissions& permissions();
    static void SetPermissions(std::shared_ptr<Permissions> p);
};

} // namespace host
