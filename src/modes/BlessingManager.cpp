/*
 * Polls for blessing creations and orders, builds a model for each order and sends the models
 * across the screen in vertical lanes. Creation records go into a cache that ImportOrder builds
 * from; orders go into a queue of new ones, shown one at a time on a path of their own, and a list
 * of old ones, shown in turn on varying lanes. A new order joins the old list after its pass. Work
 * that suspends carries the run number it began with and stops if the manager is gone or the run
 * has changed.
 */
#include "modes/BlessingManager.h"

#include <algorithm>
#include <cmath>

#include "frame/OrientationController.h"
#include "frame/SettingController.h"
#include "host/core/Log.h"
#include "host/core/Screen.h"
#include "input/BasicInputController.h"
#include "net/NetManager.h"

namespace Modes {

using Network::EventBusType;
using Network::Json;

namespace {

// Stands in while no settings controller exists, so the size and speed calculations need no null
// checks.
Config::SettingController Defaults;

const Config::SettingController& Settings() {
    return Config::SettingController::Instance ? *Config::SettingController::Instance : Defaults;
}

bool Portrait() {
    if (auto* o = Common::OrientationController::Instance) return o->ScreenPortrait();
    return host::Screen::height >= host::Screen::width;
}

Basic::ScreenBounds Area() {
    if (auto* input = Basic::BasicInputController::Instance) return input->ScreenBound;
    return {};
}

} // namespace

bool BlessingManager::ModeFlag() const {
    auto* net = Network::NetManager::Instance;
    return net && net->BlessingMode();
}

bool BlessingManager::OwnKind(EventBusType kind) const {
    return kind == EventBusType::DeltaQueryBlessingCreationList || kind == EventBusType::DeltaQueryBlessingOrderList;
}

float BlessingManager::PollInterval() const { return Settings().blessingDeltaQueryTimeInterval; }

int BlessingManager::PlayableChannelNum() const { return Portrait() ? 2 : 8; }

// A model fills one lane less the padding. With an area from x = -8 to 8 in landscape, 8 lanes are
// 2 wide each, and a padding of 0.5 gives a size of 1.5.
float BlessingManager::GetBlessingModeSize() const {
    const auto a = Area();
    return (a.XMax - a.XMin) / static_cast<float>(PlayableChannelNum()) - Settings().blessingModelPadding;
}

// Lanes count from 1 and a model sits against the left edge of its lane, leaving the padding on
// the right. With the area from -8 to 8 and size 1.5, lane 1 is at -7.25 and lane 2 at -5.25.
float BlessingManager::LaneX(int n) const {
    const auto a = Area();
    const float w = a.XMax - a.XMin;
    const int lanes = PlayableChannelNum();
    return a.XMin + GetBlessingModeSize() * 0.5f + w * static_cast<float>(n - 1) / static_cast<float>(lanes);
}

// In portrait the path is that of lane 1. In landscape it is the border after half the lanes, so
// with 8 lanes from -8 to 8 it is x = 0, between lanes 4 and 5.
float BlessingManager::NewOrderPathX() const {
    const auto a = Area();
    if (Portrait()) return a.XMin + GetBlessingModeSize() * 0.5f;
    const int lanes = PlayableChannelNum();
    return a.XMin + (a.XMax - a.XMin) * static_cast<float>(lanes / 2) / static_cast<float>(lanes);
}

int BlessingManager::DrawLane(int lanes) {
    int n = 1;
    if (lanes <= 1) {
        n = 1;
    } else if (_lastOldChannel >= 1 && _lastOldChannel <= lanes) {
        // Uniform over the other lanes: the same as drawing again until it differs, without the loop.
        n = std::uniform_int_distribution<int>(1, lanes - 1)(random);
        // With 8 lanes and lane 3 used last, the draw gives 1 to 7; 1 and 2 stay, and 3 to 7
        // become 4 to 8. A last lane outside the current count, as after a change of orientation,
        // takes the full draw below.
        if (n >= _lastOldChannel) ++n;
    } else {
        n = std::uniform_int_distribution<int>(1, lanes)(random);
    }
    _lastOldChannel = n;
    return n;
}

// ---------------------------------------------------------------- queries and replies

host::Task<void> BlessingManager::DeltaQueryBlessingCreationList(bool init) {
    co_await SendPoll(EventBusType::DeltaQueryBlessingCreationList, init);
}

host::Task<void> BlessingManager::DeltaQueryBlessingOrderList(bool init) {
    co_await SendPoll(EventBusType::DeltaQueryBlessingOrderList, init);
}

host::Task<void> BlessingManager::SendQueries(bool init) {
    host::Handle<BlessingManager> self(this);
    // Creations are queried first because an order can be built only from a cached creation. The
    // handle is checked afterwards because the manager may be destroyed while the coroutine is
    // suspended.
    co_await DeltaQueryBlessingCreationList(init);
    if (self) co_await DeltaQueryBlessingOrderList(init);
}

host::Task<void> BlessingManager::HandleReply(EventBusType kind, Json body, std::uint64_t run) {
    if (kind == EventBusType::DeltaQueryBlessingCreationList) co_await ParseBlessingCreationList(std::move(body), run);
    else co_await ParseBlessingOrderList(std::move(body), run);
}

host::Task<void> BlessingManager::ParseBlessingCreationList(Json body, std::uint64_t run) {
    host::Handle<BlessingManager> self(this);
    auto data = body.find("data");
    if (data == body.end() || !data->is_array()) co_return;
    for (const Json& element : *data) {
        auto row = ReadCreationRow(element);
        // A row that cannot be read ends the whole reply, while records stored from earlier rows
        // stay. A creation that merely fails to load is skipped below and leaves any older record
        // of the same id in place.
        if (!row) co_return;
        auto record = co_await LoadCreation(*row);
        if (!self || run != Run()) co_return;
        if (record) _blessingCreationCache.insert_or_assign(row->id, std::move(*record));
    }
}

host::Task<void> BlessingManager::ParseBlessingOrderList(Json body, std::uint64_t run) {
    host::Handle<BlessingManager> self(this);
    auto data = body.find("data");
    if (data == body.end() || !data->is_array()) co_return;
    for (const Json& element : *data) {
        if (!element.is_object()) co_return;
        auto creation = element.find("creation_id");
        auto name = element.find("blessing_name");
        auto isNew = element.find("new");
        if (creation == element.end() || name == element.end() || isNew == element.end() || !ReadId(*creation) ||
            !name->is_string() || !isNew->is_boolean()) {
            host::Debug::LogWarning("blessing mode: an order row is refused");
            co_return;
        }
        auto order = std::make_shared<BlessingViewModel>();
        order->CreationId = *ReadId(*creation);
        order->BlessingName = name->get<std::string>();
        // The result is ignored on purpose of the flow: an order without a model is still queued,
        // and the show steps try the import again when its turn comes.
        co_await ImportOrder(order, run);
        if (!self || run != Run()) co_return;
        if (isNew->get<bool>()) {
            _newOrderCache.push_back(order);
        } else {
            _oldOrderCache.push_back(order);
            BoundOldOrders();
        }
    }
}

host::Task<bool> BlessingManager::ImportOrder(std::shared_ptr<BlessingViewModel> order, std::uint64_t run) {
    host::Handle<BlessingManager> self(this);
    auto it = _blessingCreationCache.find(order->CreationId);
    if (it == _blessingCreationCache.end()) co_return false;
    const std::string name = order->BlessingName;
    std::function<void(host::Transform&, const host::Bounds&)> decorate = [this, name](host::Transform& node,
                                                                                    const host::Bounds& box) {
        MakeLabel(node, box, name);
    };
    auto imported = co_await ImportModel(it->second, GetBlessingModeSize(), run, std::move(decorate));
    if (!self || run != Run() || !imported) co_return false;
    // Two imports of the same order can overlap, because a poll reply and a show step both suspend
    // here. The first to finish keeps its model and the later one destroys its spare.
    if (order->HasModel()) {
        // Another step built it meanwhile.
        if (auto* t = imported->model.Get()) scene().Destroy(&t->gameObject());
        co_return true;
    }
    Adopt(*order, *imported);
    co_return true;
}

void BlessingManager::MakeLabel(host::Transform& modelNode, const host::Bounds& box, const std::string& name) {
    auto* label = scene().CreateGameObject("BlessingName");
    auto* decoration = label->AddComponent<BlessingDecoration>();
    auto* bg = &scene().CreateGameObject("Background", &label->transform())->transform();
    // The label goes to the upper right corner of the box: center (0, 0) with extents (1, 2) gives
    // (1, 2) before the offset is added.
    const host::Vector3 at = box.center + host::Vector3(box.extents.x, box.extents.y, 0) + Settings().blessingNameOffset;
    label->transform().SetPosition(at);
    bg->SetPosition(at);
    decoration->bgTransform = bg;
    decoration->worldCamera = Settings().MainCamera();
    if (auto* c = labelCanvas.Get()) {
        auto* textObject = host::ui::CreateWidget(scene(), "BlessingNameText", &c->gameObject());
        auto* text = textObject->AddComponent<host::ui::Text>();
        text->fontSize = labelFontSize;
        text->color = host::Color(1, 1, 1, 1);
        // The widget is sized for 12 lines of 1.3 times the font size; at size 20 that is 28 wide
        // and 312 high.
        host::ui::RectOf(*textObject)->sizeDelta = {static_cast<float>(labelFontSize) * 1.4f,
                                                     static_cast<float>(labelFontSize) * 1.3f * 12};
        text->alignment = host::ui::TextAnchor::UpperCenter;
        decoration->canvas = c;
        decoration->blessingNameShowArea = text;
    }
    // Parenting comes after placing and keeps the world pose, so the model's own scale does not
    // shift the label now, yet later moves carry it along.
    label->transform().SetParent(&modelNode, true);
    decoration->ShowBlessingName(name);
}

// Drops the earliest orders that are not on screen until the limit, at least one, is met. Orders
// being shown are passed over because a tween is moving their node; if all of them are, the list
// stays over the limit until a later call.
void BlessingManager::BoundOldOrders() {
    while (static_cast<int>(_oldOrderCache.size()) > std::max(1, maxOldOrders)) {
        auto victim = std::find_if(_oldOrderCache.begin(), _oldOrderCache.end(), [](const auto& o) { return !o->IsShowing; });
        if (victim == _oldOrderCache.end()) return;
        const int index = static_cast<int>(victim - _oldOrderCache.begin());
        if (auto* t = (*victim)->ModelTransform.Get()) scene().Destroy(&t->gameObject());
        _oldOrderCache.erase(victim);
        // Removing an entry before the cursor shifts the rest down. With the cursor at 5 and entry
        // 2 removed, 4 is the same order as before.
        if (index < _oldIndex) --_oldIndex;
    }
}

// ---------------------------------------------------------------- motion

host::Task<void> BlessingManager::ShowSteps() {
    host::Handle<BlessingManager> self(this);
    co_await ShowBlessingNewOrderInScene();
    if (self) co_await ShowBlessingOrderInScene();
}

host::Task<void> BlessingManager::ShowBlessingNewOrderInScene() {
    host::Handle<BlessingManager> self(this);
    const auto area = Area();
    if (_newOrderCache.empty() || !_checkNextNewer) co_return;
    // This flag admits one new order at a time. It is closed before the first suspension, so an
    // overlapping step cannot start the same head, and it reopens after a failed import or at the
    // end of the pass.
    _checkNextNewer = false;
    const bool portrait = Portrait();
    const float x = NewOrderPathX();
    const float f = portrait ? 1.0f : 2.0f;
    const std::uint64_t run = Run();
    auto head = _newOrderCache.front();
    if (!head->HasModel()) {
        co_await ImportOrder(head, run);
        if (!self || run != Run()) co_return;
        if (!head->HasModel()) {
            // An order whose creation never comes would hold back every order behind it.
            if (++headTries_ >= std::max(1, newOrderImportTries) && !_newOrderCache.empty() && _newOrderCache.front() == head) {
                headTries_ = 0;
                _newOrderCache.pop_front();
                _oldOrderCache.push_back(head);
                BoundOldOrders();
            }
            _checkNextNewer = true;
            co_return;
        }
    }
    headTries_ = 0;
    host::Transform* node = head->ModelTransform.Get();
    const host::Bounds box = head->Bounds();
    // The node returns to its stored position so that it matches box.center when scaled. The
    // completion callback repeats this with the same center and divides by f, which restores the
    // original scale.
    node->SetPosition(head->Position);
    Basic::BasicInputController::ScaleAround(*node, box.center, node->localScale() * f);
    const auto& s = Settings();
    const float ey = box.extents.y;
    const bool down = s.blessingModelMoveUpToDown;
    // Passes start and end half a model height outside the area. Moving down with YMax 5, YMin -5
    // and ey 1 goes from 6 to -6, and an end offset of 2 extends the target to -8. The duration is
    // taken from the 12 units between begin and end, so the offset adds distance but no time.
    const host::Vector3 begin = down ? host::Vector3(x, area.YMax + ey, 0) : host::Vector3(x, area.YMin - ey, 0);
    const host::Vector3 end = down ? host::Vector3(x, area.YMin - ey, 0) : host::Vector3(x, area.YMax + ey, 0);
    const float targetY = down ? end.y - s.blessingModelEndPositionOffset : end.y + s.blessingModelEndPositionOffset;
    node->SetPosition(begin);
    const float duration = std::abs(end.y - begin.y) / s.newerModelShowSpeed;
    host::Handle<host::Transform> nodeHandle(node);
    auto tween = host::tween::DOValue(
        *node, [nodeHandle] { return nodeHandle ? nodeHandle->position().y : 0.0f; },
        [nodeHandle](float y) {
            if (auto* t = nodeHandle.Get()) {
                auto p = t->position();
                t->SetPosition({p.x, y, p.z});
            }
        },
        targetY, duration);
    // A loop setting of zero or less becomes one pass, so the tween can finish and admit the next
    // new order.
    tween->SetEase(host::tween::Ease::Linear).SetLoops(std::max(1, s.newerModelShowLoop), host::tween::LoopType::Restart);
    tween->OnComplete([self, head, nodeHandle, f, begin, run] {
        auto* m = self.Get();
        auto* t = nodeHandle.Get();
        if (!m || !t || run != m->Run()) return;
        t->SetPosition(head->Position);
        Basic::BasicInputController::ScaleAround(*t, head->Bounds().center, t->localScale() / f);
        t->SetPosition(begin);
        // The head is removed only if it is still this order, since the queue may have changed
        // during the pass.
        if (!m->_newOrderCache.empty() && m->_newOrderCache.front() == head) m->_newOrderCache.pop_front();
        m->_oldOrderCache.push_back(head);
        m->BoundOldOrders();
        m->_checkNextNewer = true;
    });
    motions_.push_back(tween);
    std::erase_if(motions_, [](const host::tween::TweenPtr& t) { return !t->IsActive(); });
}

host::Task<void> BlessingManager::ShowBlessingOrderInScene() {
    host::Handle<BlessingManager> self(this);
    const auto area = Area();
    // A copy, because the cache can gain or lose entries while the import below is suspended.
    const auto orders = _oldOrderCache;
    if (orders.empty()) co_return;
    const int count = static_cast<int>(orders.size());
    if (_oldIndex >= count || _oldIndex < 0) _oldIndex = 0;
    const auto& s = Settings();
    if (!(_modelWillShowElapsedTime > s.blessingModelShowTimeInterval)) co_return;
    // The interval is spent from here on, even if the chosen order turns out to be on screen
    // already or fails to import.
    _modelWillShowElapsedTime = 0;
    const bool portrait = Portrait();
    const int lanes = PlayableChannelNum();
    int n = DrawLane(lanes);
    // In landscape a new order is drawn at twice the size around the middle border, reaching into
    // both lanes beside it, so of 8 lanes 4 becomes 3 and 5 becomes 6. In portrait lane 1 is given
    // up for lane 2.
    if (!_newOrderCache.empty()) {
        // Off the new-order path while a new order may be on it.
        if (portrait && n == 1) n = 2;
        else if (!portrait && n == lanes / 2) n = lanes / 2 - 1;
        else if (!portrait && n == lanes / 2 + 1) n = lanes / 2 + 2;
    }
    auto order = orders[_oldIndex];
    // The cursor moves on before the import, so an order that cannot be built does not block those
    // after it.
    if (++_oldIndex >= count) _oldIndex = 0;
    if (order->IsShowing) co_return;
    const std::uint64_t run = Run();
    if (!order->HasModel()) {
        co_await ImportOrder(order, run);
        if (!self || run != Run() || !order->HasModel()) co_return;
    }
    const float x = LaneX(n);
    // Marks the order as on screen, which stops a second pass from starting and keeps
    // BoundOldOrders from destroying the node in mid-motion.
    order->IsShowing = true;
    host::Transform* node = order->ModelTransform.Get();
    const float ey = order->Bounds().extents.y;
    const bool down = s.blessingModelMoveUpToDown;
    const host::Vector3 begin = down ? host::Vector3(x, area.YMax + ey, 0) : host::Vector3(x, area.YMin - ey, 0);
    const host::Vector3 end = down ? host::Vector3(x, area.YMin - ey, 0) : host::Vector3(x, area.YMax + ey, 0);
    const float targetY = down ? end.y - s.blessingModelEndPositionOffset : end.y + s.blessingModelEndPositionOffset;
    node->SetPosition(begin);
    host::Handle<host::Transform> nodeHandle(node);
    auto tween = host::tween::DOValue(
        *node, [nodeHandle] { return nodeHandle ? nodeHandle->position().y : 0.0f; },
        [nodeHandle](float y) {
            if (auto* t = nodeHandle.Get()) {
                auto p = t->position();
                t->SetPosition({p.x, y, p.z});
            }
        },
        targetY, std::abs(end.y - begin.y) / s.olderModelShowSpeed);
    tween->SetEase(host::tween::Ease::Linear);
    tween->OnComplete([order] { order->IsShowing = false; });
    motions_.push_back(tween);
    std::erase_if(motions_, [](const host::tween::TweenPtr& t) { return !t->IsActive(); });
}

// ---------------------------------------------------------------- clearing

void BlessingManager::KillMotions() {
    for (auto& t : motions_)
        if (t) t->Kill(false);
    motions_.clear();
}

void BlessingManager::ClearBlessingModels() {
    // Tweens end before the models they move are cleared.
    KillMotions();
    ClearModels();
}

void BlessingManager::ClearCollections() {
    _blessingCreationCache.clear();
    _newOrderCache.clear();
    _oldOrderCache.clear();
    // A pass cut off by a new run does not reopen this flag, as its callback returns early, so it
    // is reset here. The old-order cursor needs no reset because the show step brings it back into
    // range.
    _checkNextNewer = true;
    headTries_ = 0;
}

void BlessingManager::OnDestroy() {
    KillMotions();
    DisplayModeManager::OnDestroy();
    if (Instance == this) Instance = nullptr;
}

} // namespace Modes
