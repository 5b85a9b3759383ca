/*
 * Builds the HTTPS addresses of the creation collections from one table that pairs each path word
 * with the four string members it fills. Format walks that table for both hosts, and Current keeps
 * one shared result, rebuilt when a host or the port differs from the last build. Upload and
 * Download then pick a member by table row and server type.
 */
#include "net/NetRequestConfig.h"

#include <array>
#include <mutex>
#include <tuple>

#include "frame/SettingController.h"
#include "net/NetEvent.h"
#include "net/ServerSettings.h"

namespace Network {

namespace {

using Field = std::string NetRequestConfig::*;

// Members are held as pointers to members, so one loop can fill them and one lookup can read them.
struct Row {
    Collection collection;
    const char* word;
    Field testUp, testDown, prodUp, prodDown;
};

// Rows must stand in the order of the Collection enumerators, because RowOf uses the enumerator's
// value as the index.
constexpr std::array<Row, 6> kRows{{
    {Collection::Competition, "competition", &NetRequestConfig::TestCompetitionUploadUrl,
     &NetRequestConfig::TestCompetitionDownloadUrl, &NetRequestConfig::ProductionCompetitionUploadUrl,
     &NetRequestConfig::ProductionCompetitionDownloadUrl},
    {Collection::Library, "library", &NetRequestConfig::TestLibraryUploadUrl, &NetRequestConfig::TestLibraryDownloadUrl,
     &NetRequestConfig::ProductionLibraryUploadUrl, &NetRequestConfig::ProductionLibraryDownloadUrl},
    {Collection::Component, "component", &NetRequestConfig::TestComponentUploadUrl,
     &NetRequestConfig::TestComponentDownloadUrl, &NetRequestConfig::ProductionComponentUploadUrl,
     &NetRequestConfig::ProductionComponentDownloadUrl},
    {Collection::Demand, "demand", &NetRequestConfig::TestDemandUploadUrl, &NetRequestConfig::TestDemandDownloadUrl,
     &NetRequestConfig::ProductionDemandUploadUrl, &NetRequestConfig::ProductionDemandDownloadUrl},
    {Collection::PrintableCreation, "shop", &NetRequestConfig::TestPrintableCreationUploadUrl,
     &NetRequestConfig::TestPrintableCreationDownloadUrl, &NetRequestConfig::ProductionPrintableCreationUploadUrl,
     &NetRequestConfig::ProductionPrintableCreationDownloadUrl},
    {Collection::MirrorCreation, "mirror", &NetRequestConfig::TestMirrorCreationUploadUrl,
     &NetRequestConfig::TestMirrorCreationDownloadUrl, &NetRequestConfig::ProductionMirrorCreationUploadUrl,
     &NetRequestConfig::ProductionMirrorCreationDownloadUrl},
}};

const Row& RowOf(Collection c) { return kRows[static_cast<std::size_t>(c)]; }

std::string Address(const std::string& host, int port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(port) + path;
}

} // namespace

NetRequestConfig NetRequestConfig::Format(const std::string& testHost, const std::string& productionHost, int port) {
    NetRequestConfig c;
    for (const auto& [host, upload, download] :
         {std::tuple{&testHost, &Row::testUp, &Row::testDown}, std::tuple{&productionHost, &Row::prodUp, &Row::prodDown}}) {
        for (const Row& row : kRows) c.*(row.*upload) = Address(*host, port, std::string("/standard/") + row.word);
        for (const Row& row : kRows) c.*(row.*download) = Address(*host, port, std::string("/") + row.word);
    }
    return c;
}

// The reference is to shared storage that a later rebuild overwrites, so copy an address that must
// outlive a change of host or port.
const NetRequestConfig& NetRequestConfig::Current() {
    static std::mutex mutex;
    static std::tuple<std::string, std::string, int> formattedFor;
    static NetRequestConfig current;
    static bool formatted = false;
    ServerSettings defaults;
    const ServerSettings& s = NetEvent::Instance ? NetEvent::Instance->settings : defaults;
    std::tuple<std::string, std::string, int> wanted{s.test.host, s.production.host, port};
    std::lock_guard lock(mutex);
    // The flag forces the first build even if the wanted values equal the empty tuple, with empty
    // hosts and port 0.
    if (!formatted || wanted != formattedFor) {
        current = Format(std::get<0>(wanted), std::get<1>(wanted), std::get<2>(wanted));
        // Moved from only after Format has read the hosts.
        formattedFor = std::move(wanted);
        formatted = true;
    }
    return current;
}

const char* NetRequestConfig::PathWord(Collection c) { return RowOf(c).word; }

const std::string& NetRequestConfig::Upload(Collection c, int serverType) const {
    const Row& row = RowOf(c);
    // The fallbacks differ: a server type of 2 would upload to the test host but download from
    // production.
    return serverType == kServerTypeProduction ? this->*row.prodUp : this->*row.testUp;
}

const std::string& NetRequestConfig::Download(Collection c, int serverType) const {
    const Row& row = RowOf(c);
    return serverType == kServerTypeTest ? this->*row.testDown : this->*row.prodDown;
}

// Asked anew on each call; the cast relies on the setting's values matching the kServerType
// constants.
int NetRequestConfig::CurrentServerType() {
    if (auto* s = Config::SettingController::Instance) return static_cast<int>(s->serverType);
    return kServerTypeProduction;
}

} // namespace Network
