#pragma once
// Whether the internet can be reached, and over what kind of network.
#include <chrono>
#include <mutex>

namespace host {

enum class Reachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

class ReachabilityMonitor {
public:
    virtual ~ReachabilityMonitor() = default;
    virtual Reachability InternetReachability() = 0;
};

// A desktop is reachable when an interface other than loopback is up and has
// an address; over a carrier network when every such interface is a modem
// (wwan, ppp, rmnet). Read again at most once a second.
class DesktopReachability final : public ReachabilityMonitor {
public:
    Reachability InternetReachability() override;
    // The reading itself, uncached.
    static Reachability Detect();

private:
    std::mutex mutex_;
    Reachability cached_ = Reachability::NotReachable;
    std::chrono::steady_clock::time_point readAt_{};
    bool read_ = false;
};

} // namespace host
