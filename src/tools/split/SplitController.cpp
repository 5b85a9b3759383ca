/*
 * Turns touches into a cut line, the line into a plane, and cuts the shapes near it. The touch
 * handlers store two viewport points in linePoints_; lifting the finger runs SplitHandle, which
 * builds SplitPlane, backs up each top-level object it meets, lets the shapes' cutters split them,
 * then sorts cut groups into two sides through Partition. During the cut PiecePlaced collects the
 * names of new pieces, which PartAndClose later uses to find what to animate. Objects can vanish
 * at several of these steps, so they are held by handle and looked up again before use.
 */
#include "tools/split/SplitController.h"

#include <algorithm>
#include <cmath>

#include "history/SceneHistoryManager.h"
#include "history/ToolCommands.h"
#include "host/core/Guid.h"
#include "host/physics/Physics.h"
#include "host/tween/Tween.h"
#include "input/BasicInputController.h"
#include "input/CanvasPoint.h"
#include "frame/SettingController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "tools/ExtensionHelper.h"
#include "tools/split/MeshCutter.h"

namespace Manual {

using Basic::BasicInputController;
using host::Vector2;
using host::Vector3;

namespace {

host::Transform* Pivot() {
    auto* input = BasicInputController::Instance;
    return input ? input->auxiliaryObject.Get() : nullptr;
}
host::Transform* Root() {
    auto* player = Basic::PlayerController::Instance;
    return player ? player->ModelTransform() : nullptr;
}
host::Transform* Bin() {
    auto* input = BasicInputController::Instance;
    return input ? input->recycleBin.Get() : nullptr;
}

// Out of the hierarchy at once (so no copy made later in this frame takes it
// along), destroyed at the frame's end.
void Remove(host::Transform& t) {
    t.SetParent(nullptr, true);
    t.gameObject().SetActive(false);
    t.gameObject().scene()->Destroy(&t.gameObject());
}

// The direct children of the pivot and the model root, each with its name.
using Occupants = std::vector<std::pair<host::Handle<host::Transform>, std::string>>;
// A null holder adds nothing. The name is copied at this moment, so a later rename shows up as a
// difference from this record.
Occupants OccupantsOf(std::initializer_list<host::Transform*> holders) {
    Occupants out;
    for (host::Transform* h : holders)
        if (h)
            for (host::Transform* c : h->Children()) out.emplace_back(c, c->name());
    return out;
}

} // namespace

// Falls back to the host's main camera when the stored handle no longer resolves. The result can
// still be null, so callers check it.
host::Camera* SplitController::MainCamera() const {
    if (auto* c = _mainCamera.Get()) return c;
    return host::Camera::main();
}

void SplitController::Awake() {
    if (auto* s = Config::SettingController::Instance; s && s->MainCamera()) _mainCamera = s->MainCamera();
    else _mainCamera = host::Camera::main();
    // Needed later by LinePointsFromFingers when a gesture does not bring its own two fingers.
    _touchInput = scene().FindObjectOfType<host::GestureRecognizer>(true);
}

// One-finger and two-finger events share the same three handlers, which tell them apart by
// touchCount.
void SplitController::OnEnable() {
    using E = host::Event<const host::Gesture&>;
    // The listener captures this, so it must not outlive the component. Keeping each id beside its
    // event lets OnDisable remove exactly these listeners.
    auto add = [this](E& e, void (SplitController::*handler)(const host::Gesture&)) {
        subscriptions_.emplace_back(&e, e.AddListener([this, handler](const host::Gesture& g) { (this->*handler)(g); }));
    };
    add(host::Gestures::onTouchStart, &SplitController::On_TouchStart);
    add(host::Gestures::onTouchDown, &SplitController::On_TouchDown);
    add(host::Gestures::onTouchUp, &SplitController::On_TouchUp);
    // Two fingers end the one-finger touch; their reports carry the line.
    add(host::Gestures::onTouchStart2Fingers, &SplitController::On_TouchStart);
    add(host::Gestures::onTouchDown2Fingers, &SplitController::On_TouchDown);
    add(host::Gestures::onTouchUp2Fingers, &SplitController::On_TouchUp);
}

void SplitController::OnDisable() {
    for (auto& [event, id] : subscriptions_) event->RemoveListener(id);
    // Without this the next disable would try to remove ids that are already gone.
    subscriptions_.clear();
}

// Brings the panel back in step with the flag if something else showed or hid it.
void SplitController::Update() {
    if (auto* p = cutLinePanel.Get(); p && p->activeSelf() != _enableLineCut) p->SetActive(_enableLineCut);
}

void SplitController::EnableLineCut() {
    _enableLineCut = true;
    // The size is worked out just when leaving perspective, so a repeated call keeps the current
    // zoom.
    if (auto* cam = MainCamera(); cam && !cam->orthographic) {
        // Show the model's plane at the size the perspective view showed it.
        const float distance = std::abs(glm::dot(-cam->transform().position(), cam->transform().forward()));
        if (distance > 0) cam->orthographicSize = distance * std::tan(cam->fieldOfView * 0.5f * host::math::Deg2Rad);
        cam->orthographic = true;
    }
    if (auto* p = cutLinePanel.Get()) p->SetActive(true);
}

void SplitController::DisableLineCut() {
    _enableLineCut = false;
    // After the tool is switched on again, a line needs a fresh touch start before touch down can
    // move it.
    drawing_ = false;
    if (auto* cam = MainCamera()) cam->orthographic = false;
    if (auto* p = cutLinePanel.Get()) p->SetActive(false);
    if (auto* l = lineRenderer.Get()) l->gameObject().SetActive(false);
}

// The points are stored even when the line image cannot be drawn; the cut reads the points and not
// the image.
void SplitController::SetLine(Vector2 a, Vector2 b) {
    linePoints_[0] = a;
    linePoints_[1] = b;
    RedrawLine();
}

void SplitController::RedrawLine() {
    auto* line = lineRenderer.Get();
    auto* panel = cutLinePanel.Get();
    auto* panelRect = panel ? host::ui::RectOf(*panel) : nullptr;
    if (!line || !panelRect) return;
    line->gameObject().SetActive(true);
    // Viewport points are fractions of the panel, which covers the view.
    const host::Rect r = panelRect->rect();
    const Vector2 size(r.width, r.height);
    // On a panel of 800 by 600, the points (0, 0.5) and (1, 0.5) become (0, 300) and (800, 300):
    // midpoint (400, 300), length 800, angle 0.
    const Vector2 a = linePoints_[0] * size, b = linePoints_[1] * size;
    const Vector2 d = b - a;
    // With the anchors in the panel's lower left corner and the pivot in the line's middle,
    // anchoredPosition is the midpoint measured from that corner, and the rotation below turns the
    // line about its midpoint.
    line->anchorMin = line->anchorMax = {0, 0};
    line->pivot = {0.5f, 0.5f};
    line->anchoredPosition = (a + b) * 0.5f;
    // A length of at least 1 keeps a line with equal end points visible. The thickness set in the
    // scene is kept, with 8 as the fallback.
    line->sizeDelta = {std::max(glm::length(d), 1.0f), line->sizeDelta.y > 0 ? line->sizeDelta.y : 8.0f};
    line->transform().SetLocalEulerAngles({0, 0, std::atan2(d.y, d.x) * host::math::Rad2Deg});
}

bool SplitController::LinePointsFromFingers(const host::Gesture& g, Vector2& a, Vector2& b) const {
    const host::Camera* cam = MainCamera();
    if (!cam) return false;
    std::vector<host::GestureFinger> fingers = g.fingers;
    // A gesture without exactly two fingers of its own is completed from the recognizer's current
    // fingers. With fewer than two there as well the result is false and a and b stay untouched.
    if (fingers.size() != 2) {
        if (auto* r = _touchInput.Get()) fingers = r->fingers();
    }
    if (fingers.size() < 2) return false;
    a = Vector2(cam->ScreenToViewportPoint(Vector3(fingers[0].position, 0)));
    b = Vector2(cam->ScreenToViewportPoint(Vector3(fingers[1].position, 0)));
    return true;
}

void SplitController::On_TouchStart(const host::Gesture& g) {
    if (!_enableLineCut || !g.isOverGui) return;
    const host::Camera* cam = MainCamera();
    if (!cam) return;
    Vector2 a, b;
    if (g.touchCount == 1) {
        // Both ends start at the finger. If no touch down follows they stay equal, which
        // SplitHandle takes as no line.
        a = b = Vector2(cam->ScreenToViewportPoint(Vector3(g.position, 0)));
    } else if (g.touchCount == 2 && enableTwoFinger) {
        if (!LinePointsFromFingers(g, a, b)) return;
    } else {
        return;
    }
    drawing_ = true;
    SetLine(a, b);
}

// Requires drawing_, so a touch whose start was not accepted cannot draw.
void SplitController::On_TouchDown(const host::Gesture& g) {
    if (!_enableLineCut || !g.isOverGui || !drawing_) return;
    const host::Camera* cam = MainCamera();
    if (!cam) return;
    if (g.touchCount == 1) {
        // Just the height counts: a finger at height 0.4 gives the line from (0, 0.4) to (1, 0.4),
        // wherever it is sideways.
        const float y = cam->ScreenToViewportPoint(Vector3(g.position, 0)).y;
        SetLine({0, y}, {1, y});
    } else if (g.touchCount == 2 && enableTwoFinger) {
        Vector2 a, b;
        // If the fingers cannot be read, the last line stays.
        if (LinePointsFromFingers(g, a, b)) SetLine(a, b);
    }
}

void SplitController::On_TouchUp(const host::Gesture& g) {
    if (!_enableLineCut) return;
    auto* panel = cutLinePanel.Get();
    // The touch that switched the tool on (it began on the tool's button) does not end it.
    if (!drawing_ || !g.isOverGui || !panel || !g.IsOverUIElement(panel)) return;
    // The cut has to come first: it maps the line through the camera while that is still
    // orthographic, and DisableLineCut switches back to perspective.
    SplitHandle();
    DisableLineCut();
}

// Selects by the upright box around the two ends, not by the line itself, so a slanted line also
// brings in shapes that the plane may miss. Ends at (-5, 1, 0) and (5, 1, 0) give centre (0, 1, 0)
// and half sizes (5, 0, deep), the 0 then being raised to 0.0001.
std::vector<host::MeshCollider*> SplitController::OverlapColliders(Vector3 start, Vector3 end) const {
    const Vector3 lo = glm::min(start, end), hi = glm::max(start, end);
    Vector3 center = (lo + hi) * 0.5f;
    // A line along an axis spans a flat box; give it a hair of thickness.
    Vector3 half((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, deep);
    half = glm::max(half, Vector3(1e-4f));
    return host::PhysicsWorld(scene()).OverlapBox(center, half);
}

// Called by SplitMessage::PostSplit while SplitHandle is cutting. Names are kept rather than
// pointers, because Partition copies groups and a piece in front of the plane survives there as
// its copy.
void SplitController::PiecePlaced(host::GameObject& piece) {
    host::Transform* parent = piece.transform().parent();
    if (parent && (parent == Pivot() || parent == Root())) SplitChildrenDict[piece.name()] = parent;
    freshPieces_.insert(piece.name());
}

// Runs in a fixed order: plane, record of what stands in the scene, backups and cuts, partition,
// results, animation, history. The early returns up to the cutting loop leave the scene as it was.
void SplitController::SplitHandle() {
    host::Camera* cam = MainCamera();
    if (!cam) return;
    Vector3 p[2];
    for (int i = 0; i < 2; ++i) {
        const Vector3 screen = cam->ViewportToScreenPoint(Vector3(linePoints_[i], 0));
        if (!Basic::CanvasPoint(cam, Vector2(screen), p[i])) return;
    }
    const Vector3 P0 = p[0], P1 = p[1];
    // The normal is at right angles to both the line and the z axis. For P0 = (-5, 1, 0) and P1 =
    // (5, 1, 0) the difference is (-10, 0, 0), the normal (0, 1, 0) and the plane's offset -1, so
    // the front is the side above the line.
    const Vector3 n = CSG::vec::Normalise(CSG::vec::Cross(CSG::vec::Sub(P0, P1), Vector3(0, 0, 1)));
    // A tap draws no line: there is no plane to cut by.
    if (n == Vector3(0)) return;
    SplitPlane = CSG::Plane(n, -CSG::vec::Dot(n, P1));

    auto colliders = OverlapColliders(P1, P0);
    if (colliders.empty()) return;
    // Cutting one shape may destroy others or their colliders, so each is looked up again when its
    // turn comes.
    std::vector<host::Handle<host::MeshCollider>> handles(colliders.begin(), colliders.end());

    auto* input = BasicInputController::Instance;
    host::Transform* pivot = Pivot();
    host::Transform* root = Root();
    host::Transform* bin = Bin();
    if (!input || !root) return;
    // Taken before any backup or piece exists; the results are found further down by comparing
    // with it.
    const Occupants before = OccupantsOf({pivot, root});

    // One top-level object met by the cut. Its parent is noted beforehand because PreSplit takes a
    // shape out of its parent; cut becomes true once any shape in it was split.
    struct Top {
        host::Handle<host::Transform> top;
        std::string name;
        host::Handle<host::Transform> parent, backup;
        bool cut = false;
    };
    std::vector<Top> tops;
    // PiecePlaced fills both during the loop below, so what an earlier cut left must go first.
    SplitChildrenDict.clear();
    freshPieces_.clear();
    for (auto& h : handles) {
        host::MeshCollider* c = h.Get();
        if (!c) continue;
        host::Transform* top = input->TopLevelOf(&c->transform());
        if (!top) continue;
        // Several colliders can belong to one top-level object. It is backed up once, at the first
        // of them, before any of its shapes is cut.
        auto it = std::find_if(tops.begin(), tops.end(), [&](const Top& t) { return t.top.Get() == top; });
        if (it == tops.end()) {
            host::GameObject* copy = scene().Instantiate(top->gameObject(), top->parent());
            copy->SetName(top->name());
            // Copy and original share a parent here, so equal local values give the same pose.
            // This has to happen before the copy moves to the bin.
            copy->transform().SetLocalPosition(top->localPosition());
            copy->transform().SetLocalRotation(top->localRotation());
            copy->transform().SetLocalScale(top->localScale());
            if (bin) copy->transform().SetParent(bin, true);
            copy->SetActive(false);
            tops.push_back({top, top->name(), top->parent(), &copy->transform(), false});
            // push_back may have moved the vector's storage, so the iterator is taken anew.
            it = tops.end() - 1;
        }
        // Split stands on the left of the || so that it runs even when another shape of the same
        // object was already cut; the other way round it would be skipped.
        if (auto* cutter = c->gameObject().GetComponent<MeshCutter>(); cutter && cutter->enabled())
            it->cut = cutter->Split({SplitPlane}) || it->cut;
    }

    auto command = std::make_unique<Basic::Cmd::SplitCommand>();
    std::vector<host::Transform*> cutTops;
    for (auto& t : tops) {
        if (!t.cut) {
            // Nothing of it was cut: its copy would only come back beside it on undo.
            if (auto* b = t.backup.Get()) scene().DestroyImmediate(&b->gameObject());
            continue;
        }
        // The command keeps the backup it put in the bin by handle: another
        // object of the same name in the bin is never mistaken for it.
        if (auto* b = t.backup.Get()) command->AddOrigin(*b, t.parent.Get());
        // A shape that was itself the top-level object has been taken out of its parent by
        // PreSplit and fails this test. Groups still in their place go on to Partition.
        if (auto* top = t.top.Get(); top && top->parent() == t.parent.Get()) cutTops.push_back(top);
    }
    if (command->SplitOriginNameList.empty()) {
        freshPieces_.clear();
        SplitChildrenDict.clear();
        return;
    }
    // Before the results are gathered, so that the command records the finished sides and not the
    // group that still holds both.
    Partition(cutTops);

    // The results are exactly what now stands under the pivot or the model
    // root that did not stand there, under that name, before the cut.
    SplitChildrenDict.clear();
    for (host::Transform* holder : {pivot, root}) {
        if (!holder) continue;
        for (host::Transform* c : holder->Children()) {
            // Object and name must both match, so a group object that survived but now bears
            // another name also counts as a result.
            const bool old = std::any_of(before.begin(), before.end(), [&](const auto& o) {
                return o.first.Get() == c && o.second == c->name();
            });
            if (!old) command->AddResult(*c, holder);
        }
    }
    SplitChildrenDict.clear();
    // Comes after the results are recorded, since it moves the pieces for a moment.
    PartAndClose();
    if (auto* history = Basic::SceneHistoryManager::Instance) history->AddCommand(std::move(command));
    if (auto* gallery = Gallery::GalleryController::Instance) gallery->MarkCreationCannotBeDeleted();
}

// Takes handles of all groups first, so one that disappears while another is handled is skipped.
void SplitController::Partition(const std::vector<host::Transform*>& tops) {
    std::vector<host::Handle<host::Transform>> handles(tops.begin(), tops.end());
    for (auto& h : handles)
        if (auto* t = h.Get()) Partition(*t);
}

// Splits a group in two: the original keeps what lies behind or on the plane, a copy keeps what
// lies in front. The copy must be made before anything is removed, as it needs both sides.
void SplitController::Partition(host::Transform& top) {
    if (top.childCount() == 0) return; // a single shape: its pieces took its place
    host::Transform* parent = top.parent();
    host::GameObject* copyObject = scene().Instantiate(top.gameObject(), parent);
    host::Transform& copy = copyObject->transform();
    copy.SetLocalPosition(top.localPosition());
    copy.SetLocalRotation(top.localRotation());
    copy.SetLocalScale(top.localScale());
    // Places the copy right after the original among its siblings.
    copy.SetSiblingIndex(top.GetSiblingIndex() + 1);
    host::Handle<host::Transform> topHandle(&top), copyHandle(&copy);
    DestroyShape3DsOnSideOfThePlane(SplitPlane, top, false);
    DestroyShape3DsOnSideOfThePlane(SplitPlane, copy, true);
    for (auto* h : {&topHandle, &copyHandle}) {
        host::Transform* t = h->Get();
        if (!t) continue;
        // Regroup returns null when a side has nothing left, and the object it returns may be the
        // last child instead of the group.
        if (host::Transform* stands = Regroup(*t)) Common::ExtensionHelper::RenameParent(*stands);
    }
}

// The middle of a renderer's bounds decides its side, so an uncut shape goes wholly to one of
// them, and a middle exactly on the plane counts as behind. For a plane facing up at height 1, a
// shape centred at height 3 is in front: below = false removes it, below = true keeps it.
void SplitController::DestroyShape3DsOnSideOfThePlane(const CSG::Plane& plane, host::Transform& parent, bool below) {
    std::vector<host::Handle<host::Transform>> doomed;
    for (auto* r : parent.gameObject().GetComponentsInChildren<host::MeshRenderer>(false)) {
        // The group's own object has to stay, because Partition still regroups it.
        if (&r->transform() == &parent) continue;
        const bool front = plane.GetDistanceToPoint(r->bounds().center) > 0;
        if (front != below) doomed.emplace_back(&r->transform());
    }
    for (auto& h : doomed)
        if (auto* t = h.Get()) Remove(*t);
}

host::Transform* SplitController::Regroup(host::Transform& group) {
    // An object with a mesh is a shape and not a mere group, so it stays even without children.
    if (group.gameObject().GetComponent<host::MeshFilter>()) return &group;
    // Children go first, so the count below is taken after they have dissolved. A group holding a
    // group with one shape loses the inner group, then the outer, and returns the shape.
    for (host::Transform* c : group.Children()) Regroup(*c);
    if (group.childCount() >= 2) return &group;
    host::Transform* only = group.childCount() == 1 ? group.GetChild(0) : nullptr;
    if (only) {
        // The child leaves before the group is removed; otherwise it would be destroyed along with
        // it.
        only->SetParent(group.parent(), true);
        only->SetSiblingIndex(group.GetSiblingIndex());
    }
    Remove(group);
    return only;
}

void SplitController::PartAndClose() {
    // The two sides part along the plane for a moment and close again.
    std::vector<host::Transform*> pieces;
    for (host::Transform* holder : {Pivot(), Root()}) {
        if (!holder) continue;
        for (auto* r : holder->gameObject().GetComponentsInChildren<host::MeshRenderer>(false))
            if (freshPieces_.count(r->gameObject().name())) pieces.push_back(&r->transform());
    }
    // Cleared even when the animation is off, so that no names carry over to the next cut.
    freshPieces_.clear();
    if (partSeconds <= 0) return;
    for (host::Transform* t : pieces) {
        const Vector3 o = t->position();
        // Pieces in front move along the normal and the others against it. With the normal (0, 1,
        // 0) and a distance of 0.1, upper pieces rise by 0.1 and lower ones sink by 0.1.
        const float s = SplitPlane.GetDistanceToPoint(MeshCutter::PieceCentre(t->gameObject())) > 0 ? 1.0f : -1.0f;
        // The piece may be destroyed before the tween ends, so the callback holds a handle and not
        // the pointer.
        host::Handle<host::Transform> h(t);
        host::tween::DOMove(*t, o + SplitPlane.normal * (s * partDistance), partSeconds)->OnComplete([h, o] {
            if (auto* x = h.Get()) x->SetPosition(o);
        });
    }
}

} // namespace Manual
