#pragma once
// The touch editor of the creation scene: the scene structure it owns (the
// selection pivot, the recycle bin, releasing the selection, union bounds,
// scaling about a point, the rotation centre) and the touch gestures that
// pick, select, move, turn and scale shapes. Every gesture that changes the
// scene keeps the poses from before its first change and records one
// command when its fingers lift.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/ScreenBounds.h"
#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/input/Gestures.h"
#include "host/mesh/Mesh.h"
#include "host/physics/Physics.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "input/EditingTypes.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

class BasicShape;

// One hit of a pick. It keeps a weak handle to the collider, since a pick
// lives from touch start to touch-up, across frames.
struct TouchHit {
    host::Handle<host::MeshCollider> collider;
    std::string colliderName;
    host::Vector3 point{0};
    host::Vector3 normal{0};
    float distance = 0;
    int triangleIndex = -1;
    host::Vector3 barycentricCoordinate{0};

    host::Transform* transform() const { return collider ? &collider->transform() : nullptr; }
    host::RaycastHit ToRaycastHit() const;
};

class BasicInputController final : public host::Component {
public:
    static inline BasicInputController* Instance = nullptr;

    host::Handle<host::Transform> auxiliaryObject; // the selection pivot
    host::Handle<host::Transform> recycleBin;

    // Settings; the scene may give them other values.
    float scaleSpeed = 5;                // one-finger turn, degrees per pixel per second
    float minScale = 0.1f;               // no pinch scales to this or below
    float minPinchTime = 0.3f;           // seconds; reference time of pinch speed
    float directionAngleTolerance = 20;  // degrees between an axis and the fingers for a one-axis stretch
    float scaleFactor = 0.1f;            // pinch scale step
    float radius = 30;                   // picking scatter, screen pixels
    UncheckStrategy uncheckStrategy = UncheckStrategy::Arbitrary;
    host::Vector2 moveSpeed{0.1f, 0.1f}; // quick move; replaced per orientation
    host::Vector3 autoFitCenter{0, 1.2f, 0};
    int twoFingerDownSamplingTimes = 5;
    float thresholdDeltaMovementPerFrame = 5; // pixels per frame above which a drag moves quickly
    int maxFreeTime = 600;               // idle seconds before playback starts

    // Calls into controllers that live elsewhere; the scene connects them.
    // An unset query answers false (or the stopped playback state), an unset
    // action does nothing.
    struct Hooks {
        std::function<int()> videoStatus;            // VideoController.Status (a VideoState value)
        std::function<void(bool)> stopPlay;          // VideoController.StopPlay
        std::function<bool()> allowPainting;         // ToolsManager.AllowPainting
        // ToolsManager: the more-tools panel, or the operation area of the model or colour panel, is open.
        std::function<bool()> toolPanelOpen;
        std::function<bool()> animationPanelActive;  // ToolsManager.animationPanel is active
        std::function<void()> resetToolsSetting;     // ToolsManager.ResetToolsSetting
        std::function<bool()> creationMenuPanelIsShow; // ToolsManager.CreationMenuPanelIsShow
        std::function<void()> hideCreationMenuList; // ToolsManager.HideCreationMenuList
        std::function<void()> alignCorrect;          // AlignController.Correct
        std::function<void(const host::RaycastHit&)> paintSetColor; // PaintController.SetColor
        std::function<void()> markCreationCannotBeDeleted; // GalleryController.MarkCreationCannotBeDeleted
        std::function<void()> showPosition, showRotation, showScale; // TransformerController pages
        std::function<void()> destroySelected;       // deleting the selection by a fast pinch
        std::function<void(bool)> startPlay;         // VideoController.StartPlay (true: record while playing)
    };
    Hooks hooks;

    host::Vector3 _rotateCenter{0};
    ScreenBounds ScreenBound;
    host::Handle<host::Transform> DragObject;
    std::map<std::string, host::Handle<host::Transform>> ColorTargets;
    std::vector<host::Handle<host::Transform>> _preSelectedShape3Ds;

    // Gesture state.
    host::Handle<host::Transform> _lastClickObject;
    bool _hasSimpleTapped = false;
    bool _disableInsertHistory = false;
    bool _hasDestroyed = false;
    Cmd::CommandType CurrentCommandType = Cmd::CommandType::None;
    int _twoFingerMoveTimes = 0, _twoFingerRotateTimes = 0, _twoFingerScaleTimes = 0;
    float _freeTime = 0;
    bool _deviceFree = true;
    std::map<std::string, int> _detectedColliderSet; // collider name -> index in _rayCastHits
    std::array<host::Vector2, 22> _rayDetectDots{};
    std::vector<TouchHit> _rayCastHits;
    std::unique_ptr<Common::CorrectData> _oldPlayerTransformData, _oldAuxiliaryTransformData;
    bool _hasSetStartTransformData = false;
    ScaleType _scaleType = ScaleType::ScaleUp;

    // The scatter of picking: uniform points of the unit disc. The default
    // draws from `random`; tests seed it or replace the source.
    std::mt19937 random{std::random_device{}()};
    std::function<host::Vector2()> insideUnitCircle;
    void SeedRandom(std::uint32_t seed) { random.seed(seed); }

    // True when nothing is selected: gestures and tools then act on the whole model.
    bool SelectedTargetModel() const;
    // True when at least two objects are selected and none is left unselected.
    bool SelectAll() const;

