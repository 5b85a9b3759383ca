#pragma once
// Tweens: values that move towards a target over time, driven by the frame
// loop. A tween starts at its first frame (after its delay), reading the
// target's value then; it ends after its loops, raising OnComplete. Killing
// stops it where it is, or jumps it to its end (and raises OnComplete) when
// asked to complete. A tween whose target is destroyed ends silently.
#include <functional>
#include <memory>
#include <vector>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace host::ui {
class RectTransform;
class Graphic;
class CanvasGroup;
class Image;
} // namespace host::ui

namespace host::tween {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine, OutBack };
enum class LoopType { Restart, Yoyo };

float Evaluate(Ease ease, float t);

class Tween : public std::enable_shared_from_this<Tween> {
public:
    Tween& SetEase(Ease e) {
        ease_ = e;
        return *this;
    }
    // loops: how many times to run (-1 without end); Yoyo runs every second loop backwards.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
        loops_ = loops;
        loopType_ = type;
        return *this;
    }
    Tween& SetDelay(float seconds) {
        delay_ = seconds;
        return *this;
    }
    // Runs on real time, unaffected by the time scale.
    Tween& SetUpdate(bool unscaled) {
        unscaled_ = unscaled;
        return *this;
    }
    Tween& OnComplete(std::function<void()> cb) {
        onComplete_ = std::move(cb);
        return *this;
    }
    Tween& OnUpdate(std::function<void()> cb) {
        onUpdate_ = std::move(cb);
        return *this;
    }

    void Kill(bool complete = false);
    bool IsActive() const { return active_; }
    float duration() const { return duration_; }
    const Tracked* target() const { return targetPtr_; }

    // Advances by dt seconds; false once the tween is over.
    bool Advance(float dt);

    // Built by the DO functions below.
    Tween(const Tracked* target, float duration, std::function<void()> capture, std::function<void(float)> apply);

private:
    Handle<Tracked> target_;
    const Tracked* targetPtr_;
    float duration_;
    std::function<void()> capture_;
    std::function<void(float)> apply_;
    std::function<void()> onComplete_, onUpdate_;
    Ease ease_ = Ease::OutQuad;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    float delay_ = 0;
    bool unscaled_ = false;
    bool started_ = false;
    bool active_ = true;
    float elapsed_ = 0;
    int loopsDone_ = 0;
    friend class TweenRunner;
};

using TweenPtr = std::shared_ptr<Tween>;

// Drives the tweens of one scene; made on first use.
class TweenRunner final : public Cloneable<TweenRunner> {
public:
    static TweenRunner& Of(Scene& scene);
    void Add(TweenPtr t) { tweens_.push_back(std::move(t)); }
    void Update() override;
    int Kill(const Tracked* target, bool complete);
    int KillAll(bool complete);
    std::size_t activeCount() const { return tweens_.size(); }

private:
    std::vector<TweenPtr> tweens_;
};

// Tweens of transforms.
TweenPtr DOMove(Transform& t, Vector3 to, float duration);
TweenPtr DOLocalMove(Transform& t, Vector3 to, float duration);
TweenPtr DOScale(Transform& t, Vector3 to, float duration);
TweenPtr DOScale(Transform& t, float to, float duration);
// Local rotation to the Euler angles, the shortest way round.
TweenPtr DOLocalRotate(Transform& t, Vector3 euler, float duration);
// Tweens of widgets.
TweenPtr DOAnchorPos(ui::RectTransform& rt, Vector2 to, float duration);
TweenPtr DOAnchorPosY(ui::RectTransform& rt, float to, float duration);
TweenPtr DOSizeDelta(ui::RectTransform& rt, Vector2 to, float duration);
TweenPtr DOFade(ui::Graphic& g, float alpha, float duration);
TweenPtr DOColor(ui::Graphic& g, Color to, float duration);
TweenPtr DOFade(ui::CanvasGroup& g, float alpha, float duration);
TweenPtr DOFillAmount(ui::Image& image, float to, float duration);
// Any float of a component: read at the start, written every frame.
TweenPtr DOValue(Component& owner, std::function<float()> get, std::function<void(float)> set, float to, float duration);

// Kills every tween of the target; returns how many.
int Kill(const Tracked& target, bool complete = false);

} // namespace host::tween
