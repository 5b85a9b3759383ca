/*
 * Each frame of the scene steps the web engine that Services holds.
 */
#include "host/web/WebRequestPump.h"

#include "host/services/Services.h"
#include "host/web/WebRequests.h"

namespace host {

void WebRequestPump::Update() { Services::web().Update(); }

} // namespace host
