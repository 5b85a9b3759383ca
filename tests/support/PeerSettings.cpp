/*
 * Reads the ports and paths from an HTTPS peer that is already constructed; the file writer dumps
 * the same JSON.
 */
#include "support/PeerSettings.h"

#include <fstream>

namespace tuvo::test {

nlohmann::ordered_json PeerSettings(int busPort, const HttpsPeer& https) {
    // The CA path is made absolute so it still resolves for a reader with another working
    // directory.
    return {
        {"SettingController.serverType", 1},
        {"NetEvent.productionHost", "127.0.0.1"},
        {"NetEvent.productionPort", busPort},
        {"NetRequestConfig.port", https.port()},
        {"WebRequests.caFile", std::filesystem::absolute(https.caFile()).string()},
        {"NetManager.echoUrl", https.Url("/")},
    };
}

void WritePeerSettings(const std::filesystem::path& file, int busPort, const HttpsPeer& https) {
    std::ofstream(file) << PeerSettings(busPort, https).dump(2) << "\n";
}

} // namespace tuvo::test
