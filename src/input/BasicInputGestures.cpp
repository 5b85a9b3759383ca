// The touch gestures of the touch editor: routing, picking, tap selection,
// moving, turning and pinch scaling.
#include <algorithm>
#include <cmath>

#include "frame/SettingController.h"
#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "host/core/Log.h"
#include "input/BasicInputController.h"
#include "input/CanvasPoint.h"
#include "scene/PlayerController.h"

namespace Basic {

using Cmd::CommandType;
using Common::ExtensionHelper;
using host::Gesture;
using host::Vector2;
using host::Vector3;

namespace {

constexpr float kEps = host::math::SmallestFloat;

host::Transform* ModelRoot() {
    auto* p = PlayerController::Instance;
    return p ? p->ModelTransform() : nullptr;
}

const Config::SettingController* Settings() { return Config::SettingController::Instance; }
bool DragToMove() { return Settings() && Settings()->EnableDragToMoveOperation(); }
bool MoveQuickly() { return Settings() && Settings()->EnableMoveQuicklyOperation(); }
bool CopyQuickly() { return Settings() && Settings()->EnableCopyQuicklyOperation(); }
bool AutoCorrect() { return Settings() && Settings()->EnableAutoCorrectOperation(); }
bool SelectedAndPaint() { return !Settings() || Settings()->selectedAndPaint; }

void Push(std::unique_ptr<Cmd::Command> c) {
    if (auto* h = SceneHistoryManager::Instance) h->AddCommand(std::move(c));
}

// An angle folded to at most 90 degrees: the angle between two lines.
float Fold(float a) { return a > 90 ? 180 - a : a; }

float Angle2(Vector2 a, Vector2 b) { return host::math::Angle(Vector3(a, 0), Vector3(b, 0)); }

} // namespace

host::RaycastHit TouchHit::ToRaycastHit() const {
    host::RaycastHit h;
    h.point = point;
    h.normal = normal;
    h.distance = distance;
    h.triangleIndex = triangleIndex;
    h.barycentricCoordinate = barycentricCoordinate;
    h.collider = collider.Get();
    return h;
}

// ---- routing ---------------------------------------------------------------------

void BasicInputController::OnEnable() {
    using E = host::Event<const Gesture&>;
    // Keeps the event together with the id that AddListener returned, because OnDisable needs both
    // to unsubscribe. The listener captures this, so it has to be removed before the controller
    // goes away.
    auto add = [this](E& e, void (BasicInputController::*handler)(const Gesture&)) {
        subscriptions_.emplace_back(&e, e.AddListener([this, handler](const Gesture& g) { (this->*handler)(g); }));
    };
    add(host::Gestures::onTouchStart, &BasicInputController::On_TouchStart);
    add(host::Gestures::onTouchDown, &BasicInputController::On_TouchDown);
    add(host::Gestures::onTouchUp, &BasicInputController::On_TouchUp);
    add(host::Gestures::onSimpleTap, &BasicInputController::On_SimpleTap);
    add(host::Gestures::onDoubleTap, &BasicInputController::On_DoubleTap);
    add(host::Gestures::onSwipe, &BasicInputController::On_Swipe);
    add(host::Gestures::onTouchStart2Fingers, &BasicInputController::On_TouchStart2Fingers);
    add(host::Gestures::onTouchDown2Fingers, &BasicInputController::On_TouchDown2Fingers);
    add(host::Gestures::onTouchUp2Fingers, &BasicInputController::On_TouchUp2Fingers);
}

void BasicInputController::OnDisable() {
    for (auto& [event, id] : subscriptions_) event->RemoveListener(id);
    subscriptions_.clear();
}

bool BasicInputController::EditingBlocked() const {
    const int s = VideoStatus();
    // While the timeline plays, the model shown is a playback copy; while
    // recording, the recorded picture must not change under the user's finger.
    return s == VideoState::Playing || s == VideoState::Recording || s == VideoState::AudioRecording;
}

host::Transform* BasicInputController::Target() const {
    if (SelectedTargetModel()) return ModelRoot();
    return auxiliaryObject.Get();
}

// Takes the undo snapshot at most once per gesture. It must run before the gesture's first change
// to a transform; later calls return at the flag, so undo goes back to the pose before the finger
// moved anything. The touch-up handlers clear the flag for the next gesture.
void BasicInputController::StartPoses() {
    if (_hasSetStartTransformData) return;
    _hasSetStartTransformData = true;
    if (auto* p = auxiliaryObject.Get()) _oldAuxiliaryTransformData = ExtensionHelper::Serialize(*p);
    if (auto* r = ModelRoot()) _oldPlayerTransformData = ExtensionHelper::Serialize(*r);
}

void BasicInputController::EnsureRotateCenter() {
    if (!ExtensionHelper::IsZeroVector(_rotateCenter)) return;
    if (auto* t = Target()) _rotateCenter = Center(RenderersOf(*t));
}

// Climbs from a collider's node to the shape that carries it, the ancestor whose parent is the
// pivot or the model root. Null means the node lies outside both. The test for a missing parent
// comes first, so a null pivot or root never matches the null parent of a scene root.
host::Transform* BasicInputController::TopLevelOf(host::Transform* t) const {
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = ModelRoot();
    for (; t; t = t->parent()) {
        host::Transform* parent = t->parent();
        if (!parent) return nullptr;
        if (parent == pivot || parent == root) return t;
    }
    return nullptr;
}

// ---- picking -----------------------------------------------------------------------

host::Vector2 BasicInputController::RandomInsideUnitCircle() {
    if (insideUnitCircle) return insideUnitCircle();
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Rejection sampling: points outside the circle are drawn again, which keeps the spread even
    // over the disc. For instance (0.9, 0.9) has squared length 1.62 and is refused.
    for (;;) {
        const Vector2 v(u(random), u(random));
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

// Fills _rayCastHits with what lies under and near the finger, best candidate first: the exact
// point is cast before the random dots, and the dots run from nearest to farthest. On_SimpleTap
// walks the list in this order. Without a camera the list stays empty.
void BasicInputController::FindAllObjectsAroundPosition(Vector2 p) {
    _detectedColliderSet.clear();
    _rayCastHits.clear();
    for (auto& d : _rayDetectDots) d = p + RandomInsideUnitCircle() * radius;
    std::stable_sort(_rayDetectDots.begin(), _rayDetectDots.end(),
                     [p](Vector2 a, Vector2 b) { return glm::length(a - p) < glm::length(b - p); });
    host::Camera* cam = MainCamera();
    if (!cam) return;

    const host::PhysicsWorld world(scene());
    auto cast = [&](Vector2 s) {
        const host::Ray ray = cam->ScreenPointToRay(Vector3(s, 0));
        // The nearest collider of the model; colliders outside the holders are looked through.
        host::RaycastHit hit;
        bool found = world.Raycast(ray, hit) && TopLevelOf(hit.transform());
        if (!found && hit.collider) {
            for (auto& h : world.RaycastAll(ray))
                if (TopLevelOf(h.transform())) {
                    hit = h;
                    found = true;
                    break;
                }
        }
        if (!found) return;
        const std::string& name = hit.collider->gameObject().name();
        // One entry per collider name: the first cast to reach it wins, so two colliders with the
        // same name count as one object.
        if (_detectedColliderSet.count(name)) return;
        _detectedColliderSet[name] = static_cast<int>(_rayCastHits.size());
        _rayCastHits.push_back({hit.collider, name, hit.point, hit.normal, hit.distance, hit.triangleIndex,
                                hit.barycentricCoordinate});
    };
    cast(p);
    for (const Vector2& d : _rayDetectDots) cast(d);
}

// ---- one finger ----------------------------------------------------------------------

void BasicInputController::On_TouchStart(const Gesture& g) {
    _freeTime = 0;
    _deviceFree = false;
    // Remembered for the whole gesture: a finger that went down on a panel and then slides onto
    // the canvas must not start dragging or turning the model.
    touchStartedOverUi_ = g.isOverGui;
    if (g.isOverGui || g.touchCount != 1 || EditingBlocked()) return;
    // These hits wait here for On_SimpleTap. FinishGesture empties the list, so the tap has to be
    // raised before the touch-up, or it would look like a tap on blank space.
    FindAllObjectsAroundPosition(g.position);
    DragObject.Reset();
    for (auto& h : _rayCastHits)
        if (auto* t = h.transform()) {
            DragObject = TopLevelOf(t);
            break;
        }
    if (auto* d = DragObject.Get()) ExtensionHelper::EnableHighlight(*d);
}

void BasicInputController::On_TouchDown(const Gesture& g) {
    if (g.isOverGui || touchStartedOverUi_ || g.touchCount != 1 || EditingBlocked()) return;
    host::Transform* object = DragObject.Get();
    if (!object) return;
    if (DragToMove())
        DragHandle(*object, g);
    else
        SwipeHandler(g.deltaPosition);
}

void BasicInputController::On_Swipe(const Gesture& g) {
    // On_TouchDown already handles a finger that holds an object, so a swipe counts only when
    // DragObject is empty; otherwise one motion would be applied twice.
    if (g.isOverGui || touchStartedOverUi_ || g.touchCount > 1 || EditingBlocked() || DragObject) return;
    SwipeHandler(g.swipeVector);
}

bool BasicInputController::GesturePending() const {
    return DragObject || CurrentCommandType != CommandType::None || _hasSetStartTransformData;
}

// Restores highlights, turns the gesture into one history step and empties the per-touch state. It
// reads CurrentCommandType and _hasSetStartTransformData, so callers clear those two only
// afterwards; a flag left set would stop the next gesture from taking its own snapshot.
void BasicInputController::FinishGesture(bool twoFingers) {
    if (auto* pivot = auxiliaryObject.Get()) {
        if (auto* d = DragObject.Get(); d && d->parent() != pivot) ExtensionHelper::DisableHighlight(*d);
        ExtensionHelper::EnableHighlight(*pivot);
    }
    DragObject.Reset();
    // A scale is recorded only when two fingers lift, whereas moves and turns are recorded by
    // either touch-up handler.
    const bool edited = CurrentCommandType == CommandType::Move || CurrentCommandType == CommandType::Rotate ||
                        (twoFingers && CurrentCommandType == CommandType::Scale);
    if (!_disableInsertHistory && edited && _hasSetStartTransformData) {
        auto c = std::make_unique<Cmd::CorrectCommand>();
        c->OldAuxiliaryData = std::move(_oldAuxiliaryTransformData);
        c->OldPlayerData = std::move(_oldPlayerTransformData);
        Push(std::move(c));
    }
    _oldAuxiliaryTransformData.reset();
    _oldPlayerTransformData.reset();
    _disableInsertHistory = false;
    _rayCastHits.clear();
    _detectedColliderSet.clear();
}

void BasicInputController::On_TouchUp(const Gesture& g) {
    _deviceFree = true;
    const bool gate = !g.isOverGui && g.touchCount == 1;
    // A gesture that changed the scene is finished wherever the finger
    // lifts, so its edit is recorded as its own step.
    if (!gate && !GesturePending()) return;
    FinishGesture(false);
    auto* pivot = auxiliaryObject.Get();
    if (gate && !touchStartedOverUi_ && !EditingBlocked() && AutoCorrect() && pivot && pivot->childCount() == 0)
        Call(hooks.alignCorrect);
    CurrentCommandType = CommandType::None;
    _hasSetStartTransformData = false;
}

// ---- tap selection ---------------------------------------------------------------

void BasicInputController::On_SimpleTap(const Gesture& g) {
    if (g.isOverGui || g.touchCount != 1 || touchStartedOverUi_) return;
    clickBeforeLastTap_ = _lastClickObject;
    // A collider can disappear between touch start and tap; such hits go first because the loop
    // below reads h.transform() without a check.
    std::erase_if(_rayCastHits, [](const TouchHit& h) { return !h.collider; });
    // During playback On_TouchStart picks nothing, so the list is normally still empty from the
    // last FinishGesture and the tap lands in BlankTap, which stops the playback. That is why this
    // test stands before EditingBlocked().
    if (_rayCastHits.empty()) {
        BlankTap();
        return;
    }
    if (EditingBlocked()) return;
    Call(hooks.markCreationCannotBeDeleted);
    const bool painting = Query(hooks.allowPainting);
    host::Transform* pivot = auxiliaryObject.Get();
    const TouchHit* taken = nullptr;
    // Repeated taps on overlapping objects step through them. With hits A and B and nothing
    // selected, the first tap takes A; the second finds A under the pivot and takes B; the third
    // finds both taken and falls back to A. While painting, ColorTargets plays the part of the
    // selection.
    for (const auto& h : _rayCastHits) {
        const bool passOver = painting ? ColorTargets.count(h.colliderName) > 0 : h.transform()->parent() == pivot;
        if (!passOver) {
            taken = &h;
            break;
        }
    }
    if (taken) {
        ClickHandle(*taken);
    } else {
        // Every object around the finger has had its turn: start over.
        const TouchHit first = _rayCastHits.front();
        ClickHandle(first);
        ColorTargets.clear();
    }
}

void BasicInputController::ClickHandle(const TouchHit& hit) {
    host::Transform* o = TopLevelOf(hit.transform());
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = ModelRoot();
    if (!o || !pivot || !root) return;
    _lastClickObject = o;
    _hasSimpleTapped = true;

    // Painting without selecting: the shape is coloured, the pivot is emptied into the root, and
    // the early return leaves no SelectCommand behind.
    if (Query(hooks.allowPainting) && !SelectedAndPaint()) {
        ColorTargets[o->name()] = o;
        if (hooks.paintSetColor) hooks.paintSetColor(hit.ToRaycastHit());
        for (auto* c : pivot->Children()) {
            c->SetParent(root, true);
            ExtensionHelper::DisableHighlight(*c);
        }
        return;
    }

    _preSelectedShape3Ds.clear();
    ReCalcRotateCenter();
    auto before = ExtensionHelper::Hierarchy();
    auto keepSelection = [&] {
        for (auto* c : pivot->Children()) _preSelectedShape3Ds.emplace_back(c);
    };
    // Being selected means being a child of the pivot. With A and B selected, tapping C gives A,
    // B, C; tapping B under UncheckStrategy::Blank leaves A; tapping B under another strategy
    // deselects both. In each case _preSelectedShape3Ds receives the selection as it was before
    // the tap.
    if (o->parent() != pivot) {
        keepSelection();
        o->SetParent(pivot, true);
        ExtensionHelper::EnableHighlight(*o);
    } else if (uncheckStrategy == UncheckStrategy::Blank) {
        keepSelection();
        ExtensionHelper::DisableHighlight(*o);
        o->SetParent(root, true);
    } else {
        ExtensionHelper::DisableHighlight(*pivot);
        for (auto* c : pivot->Children()) {
            _preSelectedShape3Ds.emplace_back(c);
            c->SetParent(root, true);
        }
    }
    auto c = std::make_unique<Cmd::SelectCommand>();
    c->OldSelectedData = std::move(before);
    c->NewSelectData = ExtensionHelper::Hierarchy();
    Push(std::move(c));
}

void BasicInputController::BlankTap() {
    // Keeps the touch-up that follows from recording a step; FinishGesture resets the flag. The
    // checks below run in order of priority and return early, so one tap closes one thing, and the
    // selection comes last.
    _disableInsertHistory = true;
    _lastClickObject.Reset();
    const int status = VideoStatus();
    if (Query(hooks.toolPanelOpen)) {
        Call(hooks.resetToolsSetting);
        return;
    }
    if (Query(hooks.creationMenuPanelIsShow)) {
        Call(hooks.hideCreationMenuList);
        return;
    }
    if (status == VideoState::Loading || status == VideoState::Playing || status == VideoState::AudioRecording) {
        if (hooks.stopPlay) hooks.stopPlay(false);
        return;
    }
    if (Query(hooks.animationPanelActive)) {
        Call(hooks.resetToolsSetting);
        return;
    }
    // Playing and AudioRecording have returned above, so what this still stops is Recording.
    if (EditingBlocked()) return;
    Call(hooks.alignCorrect);
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = ModelRoot();
    if (uncheckStrategy == UncheckStrategy::Blank && pivot && root && pivot->childCount() > 0) {
        ExtensionHelper::DisableHighlight(*pivot);
        Call(hooks.markCreationCannotBeDeleted);
        for (auto* c : pivot->Children()) c->SetParent(root, true);
        // The selection changed, so the next turn finds its centre afresh.
        ReCalcRotateCenter();
    }
}

// ---- moving and turning --------------------------------------------------------------

void BasicInputController::MoveWithFinger(host::Transform& t, Vector2 position, Vector2 delta) {
    const float dt = scene().time().deltaTime;
    // A fast finger moves the target by speed rather than by position. A delta.x of 20 with
    // moveSpeed.x 0.5 and a frame of 0.02 shifts it by 0.2 units.
    if (MoveQuickly() && glm::length(delta) > thresholdDeltaMovementPerFrame) {
        t.Translate(Vector3(delta.x * moveSpeed.x * dt, delta.y * moveSpeed.y * dt, 0), host::Transform::Space::World);
        return;
    }
    // Otherwise the shape shifts by the difference between the finger's old and new points on the
    // canvas plane; z is left as it is. Without a camera both points are zero and nothing moves.
    const Vector3 w0 = CanvasPoint(position - delta);
    const Vector3 w1 = CanvasPoint(position);
    t.SetPosition(t.position() + Vector3(w1.x - w0.x, w1.y - w0.y, 0));
}

void BasicInputController::DragHandle(host::Transform& object, const Gesture& g) {
    const Vector2 delta = g.deltaPosition;
    if (std::abs(delta.x) < kEps && std::abs(delta.y) < kEps) return;
    Call(hooks.markCreationCannotBeDeleted);
    ReCalcRotateCenter();
    Call(hooks.showPosition);
    CurrentCommandType = CommandType::Move;
    host::Transform* moved = &object;
    host::Transform* pivot = auxiliaryObject.Get();
    // Dragging one member of a group moves the pivot and with it the whole group. An unselected
    // object, or a selection of one, moves by itself and leaves the pivot where it is.
    if (pivot && object.parent() == pivot && pivot->childCount() > 1) moved = pivot;
    StartPoses();
    MoveWithFinger(*moved, g.position, delta);
}

void BasicInputController::TurnTarget(Vector3 axis, float angle) {
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = ModelRoot();
    if (SelectAll() && pivot && root) {
        // With everything selected the model root takes the turn and the pivot keeps its pose.
        StartPoses();
        // The shapes go to the root before it turns, so that they turn with it, and return to the
        // pivot afterwards. Handing over all children of the root is right only because
        // SelectAll() holds.
        for (auto* c : pivot->Children()) c->SetParent(root, true);
        root->RotateAround(_rotateCenter, axis, angle);
        for (auto* c : root->Children()) c->SetParent(pivot, true);
        return;
    }
    host::Transform* target = Target();
    if (!target) return;
    StartPoses();
    target->RotateAround(_rotateCenter, axis, angle);
}

void BasicInputController::SwipeHandler(Vector2 v) {
    Call(hooks.showRotation);
    host::Transform* target = Target();
    if (!target || target->childCount() == 0) return;
    // A finger that did not move turns nothing (and so records nothing).
    if (std::abs(v.x) < kEps && std::abs(v.y) < kEps) return;
    Call(hooks.markCreationCannotBeDeleted);
    EnsureRotateCenter();
    CurrentCommandType = CommandType::Rotate;
    // The axis lies in the screen plane at right angles to the swipe, as if the finger rolled a
    // ball: a swipe of (6, 8) gives (8, -6, 0). Its length 10, with scaleSpeed 20 and a frame of
    // 0.02, makes an angle of 4.
    const Vector3 axis(v.y, -v.x, 0);
    const float angle = scaleSpeed * glm::length(v) * scene().time().deltaTime;
    TurnTarget(axis, angle);
}

// ---- two fingers ---------------------------------------------------------------------

void BasicInputController::On_TouchStart2Fingers(const Gesture&) {}

bool BasicInputController::TwoFingers(const Gesture& g, host::GestureFinger& a, host::GestureFinger& b) const {
    if (g.touchCount == 2 && g.fingers.size() >= 2) {
        a = g.fingers[0];
        b = g.fingers[1];
        return true;
    }
    if (auto* r = _touchInput.Get(); r && r->fingers().size() >= 2) {
        a = r->fingers()[0];
        b = r->fingers()[1];
        return true;
    }
    return false;
}

float BasicInputController::CalculateAngle2Fingers(Vector2 a, Vector2 b) { return Angle2(a, b); }

// Solves p1 + t(p2 - p1) = p3 + u(p4 - p3); the segments cross when t and u both lie in 0 to 1,
// ends included. For (0,0)-(2,2) and (0,2)-(2,0), den is 8 and t and u are 0.5. Parallel segments
// count as not crossing, even when they overlap.
bool BasicInputController::LineSegmentIntersected(Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4) {
    const float den = (p2.x - p1.x) * (p3.y - p4.y) - (p2.y - p1.y) * (p3.x - p4.x);
    if (std::abs(den) < kEps) {
        host::Debug::Log("Inverse matrix cannot be computed");
        return false;
    }
    const float t = ((p3.x - p1.x) * (p3.y - p4.y) - (p3.y - p1.y) * (p3.x - p4.x)) / den;
    const float u = ((p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x)) / den;
    if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    host::Debug::Log("two lines do not intersect");
    return false;
}

void BasicInputController::On_TouchDown2Fingers(const Gesture& g) {
    if (g.isOverGui || g.touchCount != 2 || _hasDestroyed || EditingBlocked()) return;
    host::GestureFinger f0, f1;
    if (!TwoFingers(g, f0, f1)) return;
    const Vector2 p0 = f0.position, p1 = f1.position, d0 = f0.deltaPosition, d1 = f1.deltaPosition;
    // A finger at rest has no direction to measure an angle from, so such reports cast no vote.
    if (ExtensionHelper::Approximately(d0, Vector2(0), kEps) || ExtensionHelper::Approximately(d1, Vector2(0), kEps))
        return;
    fingerLine_ = p0 - p1;
    const Vector2 q0 = p0 - d0, q1 = p1 - d1;
    const Vector2 A = q1 - q0;
    // Each report votes for one kind of gesture. Fingers heading the same way mean a move;
    // otherwise their paths are compared with the line between them. For fingers side by side
    // along x, deltas (0,5) and (0,-5) are 90 degrees off that line and vote for a turn, while
    // (-5,0) and (5,0) lie on it and vote for a scale.
    if (CalculateAngle2Fingers(d0, d1) < 90) {
        ++_twoFingerMoveTimes;
    } else {
        const float alpha = Fold(CalculateAngle2Fingers(A, d0));
        const float beta = Fold(CalculateAngle2Fingers(A, d1));
        if (alpha > 45 && beta > 45)
            ++_twoFingerRotateTimes;
        else
            ++_twoFingerScaleTimes;
    }
    const int m = _twoFingerMoveTimes, r = _twoFingerRotateTimes, s = _twoFingerScaleTimes;
    // Acting waits for enough votes, which filters out single stray reports. With three samples, 2
    // moves and 1 scale make a move; at 1, 1, 1 the counts stay until a further vote breaks the
    // tie. The winner applies just the current report's motion, not the sum of the sampled ones.
    if (m + r + s < twoFingerDownSamplingTimes) return;
    auto reset = [this] { _twoFingerMoveTimes = _twoFingerRotateTimes = _twoFingerScaleTimes = 0; };
    if (m > r && m > s) {
        reset();
        ReCalcRotateCenter();
        Call(hooks.showPosition);
        On_Swipe2Fingers(g);
    } else if (r > m && r > s) {
        reset();
        Call(hooks.showRotation);
        const Vector2 B = p1 - p0;
        float theta = CalculateAngle2Fingers(A, B);
        // The measured angle carries no direction, so the cross product supplies the sign:
        // positive for a counter-clockwise turn. From A = (100, 0) to B = (100, 10) it is 1000, so
        // theta is about 5.7 degrees, which On_Twist triples to about 17.
        if (A.x * B.y - A.y * B.x < 0) theta = -theta;
        On_Twist(theta);
    } else if (s > m && s > r) {
        Call(hooks.markCreationCannotBeDeleted);
        reset();
        Call(hooks.showScale);
        const float previous = glm::length(q0 - q1), now = glm::length(p0 - p1);
        const float change = std::abs(now - previous);
        if (previous > now)
            On_PinchIn(previous, change);
        else
            On_PinchOut(previous, change);
    }
    // A tie decides nothing; the next report does.
}

void BasicInputController::On_Swipe2Fingers(const Gesture& g) {
    host::Transform* target = Target();
    if (!target || target->childCount() == 0) return;
    Call(hooks.markCreationCannotBeDeleted);
    StartPoses();
    CurrentCommandType = CommandType::Move;
    MoveWithFinger(*target, g.position, g.deltaPosition);
}

void BasicInputController::On_Twist(float theta) {
    host::Transform* target = Target();
    if (!target || target->childCount() == 0) return;
    Call(hooks.markCreationCannotBeDeleted);
    EnsureRotateCenter();
    CurrentCommandType = CommandType::Rotate;
    TurnTarget(Vector3(0, 0, 1), 3 * theta);
}

// Ends a two-finger gesture. The votes are cleared so that a few undecided samples do not count
// towards the next gesture, and _scaleType returns to ScaleUp, which releases the lock that a
// one-direction stretch had set.
void BasicInputController::On_TouchUp2Fingers(const Gesture& g) {
    _deviceFree = true;
    const bool gate = !g.isOverGui && !EditingBlocked() && g.touchCount == 2;
    if (!gate && !GesturePending()) return;
    FinishGesture(true);
    _hasDestroyed = false;
    CurrentCommandType = CommandType::None;
    _twoFingerMoveTimes = _twoFingerRotateTimes = _twoFingerScaleTimes = 0;
    _scaleType = ScaleType::ScaleUp;
    _hasSetStartTransformData = false;
}

// ---- pinch -----------------------------------------------------------------------------

void BasicInputController::On_PinchIn(float distance, float deltaDistance) {
    const float dt = scene().time().deltaTime;
    if (dt <= 0 || distance <= 0) return;
    const float speed = deltaDistance / dt;
    // The pinch speed that would bring the fingers together in exactly minPinchTime. With a
    // distance of 200 and a time of 0.5 it is 400; closing by 10 in a frame of 0.02 is 500 and
    // counts as quick, closing by 4 is 200 and gives a fraction of 0.5.
    const float reference = distance / minPinchTime;
    // The fingers would close completely in less than minPinchTime: a quick delete.
    if (speed > reference && CopyQuickly()) {
        Call(hooks.destroySelected);
        return;
    }
    CurrentCommandType = CommandType::Scale;
    const float fraction = speed / reference;
    host::Transform* t = nullptr;
    Vector3 s(1);
    // Stretching one axis is tried first. Once it has worked, _scaleType is OneDimension, so a
    // later report that fits no axis does nothing instead of scaling the whole shape midway
    // through the pinch.
    if (CanScaleInOneDirection(fraction, true, t, s))
        ExtensionHelper::SetGlobalScale(*t, s);
    else if (_scaleType == ScaleType::ScaleUp)
        ScaleUp(fraction, true);
}

void BasicInputController::On_PinchOut(float distance, float deltaDistance) {
    CurrentCommandType = CommandType::Scale;
    const float dt = scene().time().deltaTime;
    if (dt <= 0 || distance <= 0) return;
    const float fraction = (deltaDistance / dt) / (distance / minPinchTime);
    host::Transform* t = nullptr;
    Vector3 s(1);
    if (CanScaleInOneDirection(fraction, false, t, s))
        ExtensionHelper::SetGlobalScale(*t, s);
    else if (_scaleType == ScaleType::ScaleUp)
        ScaleUp(fraction, false);
}

// Looks for the shape axis that runs along the line between the fingers and works out the scale
// with only that axis changed. It needs a single selected shape without children. On false the
// caller must ignore t and changed.
bool BasicInputController::CanScaleInOneDirection(float fraction, bool isPinchIn, host::Transform*& t,
                                                  Vector3& changed) {
    t = nullptr;
    changed = Vector3(1);
    host::Transform* pivot = auxiliaryObject.Get();
    if (!pivot || pivot->childCount() != 1) return false;
    t = pivot->GetChild(0);
    if (t->childCount() > 0) return false;
    CurrentCommandType = CommandType::Scale;
    StartPoses();
    const Vector2 axes[3] = {Vector2(t->right()), Vector2(t->up()), Vector2(t->forward())};
    float weight[3];
    for (int i = 0; i < 3; ++i) {
        const float a = Fold(CalculateAngle2Fingers(axes[i], fingerLine_));
        // Dropping z leaves each axis as a screen direction, shorter the more it points away from
        // the viewer. For an unturned shape, fingers side by side and a tolerance under 90
        // degrees, the weights are 1, 0, 0 and only x is scaled.
        weight[i] = a < directionAngleTolerance ? glm::length(axes[i]) : 0;
    }
    const float M = std::max({weight[0], weight[1], weight[2]});
    const Vector3 L = t->lossyScale();
    if (M < kEps) {
        changed = L;
        return false;
    }
    const float k = isPinchIn ? 1 - scaleFactor * fraction : 1 + scaleFactor * fraction;
    const Vector3 S = L * k;
    // The axis with the greatest weight wins, provided its new scale stays above minScale. On
    // equal weights the next axis gets its chance when the first would become too small.
    if (M - weight[0] < kEps && S.x > minScale)
        changed = Vector3(S.x, L.y, L.z);
    else if (M - weight[1] < kEps && S.y > minScale)
        changed = Vector3(L.x, S.y, L.z);
    else if (M - weight[2] < kEps && S.z > minScale)
        changed = Vector3(L.x, L.y, S.z);
    else {
        changed = L;
        return false;
    }
    _scaleType = ScaleType::OneDimension;
    return true;
}

void BasicInputController::ScaleUp(float fraction, bool isPinchIn) {
    host::Transform* target = Target();
    if (!target) return;
    EnsureRotateCenter();
    StartPoses();
    const float k = isPinchIn ? 1 - scaleFactor * fraction : 1 + scaleFactor * fraction;
    const Vector3 s = target->localScale() * k;
    // Either all three components stay above minScale or the step is dropped whole; clamping one
    // of them would distort the shape's proportions.
    if (s.x > minScale && s.y > minScale && s.z > minScale) ScaleAround(*target, _rotateCenter, s);
}

} // namespace Basic
