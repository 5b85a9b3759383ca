#pragma once
// The settings that point the whole program at the test peers on loopback: the
// production server type, the event-bus peer's port, the HTTPS peer's port and
// certificate authority, and its public-address echo. What the peer runner
// writes for a person at the window, and what program-level tests start with.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "support/HttpsPeer.h"

namespace tuvo::test {

nlohmann::ordered_json PeerSettings(int busPort, const HttpsPeer& https);
// Writes them as a settings file (`--settings FILE`).
void WritePeerSettings(const std::filesystem::path& file, int busPort, const HttpsPeer& https);

} // namespace tuvo::test