    // Puts everything selected (and every active object of the bin) back under the model root.
    void RevertPlayer();
    static host::Bounds Bounds(const std::vector<host::MeshRenderer*>& renderers);
    static host::Vector3 Center(const std::vector<host::MeshRenderer*>& renderers);
    // The renderers of a subtree, the object itself included, active or not.
    static std::vector<host::MeshRenderer*> RenderersOf(const host::Transform& t);
    static void ScaleAround(host::Transform& target, host::Vector3 point, host::Vector3 newScale);
    void ReCalcRotateCenter() { _rotateCenter = host::Vector3(0); }
    static void CorrectParentPositionByBounds(host::Transform& trans, const host::Bounds& endBounds,
                                              const host::Bounds& startBounds);
    void ResetData();

    // Told at the end of RevertPlayer, where the creation store drops its open-creation state.
    static inline host::Event<> SelectionReleased;

    // The main camera taken when the scene was created, or the scene's main camera now.
    host::Camera* MainCamera() const;

    // ---- gestures (subscribed to host::Gestures while enabled) ----
    void On_TouchStart(const host::Gesture& g);
    void On_TouchDown(const host::Gesture& g);
    void On_TouchUp(const host::Gesture& g);
    void On_SimpleTap(const host::Gesture& g);
    void On_DoubleTap(const host::Gesture& g);
    void On_Swipe(const host::Gesture& g);
    void On_TouchStart2Fingers(const host::Gesture& g);
    void On_TouchDown2Fingers(const host::Gesture& g);
    void On_TouchUp2Fingers(const host::Gesture& g);

    // Picking: the ray under p first, then a scatter of 22 rays within
    // `radius`, nearest first; each collider once. One query snapshot serves all rays.
    void FindAllObjectsAroundPosition(host::Vector2 p);
    // The ancestor of t (or t) whose parent is the pivot or the model root; null when t is under neither.
    host::Transform* TopLevelOf(host::Transform* t) const;
    void ClickHandle(const TouchHit& hit);
    // A double tap on an object: the copy of the touched object or of the selection.
    void DoubleClickHandle(const TouchHit& hit);
    // Scales the model to two thirds of the visible area and centres it on autoFitCenter.
    void AutoFitScreenSize();

    // Moving, turning and scaling.
    void DragHandle(host::Transform& object, const host::Gesture& g);
    void SwipeHandler(host::Vector2 v);
    void On_Swipe2Fingers(const host::Gesture& g);
    void On_Twist(float angle);
    void On_PinchIn(float distance, float deltaDistance);
    void On_PinchOut(float distance, float deltaDistance);
    bool CanScaleInOneDirection(float velocityFraction, bool isPinchIn, host::Transform*& targetTransform,
                                host::Vector3& changedScale);
    void ScaleUp(float velocityFraction, bool isPinchIn);
    // The unsigned angle in degrees between two screen vectors.
    static float CalculateAngle2Fingers(host::Vector2 a, host::Vector2 b);
    static bool LineSegmentIntersected(host::Vector2 p1, host::Vector2 p2, host::Vector2 p3, host::Vector2 p4);

    // True while playback or recording runs: touches then change nothing in the scene.
    bool EditingBlocked() const;
    int VideoStatus() const { return hooks.videoStatus ? hooks.videoStatus() : VideoState::StoppedAndUnloading; }

    // The copy control: the selection is copied, moved a little, and the
    // copies become the selection (one undoable step).
    void Copy();
    // Deletes the selection into the recycle bin as one undoable step.
    void DestroySelected();
    // The idle timer (playback after maxFreeTime seconds without a touch) and
    // the Backspace and Delete keys, while playback is stopped.
    void Update() override;

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // The pivot when something is selected, else the model root.
    host::Transform* Target() const;
    void StartPoses();
    void EnsureRotateCenter();
    // Moves by a finger's movement: quickly when it is fast and quick moving is on, else exactly on the canvas plane.
    void MoveWithFinger(host::Transform& t, host::Vector2 position, host::Vector2 delta);
    // Turns the target (or, with everything selected, the model root) about the rotation centre.
    void TurnTarget(host::Vector3 axis, float angle);
    // The finishing steps of a touch-up; true when the gesture had changed the scene.
    void FinishGesture(bool twoFingers);
    bool GesturePending() const;
    void BlankTap();
    host::Vector2 RandomInsideUnitCircle();
    bool Query(const std::function<bool()>& f) const { return f && f(); }
    static void Call(const std::function<void()>& f) {
        if (f) f();
    }
    // The two fingers of a report: the platform's touches, or the recogniser's fingers.
    bool TwoFingers(const host::Gesture& g, host::GestureFinger& a, host::GestureFinger& b) const;

    host::Handle<host::Camera> mainCamera_;
    host::Handle<host::GestureRecognizer> _touchInput;
    host::Event<BasicShape*>::Id destroyedListener_ = 0;
    std::vector<std::pair<host::Event<const host::Gesture&>*, host::Event<const host::Gesture&>::Id>> subscriptions_;
    bool touchStartedOverUi_ = false;
    // The object of the tap before the latest one: the first tap of a double
    // tap is reported as a simple tap, and a blank one forgets _lastClickObject.
    host::Handle<host::Transform> clickBeforeLastTap_;
    host::Vector2 fingerLine_{0}; // first finger minus second, in the current two-finger report
};

} // namespace Basic
