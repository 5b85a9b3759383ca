#include "pay/PayController.h"

#include "host/bridge/HostActivity.h"
#include "host/services/Services.h"
#include "tools/MeshController.h"

namespace Network {

void PayController::SearchModelFiles() {
    host::Services::hostActivity().findAllModelFiles(std::make_shared<Manual::SearchModelFilesResult>());
}

} // namespace Network
