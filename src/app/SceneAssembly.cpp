/*
 * Assembles the whole program in one scene and then starts it. BuildApplication creates the camera
 * and canvas, the controllers and the feature areas, joins them through hooks, and applies the
 * optional settings file last, so that its values replace the built-in ones. StartApplication then
 * loads the scene and opens an empty model if there is nothing else to show. Settings go through a
 * table from key to setter, where each setter checks the JSON kind before it writes. Most joins
 * look up a controller's Instance at call time, which lets areas refer to ones built after them.
 */
#include "app/SceneAssembly.h"

#include <functional>
#include <map>

#include "app/AccountAssembly.h"
#include "app/PayAssembly.h"
#include "app/PrintOrderAssembly.h"
#include "pay/MirrorManager.h"
#include "app/AnimationAssembly.h"
#include "app/DemoScene.h"
#include "app/DeviceAssembly.h"
#include "app/ModesAssembly.h"
#include "app/QrcodeAssembly.h"
#include "app/EditingAssembly.h"
#include "app/EditorScreen.h"
#include "app/Palette.h"
#include "app/SettingsAssembly.h"
#include "app/ShopAssembly.h"
#include "app/StoreAssembly.h"
#include "app/CollectionsAssembly.h"
#include "app/CompetitionAssembly.h"
#include "app/ToolBar.h"
#include "app/VideoAssembly.h"
#include "account/AccountController.h"
#include "frame/SettingController.h"
#include "frame/OrientationController.h"
#include "frame/TipsController.h"
#include "input/GroupTreeController.h"
#include "input/MultiSelectionController.h"
#include "host/core/Application.h"
#include "host/core/Files.h"
#include "host/core/Guid.h"
#include "host/render/Components.h"
#include "host/core/Log.h"
#include "host/scene/Camera.h"
#include "host/locale/Localization.h"
#include "host/ui/Widgets.h"
#include "host/web/WebRequestPump.h"
#include "net/JwtVerifier.h"
#include "net/NetEvent.h"
#include "net/NetManager.h"
#include "net/NetRequestConfig.h"
#include "qrcode/QrcodeManager.h"
#include "qrcode/DeviceList.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "store/CacheController.h"
#include "history/SceneHistoryManager.h"
#include "input/BasicInputController.h"
#include "scene/MainPlayer.h"
#include "scene/ModelController.h"
#include "scene/PlayerController.h"
#include "scene/ShapeMeshes.h"
#include "scene/ShapeTemplates.h"
#include "app/ModelToolsAssembly.h"
#include "scene/CreationFile.h"
#include "store/AutoSaveController.h"
#include "store/GalleryController.h"
#include "tools/MeshController.h"
#include "tools/csg/CSGObject.h"

