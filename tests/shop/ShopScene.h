#pragma once
// The shop on the headless host: the tips with their progress bar, the
// gallery, a model root, the request layer pointed at the device-server peer
// and the web requests pointed at the HTTPS peer, the shop controller and its
// upload form and move panel built from plain widgets. Network tiles are
// stand-ins whose fields a test sets.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/LocalizationController.h"
#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Files.h"
#include "host/locale/Localization.h"
#include "host/services/Services.h"
#include "host/ui/Widgets.h"
#include "host/web/WebRequestPump.h"
#include "host/web/WebRequests.h"
#include "input/BasicInputController.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "scene/MainPlayer.h"
#include "scene/PlayerController.h"
#include "shop/ShopController.h"
#include "shop/UploadCreationInfo.h"
#include "store/GalleryController.h"
#include "support/DeviceServerPeer.h"
#include "support/HeadlessHost.h"
#include "support/HttpsPeer.h"

namespace tuvo::test {

// A network tile of the creation lists, reduced to the fields the shop reads.
class StandInTile final : public host::Cloneable<StandInTile> {
public:
    // Returned as it stands by the tile hooks, so a test decides what the shop reads about the
    // creation.
    Shop::ManagedCreation fields;
};

class ShopScene : public HeadlessHost {
protected:
    // The order matters: global services first, then objects with their references, then Load,
    // then the reply counters, and at last the model root.
    ShopScene() {
        bus.SetClassificationTree(DeviceServerPeer::DefaultClassificationTree());
        // The client is given the peer's own CA file, so that the certificate of the local HTTPS
        // server can be verified.
        host::WebSettings web;
        web.caFile = https.caFile().string();
        host::Services::SetWeb(std::make_shared<host::WebRequests>(web));
        Network::NetRequestConfig::port = https.port();
        host::Localization::EnsureLoaded();
        auto& s = scene();
        s.CreateGameObject("WebRequests")->AddComponent<host::WebRequestPump>();
        canvas = host::ui::CreateCanvas(s, "Canvas");
        s.CreateGameObject("SettingController")->AddComponent<Config::SettingController>();

        // Tips: every tip this area shows has its own phrase path, so a test reads which one showed.
        auto* loc = s.CreateGameObject("LocalizationController");
        using Common::LocalizedType;
        // The phrase path is the bare type name, with no folder in front, so LastTip can return it
        // uncut. A type missing from this list gets no entry, so a test for another tip has to add
        // it here.
        for (LocalizedType t : {LocalizedType::NetConnectError, LocalizedType::ShareCreationFailed, LocalizedType::UploadSuccessfully,
                                LocalizedType::UploadFailed, LocalizedType::ExportStlFailed, LocalizedType::EmptyCreation,
                                LocalizedType::DisablePurchasedTips, LocalizedType::CreationHasDeleted,
                                LocalizedType::MoveCreationSuccessfully, LocalizedType::NoAvailableMoveTarget,
                                LocalizedType::ModifyPublicCreationFailed, LocalizedType::ModifyPublishSuccessfully}) {
            auto* entry = s.CreateGameObject("Tip", &loc->transform())->AddComponent<Common::LocalizedTip>();
            entry->type = t;
            entry->phrasePath = std::string(Common::LocalizedTypeName(t));
        }
        // Added after its Tip children exist, so they are in place whenever the controller looks
        // for them.
        loc->AddComponent<Common::LocalizationController>();
        tips = s.CreateGameObject("TipsController")->AddComponent<Common::TipsController>();
        auto* line = host::ui::CreateWidget(s, "TipLine", canvas);
        tips->tipTxt = line->AddComponent<host::ui::Text>();
        // Sits on the same object as the tip's Text, so the phrase path of a shown tip can be read
        // back from it.
        tipText = line->AddComponent<host::LocalizedText>();
        tips->okColor = {0, 1, 0, 0};
        tips->errorColor = {1, 0, 0, 0};
        auto* progress = host::ui::CreateWidget(s, "Progress", canvas);
        tips->fakeProgressPanel = host::ui::RectOf(*progress);
        tips->fakeProgressBar = host::ui::CreateWidget(s, "Bar", progress)->AddComponent<host::ui::Image>();
        tips->fakeProgressText = host::ui::CreateWidget(s, "Percent", progress)->AddComponent<host::ui::Text>();
        // Starts hidden, so BarShown is false until something shows the panel.
        progress->SetActive(false);
        progressPanel = progress;

        rootTemplate_ = host::Scene::CreatePrefab("Player");
        rootTemplate_->AddComponent<Basic::MainPlayer>();
        player = s.CreateGameObject("PlayerController")->AddComponent<Basic::PlayerController>();
        // A borrowed pointer: rootTemplate_ owns the prefab and has to keep it while the player
        // may still instantiate from it.
        player->mainPlayerTemplate = rootTemplate_.get();
        input = s.CreateGameObject("BasicInputController")->AddComponent<Basic::BasicInputController>();
        input->auxiliaryObject = &s.CreateGameObject("AuxiliaryObject")->transform();
        input->recycleBin = &s.CreateGameObject("RecycleBin")->transform();
        gallery = s.CreateGameObject("GalleryController")->AddComponent<Gallery::GalleryController>();

        net = s.CreateGameObject("NetEvent")->AddComponent<Network::NetEvent>();
        net->settings.production = Network::ServerEndpoint{"127.0.0.1", bus.port()};
        // The hook below always selects production, which is the bus peer. The test endpoint gets
        // a refused port, so a request sent to the wrong server fails instead of reaching the bus.
        net->settings.test = Network::ServerEndpoint{"127.0.0.1", RefusedPort()};
        net->hooks.serverType = [] { return Network::kServerTypeProduction; };
        net->hooks.deviceId = [] { return std::string("device-1"); };
        manager = s.CreateGameObject("NetManager")->AddComponent<Network::NetManager>();

        shop = s.CreateGameObject("ShopController")->AddComponent<Shop::ShopController>();
        // The cast yields null for other component types, and nullopt then tells the shop that
        // there are no tile fields to read.
        shop->hooks.componentTile = [](host::Component& c) -> std::optional<Shop::ManagedCreation> {
            if (auto* t = dynamic_cast<StandInTile*>(&c)) return t->fields;
            return std::nullopt;
        };
        // Both kinds share one reader, so the gallery field that holds the tile is what tells a
        // component from a library creation.
        shop->hooks.libraryTile = shop->hooks.componentTile;
        // The caption Text sits on the dropdown's own object. The lambda holds the scene by
        // reference and is used only inside this constructor.
        auto dropdown = [&](const char* name, host::GameObject* parent) {
            auto* go = host::ui::CreateWidget(s, name, parent);
            auto* d = go->AddComponent<host::ui::Dropdown>();
            d->captionText = go->AddComponent<host::ui::Text>();
            return d;
        };
        auto* formGo = host::ui::CreateWidget(s, "UploadCreationInfo", canvas);
        form = formGo->AddComponent<Shop::UploadCreationInfo>();
        form->mainClassificationDropdown = dropdown("Main", formGo);
        form->childClassificationDropdown = dropdown("Child", formGo);
        form->priceSelectArea = dropdown("Price", formGo);
        // Iterates over the addresses of the form's two input members, so the assignment at the
        // end of the body stores the new field in the form itself.
        for (auto* field : {&form->creationSubjectInput, &form->creationInfoInput}) {
            auto* go = host::ui::CreateWidget(s, "Input", formGo);
            auto* in = go->AddComponent<host::ui::InputField>();
            in->textComponent = go->AddComponent<host::ui::Text>();
            *field = in;
        }
        // Form and move panel are both made inactive before Load, so the scene starts with them
        // closed.
        formGo->SetActive(false);
        shop->uploadCreationForm = form;
        auto* moveGo = host::ui::CreateWidget(s, "MovePanel", canvas);
        shop->moveCreationPanel = host::ui::RectOf(*moveGo);
        shop->moveMainClassificationDropdown = dropdown("MoveMain", moveGo);
        shop->moveChildClassificationDropdown = dropdown("MoveChild", moveGo);
        moveGo->SetActive(false);

        // The references and hooks above are set before this point, so startup code run by Load
        // finds them in place.
        s.Load();
        // After the shop's own handlers: a counted reply has been handled.
        subCompleted_ = Network::NetEvent::onCompletedEvent.AddListener(
            [this](Network::EventBusType k, const Network::Json&) { ++replies_[k]; });
        // Failures count as replies too, so a wait ends on an error as well as on a success, and
        // the test has to check which one it was.
        subError_ = Network::NetEvent::onErrorEvent.AddListener(
            [this](Network::EventBusType k, const std::string&) { ++replies_[k]; });
        subSysError_ = Network::NetEvent::onSysErrorEvent.AddListener(
            [this](Network::EventBusType k, const std::optional<std::string>&) { ++replies_[k]; });
        // Needs mainPlayerTemplate from above; AddModelChild relies on the model root being there
        // afterwards.
        player->InstantiateModelPlayer();
        // Set directly, so tests start in the valid state and need not wait for it.
        manager->IsValid = true;
        Step();
    }
    // The listeners capture this and the events are static, so a reply after destruction would
    // write into a dead replies_ if they stayed subscribed. The port and the web service are reset
    // for the next test.
    ~ShopScene() override {
        Network::NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
        Network::NetEvent::onErrorEvent.RemoveListener(subError_);
        Network::NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
        Network::NetRequestConfig::port = 443;
        host::Services::SetWeb(nullptr);
    }

