#pragma once
// The ring of recent edits, undone and redone from the back and ahead buttons.
#include <memory>
#include <vector>

#include "history/Command.h"
#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Basic {

class SceneHistoryManager final : public host::Component {
public:
    static inline SceneHistoryManager* Instance = nullptr;

    int capacity = 10;

    int InsertIndex() const { return insertIndex_; }
    int QueryIndex() const { return queryIndex_; }
    const Cmd::Command* Slot(int k) const { return histories_.at(static_cast<std::size_t>(k)).get(); }

    void AddCommand(std::unique_ptr<Cmd::Command> command);
    void GoBack();
    void GoAhead();
    void Reset();

    // Fired after every recorded edit, undo, redo and reset: the scene may differ
    // from what was last written.
    host::Event<> Changed;

    // The button rule; GoBack and GoAhead follow it too, so a button state
    // and what pressing it does never disagree.
    bool CanGoBack() const;
    bool CanGoAhead() const;
    // The state the buttons were given this frame.
    bool BackInteractable() const { return backInteractable_; }
    bool AheadInteractable() const { return aheadInteractable_; }

    // The undo and redo buttons of both orientations, bound to GoBack and
    // GoAhead when the scene is created and given the rule's state every frame.
    host::Handle<host::ui::Button> portraitBackButton, landscapeBackButton;
    host::Handle<host::ui::Button> portraitAheadButton, landscapeAheadButton;

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;

private:
    int Next(int k) const { return k + 1 >= capacity ? 0 : k + 1; }
    int Prev(int k) const { return k - 1 < 0 ? capacity - 1 : k - 1; }
    // A slot whose command has not been cleared.
    bool Live(int k) const;
    void RecalcRotateCenter();
    void AllocateRing();
    void BindButtons();

    std::vector<std::unique_ptr<Cmd::Command>> histories_;
    int insertIndex_ = -1;
    int queryIndex_ = -1;
    bool backInteractable_ = false;
    bool aheadInteractable_ = false;
    bool buttonsBound_ = false;
};

} // namespace Basic
