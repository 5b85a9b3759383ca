/*
 * Runs values from a start to an end over time, one Tween object per value and one TweenRunner per
 * scene. The DO functions build a Tween from two closures, one that reads the start value and one
 * that writes a mix of start and end, and hand it to the runner. On each Update the runner calls
 * Advance, which counts down the delay, captures the start once, and then passes eased progress to
 * the writing closure. Both closures share the start value through a shared pointer, so capture
 * must run before the first write. Inactive tweens are dropped from the runner's list after the
 * pass.
 */
#include "host/tween/Tween.h"

#include <cmath>

#include "host/ui/Widgets.h"

namespace host::tween {

// Progress is clamped to 0..1 first, but the result may leave that range: OutBack at t = 0.5 gives
// about 1.09, so writers must accept factors above 1.
float Evaluate(Ease e, float t) {
    t = math::Clamp01(t);
    constexpr float pi = 3.14159265358979f;
    switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    // The two halves meet at 0.5: for t = 0.5 the second branch gives -1 + 3 * 0.5 = 0.5, the same
    // as 2 * 0.25.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
        const float u = t - 1;
        return u * u * u + 1;
    }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
    case Ease::InSine: return 1 - std::cos(t * pi / 2);
    case Ease::OutSine: return std::sin(t * pi / 2);
    case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
    case Ease::OutBack: {
        const float c1 = 1.70158f, c3 = c1 + 1, u = t - 1;
        return 1 + c3 * u * u * u + c1 * u * u;
    }
    }
    return t;
}

// The target is kept twice: the handle tells whether it still exists, the raw pointer is only
// compared by address when tweens are looked up for killing. A negative duration becomes 0.
Tween::Tween(const Tracked* target, float duration, std::function<void()> capture, std::function<void(float)> apply)
    : target_(const_cast<Tracked*>(target)), targetPtr_(target), duration_(std::max(0.0f, duration)),
      capture_(std::move(capture)), apply_(std::move(apply)) {}

bool Tween::Advance(float dt) {
    if (!active_) return false;
    if (!target_) {
        active_ = false;
        return false;
    }
    if (!started_) {
        if (delay_ > 0) {
            delay_ -= dt;
            if (delay_ > 0) return true;
            // The part of the frame left after the delay goes into the tween: with a delay of 0.1
            // and dt of 0.25, the tween starts at 0.15.
            dt = -delay_;
            delay_ = 0;
        }
        started_ = true;
        if (capture_) capture_();
    }
    elapsed_ += dt;
    // One long frame may finish several loops. With duration 1, three loops and 2.5 elapsed, the
    // end value is written twice and the third loop then stands at 0.5.
    for (;;) {
        const bool backwards = loopType_ == LoopType::Yoyo && (loopsDone_ % 2 == 1);
        // A zero duration also enters here, writes its value at t = 1 and falls through to the end
        // of the loop, which avoids a division by zero.
        if (duration_ <= 0 || elapsed_ < duration_) {
            const float t = duration_ <= 0 ? 1.0f : elapsed_ / duration_;
            apply_(Evaluate(ease_, backwards ? 1 - t : t));
            if (duration_ > 0) {
                if (onUpdate_) onUpdate_();
                return true;
            }
        }
        // This loop is over.
        apply_(backwards ? Evaluate(ease_, 0) : 1.0f);
        ++loopsDone_;
        // A loop count of 0 runs once, and a negative count never satisfies this test.
        if (loops_ >= 0 && loopsDone_ >= std::max(1, loops_)) {
            // Cleared before the callbacks, so that they see the tween as over and a Kill from
            // within them does nothing.
            active_ = false;
            if (onUpdate_) onUpdate_();
            if (onComplete_) {
                // The copy keeps the running function alive if the callback sets a new OnComplete
                // on this tween.
                auto cb = onComplete_;
                cb();
            }
            return false;
        }
        elapsed_ = duration_ > 0 ? elapsed_ - duration_ : 0;
        // Without this return, an endless tween of zero duration would never leave the loop; it
        // does one loop per call instead.
        if (duration_ <= 0) return true;
    }
}

// Completing needs a living target. If it is gone, the tween just stops and no callback is raised.
void Tween::Kill(bool complete) {
    if (!active_) return;
    if (complete && target_) {
        // A tween killed during its delay has not read its start yet, and the writing closure
        // needs it.
        if (!started_) {
            started_ = true;
            if (capture_) capture_();
        }
        // The end of the last loop: for an odd number of Yoyo loops that is the end value.
        const bool endsBack = loopType_ == LoopType::Yoyo && loops_ > 0 && loops_ % 2 == 0;
        // An endless Yoyo tween has no last loop and is completed at the end value.
        apply_(endsBack ? Evaluate(ease_, 0) : 1.0f);
        active_ = false;
        if (onComplete_) {
            auto cb = onComplete_;
            cb();
        }
        return;
    }
    active_ = false;
}

TweenRunner& TweenRunner::Of(Scene& scene) {
    if (GameObject* go = scene.FindRoot("[Tweens]"))
        if (auto* r = go->GetComponent<TweenRunner>()) return *r;
    return *scene.CreateGameObject("[Tweens]")->AddComponent<TweenRunner>();
}

// Callbacks may add or kill tweens, so the pass runs over a copy of the list. Added tweens first
// advance on the next Update, and ones killed earlier in the pass return at once from Advance.
void TweenRunner::Update() {
    const Time& t = scene().time();
    auto snapshot = tweens_;
    for (auto& tw : snapshot) tw->Advance(tw->unscaled_ ? t.unscaledDeltaTime : t.deltaTime);
    std::erase_if(tweens_, [](const TweenPtr& tw) { return !tw->IsActive(); });
}

