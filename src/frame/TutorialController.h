#pragma once
// The tutorial: a page view of animated hints the editing screen opens by
// itself once per installation, on the first frame the terms allow use.
#include <functional>
#include <string>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"

namespace Common {

// One page of the tutorial and the hint shown over the screen for it.
class TutorialItem final : public host::Cloneable<TutorialItem> {
public:
    host::Handle<host::GameObject> animator;
    host::Vector2 anchoredPosition{};
    host::Vector3 localRotation{}; // Euler angles, degrees

    // Hides last's hint (when there is one), shows this page's hint at its
    // place and returns this item.
    TutorialItem* ShowAnimator(TutorialItem* lastTutorial = nullptr);

    void OnCloned(const host::CloneMap& map) override { animator = map.Remap(animator); }
};

// Marks where the page indicator sits; no behaviour of its own.
class ItemIndicator final : public host::Cloneable<ItemIndicator> {};

class TutorialController final : public host::Component {
public:
    static inline TutorialController* Instance = nullptr;
    static constexpr const char* GuideKey = "GuideHelp";

    host::Handle<host::GameObject> tutorialPanel;
    host::Handle<host::ui::PageView> horizontalScrollSnap;
    bool needHelp = true;
    // While this says a panel that must come first is showing (the terms of
    // use), the tutorial does not open by itself.
    std::function<bool()> blockedBy;

    void Open();
    void ShowAnimator();
    void Close();
    bool HasWatchedTheTutorial() const;
    bool IsShown() const;

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void Update() override;

private:
    host::Handle<TutorialItem> lastTutorial_;
};

} // namespace Common
