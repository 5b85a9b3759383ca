/*
 * Extends the store scene so that requests run against local peers with real sockets. SetUp points
 * the web service and the HTTPS port at the peer before the scene is built, AddObjects puts the
 * request pump, event bus client and cache into it, and TearDown undoes this in reverse. Questions
 * to the user are recorded, and a test answers them by calling answerYes or answerNo.
 */
#pragma once
// The store scene with the request layer and the download cache, pointed at
// an in-process event-bus peer and an HTTPS peer on loopback.
#include <memory>
#include <string>
#include <vector>

#include "host/core/Files.h"
#include "host/services/Services.h"
#include "host/web/WebRequestPump.h"
#include "host/web/WebRequests.h"
#include "net/NetEvent.h"
#include "net/NetRequestConfig.h"
#include "store/CacheController.h"
#include "support/DeviceServerPeer.h"
#include "support/HttpsPeer.h"
#include "StoreScene.h"

namespace tuvo::test {

class NetStoreScene : public StoreScene {
protected:
    void SetUp() override {
        host::WebSettings web;
        // The peer's own certificate authority is given to the client; without it the TLS check
        // would refuse the connection.
        web.caFile = https.caFile().string();
        host::Services::SetWeb(std::make_shared<host::WebRequests>(web));
        Network::NetRequestConfig::port = https.port();
        StoreScene::SetUp();
    }
    void TearDown() override {
        // The scene goes first, while the web service its objects use is still installed. The port
        // is a static value, so it must be put back or later tests would inherit the peer's.
        StoreScene::TearDown();
        Network::NetRequestConfig::port = 443;
        host::Services::SetWeb(nullptr);
    }
    void AddObjects(host::Scene& s) override {
        s.CreateGameObject("WebRequests")->AddComponent<host::WebRequestPump>();
        net = s.CreateGameObject("NetEvent")->AddComponent<Network::NetEvent>();
        net->settings.production = Network::ServerEndpoint{"127.0.0.1", bus.port()};
        // The test endpoint gets a port that refuses connections, so code that picks the wrong
        // server fails instead of reaching the peer.
        net->settings.test = Network::ServerEndpoint{"127.0.0.1", RefusedPort()};
        net->hooks.serverType = [] { return Network::kServerTypeProduction; };
        cache = s.CreateGameObject("CacheController")->AddComponent<Cache::CacheController>();
        gallery->hooks.confirm = [this](const std::string& text, std::function<void()> yes, std::function<void()> no) {
            // Just the latest pair of callbacks is kept, while the texts pile up.
            questions.push_back(text);
            answerYes = std::move(yes);
            answerNo = std::move(no);
        };
    }

public:
    std::filesystem::path Cached() const { return dataDir() / "CreationsCache"; }
    std::filesystem::path ImageCache() const { return dataDir() / "ImageCache"; }
    // The component download prefix of classification `id`.
    std::string ComponentPrefix(int id) const {
        return Network::NetRequestConfig::DownloadUrl(Network::Collection::Component, Network::kServerTypeProduction) + "/" +
               std::to_string(id);
    }
    // Packs the open scene and gives the package's archive bytes and its creation file name.
    std::pair<std::string, std::string> PackScene() {
        auto task = gallery->GenerateTempCreationZip();
        auto zip = Await(task);
        // The bytes must be read before cleanUp runs on the temporary package. An unreadable
        // archive comes back as an empty string.
        auto bytes = host::ReadFile(zip.archivePath);
        const std::string stem = std::filesystem::path(zip.archivePath).stem().string(); // "id.es"
        zip.cleanUp();
        return {bytes.value_or(""), stem + ".creation"};
    }

public:
    HttpsPeer https;
    DeviceServerPeer bus;
    Network::NetEvent* net = nullptr;
    Cache::CacheController* cache = nullptr;
    std::vector<std::string> questions;
    std::function<void()> answerYes, answerNo;
};

} // namespace tuvo::test
