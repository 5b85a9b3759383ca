/*
 * Draws a wire frame, two size labels and a resize handle around a lone selected shape, and
 * stretches the shape when the handle is dragged. LateUpdate finds the shape and redraws it;
 * ShowVertex derives from the frame's corners where the handle sits, which corner stays fixed and
 * along which axes a drag stretches. The touch handlers depend on those results, so a stretch
 * starts only while a frame is shown. Touching down moves the shape under a holder at the fixed
 * corner, dragging scales the holder, and lifting returns the shape to the pivot and records a
 * history step.
 */
#include "input/CustomBoxSelection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "input/BasicInputController.h"
#include "input/CanvasPoint.h"
#include "input/MultiSelectionController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"

namespace Basic::info {

using Common::ExtensionHelper;
using host::Vector2;
using host::Vector3;

namespace {

constexpr float kEps = host::math::SmallestFloat;

host::Transform* Pivot() {
    auto* input = BasicInputController::Instance;
    return input ? input->auxiliaryObject.Get() : nullptr;
}

host::Transform* ModelRoot() {
    auto* p = PlayerController::Instance;
    return p ? p->ModelTransform() : nullptr;
}

// Parallel or opposite. Corners computed in floats are never exactly in
// line, so the test allows the rounding of a few float steps (the sine of
// the angle below 0.001, about 0.06 degrees).
bool InLine(Vector3 a, Vector3 b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la <= 0 || lb <= 0) return false;
    return glm::length(glm::cross(a, b)) / (la * lb) < 1e-3f;
}

void SetActive(host::Component* c, bool on) {
    if (c && c->gameObject().activeSelf() != on) c->gameObject().SetActive(on);
}

// "{0:f0}": the nearest whole number, halves away from zero.
std::string WholeNumber(float v) {
    const double r = std::round(static_cast<double>(v));
    return std::to_string(static_cast<long long>(r == 0 ? 0 : r));
}

} // namespace

void CustomBoxSelection::Awake() {
    mainCamera_ = host::Camera::main();
    using E = host::Event<const host::Gesture&>;
    auto add = [this](E& e, void (CustomBoxSelection::*handler)(const host::Gesture&)) {
        subscriptions_.emplace_back(&e, e.AddListener([this, handler](const host::Gesture& g) { (this->*handler)(g); }));
    };
    add(host::Gestures::onTouchStart, &CustomBoxSelection::On_TouchStart);
    add(host::Gestures::onTouchDown, &CustomBoxSelection::On_TouchDown);
    add(host::Gestures::onTouchUp, &CustomBoxSelection::On_TouchUp);
}

void CustomBoxSelection::OnDestroy() {
    for (auto& [event, id] : subscriptions_) event->RemoveListener(id);
    subscriptions_.clear();
}

host::WireFrame* CustomBoxSelection::FrameOfStyle() const {
    switch (frameStyle) {
    case host::WireFrameStyle::DashedBox:
        return dashedBoxFrame.Get();
    case host::WireFrameStyle::CornerBox:
        return cornerBoxFrame.Get();
    default:
        return boxFrame.Get();
    }
}

host::WireFrame* CustomBoxSelection::ShownFrame() const {
    for (auto* f : {boxFrame.Get(), cornerBoxFrame.Get(), dashedBoxFrame.Get()})
        if (f && f->gameObject().activeSelf()) return f;
    return nullptr;
}

void CustomBoxSelection::HideAll() {
    for (host::Component* c : std::initializer_list<host::Component*>{
             boxFrame.Get(), cornerBoxFrame.Get(), dashedBoxFrame.Get(), circleFrame.Get(), scaleButton.Get(),
             scaleText1.Get(), scaleText2.Get()})
        SetActive(c, false);
}

bool CustomBoxSelection::Changed(const BasicShape& shape) const {
    return shape.transform().localToWorldMatrix() != drawnMatrix_ || shape.SizeScale() != drawnSize_;
}

void CustomBoxSelection::Remember(const BasicShape& shape) {
    drawnMatrix_ = shape.transform().localToWorldMatrix();
    drawnSize_ = shape.SizeScale();
}

