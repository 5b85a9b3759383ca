#pragma once
// The local creation store and the creation list. The store side keeps the
// user's creations in "Creations" and moves them in and out of the scene:
// save the open scene as a new creation, read a creation file, load one in
// place of the scene, import one into it, delete the open one or the
// selection, clear the scene, and know whether the scene still equals a
// stored or network creation. The list side reads the creation files at
// start and pages their tiles into a scroll view.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame/LocalizedType.h"
#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/serial/Result.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "scene/GalleryType.h"
#include "scene/SaveModel.h"
#include "store/GalleryItem.h"
#include "store/GalleryToggleItem.h"

namespace Gallery {

// The tip messages the store shows.
namespace Tip {
inline constexpr int EmptyCreation = static_cast<int>(Common::LocalizedType::EmptyCreation);
inline constexpr int CreationHasSavedToDraft = static_cast<int>(Common::LocalizedType::CreationHasSavedToDraft);
inline constexpr int CreationHasDeleted = static_cast<int>(Common::LocalizedType::CreationHasDeleted);
} // namespace Tip

// What the store needs of controllers built elsewhere. The program connects
// each to its owner; an unset hook does nothing (or gives what its comment says).
struct GalleryHooks {
    // TipsController.TipOk / TipError with a LocalizedType (as its number), Align Top, 1 s.
    std::function<void(int)> tipOk, tipError;
    // TipsController.Loading(seconds) / StopLoading().
    std::function<void(float)> loading;
    std::function<void()> stopLoading;
    // VideoController.StopPlay(reset), StartPlay(), OnAnimationPanelShow().
    std::function<void(bool)> stopPlay;
    std::function<void()> startPlay, onAnimationPanelShow;
    // KeyframeController.Serialize(record): the timeline fields and the voice track copy.
    std::function<void(Creation::Model::SaveModel&)> keyframeSerialize;
    // KeyframeController.Deserialize(record or null for an empty timeline).
    std::function<void(const Creation::Model::SaveModel*)> keyframeDeserialize;
    // KeyframeController.ZoomOut().
    std::function<void()> keyframeZoomOut;
    // AudioDataSaver.DeleteAudioFile(stem): "" for the open scene's voice track.
    std::function<void(const std::string&)> deleteAudioFile;
    // ToolsManager: OnlyViewCreation = value, ResetToolsSetting(), HideCreationMenuList(), ViewCreation(tile).
    std::function<void(bool)> setOnlyViewCreation;
    std::function<void()> resetToolsSetting, hideCreationMenuList;
    std::function<void(GalleryItem&)> viewCreation;
    // ToolsManager.portraitMoreToolsPanel / landscapeMoreToolsPanel are active. Unset: false.
    std::function<bool()> portraitMoreToolsPanelActive, landscapeMoreToolsPanelActive;
    // OrientationController.ScreenPortrait. Unset: the screen is at least as tall as wide.
    std::function<bool()> screenPortrait;
    // CreationComponentController.DeleteNetworkComponentCreation(tile),
    // DemandController.DeleteNetworkDemandCreation(tile).
    std::function<host::Task<void>(host::Component*)> deleteNetworkComponentCreation, deleteNetworkDemandCreation;
    // The first-page load of a server page when its tab is switched on
    // (classifications, the library, orders, the user's area): `same` when the
    // tab was already the current one. Unset: those pages load nothing.
    std::function<host::Task<void>(GalleryToggleItem&, bool same)> initServerPage;
    // CreationComponentController.ShouldScrollToComponentId = id.
    std::function<void(int)> setShouldScrollToComponentId;
    // CreationComponentController.QueryClassificationTree().
    std::function<host::Task<void>()> queryClassificationTree;
    // CreationComponentController.ShouldScrollToComponentId = 0.
    std::function<void()> resetShouldScrollToComponentId;
    // DemandController.ToggleIsCollapsed = true.
    std::function<void()> collapseDemandToggles;
    // TipsController.Confirm(text, onSubmit, onCancel).
    std::function<void(const std::string&, std::function<void()>, std::function<void()>)> confirm;
    // TipsController.StopProgressBar().
    std::function<void()> stopProgressBar;
};

// The upload package: the archive and the picture posted beside it, and the
// action that removes both (and everything else of this package) afterwards.
struct TempCreationZip {
    std::string archivePath;
    std::string picturePath;
    std::function<void()> cleanUp;
};

// Grid page size of a scroll view's rectangle and its grid (columns down, rows up).
int GridPageSize(float width, float height, float left, float right, float top, float bottom, host::Vector2 cell,
                 host::Vector2 spacing);

class GalleryController final : public host::Component {
public:
    static inline GalleryController* Instance = nullptr;
    static constexpr const char* kInit = "Init";

