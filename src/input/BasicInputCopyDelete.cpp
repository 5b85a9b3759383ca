// The double tap (copy, align or fit), the copy control, the deletion of the
// selection and the idle timer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "host/core/Guid.h"
#include "host/core/Keyboard.h"
#include "host/tween/Tween.h"
#include "input/BasicInputController.h"
#include "input/CanvasPoint.h"
#include "scene/PlayerController.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

using Common::ExtensionHelper;

namespace {

host::Transform* ModelRoot() {
    auto* p = PlayerController::Instance;
    return p ? p->ModelTransform() : nullptr;
}

// "yyyyMMddHHmmss" of the local time now.
std::string LocalTimeStamp() {
    // The stamp is only as fine as one second, so copies made together share it; DoubleClickHandle
    // appends a guid to tell them apart.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    std::ostringstream out;
    out << std::put_time(&tm, "%Y%m%d%H%M%S");
    return out.str();
}

} // namespace

void BasicInputController::On_DoubleTap(const host::Gesture& g) {
    if (g.isOverGui || g.touchCount != 1 || touchStartedOverUi_ || VideoStatus() == VideoState::Playing) return;
    Call(hooks.markCreationCannotBeDeleted);
    // The hits come from an earlier pick, and a collider may have been destroyed since. If none is
    // left, the double tap counts as one on empty space.
    std::erase_if(_rayCastHits, [](const TouchHit& h) { return !h.collider; });
    if (_rayCastHits.empty()) {
        _disableInsertHistory = true;
        // The double tap's first tap has just been handled as a tap on empty
        // space, which forgot the object; the tap before it decides.
        if (clickBeforeLastTap_) {
            Call(hooks.alignCorrect);
            return;
        }
        auto* settings = Config::SettingController::Instance;
        if (!settings || !settings->enableFocus) return;
        // The tapped point becomes the new centre of the model; AutoFitScreenSize first pulls it
        // inside the visible area.
        autoFitCenter = CanvasPoint(g.position);
        AutoFitScreenSize();
        return;
    }
    DoubleClickHandle(_rayCastHits.front());
}

