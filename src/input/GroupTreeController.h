#pragma once
// The group button of the tool bar (one per orientation): with several
// objects selected it groups them into a new group, with a single group
// selected it dissolves it, otherwise it is shown disabled and explains
// itself with a tip.
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Basic {

class GroupTreeController final : public host::Component {
public:
    static inline GroupTreeController* Instance = nullptr;

    host::Handle<host::ui::Button> portraitGroupButton, landscapeGroupButton;
    std::string groupSprite, ungroupSprite; // picture files of the button
    host::Color normalColor = host::Color::White();
    host::Color disableColor{1, 1, 1, 0.4f};

    bool _allowExecutingClickEvent = false;
    bool _group = true;

    // TipsController.TipError(type, align, seconds); the scene connects it.
    std::function<void(int type, int align, float seconds)> tipError;
    static constexpr int kGroupInstruction = 5; // LocalizedType.GroupInstruction
    static constexpr int kAlignTop = 0;         // Align.Top

    // The buttons' action.
    void Execute();

    void RegisterInstance() override { Instance = this; }
    void Update() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    // The button state from the selection as it is now.
    void RefreshState();
    void Paint(const host::Color& tint, const std::string* sprite);
};

} // namespace Basic