    // A child of the model root, so the scene is not empty.
    void AddModelChild() { scene().CreateGameObject("shape", player->ModelTransform()); }
    // A stand-in tile opened as the scene's network creation.
    StandInTile* OpenComponentTile(Shop::ManagedCreation fields) {
        // A second call replaces the open item but does not remove the earlier tile object from
        // the scene.
        auto* tile = scene().CreateGameObject("ComponentTile")->AddComponent<StandInTile>();
        tile->fields = fields;
        gallery->NetworkComponentCreationItem = tile;
        gallery->AllowToPublish = false;
        return tile;
    }
    // Differs from OpenComponentTile in the gallery field it fills. Neither clears the other's
    // field, so calling both leaves two open items.
    StandInTile* OpenLibraryTile(Shop::ManagedCreation fields) {
        auto* tile = scene().CreateGameObject("LibraryTile")->AddComponent<StandInTile>();
        tile->fields = fields;
        gallery->NetworkLibraryCreationItem = tile;
        gallery->AllowToPublish = false;
        return tile;
    }
    // The phrase path (the LocalizedType's name) of the tip shown last, "" for none.
    std::string LastTip() const { return tipText->phrasePath().value_or(""); }
    bool BarShown() const { return progressPanel->activeSelf(); }
    // Steps until `n` replies of the action's kind have been handled since the scene was made.
    bool WaitForAction(const std::string& action, std::size_t n = 1) {
        // The count is cumulative: after one handled move reply, n = 1 is already satisfied, and
        // waiting for a second move needs n = 2.
        return StepUntil([&] { return Replies(action) >= n; });
    }
    // Takes the action's name as sent to the server. A name missing from the table makes at()
    // throw std::out_of_range; a listed one without replies gives 0, because operator[] inserts a
    // zero count.
    std::size_t Replies(const std::string& action) {
        using K = Network::EventBusType;
        static const std::map<std::string, K> kinds = {
            {"query_classification_tree_new", K::QueryClassificationTreeAndSelect},
            {"fetch_creation_price_items", K::FetchCreationPriceItems},
            {"move_creation_to_target", K::MoveCreationToTarget},
            {"modify_uploaded_component", K::ModifyUploadedComponent},
            {"modify_uploaded_demand_creation", K::ModifyUploadedDemandCreation},
            {"delete_shared_creation", K::DeleteSharedCreation}};
        return replies_[kinds.at(action)];
    }
    // Copies the option texts in list order; an empty dropdown gives an empty vector, and d must
    // not be null.
    std::vector<std::string> Names(const host::ui::Dropdown* d) const {
        std::vector<std::string> out;
        for (auto& o : d->options) out.push_back(o.text);
        return out;
    }

    // As members, the peers still exist while the destructor body unsubscribes and resets the
    // globals.
    HttpsPeer https;
    DeviceServerPeer bus;
    // This pointer and those below are set in the constructor and borrowed from the scene; the
    // fixture deletes none of them.
    host::GameObject* canvas = nullptr;
    host::GameObject* progressPanel = nullptr;
    Common::TipsController* tips = nullptr;
    host::LocalizedText* tipText = nullptr;
    Basic::PlayerController* player = nullptr;
    Basic::BasicInputController* input = nullptr;
    Gallery::GalleryController* gallery = nullptr;
    Network::NetEvent* net = nullptr;
    Network::NetManager* manager = nullptr;
    Shop::ShopController* shop = nullptr;
    Shop::UploadCreationInfo* form = nullptr;

private:
    host::Prefab rootTemplate_;
    // Keyed by event kind, with completed, error and system error events added into one count.
    std::map<Network::EventBusType, std::size_t> replies_;
    // Listener handles, kept because the destructor needs them to unsubscribe.
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0;
};

} // namespace tuvo::test