namespace tuvo::app {

// The scene takes over this copy of the clock pointer. BuildApplication passes its own copy and
// keeps it, because the video area needs the same clock later.
Application::Application(std::shared_ptr<host::Clock> clock) : scene_(std::move(clock)) {}

namespace {

// Puts each controller on a root object of its own. The scene keeps the object; the returned
// pointer is only for wiring during the build.
template <class T>
T* AddController(host::Scene& scene, const char* name) {
    return scene.CreateGameObject(name)->AddComponent<T>();
}

// Must run before the rest of the build: later steps find the canvas by the root name "Canvas",
// and BuildApplication uses the result of one such search without a null check.
void BuildCameraAndCanvas(host::Scene& scene) {
    auto* sun = scene.CreateGameObject("Directional Light");
    sun->transform().SetEulerAngles({45, 30, 0});
    sun->AddComponent<host::Light>()->intensity = 0.9f;

    auto* cam = scene.CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<host::Camera>();
    camera->backgroundColor = palette::Background;
    // The model sits around the origin; the camera looks at it from the front and a little above.
    cam->transform().SetPosition({0, 3.5f, -8});
    // A pitch of 20 degrees from 3.5 up and 8 back meets the plane through the origin at about 3.5
    // - 8 * 0.364 = 0.59, so the view centre lies a little above the origin. Position and pitch
    // have to change together to keep the model in the middle.
    cam->transform().SetRotation(host::math::Euler(20, 0, 0));

    auto* canvas = scene.CreateGameObject("Canvas");
    canvas->layer = host::LayerMask::NameToLayer("UI");
    auto* c = canvas->AddComponent<host::ui::Canvas>();
    // The sizes and offsets used by the panel builders are in units of this portrait reference,
    // not in screen pixels.
    c->referenceResolution = {1080, 1920};
    canvas->AddComponent<host::ui::RectTransform>();
}

} // namespace

namespace {

// The areas call each other through hooks and events; this is where the
// program joins them.
void ConnectAreas(host::Scene& scene) {
    using Common::TipsController;
    // Captures nothing and finds the tips controller at each call, so it can be copied into
    // several hooks; before that controller exists a tip is silently dropped.
    auto tipError = [](Common::LocalizedType t) {
        if (auto* tips = TipsController::Instance) tips->TipError(t);
    };
    // The event is static and outlives a scene. Without clearing it, building a second application
    // in one process would show the tip twice. This also drops listeners added earlier by others,
    // so any further listener has to be added after this point.
    Manual::MeshController::SubtractInstructionRequested.RemoveAllListeners();
    Manual::MeshController::SubtractInstructionRequested.AddListener(
        [tipError] { tipError(Common::LocalizedType::SubtractInstruction); });
    if (auto* net = scene.FindObjectOfType<Network::NetEvent>(true)) {
        net->hooks.showAlertWindow = [](const std::string& text) {
            if (auto* tips = TipsController::Instance) tips->ShowAlertWindow(text);
        };
    }
    if (auto* input = scene.FindObjectOfType<Basic::BasicInputController>(true)) {
        input->hooks.destroySelected = [] {
            if (auto* in = Basic::BasicInputController::Instance) in->DestroySelected();
        };
    }
    if (auto* container = scene.FindObjectOfType<Common::UIContainer>(true)) {
        container->setMoveSpeed = [](host::Vector2 speed) {
            if (auto* input = Basic::BasicInputController::Instance) input->moveSpeed = speed;
        };
    }
    // The top bar's copy and delete buttons.
    for (auto& root : scene.roots()) {
        // The buttons are recognised by their object names alone, so renaming one in its builder
        // disconnects it without an error. The search needs the finished screens, and running it
        // twice would add each listener twice.
        for (auto* b : root->GetComponentsInChildren<host::ui::Button>(true)) {
            if (b->gameObject().name() == "CopyButton") {
                b->onClick.AddListener([] {
                    if (auto* in = Basic::BasicInputController::Instance) in->Copy();
                });
            } else if (b->gameObject().name() == "DeleteSelectionButton") {
                b->onClick.AddListener([] {
                    auto* g = Gallery::GalleryController::Instance;
                    auto* input = Basic::BasicInputController::Instance;
                    if (!g || !input) return;
                    if (!input->SelectedTargetModel()) {
                        g->DeleteCreation();
                        return;
                    }
                    // With nothing selected the whole creation would go: ask first.
                    if (auto* tips = Common::TipsController::Instance)
                        tips->Confirm(host::Localization::language() == "zh" ? "清空当前作品？" : "Clear the whole creation?",
                                      [] {
                                          if (auto* gc = Gallery::GalleryController::Instance) gc->DeleteCreation();
                                      });
                });
            }
        }
    }
    if (auto* manager = scene.FindObjectOfType<Network::NetManager>(true)) {
        manager->hooks.tipError = [tipError](const std::string& name) {
            // The name is turned into a tip type first; a name that matches none gives an empty
            // result and no tip is shown.
            if (auto t = Common::LocalizedTypeFromName(name)) tipError(*t);
        };
    }
}

} // namespace

// Returns nullptr when the settings file cannot be read, is not a JSON object or holds a setting
// that is refused; the half-configured application is destroyed with the local pointer. A
// successful result is built but not yet loaded, which is left to StartApplication.
std::unique_ptr<Application> BuildApplication(const Options& options, std::shared_ptr<host::Clock> clock) {
    auto app = std::make_unique<Application>(clock);
    host::Scene& scene = app->scene();
    BuildCameraAndCanvas(scene);
    AddHostSystems(scene);
    scene.CreateGameObject("WebRequests")->AddComponent<host::WebRequestPump>();

    // Controllers, in the scene's order: every one registers before any starts.
    auto* settings = AddController<Config::SettingController>(scene, "SettingController");
    settings->defaultCanvas = scene.FindRoot("Canvas")->GetComponent<host::ui::Canvas>();
    auto* player = AddController<Basic::PlayerController>(scene, "PlayerController");
    auto* models = AddController<Gallery::BasicModel::ModelController>(scene, "ModelController");
    auto* input = AddController<Basic::BasicInputController>(scene, "BasicInputController");
    // An otherwise empty object made only to lend its transform to the input controller, like the
    // recycle bin below.
    input->auxiliaryObject = &scene.CreateGameObject("AuxiliaryObject")->transform();
    auto* bin = scene.CreateGameObject("RecycleBin");
    input->recycleBin = &bin->transform();
    auto* history = AddController<Basic::SceneHistoryManager>(scene, "SceneHistoryManager");
    // Users of such editors expect far more than ten undo steps.
    history->capacity = 100;
    AddController<Manual::MeshController>(scene, "MeshController");
    auto* autosave = AddController<Common::AutoSaveController>(scene, "AutoSaveController");
    // Every edit the history records is written to the autosave shortly after.
    history->Changed.AddListener([autosave = host::Handle<Common::AutoSaveController>(autosave)] {
        // The listener holds a handle, so an edit recorded after the autosave controller is gone
        // is ignored.
        if (autosave) autosave->SceneEdited();
    });
    // A static source that reads the setting on each call, so a smoothAngle from the settings file
    // takes effect although the file is applied much later. Without a setting controller the angle
    // is 60.
    Manual::CSG::CSGObject::smoothAngleSource = [] {
        auto* s = Config::SettingController::Instance;
        return s ? s->smoothAngle : 60.0f;
    };
    auto* net = AddController<Network::NetEvent>(scene, "NetEvent");
    // Also read at call time, so a serverType from the settings file is seen. Without a setting
    // controller the production type is used.
    net->hooks.serverType = [] {
        auto* s = Config::SettingController::Instance;
        return s ? static_cast<int>(s->serverType) : Network::kServerTypeProduction;
    };
    BuildDevice(*app);

    host::Prefab rootTemplate = host::Scene::CreatePrefab("Player");
    rootTemplate->AddComponent<Basic::MainPlayer>();
    // The player controller gets only a raw pointer. The application's prefab list, which takes
    // the template in the next line, is what keeps it alive, so the pointer has to be taken before
    // the move.
    player->mainPlayerTemplate = rootTemplate.get();
    app->prefabs().push_back(std::move(rootTemplate));

    auto material = std::make_shared<host::Material>();
    material->name = "Shape";
    material->color = palette::ShapeDefault;
    // The templates get their meshes when first copied; the workers build
    // them ahead, the shapes a fresh model and the palette need first.
    auto meshes = std::make_shared<Basic::LazyShapeMeshes>(options.shapeMeshes ? options.shapeMeshes
                                                                              : Basic::ShapeMeshes());
    models->modelDict.SetTemplates(Basic::MakeShapeTemplates(nullptr, material));
    models->modelDict.SetMeshSource(meshes->Provider());
    BuildEditorScreen(*app);
    {
        std::vector<Basic::BasicShapeType> first = {Basic::BasicShapeType::Cube, Basic::BasicShapeType::Sphere,
                                                    Basic::BasicShapeType::Cylinder};
        const auto& kinds = PaletteKinds();
        // The palette's kinds follow the three basic shapes so that those are asked for first.
        // Duplicates are not removed, so a kind in both lists is passed twice.
        first.insert(first.end(), kinds.begin(), kinds.end());
        meshes->Warm(scene.scheduler().Workers(), first);
    }
    BuildEditing(*app);
    BuildModelTools(*app);
    BuildStore(*app);
    BuildCollections(*app);
    BuildServerBoards(*app);
    BuildAnimation(*app);
    BuildCreationMenu(*app);
    BuildVideo(*app, clock);
    BuildAccount(*app);
    BuildPay(*app);
    // The QR area searches for the creation menu by name while it is built and leaves out its
    // buttons when there is none, so the menu has to be built before it.
    BuildQrcode(*app);
    BuildPrintOrder(*app);
    // Creation mirroring: the server's reply becomes the mirror tab's code.
    if (auto* mirror = AddController<Network::MirrorManager>(scene, "MirrorManager"))
        mirror->hooks.encodeQrcode = [](const std::string& text) {
            if (auto* hub = Qrcode::QrcodeManager::Instance) hub->EncodeQrcodeText(text);
        };
    BuildShop(*app);
    BuildModes(*app);
    BuildSettingsPanels(*app);
    // Comes after the areas because it searches the scene for finished controllers and buttons;
    // anything added later would stay unconnected.
    ConnectAreas(scene);
    ConnectTools(scene);

    if (!options.settingsFile.empty()) {
        auto text = host::ReadFile(options.settingsFile);
        if (!text) {
            host::Debug::LogError("cannot read the settings file " + options.settingsFile);
            return nullptr;
        }
        // With exceptions turned off, broken JSON gives a discarded value instead of a throw. That
        // value is not an object, so a syntax error and a file holding a list such as [1, 2] end
        // in the same message below.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        std::string error;
        if (!json.is_object()) error = "the settings file must hold one JSON object";
        // The result can be ignored here because ApplySceneSettings fills in the error text on
        // each path that returns false.
        if (error.empty()) ApplySceneSettings(scene, json, error);
        if (!error.empty()) {
            host::Debug::LogError(options.settingsFile + ": " + error);
            return nullptr;
        }
    }
    return app;
}

void StartApplication(Application& app) {
    host::Scene& scene = app.scene();
    // Loading comes first, since the test below depends on what it leaves behind: a main player
    // that already exists is kept, and a waiting autosave holds back the empty root so that the
    // two do not compete.
    scene.Load();
    // Without an autosave to restore (its controller does that in its start
    // step), the program opens on a new, empty model root; online, the random
    // creation of the start-up fills it.
    if (auto* player = Basic::PlayerController::Instance;
        player && !player->ModelMainPlayer() && !Creation::Model::HasAutosave())
        player->InstantiateModelPlayer();
}

namespace {

using Setter = std::function<bool(host::Scene&, const nlohmann::json&)>;

// Makes a setter for a direct member of a controller. The member pointer is stored and the
// controller is searched for only when the setting is applied, so the table can be built without a
// scene. V selects the JSON kind that is accepted, and nothing is written before the kind matches.
template <class C, class F, class V>
Setter Field(F C::*member) {
    return [member](host::Scene& scene, const nlohmann::json& j) {
        C* c = scene.FindObjectOfType<C>(true);
        // A missing controller gives the same false as a value of the wrong kind, and the caller
        // reports both with one message.
        if (!c) return false;
        if constexpr (std::is_enum_v<V>) {
            if (!j.is_number_integer()) return false;
            // An enum setting is written as its number in the file, not as its name.
            c->*member = static_cast<V>(j.get<int>());
        } else if constexpr (std::is_same_v<V, bool>) {
            // The bool case has to stand before the integral one, because bool counts as an
            // integral type in C++ and true would then be refused for not being a number.
            if (!j.is_boolean()) return false;
            c->*member = j.get<bool>();
        } else if constexpr (std::is_integral_v<V>) {
            // Only JSON integers pass: for an int setting such as QrcodeManager.qrcodeSize, 512 is
            // accepted while 512.0 and "512" are refused.
            if (!j.is_number_integer()) return false;
            c->*member = j.get<V>();
        } else if constexpr (std::is_floating_point_v<V>) {
            // Whole numbers pass here too, so a float such as NetManager.echoTimeout may be given
            // as 5 or as 2.5.
            if (!j.is_number()) return false;
            c->*member = j.get<V>();
        } else if constexpr (std::is_same_v<V, std::string>) {
            if (!j.is_string()) return false;
            c->*member = j.get<std::string>();
        } else {
            // The condition depends on V, so it fails the build only when a member of an
            // unsupported type is put into the table. A plain false could be rejected even if this
            // branch were not used.
            static_assert(sizeof(V) == 0, "unsupported setting type");
        }
        return true;
    };
}

// The key is made from the names as they are spelled: SettingController and smoothAngle give
// "SettingController.smoothAngle". Renaming a field therefore changes the key users write in their
// file, and a qualified class name would end up in the key.
#define TUVO_SETTING(Class, field) {#Class "." #field, Field<Class, decltype(Class::field), decltype(Class::field)>(&Class::field)}

// A value nested inside a controller's member struct.
template <class C, class V>
Setter Nested(std::function<V&(C&)> at) {
    // Unlike Field, this has no enum case, and a type that is neither bool, integral nor floating
    // is treated as a string.
    return [at](host::Scene& scene, const nlohmann::json& j) {
        C* c = scene.FindObjectOfType<C>(true);
        if (!c) return false;
        if constexpr (std::is_same_v<V, bool>) {
            if (!j.is_boolean()) return false;
        } else if constexpr (std::is_integral_v<V>) {
            if (!j.is_number_integer()) return false;
        } else if constexpr (std::is_floating_point_v<V>) {
            if (!j.is_number()) return false;
        } else {
            if (!j.is_string()) return false;
        }
        // The accessor returns a reference, so the assignment reaches into the nested struct. It
        // runs after the kind check, so a refused value leaves the old one in place.
        at(*c) = j.get<V>();
        return true;
    };
}

// The full list of keys a settings file may use. It is built once, on the first call, and its
// setters receive the scene as an argument, so the same table serves any scene.
const std::map<std::string, Setter>& SettingTable() {
    using Config::SettingController;
    static const std::map<std::string, Setter> table = {
        TUVO_SETTING(SettingController, buildPlatform),
        TUVO_SETTING(SettingController, serverType),
        TUVO_SETTING(SettingController, version),
        TUVO_SETTING(SettingController, screenShotModifiedVersion),
        TUVO_SETTING(SettingController, smoothAngle),
        TUVO_SETTING(SettingController, selectedAndPaint),
        TUVO_SETTING(SettingController, enableAnimationBreaker),
        TUVO_SETTING(SettingController, fixedRefreshInterval),
        TUVO_SETTING(SettingController, enableFocus),
        TUVO_SETTING(SettingController, loadCountAndRefresh),
        TUVO_SETTING(SettingController, creationImageSize),
        TUVO_SETTING(SettingController, enableCopyQuicklyOperation),
        TUVO_SETTING(SettingController, enableDragToMoveOperation),
        TUVO_SETTING(SettingController, enableMoveQuicklyOperation),
        TUVO_SETTING(SettingController, enableAutoCorrectOperation),
        // The event-bus servers of the two server types.
        {"NetEvent.testHost", Nested<Network::NetEvent, std::string>([](auto& n) -> std::string& { return n.settings.test.host; })},
        {"NetEvent.testPort", Nested<Network::NetEvent, int>([](auto& n) -> int& { return n.settings.test.port; })},
        {"NetEvent.testUseTls", Nested<Network::NetEvent, bool>([](auto& n) -> bool& { return n.settings.test.useTls; })},
        {"NetEvent.productionHost",
         Nested<Network::NetEvent, std::string>([](auto& n) -> std::string& { return n.settings.production.host; })},
        {"NetEvent.productionPort", Nested<Network::NetEvent, int>([](auto& n) -> int& { return n.settings.production.port; })},
        {"NetEvent.productionUseTls",
         Nested<Network::NetEvent, bool>([](auto& n) -> bool& { return n.settings.production.useTls; })},
        {"NetEvent.idleTimeout", Nested<Network::NetEvent, double>([](auto& n) -> double& { return n.settings.idleTimeout; })},
        // The device state: the public-address echo and the start-up retries.
        {"NetManager.echoUrl", Field<Network::NetManager, std::string, std::string>(&Network::NetManager::echoUrl)},
        {"NetManager.echoTimeout", Field<Network::NetManager, float, float>(&Network::NetManager::echoTimeout)},
        {"NetManager.retryInterval", Field<Network::NetManager, float, float>(&Network::NetManager::retryInterval)},
        {"NetManager.maxRetryInterval", Field<Network::NetManager, float, float>(&Network::NetManager::maxRetryInterval)},
        {"NetManager.networkRequestInterval", Field<Network::NetManager, float, float>(&Network::NetManager::networkRequestInterval)},
        // The collections' HTTPS port, the web requests' trusted authorities, the download cache.
        {"NetRequestConfig.port",
         [](host::Scene&, const nlohmann::json& j) {
             // The kind is tested before the number is read, and the order of the conditions
             // matters for that. Ports 1 to 65535 pass, 0 and 65536 do not. The port is a static
             // member, so no controller is needed and the value holds for the whole process.
             if (!j.is_number_integer() || j.get<int>() <= 0 || j.get<int>() > 65535) return false;
             Network::NetRequestConfig::port = j.get<int>();
             return true;
         }},
        {"WebRequests.caFile",
         [](host::Scene&, const nlohmann::json& j) {
             if (!j.is_string()) return false;
             // The current settings are copied, one field is changed and the whole set is put
             // back, so the other web settings survive. Whether the file exists is not checked
             // here.
             host::WebSettings web = host::Services::web().settings();
             web.caFile = j.get<std::string>();
             host::Services::web().SetSettings(std::move(web));
             return true;
         }},
        // The account pages' web host and the customer-service contact.
        {"AccountController.webHost", Field<Account::AccountController, std::string, std::string>(&Account::AccountController::webHost)},
        {"AccountController.customerServiceContact",
         Field<Account::AccountController, std::string, std::string>(&Account::AccountController::customerServiceContact)},
        // The server's public key that login tokens are checked against.
        {"JwtVerifier.PublicKey", Field<Network::JwtVerifier, std::string, std::string>(&Network::JwtVerifier::PublicKey)},
        // The QR codes' web hosts, the joins' password and the QR picture size.
        {"QrcodeManager.productionWebHost",
         Nested<Qrcode::QrcodeManager, std::string>([](auto& q) -> std::string& { return q.webHosts.production; })},
        {"QrcodeManager.testWebHost",
         Nested<Qrcode::QrcodeManager, std::string>([](auto& q) -> std::string& { return q.webHosts.test; })},
        {"QrcodeManager.joinPassword", Field<Qrcode::QrcodeManager, std::string, std::string>(&Qrcode::QrcodeManager::joinPassword)},
        {"QrcodeManager.qrcodeSize", Field<Qrcode::QrcodeManager, int, int>(&Qrcode::QrcodeManager::qrcodeSize)},
        {"CacheController.stallTimeout", Field<Cache::CacheController, float, float>(&Cache::CacheController::stallTimeout)},
        // The most pages one reload of a display-mode device list asks for.
        {"PavilionModeDevices.maxPages", Field<Qrcode::PavilionModeDevices, int, int>(&Qrcode::PavilionModeDevices::maxPages)},
        {"BlessingModeDevices.maxPages", Field<Qrcode::BlessingModeDevices, int, int>(&Qrcode::BlessingModeDevices::maxPages)},
        {"MysteryBoxModeDevices.maxPages", Field<Qrcode::MysteryBoxModeDevices, int, int>(&Qrcode::MysteryBoxModeDevices::maxPages)},
    };
    return table;
}

#undef TUVO_SETTING

} // namespace

// Goes through the keys in sorted order, as nlohmann::json stores them, not in the order of the
// file. It stops at the first unknown or refused entry, and the settings before it stay applied,
// so a caller that gets false should not go on with the scene. An empty object succeeds; the error
// text is left untouched on success.
bool ApplySceneSettings(host::Scene& scene, const nlohmann::json& settings, std::string& error) {
    for (auto& [key, value] : settings.items()) {
        auto it = SettingTable().find(key);
        if (it == SettingTable().end()) {
            error = "unknown setting \"" + key + "\"";
            return false;
        }
        // False stands for a wrong kind, a missing controller or a value out of range, so a port
        // of 70000 is also reported with the message below.
        if (!it->second(scene, value)) {
            error = "setting \"" + key + "\" has a value of the wrong kind";
            return false;
        }
    }
    return true;
}

} // namespace tuvo::app