void CustomBoxSelection::LateUpdate() {
    // During a stretch the shape hangs under scaleOneDirectionParent, not the pivot, so the search
    // has to follow it there; looking only at the pivot would hide the frame in the middle of the
    // drag.
    host::Transform* pivot = Pivot();
    host::Transform* holder = nullptr;
    if (pivot && pivot->childCount() == 1)
        holder = _updateScale ? scaleOneDirectionParent.Get() : pivot;
    else if (_updateScale)
        holder = scaleOneDirectionParent.Get();
    if (!holder) {
        HideAll();
        _basicShape.Reset();
        return;
    }
    BasicShape* shape = holder->childCount() > 0 ? holder->GetChild(0)->gameObject().GetComponent<BasicShape>() : nullptr;
    if (!shape) {
        // A group selected alone has no frame; the last shape's frame must not stay behind.
        HideAll();
        _basicShape.Reset();
        return;
    }
    // Redraws are skipped while the same shape is shown with the same matrix and size. During a
    // stretch this shortcut is off, so handle and labels follow the finger.
    if (shape == _basicShape.Get() && ShownFrame() && !Changed(*shape) && !_updateScale) return;
    _basicShape = shape;
    Remember(*shape);
    if (host::WireFrame* frame = FrameOfStyle()) DrawFrame(*frame);
}

void CustomBoxSelection::DrawFrame(host::WireFrame& frame) {
    for (auto* f : {boxFrame.Get(), cornerBoxFrame.Get(), dashedBoxFrame.Get(), circleFrame.Get()})
        SetActive(f, f == &frame);
    BasicShape& shape = *_basicShape;
    const host::Transform& st = shape.transform();
    frame.SetSize(ExtensionHelper::Multiple(shape.SizeScale(), st.lossyScale()) + Vector3(1) * scaleOffset);
    host::Transform& ft = frame.transform();
    ft.SetRotation(st.rotation());
    ft.SetPosition(shape.DiffCenter() + st.position());
    ShowVertex(frame);
}

void CustomBoxSelection::ShowVertex(host::WireFrame& frame) {
    host::Camera* cam = mainCamera_.Get();
    if (!cam && BasicInputController::Instance) cam = BasicInputController::Instance->MainCamera();
    if (!cam) return;
    const auto& local = frame.mesh()->vertices;
    if (local.size() < 4) return;
    std::vector<Vector3> V;
    for (auto& v : local) V.push_back(frame.transform().TransformPoint(v));
    // Sorting by z puts the corner with the smallest z first, and the handle goes there. V[1] and
    // V[2] then serve as the far ends of two edges leaving that corner. The sort is stable, so
    // corners of equal z keep their mesh order.
    std::stable_sort(V.begin(), V.end(), [](const Vector3& a, const Vector3& b) { return a.z < b.z; });

    auto place = [cam](host::Component* widget, Vector3 world) {
        if (!widget) return;
        SetActive(widget, true);
        if (auto* rt = widget->gameObject().GetComponent<host::ui::RectTransform>())
            PlaceAtScreenPoint(*rt, Vector2(cam->WorldToScreenPoint(world)));
    };
    place(scaleButton.Get(), V[0]);

    const BasicShape& shape = *_basicShape;
    const host::Transform& st = shape.transform();
    // The labels show hundredths of a unit: a side of 1.25 reads 125.
    const Vector3 size = ExtensionHelper::Multiple(shape.SizeScale(), st.lossyScale()) * 100.0f;
    const Vector3 e1 = V[0] - V[1], e2 = V[0] - V[2];
    const Vector3 m1 = (V[0] + V[1]) * 0.5f, m2 = (V[0] + V[2]) * 0.5f;
    // Finds the corner diagonally opposite the handle, the anchor that a stretch leaves in place.
    // With V[0] = (1,1), V[1] = (0,1) and V[2] = (1,0), the corner (0,0) fits because V[2] - V[i]
    // runs parallel to e1. A corner equal to V[2] is passed over, since InLine refuses zero
    // lengths.
    for (std::size_t i = 3; i < V.size(); ++i)
        if (InLine(V[2] - V[i], e1)) {
            _fixedScaleVertex = V[i];
            break;
        }
    // Kept for On_TouchDown, which finds the scale component to change by comparing a stretch
    // direction with these three vectors for exact equality; directions and axes must come from
    // the same reading of the transform.
    _right = st.right();
    _up = st.up();
    _forward = st.forward();

    // The shape axis along an edge, pointing towards the handle, and the size along it.
    auto match = [&](Vector3 e, Vector3& direction, float& value) {
        const Vector3 axes[3] = {_right, _up, _forward};
        for (int k = 0; k < 3; ++k)
            if (InLine(e, axes[k])) {
                direction = glm::dot(e, axes[k]) < 0 ? -axes[k] : axes[k];
                value = size[k];
                return true;
            }
        return false;
    };
    float value = 0;
    if (match(e1, _scaleDirection1, value)) {
        place(scaleText1.Get(), m1);
        if (auto* t = scaleText1.Get()) t->text = WholeNumber(value);
    } else {
        SetActive(scaleText1.Get(), false);
    }
    if (match(e2, _scaleDirection2, value)) {
        place(scaleText2.Get(), m2);
        if (auto* t = scaleText2.Get()) t->text = WholeNumber(value);
    } else {
        SetActive(scaleText2.Get(), false);
    }
}

