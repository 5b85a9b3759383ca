/*
 * Reports the seconds since this clock object was constructed.
 */
#include "host/core/Time.h"

namespace host {

double SteadyClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

} // namespace host
