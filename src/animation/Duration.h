#pragma once
// A gap of the keyframe strip: the time between its two neighbouring slots,
// 0.02 s to 2.00 s in steps of 0.02 s, or a breaker ("∞") that cuts the
// animation. A finger moving up on the gap lengthens it, down shortens it; a
// tap steps once in the direction of the last step.
//
// Gap texts arrive from records (later from other people's creations), so
// reading one never trusts it: a finite number outside the range is clamped
// and anything else (a breaker, "nan", "inf", any other text) is a breaker.
// Numbers are read and written without the locale.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/Event.h"
#include "host/input/Gestures.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Animation {

inline constexpr float kMinGapSeconds = 0.02f;
inline constexpr float kMaxGapSeconds = 2.0f;
inline constexpr float kGapStep = 0.02f;
// What a breaker (or any text that is not a time) reads as.
inline constexpr float kBreakerSeconds = 2.02f;
inline constexpr std::string_view kBreakerText = "\xE2\x88\x9E"; // ∞

// The number before the text's last character, when it is a finite decimal number.
std::optional<float> ParseGapSeconds(std::string_view text);
// "{0:F2}s": two decimals, a decimal point, the letter s.
std::string FormatGapSeconds(float seconds);
// A gap text as this program keeps it: a time clamped to the range, or the breaker.
std::string NormalizeGapText(std::string_view text);
// One step of delta (+0.02 or -0.02) from a gap text.
std::string StepGapText(std::string_view text, float delta, bool enableBreaker);

class Duration final : public host::Cloneable<Duration> {
public:
    Duration() = default;
    Duration(const Duration& o) : Cloneable(o), showText(o.showText), IsBreaker(o.IsBreaker) {}

    host::Handle<host::ui::Text> showText; // the gap's value text
    bool IsBreaker = false;                // set by SetText only

    // Seconds: the time clamped to the range, or 2.02 for a breaker.
    float GetDurationTime() const;
    std::string GetText() const;
    void SetText(const std::string& text);
    // One step in a direction: +0.02 (up) or -0.02.
    void Step(bool up);

    // Touch handlers, subscribed to the gesture recogniser while enabled.
    void On_SwipeStart(const host::Gesture& g);
    void On_Swipe(const host::Gesture& g);
    void On_SimpleTap(const host::Gesture& g);
    void On_SwipeEnd(const host::Gesture& g);

    bool Active() const { return _active; }
    bool Up() const { return _up; }
    float SwipeDistance() const { return _swipeDistance; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCloned(const host::CloneMap& map) override { showText = map.Remap(showText); }

private:
    host::Handle<host::ui::RectTransform> _rectTransform;
    bool _active = false;
    bool _up = true;
    float _swipeDistance = 0;
    float _height = 0;
    std::vector<std::pair<host::Event<const host::Gesture&>*, host::Event<const host::Gesture&>::Id>> subscriptions_;
};

} // namespace Animation
