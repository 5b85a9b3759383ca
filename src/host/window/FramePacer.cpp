/*
 * Walks the active part of a scene, folds the values that shape its picture into one 64-bit hash,
 * and compares that with the previous frame's hash to decide whether to draw. Scan starts with the
 * screen size and lets Visit recurse from the roots; the same walk raises a flag for things that
 * change with no change in the scene. The two free functions and ShouldDraw share this walk and
 * differ in which result they keep. WaitForNextFrame uses only the clock and the due time, so it
 * doesn't depend on the drawing decision.
 */
#include "host/window/FramePacer.h"

#include <cstring>
#include <string>
#include <thread>

#include "host/core/Screen.h"
#include "host/mesh/Mesh.h"
#include "host/render/Components.h"
#include "host/scene/Camera.h"
#include "host/scene/Outline.h"
#include "host/ui/Widgets.h"

namespace host::window {
namespace {

// Each byte is XORed in and the state then multiplied, so the order of the Add calls counts, and
// moving one changes every print.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the raw bytes of v, so T should be a plain value without padding. A pointer adds its
    // address, not what it points at.
    template <class T>
    void Add(const T& v) {
        Bytes(&v, sizeof v);
    }
    void Add(const std::string& s) {
        // The length goes first so that neighbouring strings can't blur: "ab" then "c" differs
        // from "a" then "bc".
        Add(s.size());
        Bytes(s.data(), s.size());
    }
    void AddColor(Color c) {
        Add(c.r);
        Add(c.g);
        Add(c.b);
        Add(c.a);
    }
};

void Visit(const GameObject& go, Hasher& h, bool& animated) {
    // An inactive object drops its whole subtree from the print, so switching it on or off changes
    // the hash.
    if (!go.activeSelf()) return;
    h.Add(&go);
    for (const auto& comp : go.Components()) {
        const Component* c = comp.get();
        if (!c->enabled()) continue;
        if (auto* r = dynamic_cast<const MeshRenderer*>(c)) {
            if (auto* f = go.GetComponent<MeshFilter>(); f && f->sharedMesh) {
                h.Add(f->sharedMesh.get());
                // The version shows a mesh edited in place, where the pointer stays the same.
                h.Add(f->sharedMesh->version());
            }
            for (const auto& m : r->sharedMaterials) {
                // Added before the null test, so emptying a material slot still changes the print.
                h.Add(m.get());
                if (!m) continue;
                h.AddColor(m->color);
                h.Add(m->renderMode);
                h.Add(m->texturePath);
            }
        } else if (auto* cam = dynamic_cast<const Camera*>(c)) {
            h.Add(cam->fieldOfView);
            h.Add(cam->orthographic);
            h.Add(cam->orthographicSize);
            h.AddColor(cam->backgroundColor);
            h.Add(cam->rect);
            h.Add(cam->cullingMask);
        } else if (auto* light = dynamic_cast<const Light*>(c)) {
            h.AddColor(light->color);
            h.Add(light->intensity);
        } else if (auto* o = dynamic_cast<const Outline*>(c)) {
            h.Add(o);
            h.AddColor(o->constantColor);
            h.Add(o->width);
            if (o->mode == Outline::Mode::Tween) animated = true;
        } else if (auto* rt = dynamic_cast<const ui::RectTransform*>(c)) {
            // With every ancestor's values in the print too, these fix the rectangle on screen.
            h.Add(rt->anchorMin);
            h.Add(rt->anchorMax);
            h.Add(rt->pivot);
            h.Add(rt->anchoredPosition);
            h.Add(rt->sizeDelta);
        } else if (auto* img = dynamic_cast<const ui::Image*>(c)) {
            h.AddColor(img->EffectiveColor());
            h.Add(img->texture.get());
            h.Add(img->spritePath);
            h.Add(img->fillMethod);
            h.Add(img->fillAmount);
        } else if (auto* t = dynamic_cast<const ui::Text*>(c)) {
            h.Add(t->text);
            h.AddColor(t->EffectiveColor());
            h.Add(t->fontSize);
            h.Add(t->alignment);
        } else if (auto* cv = dynamic_cast<const ui::Canvas*>(c)) {
            h.Add(cv->referenceResolution);
            h.Add(cv->matchWidthOrHeight);
            h.Add(cv->sortingOrder);
            h.Add(cv->overrideSorting);
        } else if (auto* g = dynamic_cast<const ui::CanvasGroup*>(c)) {
            h.Add(g->alpha);
        } else if (auto* field = dynamic_cast<const ui::InputField*>(c)) {
            if (field->isFocused()) animated = true;
        }
    }
    // Local poses along the whole path fix every world pose, without computing one.
    const Transform& t = go.transform();
    h.Add(t.localPosition());
    h.Add(t.localRotation());
    h.Add(t.localScale());
    // Children are hashed in list order, so reordering siblings counts as a change.
    for (const auto& child : go.children()) Visit(*child, h, animated);
}

} // namespace

namespace {
std::uint64_t Scan(const Scene& scene, bool& animated) {
    Hasher h;
    h.Add(Screen::width);
    h.Add(Screen::height);
    for (const auto& r : scene.roots()) Visit(*r, h, animated);
    return h.h;
}
} // namespace

std::uint64_t FrameSignature(const Scene& scene) {
    bool animated = false;
    return Scan(scene, animated);
}

bool AnimatesByItself(const Scene& scene) {
    bool animated = false;
    Scan(scene, animated);
    return animated;
}

bool FramePacer::ShouldDraw(const Scene& scene, bool inputArrived) {
    // The scan runs and last_ is stored even when input alone forces the draw. With prints A, B
    // (input), B, the second frame draws and the quiet third is skipped.
    bool animated = false;
    const std::uint64_t signature = Scan(scene, animated);
    const bool draw = first_ || inputArrived || animated || signature != last_;
    // Needed because last_ starts at 0, which a real print could equal.
    first_ = false;
    last_ = signature;
    ++(draw ? drawn_ : skipped_);
    return draw;
}

void FramePacer::WaitForNextFrame() {
    // With a frame time of 16667 µs and next_ moved to 16667, waking at 20000 returns at once and
    // keeps the beat at 33334; at 40000, past 33334, next_ becomes 40000.
    next_ += frameTime_;
    const auto now = Clock::now();
    // Late by more than a frame: start the beat again from now instead of rushing.
    if (now > next_ + frameTime_) next_ = now;
    else std::this_thread::sleep_until(next_);
}

} // namespace host::window
