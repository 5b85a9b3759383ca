/*
 * Classifies the machine's connection from its list of network interfaces, without contacting any
 * host. InternetReachability answers from a cached reading under the mutex and calls Detect when
 * there is none yet or it is a second old. Detect drops unusable interfaces, then sorts the rest
 * with IsModem.
 */
#include "host/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string_view>

namespace host {
namespace {

bool IsModem(std::string_view name) {
    for (std::string_view prefix : {"wwan", "ppp", "rmnet", "ccmni"})
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

bool UsableAddress(const sockaddr* a) {
    // getifaddrs can list an interface that has no address, so null is an expected input.
    if (!a) return false;
    if (a->sa_family == AF_INET) return true;
    if (a->sa_family == AF_INET6) {
        // A link-local address alone reaches only the local link.
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        return !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

} // namespace

Reachability DesktopReachability::Detect() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return Reachability::NotReachable;
    bool lan = false, carrier = false;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) continue;
        if (!UsableAddress(i->ifa_addr)) continue;
        (IsModem(i->ifa_name ? i->ifa_name : "") ? carrier : lan) = true;
    }
    freeifaddrs(list);
    // One usable non-modem interface is enough: eth0 next to wwan0 reports the local network.
    if (lan) return Reachability::ReachableViaLocalAreaNetwork;
    if (carrier) return Reachability::ReachableViaCarrierDataNetwork;
    return Reachability::NotReachable;
}

Reachability DesktopReachability::InternetReachability() {
    std::lock_guard lock(mutex_);
    // The steady clock never runs backwards, so setting the system time cannot stretch the cache's
    // life.
    const auto now = std::chrono::steady_clock::now();
    if (!read_ || now - readAt_ >= std::chrono::seconds(1)) {
        cached_ = Detect();
        readAt_ = now;
        read_ = true;
    }
    return cached_;
}

} // namespace host
