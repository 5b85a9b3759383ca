#pragma once
// The device state and the rights in the program scene: NetManager and
// AuthManager, joined to the request layer, with the two nickname panels.
#include "app/SceneAssembly.h"

namespace Network {
class AuthManager;
class NetEvent;
class NetManager;
} // namespace Network

namespace tuvo::app {

// Joins the request layer to the device state: the login token, device id and
// public address it sends, reachability, and the steps after a login moved.
void ConnectDeviceState(Network::NetEvent& net, Network::NetManager& manager, Network::AuthManager& auth);

// Call after the request layer (NetEvent) has been made.
void BuildDevice(Application& app);

} // namespace tuvo::app
