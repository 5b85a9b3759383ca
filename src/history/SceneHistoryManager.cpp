/*
 * Steps through recorded edits held in a fixed ring. queryIndex_ marks the newest edit still done
 * and insertIndex_ the newest recorded one, so the slots after the first, up to the second, hold
 * what can be redone. Recording brings both to the same slot, while undo and redo move only
 * queryIndex_. Discarded commands stay in their slots in cleared form, so a filled slot alone does
 * not permit a step.
 */
#include "history/SceneHistoryManager.h"

#include <algorithm>

#include "input/BasicInputController.h"

namespace Basic {

void SceneHistoryManager::Awake() {
    AllocateRing();
    BindButtons();
}

// capacity must not change after this, because Next, Prev and Live index the ring by it.
void SceneHistoryManager::AllocateRing() {
    // With one slot an undone edit would look like the newest done one.
    capacity = std::max(2, capacity);
    histories_.clear();
    histories_.resize(static_cast<std::size_t>(capacity));
}

void SceneHistoryManager::BindButtons() {
    if (buttonsBound_) return;
    buttonsBound_ = true;
    host::Handle<SceneHistoryManager> self(this);
    auto bind = [&](host::ui::Button* button, void (SceneHistoryManager::*op)()) {
        if (!button) return;
        button->onClick.AddListener([self, op] {
            if (auto* h = self.Get()) (h->*op)();
        });
    };
    bind(portraitBackButton.Get(), &SceneHistoryManager::GoBack);
    bind(portraitAheadButton.Get(), &SceneHistoryManager::GoAhead);
    // A layout that shows one button in both orientations must not undo twice per tap.
    if (landscapeBackButton != portraitBackButton) bind(landscapeBackButton.Get(), &SceneHistoryManager::GoBack);
    if (landscapeAheadButton != portraitAheadButton) bind(landscapeAheadButton.Get(), &SceneHistoryManager::GoAhead);
}

bool SceneHistoryManager::Live(int k) const {
    if (k < 0 || k >= capacity) return false;
    auto& c = histories_[static_cast<std::size_t>(k)];
    return c && !c->IsCleared();
}

void SceneHistoryManager::AddCommand(std::unique_ptr<Cmd::Command> command) {
    if (!command) return;
    if (histories_.empty()) AllocateRing();
    // Every undone command after the current position is discarded.
    for (int k = queryIndex_; k != insertIndex_;) {
        // With insertIndex_ 5 and queryIndex_ 2, slots 3, 4 and 5 are cleared and the new command
        // then goes into slot 3.
        k = Next(k);
        if (auto& c = histories_[static_cast<std::size_t>(k)]) c->Clear();
    }
    queryIndex_ = Next(queryIndex_);
    if (auto& c = histories_[static_cast<std::size_t>(queryIndex_)]) c->Clear(); // the oldest, when full
    histories_[static_cast<std::size_t>(queryIndex_)] = std::move(command);
    insertIndex_ = queryIndex_;
    Changed.Invoke();
}

bool SceneHistoryManager::CanGoBack() const {
    if (histories_.empty() || !histories_[0] || queryIndex_ < 0) return false;
    if (queryIndex_ == insertIndex_) return Live(queryIndex_);
    // In a full ring the oldest edit stays done: stepping off it would bring queryIndex_ onto
    // insertIndex_, which reads as nothing undone. With capacity 10 and slots 0 to 9 filled, nine
    // undos lead to slot 0, whose Prev is 9, and a tenth is refused.
    return Prev(queryIndex_) != insertIndex_ && Live(queryIndex_);
}

bool SceneHistoryManager::CanGoAhead() const {
    if (histories_.empty() || !histories_[0] || queryIndex_ == insertIndex_) return false;
    return Live(Next(queryIndex_));
}

void SceneHistoryManager::GoBack() {
    if (!CanGoBack()) return;
    const int old = queryIndex_;
    // From slot 0 this is -1 until Undo returns; the wrap to the last slot below still leaves slot
    // 0 as the next one to redo.
    queryIndex_ = queryIndex_ - 1;
    histories_[static_cast<std::size_t>(old)]->Undo();
    if (queryIndex_ < 0) queryIndex_ = capacity - 1;
    RecalcRotateCenter();
    Changed.Invoke();
}

void SceneHistoryManager::GoAhead() {
    if (!CanGoAhead()) return;
    const int k = Next(queryIndex_);
    histories_[static_cast<std::size_t>(k)]->Redo();
    queryIndex_ = k;
    RecalcRotateCenter();
    Changed.Invoke();
}

void SceneHistoryManager::Reset() {
    for (auto& c : histories_) {
        // Clear has to come before the release, since destroying a command does not remove its
        // objects from the bin.
        if (c) c->Clear();
        c.reset();
    }
    insertIndex_ = queryIndex_ = -1;
    Changed.Invoke();
}

void SceneHistoryManager::RecalcRotateCenter() {
    if (auto* input = BasicInputController::Instance) input->ReCalcRotateCenter();
}

void SceneHistoryManager::Update() {
    backInteractable_ = CanGoBack();
    aheadInteractable_ = CanGoAhead();
    for (auto* b : {portraitBackButton.Get(), landscapeBackButton.Get()})
        if (b) b->interactable = backInteractable_;
    for (auto* b : {portraitAheadButton.Get(), landscapeAheadButton.Get()})
        if (b) b->interactable = aheadInteractable_;
}

} // namespace Basic
