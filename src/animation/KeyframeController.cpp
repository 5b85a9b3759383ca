/*
 * Builds the keyframe strip from templates under one panel, and writes it to and rebuilds it from
 * a creation record. The panel's children run slot, gap, slot and so on, with the add button last.
 * ScrollList, DurationList and _pageCount describe the same strip and must change together. A
 * rebuild empties the panel and the lists, creates slots and gaps in order, then adds the button
 * and sets the panel's width.
 */
#include "animation/KeyframeController.h"

#include <cmath>

#include "animation/ItemAdder.h"
#include "scene/PlayerController.h"
#include "scene/SaveModel.h"

namespace Animation {

using Creation::Model::SaveModel;

namespace {

host::Color LabelColor(bool hasData) {
    auto* player = Basic::PlayerController::Instance;
    if (!player) return host::Color::White();
    return hasData ? player->dataColor : player->emptyColor;
}

bool Finite(host::Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

void KeyframeController::Awake() {
    if (auto* p = parent.Get()) _horizontalLayoutGroup = p->gameObject().GetComponent<host::ui::HorizontalLayoutGroup>();
}

// Slot names count from 1, while gap names use the 0-based indices on both sides: the gap between
// the first two slots ends in "-01".
std::string KeyframeController::SlotName(int number) const {
    return (model ? model->gameObject().name() : std::string("Keyframe")) + "-" + std::to_string(number);
}

std::string KeyframeController::GapName(int left, int right) const {
    return (durationModel ? durationModel->gameObject().name() : std::string("Duration")) + "-" + std::to_string(left) +
           std::to_string(right);
}

// A missing template or layout group counts as zero width or spacing.
float KeyframeController::Cell() const {
    float width = 0;
    if (model)
        if (auto* r = host::ui::RectOf(model->gameObject())) width = r->sizeDelta.x;
    const float spacing = _horizontalLayoutGroup ? _horizontalLayoutGroup->spacing : 0;
    return width + spacing;
}

KeyframeItem* KeyframeController::Slot(int index) const {
    // Out-of-range indices give null, so the zoom methods accept an index that has no slot.
    if (index < 0 || index >= static_cast<int>(ScrollList.size())) return nullptr;
    auto* r = ScrollList[index].RectTransformObject.Get();
    return r ? r->gameObject().GetComponent<KeyframeItem>() : nullptr;
}

KeyframeItem* KeyframeController::CreateSlot(int itemId, const std::string& name, const std::string& label) {
    auto* panel = parent.Get();
    if (!model || !panel) return nullptr;
    host::GameObject* go = scene().Instantiate(model->gameObject(), &panel->transform());
    go->SetName(name);
    go->transform().SetLocalScale(host::Vector3(1));
    go->SetActive(true);
    auto* item = go->GetComponent<KeyframeItem>();
    item->OnScrollInit(itemId);
    item->SetLabel(label);
    // Callers pass the next free index as itemId, which keeps a slot's place in ScrollList equal
    // to its CountId. Slot relies on that.
    ScrollList.push_back({host::ui::RectOf(*go), itemId});
    return item;
}

Duration* KeyframeController::CreateGap(const std::string& name) {
    auto* panel = parent.Get();
    if (!durationModel || !panel) return nullptr;
    host::GameObject* go = scene().Instantiate(durationModel->gameObject(), &panel->transform());
    go->SetName(name);
    go->SetActive(true);
    auto* gap = go->GetComponent<Duration>();
    // Gap i sits between slots i and i + 1, so the order of creation matters.
    DurationList.emplace_back(gap);
    return gap;
}

void KeyframeController::CreateAddButton() {
    auto* panel = parent.Get();
    if (!addButton || !panel) return;
    host::GameObject* go = scene().Instantiate(addButton->gameObject(), &panel->transform());
    go->SetName(addButton->gameObject().name());
    go->SetActive(true);
    go->transform().SetAsLastSibling();
    _tempAddButton = host::ui::RectOf(*go);
}

// Empties the panel but not ScrollList and DurationList, which still refer to the removed objects.
// The caller has to clear them before building again.
void KeyframeController::ClearPanel() {
    auto* panel = parent.Get();
    if (!panel) return;
    // Deactivated at once (their touch handlers and the layout let go of
    // them now), destroyed at the end of the frame.
    for (auto* c : panel->transform().Children()) {
        c->gameObject().SetActive(false);
        scene().Destroy(&c->gameObject());
        c->gameObject().SetName(c->name() + " (removed)");
    }
    _tempAddButton.Reset();
}

void KeyframeController::ApplyWidthRule(int slots, bool moveToHalf) {
    auto* panel = parent.Get();
    if (!panel) return;
    // With a slot width of 100 and spacing of 20 a cell is 120, so four slots give 120 x 2 x 5 =
    // 1200, and moveToHalf puts x at 600.
    const float width = Cell() * 2 * static_cast<float>(slots + 1);
    panel->SetSizeWithCurrentAnchors(0, width);
    if (moveToHalf) panel->anchoredPosition.x = width * 0.5f;
}

// Does not remove children already in the panel; Deserialize calls ClearPanel before coming here.
void KeyframeController::InitStart() {
    _pageCount = pageCount;
    ScrollList.clear();
    DurationList.clear();
    if (auto* p = parent.Get()) _horizontalLayoutGroup = p->gameObject().GetComponent<host::ui::HorizontalLayoutGroup>();
    auto* player = Basic::PlayerController::Instance;
    for (int i = 0; i < _pageCount; ++i) {
        if (auto* slot = CreateSlot(i, SlotName(i + 1), std::to_string(i + 1)))
            // A fresh strip over existing snapshots (a record without a strip) still shows which slots hold one.
            slot->SetLabelColor(LabelColor(player && player->HasPlayer(i)));
        // There is one gap fewer than slots: four slots get the gaps 0-1, 1-2 and 2-3.
        if (i < _pageCount - 1) CreateGap(GapName(i, i + 1));
    }
    CreateAddButton();
    ApplyWidthRule(_pageCount, true);
}

void KeyframeController::AddOneItem() {
    const int n = _pageCount;
    // The gap comes before its slot to keep the strip alternating. With four slots this adds the
    // gap 3-4, then slot index 4 with the label 5.
    CreateGap(GapName(n - 1, n));
    if (auto* slot = CreateSlot(n, SlotName(n + 1), std::to_string(n + 1))) slot->SetLabelColor(LabelColor(false));
    _pageCount = n + 1;
    ApplyWidthRule(n + 1, false);
    // The new gap and slot were created after the button, so it has to be moved back to the end.
    if (auto* b = _tempAddButton.Get()) b->transform().SetAsLastSibling();
    // The width has just grown by two cells; the panel moves left by one.
    if (auto* panel = parent.Get()) panel->anchoredPosition.x -= Cell();
}

std::vector<int> KeyframeController::GetAnimationBreakers() const {
    std::vector<int> out;
    // The results are gap indices: a 2 means the animation is cut between slots 2 and 3. Gaps
    // whose object is gone are skipped.
    for (std::size_t i = 0; i < DurationList.size(); ++i)
        if (auto* d = DurationList[i].Get(); d && d->IsBreaker) out.push_back(static_cast<int>(i));
    return out;
}

void KeyframeController::ZoomIn(int nowItemId, int lastItemId, float scaleTimes) {
    // The previous slot is reset first, so when both ids are the same the slot still ends up
    // enlarged.
    if (auto* last = Slot(lastItemId)) last->transform().SetLocalScale(host::Vector3(1));
    if (auto* now = Slot(nowItemId)) now->transform().SetLocalScale(host::Vector3(scaleTimes, scaleTimes, 1));
}

void KeyframeController::ZoomOut(int nowItemId) {
    if (auto* now = Slot(nowItemId)) now->transform().SetLocalScale(host::Vector3(1));
}

void KeyframeController::ZoomOut() {
    for (std::size_t i = 0; i < ScrollList.size(); ++i) ZoomOut(static_cast<int>(i));
}

void KeyframeController::Serialize(SaveModel& record) const {
    // The autosave record gets no voice copy of its own.
    if (record.id != Creation::Model::AutosaveId && hooks.saveVoiceTrack) hooks.saveVoiceTrack(record.id + ".es");
    if (auto* panel = parent.Get()) {
        record.panelPosition = host::Vector3(panel->anchoredPosition.x, panel->anchoredPosition.y, 0);
        record.width = panel->rect().width;
    }
    auto* player = Basic::PlayerController::Instance;
    record.itemModels.clear();
    for (auto& k : ScrollList) {
        // A slot whose object is gone still writes an entry, with an empty name, so that later
        // entries keep their index. The gap loop below skips missing objects instead.
        auto* r = k.RectTransformObject.Get();
        record.itemModels.push_back({r ? r->gameObject().name() : std::string(), std::to_string(k.CountId + 1),
                                     player && player->HasPlayer(k.CountId)});
    }
    record.durationModels.clear();
    for (auto& h : DurationList)
        if (auto* d = h.Get()) record.durationModels.push_back({d->GetText(), d->gameObject().name()});
}

// Replaces the current strip with the record's; a null record gives a fresh one. The old children
// go first in either case.
void KeyframeController::Deserialize(const SaveModel* record) {
    ClearPanel();
    if (!record) {
        ScrollList.clear();
        DurationList.clear();
        InitStart();
        return;
    }
    // Runs before the check for empty slots, so a local creation's voice is loaded even when its
    // strip has to be built fresh.
    if (record->Type == Gallery::GalleryType::Local && record->id != Creation::Model::AutosaveId && hooks.loadVoiceTrack)
        hooks.loadVoiceTrack(record->id + ".es");
    ScrollList.clear();
    DurationList.clear();
    if (record->itemModels.empty()) {
        // A record without slots would leave a strip with nothing to tap: it gets a fresh one.
        InitStart();
        return;
    }
    if (auto* p = parent.Get()) _horizontalLayoutGroup = p->gameObject().GetComponent<host::ui::HorizontalLayoutGroup>();
    const int n = static_cast<int>(record->itemModels.size());
    for (int k = 0; k < n; ++k) {
        const auto& entry = record->itemModels[k];
        if (auto* slot = CreateSlot(k, entry.name, entry.seq)) slot->SetLabelColor(LabelColor(entry.hasData));
        // Gap texts are normalised before use: "9.00s" becomes "2.00s", and "abc" becomes a
        // breaker. A record with as many gaps as slots also gets one after the last slot; entries
        // beyond that are not read.
        if (k < static_cast<int>(record->durationModels.size())) {
            const auto& gap = record->durationModels[k];
            if (auto* d = CreateGap(gap.name)) d->SetText(NormalizeGapText(gap.duration));
        } else if (k < n - 1) {
            // Fewer gaps than the slots need: the missing ones take the template's time, so
            // every pair of neighbouring slots has a gap for playback to read.
            CreateGap(GapName(k, k + 1));
        }
    }
    _pageCount = n;
    CreateAddButton();
    auto* panel = parent.Get();
    if (!panel) return;
    // A NaN or infinite size or position would break the layout, so the width rule replaces both
    // values when either is not finite.
    if (std::isfinite(record->width) && Finite(record->panelPosition)) {
        panel->SetSizeWithCurrentAnchors(0, record->width);
        panel->anchoredPosition = {record->panelPosition.x, record->panelPosition.y};
    } else {
        ApplyWidthRule(n, true);
    }
}

} // namespace Animation