    // Scene values.
    std::string childPath = "Creations";
    std::string tempPath = "temp";
    std::string suffix = ".creation";
    host::Handle<host::ui::ScrollRect> localCreationScrollRect;
    host::Handle<GalleryItem> galleryItemTemplate;
    host::Handle<host::ui::Image> portraitDeleteButtonImg, landscapeDeleteButtonImg;
    host::Color commonColor{1, 1, 1, 1};
    host::Color disableColor{1, 1, 1, 0.4f};
    // List side.
    host::Handle<host::ui::RectTransform> creationListContainer;
    host::Handle<host::GameObject> creationPanelCloseButton;
    // The snapping pages, one per tab, and the tab strip whose content's
    // children carry a GalleryToggleItem each, in page order.
    host::Handle<host::ui::PageView> creationPageSnap;
    host::Handle<host::ui::ScrollRect> pageScrollRect;
    // Never below 1 (see UpdateLoadPageSize).
    int loadCreationCount = 8;

    GalleryHooks hooks;

    // Run-time state.
    std::string SaveDirectory;
    std::string TempDirectory;
    host::Handle<host::Component> NetworkComponentCreationItem;
    host::Handle<host::Component> NetworkLibraryCreationItem;
    bool AllowToPublish = true;
    GalleryType CurrentCreationType = GalleryType::Local;
    std::optional<Creation::Model::SaveModel> CurrentSaveModel;
    GalleryClickEvent ClickEvent = GalleryClickEvent::LoadCreationInScene;
    // The tab whose page is shown.
    host::Handle<GalleryToggleItem> CurrentPageType;

    // A new creation id ("yyyyMMddHHmmss" + 0..999), never one whose files
    // exist or that the store knows.
    std::string NewCreationId() const;
    // SaveDirectory / (id + ".es" + suffix); an empty id is the current time.
    std::string RecordFilePath(const std::string& id) const;

    int CountInScene() const;

    // The asynchronous operations return at their first wait; an operation
    // started while another runs waits for it. None reports failure to its caller.
    host::Task<void> SaveCreation();
    // Writes a filled record as its creation file, registers it and puts its
    // tile at the top of the list. False (logged) when the file cannot be written.
    bool SaveCreation(const Creation::Model::SaveModel& saveModel);
    static host::serial::Result<Creation::Model::SaveModel> LoadCreationFromFile(const std::filesystem::path& file);
    host::Task<void> LoadCreationInScene(std::string id);
    // onRebuilt runs once the record's model is in place (a failed rebuild leaves the open scene and skips it).
    host::Task<void> LoadCreationInScene(std::optional<Creation::Model::SaveModel> loadSaveModel,
                                         std::function<void()> onRebuilt = {});
    host::Task<void> ImportCreationInScene(std::string id);
    host::Task<void> ImportCreationInScene(std::optional<Creation::Model::SaveModel> loadSaveModel);
    host::Task<void> NewCreation();
    host::Task<void> Reset();
    host::Task<void> DeleteSaveCreation();
    void DeleteCreation();
    void MarkCreationCannotBeDeleted();
    bool CanDeleteCreation() const;
    void ClearCreation();

    // Packs the open scene for an upload: its own folder in "temp" holds the
    // creation file, its side files, its voice track and the picture; the
    // archive of all but the picture lies beside that folder. Fails (the task
    // throws, everything it wrote removed) when a step fails.
    host::Task<TempCreationZip> GenerateTempCreationZip();

    // The random creation of the start-up: asks the server for one component
    // creation and shows it in place of the scene.
    void FetchOneCreation();
    void OnCompleted(Network::EventBusType eventBus, const Network::Json& json);
    void OnError(Network::EventBusType eventBus, const std::string& errMsg);
    bool RandomCreationLoading() const { return _loading; }
    // Opens a server creation (its record located in the cache) in place of
    // the scene by the same path as the random creation: "Init", no network
    // tile, history and mesh cache reset, its voice track. True once the new
    // model is in place; false leaves the open scene as it was.
    host::Task<bool> ReplaceSceneWithServerCreation(Creation::Model::SaveModel record);
    // The scene is the one this start made and nobody changed: no autosave
    // was restored into it, no edit, load, import or reset happened.
    bool SceneUntouchedSinceStart() const;

    const std::string& CurrentCreationInScene() const { return _currentCreationInScene; }
    bool Knows(const std::string& id) const { return _saveModels.count(id) != 0; }
    std::size_t KnownCount() const { return _saveModels.size(); }
    bool Busy() const { return _busy; }

