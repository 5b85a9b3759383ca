/*
 * Drives the user-facing feedback: tips, dialogs, the loading spinner, the search indicator and a
 * progress bar. Tips given as a phrase or as literal text meet in one routine that places the
 * text, colours it and fades it in and out. The spinner is run by coroutines that may overlap and
 * may outlive the controller, so they share a counter and a frame stamp in it and reach it through
 * a handle. Widgets are looked up at each use, and a missing one skips its part.
 */
#include "frame/TipsController.h"

#include <cmath>

#include "frame/LocalizationController.h"
#include "host/services/Clipboard.h"
#include "host/services/Services.h"
#include "host/tween/Tween.h"

namespace Common {

namespace tw = host::tween;

void TipsController::Awake() {
    if (auto* t = tipTxt.Get()) tipLocalize_ = t->gameObject().GetComponent<host::LocalizedText>();
    // Without a loading image this handle stays empty, and spinner routines keep time without
    // turning anything.
    if (auto* l = loading.Get()) loadingRect_ = host::ui::RectOf(l->gameObject());
}

void TipsController::TipOk(LocalizedType localizedType, Align align, float duration) {
    DoTipAnim(localizedType, okColor, align, duration);
}

void TipsController::TipError(LocalizedType localizedType, Align align, float duration) {
    DoTipAnim(localizedType, errorColor, align, duration);
}

void TipsController::DoTipAnim(LocalizedType localizedType, host::Color color, Align align, float duration) {
    std::optional<std::string> path;
    // Without a LocalizationController the path stays unset, so ShowTip falls back to the empty
    // literal.
    if (auto* loc = LocalizationController::Instance) path = loc->PhrasePath(localizedType);
    ShowTip(std::move(path), {}, color, align, duration);
}

void TipsController::TipOkText(const std::string& text, Align align, float duration) {
    ShowTip(std::nullopt, text, okColor, align, duration);
}

void TipsController::TipErrorText(const std::string& text, Align align, float duration) {
    ShowTip(std::nullopt, text, errorColor, align, duration);
}

void TipsController::ShowTip(std::optional<std::string> path, const std::string& literal, host::Color color, Align align,
                             float duration) {
    host::ui::Text* text = tipTxt.Get();
    if (!text) return;
    if (auto* rt = host::ui::RectOf(text->gameObject())) {
        // Measured before the anchors change, since a rectangle's size can depend on them.
        const float h = rt->rect().height;
        const float x = rt->anchoredPosition.x;
        switch (align) {
        case Align::Top:
            // The anchors span the parent's width along its top edge. A text 40 high is then
            // offset by -40, one height down; Bottom mirrors this with +40, and x is kept.
            rt->anchorMin = {0, 1};
            rt->anchorMax = {1, 1};
            rt->anchoredPosition = {x, -h};
            break;
        case Align::Center:
            rt->anchorMin = {0, 0.5f};
            rt->anchorMax = {1, 0.5f};
            rt->anchoredPosition = {x, 0};
            break;
        case Align::Bottom:
            rt->anchorMin = {0, 0};
            rt->anchorMax = {1, 0};
            rt->anchoredPosition = {x, h};
            break;
        }
        // Only the rectangle's tweens: a running fade of an earlier tip goes on.
        tw::Kill(*rt);
    }
    // Noted before the move, so the later test does not rest on a moved-from optional.
    const bool phrase = path.has_value();
    // A literal passes an unset path here and is written afterwards, so it has the last word on
    // the text.
    if (auto* l = tipLocalize_.Get()) l->SetPhrasePath(std::move(path));
    if (!phrase) text->text = literal;
    text->color = color;
    host::Handle<host::ui::Text> target(text);
    // The duration covers each fade, so a tip of duration 1 takes about two seconds in all. The
    // callback holds a handle because the text may be gone by the time the first fade completes.
    tw::DOFade(*text, 1, duration)->OnComplete([target, duration] {
        if (auto* t = target.Get()) tw::DOFade(*t, 0, duration);
    });
}

void TipsController::Confirm(const std::string& tip, std::function<void()> onSubmit, std::function<void()> onCancel) {
    // Without a confirm window neither callback is run.
    if (auto* w = confirmWindow.Get()) w->Show(tip, std::move(onSubmit), std::move(onCancel));
}

void TipsController::ShowAlertWindow() { ShowAlertWindow("当前账号已在其它设备登录"); }

void TipsController::ShowAlertWindow(const std::string& tips) {
    if (auto* w = alertWindow.Get()) w->ShowAlert(tips);
}

// The routine is static and takes a handle because it runs on the caller's component and can
// outlive this controller.
host::Routine TipsController::Loading(float maxDuration) { return SpinnerRoutine(host::Handle<TipsController>(this), maxDuration); }

namespace {
// Counts one running spinner routine for its whole life, however it ends
// (its time is up, StopLoading, or its owner went away mid-way), and hides
// the spinner when the last one ends.
struct SpinnerClaim {
    host::Handle<TipsController> self;
    host::Handle<host::GameObject> spinner;
    // Points into the controller, so it may be used only while self is valid.
    int* count;
    SpinnerClaim(host::Handle<TipsController> s, host::GameObject* go, int* c) : self(s), spinner(go), count(c) {
        ++*count;
        if (auto* g = spinner.Get()) g->SetActive(true);
    }
    ~SpinnerClaim() {
        // Comes first because the counter went away with the controller.
        if (!self) return;
        // With two routines running, the first to end takes the count from 2 to 1 and leaves the
        // spinner visible; the second reaches 0 and hides it.
        if (--*count > 0) return;
        if (auto* g = spinner.Get()) g->SetActive(false);
    }
    // A copy would lower the count a second time for one increment.
    SpinnerClaim(const SpinnerClaim&) = delete;
    SpinnerClaim& operator=(const SpinnerClaim&) = delete;
};
} // namespace

host::Routine TipsController::SpinnerRoutine(host::Handle<TipsController> self, float maxDuration) {
    TipsController* tc = self.Get();
    if (!tc) co_return;
    host::ui::Image* image = tc->loading.Get();
    SpinnerClaim claim(self, image ? &image->gameObject() : nullptr, &tc->loadingRoutines_);
    // StopLoading leaves the flag false; without this, the next routine would end on its first
    // pass.
    tc->_loading = true;
    float t = 0;
    for (;;) {
        // Looked up again on every pass, since the controller may be destroyed while the routine
        // waits for a frame.
        tc = self.Get();
        if (!tc || !tc->_loading) break;
        t += tc->scene().time().deltaTime;
        // With a limit of 0.8 and frames of 0.5 seconds, the first pass goes on at 0.5 and the
        // second ends at 1.0.
        if (t > maxDuration) break;
        // Two routines at once turn the spinner once per frame, not twice.
        const long frame = tc->scene().time().frameCount;
        if (auto* rt = tc->loadingRect_.Get(); rt && frame != tc->lastSpinFrame_) {
            tc->lastSpinFrame_ = frame;
            rt->transform().Rotate({0, 0, -static_cast<float>(tc->deltaRotation)});
        }
        co_await host::NextFrame();
    }
}

std::string TipsController::ProgressText(float progress) {
    // Whole percent, halves away from zero.
    const double v = std::round(static_cast<double>(progress) * 100.0);
    // 0.125 becomes 12.5, rounds to 13 and reads "13%".
    return std::to_string(static_cast<long long>(v == 0 ? 0 : v)) + "%";
}

void TipsController::SetProgress(float fill, const std::string& text) {
    if (auto* bar = fakeProgressBar.Get()) bar->fillAmount = fill;
    if (auto* t = fakeProgressText.Get()) t->text = text;
}

void TipsController::StartProgressBar() {
    if (auto* p = fakeProgressPanel.Get()) p->gameObject().SetActive(true);
    // Clears whatever an earlier run left in the bar and text.
    SetProgress(0, "0%");
}

void TipsController::UpdateProgressBar(float progress) { SetProgress(progress, ProgressText(progress)); }

void TipsController::StopProgressBar() {
    if (auto* p = fakeProgressPanel.Get()) p->gameObject().SetActive(false);
    SetProgress(0, "0%");
}

void TipsController::StartSearching() {
    if (auto* s = searchLoading.Get()) s->gameObject().SetActive(true);
}

void TipsController::StopSearching() {
    // Searches are not counted as spinner routines are: one stop hides the indicator however many
    // starts came before.
    if (auto* s = searchLoading.Get()) s->gameObject().SetActive(false);
}

void TipsController::CopyTextToClipboard(const std::string& text) {
    DoTipAnim(LocalizedType::QQCopyTextToClipboard, okColor, Align::Top, 1);
    host::Services::clipboard().SetText(text);
}

} // namespace Common
