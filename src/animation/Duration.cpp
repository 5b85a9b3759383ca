/*
 * Turns gap texts into clamped seconds and back, and lets a finger on a gap change its value. The
 * text widget holds the value: a step parses its text, adds the delta and writes the result back
 * through SetText, which also refreshes IsBreaker. The handlers listen to shared gesture events
 * while the object is enabled. A touch start on the gap must come first, because the swipe, tap
 * and end handlers return while _active is false.
 */
#include "animation/Duration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "animation/KeyframeController.h"
#include "animation/VideoController.h"
#include "frame/SettingController.h"

namespace Animation {

namespace {

// The text without its last character (a whole UTF-8 character).
std::string_view WithoutLast(std::string_view text) {
    if (text.empty()) return text;
    // Steps back over UTF-8 continuation bytes to the start of the last character. For the
    // three-byte breaker, end goes 2, 1, 0 and nothing is left, so ParseGapSeconds finds no number
    // in it.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void StopPlayWithReset() {
    if (auto* video = VideoController::Instance) video->StopPlay(true);
}

} // namespace

std::optional<float> ParseGapSeconds(std::string_view text) {
    // Fewer than two characters never hold a number and its unit.
    if (text.size() < 2) return std::nullopt;
    const std::string_view number = WithoutLast(text);
    if (number.empty()) return std::nullopt;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (*first == '+') ++first; // from_chars takes no plus sign
    float v = 0;
    auto [p, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The whole number part must be consumed: "1.5xs" stops at the x and is refused. from_chars
    // accepts "nan" and "inf", hence the isfinite test.
    if (ec != std::errc() || p != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string FormatGapSeconds(float seconds) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 2);
    if (ec != std::errc()) return std::string(kBreakerText);
    return std::string(buf, p) + "s";
}

std::string NormalizeGapText(std::string_view text) {
    auto v = ParseGapSeconds(text);
    if (!v) return std::string(kBreakerText);
    return FormatGapSeconds(std::clamp(*v, kMinGapSeconds, kMaxGapSeconds));
}

std::string StepGapText(std::string_view text, float delta, bool enableBreaker) {
    auto v = ParseGapSeconds(text);
    // A breaker counts as 2.02, so one step down gives 2.00s. One step up stays above the maximum
    // and gives the breaker again, or 2.00s when breakers are off.
    const float now = v ? std::clamp(*v, kMinGapSeconds, kMaxGapSeconds) : kBreakerSeconds;
    // In single precision, as the gap times are: 1.98 + 0.02 is exactly 2.
    float t = now + delta;
    if (t > kMaxGapSeconds) {
        if (enableBreaker) return std::string(kBreakerText);
        t = kMaxGapSeconds;
    }
    t = std::max(t, kMinGapSeconds);
    return FormatGapSeconds(t);
}

float Duration::GetDurationTime() const {
    auto v = ParseGapSeconds(GetText());
    return v ? std::clamp(*v, kMinGapSeconds, kMaxGapSeconds) : kBreakerSeconds;
}

std::string Duration::GetText() const {
    auto* t = showText.Get();
    return t ? t->text : std::string();
}

void Duration::SetText(const std::string& text) {
    IsBreaker = !ParseGapSeconds(text).has_value();
    if (auto* t = showText.Get()) t->text = text;
}

void Duration::Step(bool up) {
    auto* settings = Config::SettingController::Instance;
    // Without a settings controller breakers are off, and stepping up stops at 2.00s.
    const bool breakers = settings && settings->enableAnimationBreaker;
    SetText(StepGapText(GetText(), up ? kGapStep : -kGapStep, breakers));
}

void Duration::Awake() {
    _rectTransform = host::ui::RectOf(gameObject());
    if (auto* r = _rectTransform.Get()) _height = r->rect().height;
}

void Duration::On_SwipeStart(const host::Gesture& g) {
    auto* timeline = KeyframeController::Instance;
    // Each enabled gap receives the same touches, so the hit test picks the one under the finger.
    // A sideways drag of the strip takes precedence.
    if (!g.isOverGui || (timeline && timeline->HorizontalDrag) || !g.IsOverUIElement(&gameObject())) return;
    StopPlayWithReset();
    _active = true;
    transform().SetLocalScale(host::Vector3(1.4f));
}

void Duration::On_Swipe(const host::Gesture& g) {
    if (!_active) return;
    const float dx = g.deltaPosition.x, dy = g.deltaPosition.y;
    // Mostly sideways movement is ignored. A resting finger (0, 0) passes, because equal amounts
    // are not refused, and reaches the last branch below.
    if (std::abs(dx) > std::abs(dy)) return;
    constexpr float eps = std::numeric_limits<float>::denorm_min();
    if (dy > eps) {
        // The distance grows only while the direction holds. After an earlier upward move, two
        // more of 5 and 3 add 8; a move down then sets it to 0.
        _swipeDistance = _up ? _swipeDistance + std::abs(dy) : 0;
        _up = true;
        StopPlayWithReset();
        Step(true);
    } else if (dy < -eps) {
        _swipeDistance = !_up ? _swipeDistance + std::abs(dy) : 0;
        _up = false;
        StopPlayWithReset();
        Step(false);
    } else if (_swipeDistance > _height * 0.5f) {
        StopPlayWithReset();
        Step(_up);
    }
}

void Duration::On_SimpleTap(const host::Gesture&) {
    if (!_active) return;
    StopPlayWithReset();
    Step(_up);
}

void Duration::On_SwipeEnd(const host::Gesture&) {
    if (!_active) return;
    _active = false;
    transform().SetLocalScale(host::Vector3(1));
}

void Duration::OnEnable() {
    // The listeners hold a handle instead of this, so a call that arrives after the gap is gone
    // does nothing.
    host::Handle<Duration> self(this);
    auto add = [&](host::Event<const host::Gesture&>& e, void (Duration::*handler)(const host::Gesture&)) {
        subscriptions_.emplace_back(&e, e.AddListener([self, handler](const host::Gesture& g) {
            if (auto* s = self.Get()) (s->*handler)(g);
        }));
    };
    add(host::Gestures::onTouchStart, &Duration::On_SwipeStart);
    add(host::Gestures::onTouchDown, &Duration::On_Swipe);
    add(host::Gestures::onSimpleTap, &Duration::On_SimpleTap);
    add(host::Gestures::onDoubleTap, &Duration::On_SimpleTap);
    add(host::Gestures::onTouchUp, &Duration::On_SwipeEnd);
}

void Duration::OnDisable() {
    for (auto& [event, id] : subscriptions_) event->RemoveListener(id);
    subscriptions_.clear();
    _active = false;
}

} // namespace Animation
