#pragma once
// Where the request layer sends to: the event-bus endpoint of the test and of
// the production server, and the client's limits. The program may override
// every value (settings keys "NetEvent.settings.<field>"); tests point the
// endpoints at loopback peers.
#include <cstddef>
#include <string>

#include "net/EventBus.h"

namespace Network {

// The values of SettingController.serverType.
inline constexpr int kServerTypeTest = 0;
inline constexpr int kServerTypeProduction = 1;

struct ServerEndpoint {
    std::string host;
    int port = 11608;
    // TLS with the shipped certificate as the only trust anchor. Off by
    // default: the server's wire is plain TCP.
    bool useTls = false;
};

struct ServerSettings {
    // The host names are values of the deployment. The reserved ".invalid"
    // names make a build that was never configured fail at once instead of
    // reaching somebody else's host.
    ServerEndpoint test{"test.tuvo.invalid"};
    ServerEndpoint production{"tuvo.invalid"};
    // Used when no server-type source is connected to the request layer.
    int serverType = kServerTypeProduction;
    int poolSize = 5;

    double connectTimeout = 2.0;
    double writeTimeout = 3.0;
    double idleTimeout = 60.0;
    std::size_t maxFrameLength = ByteToJsonObjectDecoder::kDefaultMaxFrameLength;

    // The endpoint of a server type; null for a value that is neither.
    const ServerEndpoint* EndpointFor(int type) const {
        if (type == kServerTypeProduction) return &production;
        if (type == kServerTypeTest) return &test;
        return nullptr;
    }

    EventBusOptions ClientOptions(const ServerEndpoint& endpoint) const {
        EventBusOptions o;
        o.connectTimeout = connectTimeout;
        o.writeTimeout = writeTimeout;
        o.idleTimeout = idleTimeout;
        o.maxFrameLength = maxFrameLength;
        o.useTls = endpoint.useTls;
        return o;
    }
};

} // namespace Network
