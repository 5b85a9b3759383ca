#pragma once
// Scene-wide settings, the four editing toggles kept in the preference store,
// the terms-of-use panel and the back key.
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Config {

enum class BuildPlatform : int { GooglePlay = 0, AppStore = 1, ChineseAndroidAppStore = 2, InternalVersion = 3, Locked = 4 };
enum class ServerType : int { Test = 0, Production = 1 };

inline constexpr const char* kUseTermAgreeKey = "tuvo_use_term_agree";
inline constexpr const char* kEnableCopyKey = "tuvo_enable_copy";
inline constexpr const char* kEnableMoveKey = "tuvo_enable_move";
inline constexpr const char* kEnableMoveQuickKey = "tuvo_enable_move_quick";
inline constexpr const char* kEnableAutoCorrectKey = "tuvo_enable_auto_correct";

// Records written by this program carry this version. Version 2 records are
// lowered by the height fix when they are read, so writing 2 would sink every
// model a little at each save and load; 3 is read back unchanged.
inline constexpr int kRecordVersionWritten = 3;

class SettingController final : public host::Component {
public:
    static inline SettingController* Instance = nullptr;

    BuildPlatform buildPlatform = BuildPlatform::ChineseAndroidAppStore;
    ServerType serverType = ServerType::Production;
    host::Handle<host::GameObject> useTermPanel;
    int version = kRecordVersionWritten;
    int screenShotModifiedVersion = 5;
    float smoothAngle = 60;
    bool selectedAndPaint = true;
    bool enableAnimationBreaker = false;
    float fixedRefreshInterval = 2;
    float blessingModeCheckTimeInterval = 60;
    float blessingDeltaQueryTimeInterval = 10;
    float blessingModelPadding = 0.1f;
    float blessingModelShowTimeInterval = 1.5f;
    bool blessingModelMoveUpToDown = true;
    float blessingModelEndPositionOffset = 0.1f;
    host::Vector3 blessingNameOffset{0.1f, 0.15f, 0};
    float newerModelShowSpeed = 0.1f;
    int newerModelShowLoop = 3;
    float olderModelShowSpeed = 0.2f;
    float blessingOrPavilionModelRotateAngle = 1;
    bool enableFocus = false;
    int loadCountAndRefresh = 3;
    int creationImageSize = 256;
    bool enableCopyQuicklyOperation = false;
    bool enableDragToMoveOperation = false;
    bool enableMoveQuicklyOperation = false;
    bool enableAutoCorrectOperation = false;
    host::Handle<host::ui::Toggle> copyQuicklySetToggle, dragToMoveSetToggle, moveQuicklySetToggle, autoCorrectSetToggle;
    float nextPageOnAnchoredPosition = host::math::SmallestFloat;
    int defaultLayerMask = 0;
    host::Handle<host::ui::Canvas> defaultCanvas;

    host::ui::RectTransform* CanvasRectTransform() const { return canvasRect_.Get(); }
    host::Camera* MainCamera() const { return mainCamera_.Get(); }
    // The shared wait for the end of the current frame.
    static auto EndOfFrame() { return host::EndOfFrame(); }

    bool EnableCopyQuicklyOperation() const { return enableCopyQuicklyOperation; }
    bool EnableDragToMoveOperation() const { return enableDragToMoveOperation; }
    bool EnableMoveQuicklyOperation() const { return enableMoveQuicklyOperation; }
    bool EnableAutoCorrectOperation() const { return enableAutoCorrectOperation; }

    void SwitchToggleCopyQuickly(bool on);
    void SwitchToggleDragToMove(bool on);
    void SwitchToggleMoveQuickly(bool on);
    void SwitchToggleAutoCorrect(bool on);

    bool AllowUseApplication() const;
    void NoticeAgree();
    void RequestPermission();
    void Exit();
    void ShowDefaultLayer() {}

    // The panels the back key closes belong to other controllers; each tells
    // this controller how to see and close its panel when it is made.
    struct CreationListBackTarget {
        std::function<bool()> isShown;
        std::function<int()> clickEvent; // 0 load in scene, 1 import in scene
        std::function<void()> hideCreationList;
        std::function<void()> resetToolsSetting;
    };
    struct PanelBackTarget {
        std::function<bool()> isShown;
        std::function<void()> close;
    };
    CreationListBackTarget creationListBack;
    PanelBackTarget tutorialBack;
    PanelBackTarget printServiceBack;

    void RegisterInstance() override { Instance = this; }
    // A scene that ends leaves no settings object behind for the next one's controllers.
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
    void Awake() override;
    void Start() override;
    void Update() override;

    // Applies the back key's first matching row; exposed for the frame's key handling and tests.
    void HandleBackKey();

private:
    void SwitchToggle(bool& field, const char* key, bool on);

    host::Handle<host::ui::RectTransform> canvasRect_;
    host::Handle<host::Camera> mainCamera_;
};

} // namespace Config
