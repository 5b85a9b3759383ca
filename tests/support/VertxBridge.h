#pragma once
// The real Vert.x TCP event-bus bridge, run as a child JVM on a free loopback
// port for the protocol's conformance tests. The jars come from
// scripts/deps/vertx.sh; the consumers behind the bridge are the small
// program tests/net/vertx/BridgePeer.java, compiled once per source version
// into the jar cache.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/TestCertificate.h"

namespace tuvo::test {

class VertxBridge {
public:
    // Starts the bridge and waits until it listens; with an identity it speaks
    // TLS. Throws std::runtime_error (saying what is missing) when it cannot.
    explicit VertxBridge(const std::filesystem::path& peerSource, std::optional<TestIdentity> tls = std::nullopt);
    ~VertxBridge();
    VertxBridge(const VertxBridge&) = delete;
    VertxBridge& operator=(const VertxBridge&) = delete;

    int port() const { return port_; }

    // ${TUVO_VERTX_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tuvo/vertx}, as vertx.sh fills it.
    static std::filesystem::path CacheDir();

private:
    void Stop();
    std::filesystem::path workDir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace tuvo::test
