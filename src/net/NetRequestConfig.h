#pragma once
// The HTTPS addresses of the server's six creation collections, upload and
// download, for the test and the production server. Creation files travel
// here, not over the event bus. The hosts are the request layer's; the port
// is a setting whose value on the real servers is 443, written out in every
// address.
#include <string>

namespace Network {

enum class Collection { Competition, Library, Component, Demand, PrintableCreation, MirrorCreation };

struct NetRequestConfig {
    // Settings ("NetRequestConfig.port"); read when the addresses are formatted.
    static inline int port = 443;

    std::string TestCompetitionUploadUrl, TestLibraryUploadUrl, TestComponentUploadUrl, TestDemandUploadUrl,
        TestPrintableCreationUploadUrl, TestMirrorCreationUploadUrl;
    std::string TestCompetitionDownloadUrl, TestLibraryDownloadUrl, TestComponentDownloadUrl, TestDemandDownloadUrl,
        TestPrintableCreationDownloadUrl, TestMirrorCreationDownloadUrl;
    std::string ProductionCompetitionUploadUrl, ProductionLibraryUploadUrl, ProductionComponentUploadUrl,
        ProductionDemandUploadUrl, ProductionPrintableCreationUploadUrl, ProductionMirrorCreationUploadUrl;
    std::string ProductionCompetitionDownloadUrl, ProductionLibraryDownloadUrl, ProductionComponentDownloadUrl,
        ProductionDemandDownloadUrl, ProductionPrintableCreationDownloadUrl, ProductionMirrorCreationDownloadUrl;

    // The 12 test addresses, then the 12 production ones.
    static NetRequestConfig Format(const std::string& testHost, const std::string& productionHost, int port);

    // The addresses of the scene's servers: formatted on first use from the
    // request layer's hosts and `port`, and again only if one of them changed
    // (a test pointing the scene at another peer); a run never changes them.
    static const NetRequestConfig& Current();

    // The path word of a collection ("competition", ..., "shop", "mirror").
    static const char* PathWord(Collection c);

    // Uploads take the production address only for the production server type.
    const std::string& Upload(Collection c, int serverType) const;
    // Downloads take the test address only for the test server type.
    const std::string& Download(Collection c, int serverType) const;
    static std::string UploadUrl(Collection c, int serverType) { return Current().Upload(c, serverType); }
    static std::string DownloadUrl(Collection c, int serverType) { return Current().Download(c, serverType); }
    // The current SettingController.serverType (production without one).
    static int CurrentServerType();
};

} // namespace Network