int TweenRunner::Kill(const Tracked* target, bool complete) {
    int n = 0;
    auto snapshot = tweens_;
    for (auto& tw : snapshot)
        if (tw->IsActive() && tw->target() == target) {
            tw->Kill(complete);
            ++n;
        }
    std::erase_if(tweens_, [](const TweenPtr& tw) { return !tw->IsActive(); });
    return n;
}

int TweenRunner::KillAll(bool complete) {
    int n = 0;
    auto snapshot = tweens_;
    for (auto& tw : snapshot)
        if (tw->IsActive()) {
            tw->Kill(complete);
            ++n;
        }
    tweens_.clear();
    return n;
}

namespace {
// Exactly the end value at t = 1, so a finished tween lands where it was sent.
template <class T>
T Mix(T a, T b, float t) {
    return t == 1.0f ? b : a + (b - a) * t;
}
Color MixColor(Color a, Color b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

// The start lives in a shared pointer because the capture closure fills it later and the apply
// closure reads it on each step. The owner supplies only the scene; the target is what Kill
// compares.
template <class V, class Get, class Set>
TweenPtr Make(Component& owner, const Tracked* target, float duration, Get get, Set set, V to) {
    auto start = std::make_shared<V>();
    auto tw = std::make_shared<Tween>(
        target, duration, [start, get] { *start = get(); }, [start, set, to](float t) { set(Mix(*start, to, t)); });
    TweenRunner::Of(owner.scene()).Add(tw);
    return tw;
}
} // namespace

TweenPtr DOMove(Transform& t, Vector3 to, float d) {
    return Make(t, &t, d, [&t] { return t.position(); }, [&t](Vector3 v) { t.SetPosition(v); }, to);
}
TweenPtr DOLocalMove(Transform& t, Vector3 to, float d) {
    return Make(t, &t, d, [&t] { return t.localPosition(); }, [&t](Vector3 v) { t.SetLocalPosition(v); }, to);
}
TweenPtr DOScale(Transform& t, Vector3 to, float d) {
    return Make(t, &t, d, [&t] { return t.localScale(); }, [&t](Vector3 v) { t.SetLocalScale(v); }, to);
}
TweenPtr DOScale(Transform& t, float to, float d) { return DOScale(t, Vector3(to), d); }

// Rotations are interpolated on the sphere instead of per component. The unclamped form lets
// OutBack swing past the end rotation.
TweenPtr DOLocalRotate(Transform& t, Vector3 euler, float d) {
    auto start = std::make_shared<Quaternion>();
    const Quaternion end = math::Euler(euler);
    auto tw = std::make_shared<Tween>(
        &t, d, [start, &t] { *start = t.localRotation(); },
        [start, end, &t](float k) { t.SetLocalRotation(math::SlerpUnclamped(*start, end, k)); });
    TweenRunner::Of(t.scene()).Add(tw);
    return tw;
}

TweenPtr DOAnchorPos(ui::RectTransform& rt, Vector2 to, float d) {
    return Make(rt, &rt, d, [&rt] { return rt.anchoredPosition; }, [&rt](Vector2 v) { rt.anchoredPosition = v; }, to);
}
TweenPtr DOAnchorPosY(ui::RectTransform& rt, float to, float d) {
    // Only y is written, so x stays free for other code or another tween.
    return Make(rt, &rt, d, [&rt] { return rt.anchoredPosition.y; }, [&rt](float v) { rt.anchoredPosition.y = v; },
                to);
}
TweenPtr DOSizeDelta(ui::RectTransform& rt, Vector2 to, float d) {
    return Make(rt, &rt, d, [&rt] { return rt.sizeDelta; }, [&rt](Vector2 v) { rt.sizeDelta = v; }, to);
}
TweenPtr DOFade(ui::Graphic& g, float alpha, float d) {
    return Make(g, &g, d, [&g] { return g.color.a; }, [&g](float v) { g.color.a = v; }, alpha);
}
// All four channels are written, alpha included. If a DOFade runs on the same graphic, whichever
// tween advances later in the frame decides the alpha.
TweenPtr DOColor(ui::Graphic& g, Color to, float d) {
    auto start = std::make_shared<Color>();
    auto tw = std::make_shared<Tween>(
        &g, d, [start, &g] { *start = g.color; }, [start, to, &g](float k) { g.color = MixColor(*start, to, k); });
    TweenRunner::Of(g.scene()).Add(tw);
    return tw;
}
TweenPtr DOFade(ui::CanvasGroup& g, float alpha, float d) {
    return Make(g, &g, d, [&g] { return g.alpha; }, [&g](float v) { g.alpha = v; }, alpha);
}
TweenPtr DOFillAmount(ui::Image& image, float to, float d) {
    return Make(image, &image, d, [&image] { return image.fillAmount; }, [&image](float v) { image.fillAmount = v; },
                to);
}
// The component is also the kill target, so killing its tweens stops this one too, whatever the
// setter writes to.
TweenPtr DOValue(Component& owner, std::function<float()> get, std::function<void(float)> set, float to, float d) {
    return Make(owner, &owner, d, std::move(get), std::move(set), to);
}

// A component is looked up in its own scene, anything else in the current one. The runner is
// searched for without TweenRunner::Of, so a kill never creates one.
int Kill(const Tracked& target, bool complete) {
    Scene* s = Scene::Current();
    if (auto* c = dynamic_cast<const Component*>(&target)) s = &c->scene();
    if (!s) return 0;
    GameObject* go = s->FindRoot("[Tweens]");
    auto* r = go ? go->GetComponent<TweenRunner>() : nullptr;
    return r ? r->Kill(&target, complete) : 0;
}

} // namespace host::tween