void BasicInputController::DoubleClickHandle(const TouchHit& hit) {
    // The collider may lie deep inside an object, while selection and copying work on direct
    // children of the pivot or the root.
    host::Transform* o = TopLevelOf(hit.transform());
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = ModelRoot();
    if (!o || !pivot || !root) return;
    // The two taps met different objects, so this one is handled as a plain click and copies
    // nothing.
    if (o != _lastClickObject.Get()) {
        ClickHandle(hit);
        return;
    }
    auto* settings = Config::SettingController::Instance;
    if (!settings || !settings->EnableCopyQuicklyOperation() || Query(hooks.allowPainting)) return;
    // With _hasSimpleTapped set, the list already gathered is kept; otherwise it is rebuilt below
    // from what the pivot holds now.
    if (!_hasSimpleTapped) _preSelectedShape3Ds.clear();
    ExtensionHelper::DisableHighlight(*pivot);
    for (auto* c : pivot->Children()) {
        c->SetParent(root, true);
        if (!_hasSimpleTapped) _preSelectedShape3Ds.emplace_back(c);
    }
    // Taken after the pivot has been emptied, so the command's old state has nothing selected.
    // Copy takes its snapshot before it moves anything.
    auto before = ExtensionHelper::Hierarchy();
    ReCalcRotateCenter();
    std::vector<host::Transform*> sources;
    // Touching a member of the former selection copies all of it, touching another object copies
    // that one alone: with A and B selected before, a double tap on B copies both, and one on C
    // copies just C.
    const bool inFormer = std::any_of(_preSelectedShape3Ds.begin(), _preSelectedShape3Ds.end(),
                                      [o](const host::Handle<host::Transform>& t) { return t.Get() == o; });
    if (inFormer) {
        for (auto& t : _preSelectedShape3Ds)
            if (t) sources.push_back(t.Get());
    } else {
        sources.push_back(o);
    }
    const host::Vector3 offset = 0.1f * (host::math::Up() + host::math::Right());
    std::vector<std::string> names;
    for (auto* source : sources) {
        // The clone starts under its source's parent, so it gets the same world pose, and moves to
        // the pivot once it has been shifted.
        host::GameObject* clone = scene().Instantiate(source->gameObject(), source->parent());
        clone->SetName(LocalTimeStamp() + "-" + host::NewGuid());
        clone->transform().SetPosition(clone->transform().position() + offset);
        clone->transform().SetParent(pivot, true);
        names.push_back(clone->name());
    }
    auto cmd = std::make_unique<Cmd::CopyCommand>();
    cmd->OldSelectedData = std::move(before);
    cmd->NewSelectedData = ExtensionHelper::Hierarchy();
    cmd->CopiedNameList = std::move(names);
    if (auto* history = SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

void BasicInputController::AutoFitScreenSize() {
    // The selection has to return to the root first, or the bounds and the scale below would miss
    // the selected objects.
    RevertPlayer();
    host::Transform* root = ModelRoot();
    if (!root) return;
    auto renderers = root->gameObject().GetComponentsInChildren<host::MeshRenderer>(false);
    if (renderers.empty()) return;
    const host::Bounds b = Bounds(renderers);
    const ScreenBounds& sb = ScreenBound;
    const float m = 0.2f;
    // Keeps the centre at least 0.2 inside each edge: with a visible range of -2 to 2, an x of 2.5
    // becomes 1.8.
    if (autoFitCenter.x < sb.XMin + m)
        autoFitCenter.x = sb.XMin + m;
    else if (autoFitCenter.x > sb.XMax - m)
        autoFitCenter.x = sb.XMax - m;
    if (autoFitCenter.y < sb.YMin + m)
        autoFitCenter.y = sb.YMin + m;
    else if (autoFitCenter.y > sb.YMax - m)
        autoFitCenter.y = sb.YMax - m;
    // Extents are half sizes, so a third of the visible range as extent means two thirds as full
    // size. With a visible height of 6 and a y extent of 4 the ratio is 4 / 2 = 2, and halving the
    // scale gives a height of 4. The larger ratio wins, so both axes fit.
    const float ratio = std::max(std::abs(b.extents.y) / ((sb.YMax - sb.YMin) / 3),
                                 std::abs(b.extents.x) / ((sb.XMax - sb.XMin) / 3));
    // Flat shapes have no bounds (ratio 0), and an empty visible area gives no
    // ratio at all: the model keeps its scale and place rather than blowing up.
    if (!(ratio > 0) || !std::isfinite(ratio)) return;
    // The tween completes in a later frame, when the root or this controller may be gone, so the
    // callback holds handles and checks them.
    host::Handle<host::Transform> handle(root);
    host::Handle<BasicInputController> self(this);
    const host::Vector3 scale = root->lossyScale() / ratio;
    host::tween::DOScale(*root, scale, 0.02f)->OnComplete([handle, self] {
        host::Transform* r = handle.Get();
        if (!r || !self) return;
        auto rs = r->gameObject().GetComponentsInChildren<host::MeshRenderer>(false);
        // Scaling about the root's origin shifts the visible centre, so it is measured once the
        // scaling is done. The root then moves by the difference: a centre at x = 1 and a target
        // at x = 0 move it by -1.
        const host::Vector3 c = Center(rs);
        host::tween::DOMove(*r, self->autoFitCenter - c + r->position(), 0.2f);
    });
}

void BasicInputController::Copy() {
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* root = PlayerController::Instance ? PlayerController::Instance->ModelTransform() : nullptr;
    if (!pivot || !root) return;
    if (pivot->childCount() == 0) {
        if (auto* tips = Common::TipsController::Instance) tips->TipError(Common::LocalizedType::CopySelectedObjects);
        return;
    }
    ReCalcRotateCenter();
    // Taken before any reparenting, so the old state still has the originals selected.
    auto before = ExtensionHelper::Hierarchy();
    std::vector<host::Transform*> clones;
    std::vector<std::string> names;
    const host::Vector3 offset(0.1f, 0.1f, 0);
    for (auto* c : pivot->Children()) {
        // The highlight goes before the object is cloned, so the clone is made from the plain
        // look; the copies get their own highlight once they are selected.
        ExtensionHelper::DisableHighlight(*c);
        c->SetParent(root, true);
        host::GameObject* clone = scene().Instantiate(c->gameObject(), root);
        clone->SetName(host::NewGuid());
        clone->transform().SetPosition(clone->transform().position() + offset);
        clones.push_back(&clone->transform());
        names.push_back(clone->name());
    }
    // The copies join the pivot after the loop, when the originals have left it, so the new
    // selection holds the copies alone. The new hierarchy must be taken after this.
    for (auto* clone : clones) {
        clone->SetParent(pivot, true);
        ExtensionHelper::EnableHighlight(*clone);
    }
    auto cmd = std::make_unique<Cmd::CopyCommand>();
    cmd->OldSelectedData = std::move(before);
    cmd->NewSelectedData = ExtensionHelper::Hierarchy();
    cmd->CopiedNameList = std::move(names);
    if (auto* history = SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

void BasicInputController::DestroySelected() {
    host::Transform* pivot = auxiliaryObject.Get();
    host::Transform* bin = recycleBin.Get();
    if (!pivot || !bin || pivot->childCount() == 0) return;
    _hasDestroyed = true;
    ReCalcRotateCenter();
    CurrentCommandType = Cmd::CommandType::Object;
    std::vector<std::string> names;
    for (auto* c : pivot->Children()) {
        // Nothing is destroyed: the object waits in the bin, inactive, so its name is enough for
        // the command to record it.
        c->SetParent(bin, true);
        c->gameObject().SetActive(false);
        names.push_back(c->name());
    }
    auto cmd = std::make_unique<Cmd::DeleteObjectCommand>();
    cmd->DeletedNameList = std::move(names);
    if (auto* history = SceneHistoryManager::Instance) history->AddCommand(std::move(cmd));
}

void BasicInputController::Update() {
    // While loading, playing or recording, idle time does not grow and the delete keys do nothing.
    const int status = VideoStatus();
    if (status != VideoState::StoppedAndUnloading && status != VideoState::StoppedAndLoading) return;
    if (_deviceFree) _freeTime += scene().time().deltaTime;
    // Not reset here: once playback stops it starts again, until a touch.
    if (_freeTime > static_cast<float>(maxFreeTime) && hooks.startPlay) hooks.startPlay(false);
    if (host::Keyboard::WasPressedThisFrame(host::Key::Backspace) || host::Keyboard::WasPressedThisFrame(host::Key::Delete)) {
        // Resets the rotation centre even with an empty selection, where DestroySelected returns
        // before its own reset.
        ReCalcRotateCenter();
        DestroySelected();
    }
}

} // namespace Basic
