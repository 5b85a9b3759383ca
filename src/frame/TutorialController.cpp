/*
 * Opens a paged tutorial by itself until it has been closed once, and shows the hint that belongs
 * to the current page. Update waits until nothing blocks the tutorial and then opens it; closing
 * stores a preference key whose presence stops the automatic opening in later runs. The item shown
 * last is remembered so that its hint can be hidden on a page change or on closing.
 */
#include "frame/TutorialController.h"

#include <ctime>
#include <iomanip>
#include <sstream>

#include "frame/SettingController.h"
#include "host/prefs/Preferences.h"

namespace Common {

TutorialItem* TutorialItem::ShowAnimator(TutorialItem* lastTutorial) {
    // Hiding comes before showing: when both items are the same or share one hint object, it ends
    // up active.
    if (lastTutorial)
        if (auto* hint = lastTutorial->animator.Get()) hint->SetActive(false);
    if (auto* hint = animator.Get()) {
        hint->SetActive(true);
        if (auto* rect = hint->GetComponent<host::ui::RectTransform>()) rect->anchoredPosition = anchoredPosition;
        hint->transform().SetLocalRotation(host::math::Euler(localRotation));
    }
    return this;
}

void TutorialController::Awake() {
    if (HasWatchedTheTutorial()) needHelp = false;
}

void TutorialController::Update() {
    if (!needHelp) return;
    auto* settings = Config::SettingController::Instance;
    // A missing SettingController does not hold the tutorial back.
    if (settings && !settings->AllowUseApplication()) return;
    // While blocked, needHelp stays true and the check repeats on the next update.
    if (blockedBy && blockedBy()) return;
    // Cleared before opening, so the tutorial opens by itself only once.
    needHelp = false;
    Open();
}

void TutorialController::Open() {
    if (auto* panel = tutorialPanel.Get()) panel->SetActive(true);
    ShowAnimator();
}

void TutorialController::ShowAnimator() {
    auto* view = horizontalScrollSnap.Get();
    if (!view) return;
    const auto pages = view->pages();
    const int current = view->CurrentPage();
    if (current < 0 || current >= static_cast<int>(pages.size())) return;
    TutorialItem* item = nullptr;
    // Only the first item on the page is used.
    for (auto* c : pages[current]->gameObject().GetComponentsInChildren<TutorialItem>(true)) {
        item = c;
        break;
    }
    if (!item) return;
    // A page without a hint keeps the previous page's hint from lingering.
    if (auto* last = lastTutorial_.Get(); last && last != item && !item->animator)
        if (auto* hint = last->animator.Get()) hint->SetActive(false);
    lastTutorial_ = item->ShowAnimator(lastTutorial_.Get());
}

void TutorialController::Close() {
    if (auto* panel = tutorialPanel.Get()) panel->SetActive(false);
    auto& prefs = host::Preferences::Instance();
    // A later close keeps the time of the first one. The stored text looks like "2025-03-01
    // 09:05:07", but HasWatchedTheTutorial tests only that the key exists.
    if (!prefs.HasKey(GuideKey)) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::ostringstream text;
        text << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
        prefs.SetString(GuideKey, text.str());
        prefs.Save();
    }
    if (auto* last = lastTutorial_.Get())
        if (auto* hint = last->animator.Get()) hint->SetActive(false);
    // Forgets the item so that the next opening starts with no previous hint.
    lastTutorial_ = {};
}

bool TutorialController::HasWatchedTheTutorial() const { return host::Preferences::Instance().HasKey(GuideKey); }

bool TutorialController::IsShown() const {
    auto* panel = tutorialPanel.Get();
    // An active panel under a hidden parent counts as not shown.
    return panel && panel->activeInHierarchy();
}

} // namespace Common
