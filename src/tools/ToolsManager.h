#pragma once
// The hub of the editing screen: the current tool mode, the tool bar of each
// orientation with its tool toggles, the keypad panel's visibility, the copy
// buttons' tint, the account button's text and the creation menu with its
// server-driven buttons. It also asks the server whether a creation tile was
// bought, and closes everything when the login was taken over elsewhere.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/Event.h"
#include "host/core/Screen.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/GalleryType.h"
#include "tools/ToolOperationType.h"

namespace Collections {
class ComponentCreationItem;
class ShareCreationItem;
class PurchaseCreationItem;
} // namespace Collections

namespace Gallery {
class CreationInfoShowArea;
class GalleryItem;
} // namespace Gallery

namespace Network {
enum class EventBusType : int;
}

namespace Manual {

class ToolsManager;

// One tool toggle of a tool bar: switching it shows or hides its tool's panel.
class ToolToggleItem final : public host::Component {
public:
    host::Handle<host::ui::RectTransform> operationArea;
    ToolOperationType type = ToolOperationType::More;
    host::Handle<host::ui::Toggle> toolToggle;

    void SwitchToggle(bool on);

    void Awake() override;
    void OnDestroy() override;

private:
    host::Handle<host::ui::Toggle> bound_;
    std::uint64_t listener_ = 0;
};

// The creation menu drawer.
class CreationMenuPanel final : public host::Component {
public:
    host::Handle<host::GameObject> publishCreationButton, exportStlButton, submitToPrint, shareVideoButton,
        deleteCreationButton, saveCreationButton;
    host::Vector2 expandedSizeData{0, 0};
    host::Vector2 collapsedSizeData{-600, 0};
    float duration = 0.5f;

    void Show();
    void Hide();
    bool IsShown() const { return gameObject().activeSelf(); }
    void ExpandSubmitDrawer();
};

// What the tool bar needs of controllers built elsewhere; unset hooks do
// nothing (queries answer false).
struct ToolsHooks {
    std::function<void(bool)> stopPlay;            // VideoController.StopPlay
    std::function<void()> onAnimationPanelShow;    // VideoController.OnAnimationPanelShow
    std::function<bool()> canPlay;                 // VideoController.CanPlay
    std::function<void()> closeAllPanel;           // AccountController.CloseAllPanel
    std::function<void()> hideMoveCreationPanel;   // ShopController.HideMoveCreationPanel
    std::function<void()> hidePrintService;        // PayController.HidePrintService
};

class ToolsManager final : public host::Component {
public:
    static inline ToolsManager* Instance = nullptr;

    // Scene references.
    host::Handle<host::GameObject> transformModifier, toolsPanel;
    host::Handle<host::GameObject> portraitFixedToolsPanel, landscapeFixedToolsPanel;
    host::Handle<host::ui::ToggleGroup> portraitToolsGroup, landscapeToolsGroup;
    host::Handle<ToolToggleItem> portraitColorPanel, landscapeColorPanel, portraitModelPanel, landscapeModelPanel;
    host::Handle<host::ui::Image> portraitCopyButton, landscapeCopyButton;
    host::Color normalColor{1, 1, 1, 1};
    host::Color disableColor{1, 1, 1, 0.35f};
    host::Handle<host::GameObject> animationPanel;
    host::Handle<CreationMenuPanel> creationMenuPanel;
    host::Handle<host::GameObject> importObjModelButton;
    host::Handle<host::GameObject> portraitMoreToolsPanel, landscapeMoreToolsPanel;
    host::Handle<Gallery::CreationInfoShowArea> creationInfoShowArea;
    host::Handle<host::ui::Text> accountBtnText;
    // The editing screen's top bar: it gives way with the tools panel while a
    // display mode shows its models (its buttons would edit them).
    host::Handle<host::GameObject> topBar;

    ToolsHooks hooks;

    ToolOperationType Type = ToolOperationType::None;
    bool HasClickedLetDoIt() const { return _hasClickedLetDoIt; }
    bool LetDoIt() const { return _letDotIt; }
    bool OnlyViewCreation = true;

    bool AllowPainting() const;
    void SwitchOperation(ToolOperationType type);
    void ResetToolsSetting();
    void LetDotIt(bool doIt = true);
    void UpdateLayout(host::ScreenOrientation orientation);
    void ShowTransformModifier();
    void HideTransformModifier();
    // Shows or hides the tools panel; the top bar goes with it and comes back
    // only if this hid it.
    void SetToolsPanelActive(bool on);
    void UpdateUsername();
    bool CreationMenuPanelIsShow() const;
    void HideCreationMenuList();
    host::Task<void> ShowOrHideCreationMenuList();
    void ResetMainScene();
    void ViewCreation(Gallery::GalleryItem& tile);
    // The Mine page's tiles: the device owns them, so they open at once.
    void ViewCreation(Collections::ShareCreationItem& tile);
    void ViewCreation(Collections::PurchaseCreationItem& tile);
    // A priced tile the device may not own: the panel filled, then the
    // purchase check, whose answer shows the panel (bought: opened at once).
    void InitCreationInfo(Collections::ComponentCreationItem& tile);
    // Asks the server whether the device bought the creation; the reply sets the info panel.
    host::Task<void> CheckCreationHasPurchased(std::int64_t id, Gallery::GalleryType type);

    // True when the tool toggle's own panel (the More panel, or the Model or
    // Paint toggle's operation area) of either orientation is open.
    bool ToolPanelOpen() const;
    bool AnimationPanelActive() const;
    // The tool group of the current orientation.
    host::ui::ToggleGroup* CurrentToolsGroup() const;
    static bool Portrait();

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnCompleted(Network::EventBusType kind, const nlohmann::json& body);
    void OnFailed(Network::EventBusType kind);

    bool _hasClickedLetDoIt = false;
    bool _letDotIt = false;
    bool _openingMenu = false;
    bool _topBarHidden = false;
    // Purchase checks sent whose reply has not come. Replies carry no id and
    // may come in any order: while checks overlap no reply can be told apart,
    // so none is used and the latest check is asked again once all are in.
    int _pendingPurchaseChecks = 0;
    bool _purchaseChecksOverlapped = false;
    std::int64_t _latestCheckId = 0;
    Gallery::GalleryType _latestCheckType{};
    // Counts one reply (or failure) in; true when it is the answer to use.
    bool PurchaseReplyCounts();
    std::uint64_t completedListener_ = 0, errorListener_ = 0, sysErrorListener_ = 0, failedListener_ = 0;
};

} // namespace Manual