void CustomBoxSelection::On_TouchStart(const host::Gesture& g) {
    auto* handle = scaleButton.Get();
    auto* holder = scaleOneDirectionParent.Get();
    BasicShape* shape = _basicShape.Get();
    host::Transform* pivot = Pivot();
    auto* input = BasicInputController::Instance;
    if (!handle || !holder || !shape || !pivot || !ShownFrame() || !handle->gameObject().activeInHierarchy()) return;
    // A touch on the handle must also count as over the UI, which makes BasicInputController leave
    // it alone; the shape is not dragged and stretched at once.
    if (!g.isOverGui || !g.IsOverUIElement(&handle->gameObject())) return;
    if (shape->transform().parent() != pivot || (input && input->EditingBlocked())) return;
    // Taken while the shape is still under the pivot, so that undo puts it back there and not
    // under the holder.
    oldPivot_ = ExtensionHelper::Serialize(*pivot);
    if (auto* root = ModelRoot()) oldRoot_ = ExtensionHelper::Serialize(*root);
    _updateScale = true;
    // The holder takes its place, rotation and unit scale before it receives the shape; the other
    // way round, moving it would carry the shape along. Scaling about this corner, in the shape's
    // own axes, leaves the corner where it is.
    holder->SetPosition(_fixedScaleVertex);
    holder->SetRotation(shape->transform().rotation());
    holder->SetLocalScale(Vector3(1));
    shape->transform().SetParent(holder, true);
    _previousPosition = CanvasPoint(g.position);
}

void CustomBoxSelection::On_TouchDown(const host::Gesture& g) {
    auto* holder = scaleOneDirectionParent.Get();
    if (!_updateScale || !_basicShape || !holder) return;
    const Vector3 w = CanvasPoint(g.position);
    const Vector3 delta = w - _previousPosition;
    _previousPosition = w;
    // Only the part of the finger's path along each stretch direction counts. A move of (0.2, 0.1,
    // 0) with directions x and y takes a holder scale of (1, 1, 1) to (1.2, 1.1, 1); moving back
    // towards the anchor shrinks it.
    const float d1 = glm::dot(delta, _scaleDirection1), d2 = glm::dot(delta, _scaleDirection2);
    Vector3 s = holder->localScale();
    auto add = [&](Vector3 direction, float d) {
        if (direction == _right || direction == -_right)
            s.x += d;
        else if (direction == _up || direction == -_up)
            s.y += d;
        else if (direction == _forward || direction == -_forward)
            s.z += d;
    };
    add(_scaleDirection1, d1);
    add(_scaleDirection2, d2);
    // A step that would bring a component to zero or below is dropped whole, so a drag can neither
    // flatten nor mirror the shape.
    if (s.x > kEps && s.y > kEps && s.z > kEps) holder->SetLocalScale(s);
}

void CustomBoxSelection::On_TouchUp(const host::Gesture&) {
    if (!_updateScale) return;
    _updateScale = false;
    auto* holder = scaleOneDirectionParent.Get();
    // The comparison can be exact because On_TouchStart set the scale to precisely 1, so touching
    // the handle without dragging leaves no history step.
    const bool stretched = holder && holder->localScale() != Vector3(1);
    if (auto* shape = _basicShape.Get()) shape->transform().SetParent(Pivot(), true);
    // The stretch is an edit like any other: one step of the history.
    if (stretched && oldPivot_ && oldRoot_) {
        auto c = std::make_unique<Cmd::CorrectCommand>();
        c->OldAuxiliaryData = std::move(oldPivot_);
        c->OldPlayerData = std::move(oldRoot_);
        if (auto* h = SceneHistoryManager::Instance) h->AddCommand(std::move(c));
    }
    oldPivot_.reset();
    oldRoot_.reset();
}

} // namespace Basic::info