    // List side.
    host::Task<void> ShowCreationList(bool import = false);
    void HideCreationList();
    bool CreationListShown() const;
    // Adds the next page of local tiles to the scroll view.
    host::Task<void> LoadCreation(host::ui::ScrollRect* creationScrollRect);
    // The scroll view's content already holds at least one grid page of tiles.
    bool HasInitialized(const host::ui::ScrollRect& creationContainer) const;
    host::ui::ScrollRect* GetLocalCreation() const { return localCreationScrollRect.Get(); }
    // Opens the list on a classification page: 0 none, -1 the first device-owned one.
    host::Task<void> ShowAndScrollToDemandComponent(int componentId);
    // The lists test for pull-down refresh and the end of the list only while the panel is open.
    bool AllowDetectCreationRefreshEvent() const { return CreationListShown(); }
    // The tab of page `index` becomes the current one; the page view goes there.
    void ScrollTargetPage(int index);
    // Turns on the tab of the page view's current page and scrolls the strip to it.
    void ActiveToggle();
    // The strip's horizontal position for page i of n tabs.
    static float TabStripPosition(int i, int n);
    // After an orientation change: the open list re-lays its pages and its page size.
    void UpdateLayout();
    // loadCreationCount = the grid page size of the current tab's page in `rect`
    // (a classification page, or a page without a grid, keeps it).
    void UpdateLoadPageSize(const host::ui::RectTransform& rect);
    // The tabs of the strip, in page order.
    std::vector<GalleryToggleItem*> Tabs() const;
    // The creation files read at start that are not shown yet.
    std::size_t PendingListCount() const;
    std::size_t ListedFileCount() const { return _loadingCreationList.size(); }
    // The picture of a tile, its longest side resized to `size`.
    static std::shared_ptr<host::Image> LoadTilePicture(const std::string& fullFileName, int size);
    std::string ScreenshotDirectory() const;

    // Refresh marks of the server lists.
    bool ForceRefreshLibrary = false, ForceRefreshPurchase = false, ForceRefreshShare = false;
    void ForceRefreshComponent(int componentId) { _componentForceToRefreshDict[componentId] = true; }
    bool IfToRefreshComponent(int componentId) const {
        auto it = _componentForceToRefreshDict.find(componentId);
        return it != _componentForceToRefreshDict.end() && it->second;
    }
    void HasRefreshComponent(int componentId) { _componentForceToRefreshDict[componentId] = false; }
    void InitComponent(int componentId) { _componentForceToRefreshDict.try_emplace(componentId, false); }
    void SetAllComponentForceToRefresh() {
        for (auto& [id, mark] : _componentForceToRefreshDict) mark = true;
    }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    class BusyScope;
    host::Task<void> WaitUntilFree();
    // The record of a listed creation; nullopt (logged with what was being
    // done) for an id the list does not hold or a file that cannot be read.
    std::optional<Creation::Model::SaveModel> ReadListedCreation(const std::string& id, const char* doing) const;
    host::Task<void> ResetScene();
    // onRebuilt runs once the new model is in place, before playback starts.
    host::Task<void> LoadRecordInScene(Creation::Model::SaveModel record, std::string idInScene,
                                       std::function<void()> onRebuilt = {});
    host::Task<void> ImportRecordInScene(Creation::Model::SaveModel record);
    void LoadCreationList();
    // The entry of one listed file: registers it and gives its tile's name, id and picture name.
    bool LoadScreenshotFromFile(const std::filesystem::path& file, std::string& creationName, std::string& id,
                                std::string& pictureName);
    GalleryItem* AddTile(host::ui::ScrollRect& scroll, const std::string& id, bool first);
    // Another known creation file names this picture.
    bool PictureUsedElsewhere(const std::string& picture, const std::filesystem::path& except) const;

    std::map<std::string, std::filesystem::path> _saveModels;
    std::string _currentCreationInScene = kInit;
    std::vector<std::optional<std::filesystem::path>> _loadingCreationList;
    std::size_t _loadIndex = 0;
    std::map<int, bool> _componentForceToRefreshDict;
    bool _busy = false;
    host::Event<>::Id selectionListener_ = 0;

    // The random creation.
    host::Routine ShowRandomCreation(Network::Json data);
    host::Task<void> ReplaceWithRandomCreation(Creation::Model::SaveModel record);
    void SubscribeReplies();
    void UnsubscribeReplies();
    bool _loading = false;
    bool _sceneChanged = false;
    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0, subFailed_ = 0;
    // The upload package.
    void ClearStagingLeftovers();
};

} // namespace Gallery
