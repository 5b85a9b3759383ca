#pragma once
// Scene components the renderer draws: lights, the selection outline and wire frames.
#include <memory>
#include <utility>
#include <vector>

#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"

namespace host {

enum class LightType { Directional, Point };

// A light; a directional light shines along its object's forward (+Z) axis.
class Light final : public Cloneable<Light> {
public:
    LightType type = LightType::Directional;
    Color color = Color::White();
    float intensity = 1;
    float range = 10; // point lights only
};

// Scene-wide lighting values.
struct RenderSettings {
    static Color ambientLight;
};

// Outlines the silhouette of the renderers on its object and below it. Shown
// while the component is enabled. In constant mode the outline has
// constantColor (its alpha fades it); in tween mode it pulses between
// tweenColorFrom and tweenColorTo, tweenRepeatCount times (-1: without end,
// 0: not at all, showing tweenColorFrom). Changing the repeat count restarts
// the pulse.
class OutlineHighlighter final : public Cloneable<OutlineHighlighter> {
public:
    enum class Mode { Constant, Tween };
    Mode mode = Mode::Constant;
    Color constantColor{1.0f, 0.75f, 0.1f, 1.0f};
    Color tweenColorFrom{1.0f, 0.75f, 0.1f, 0.2f};
    Color tweenColorTo{1.0f, 0.75f, 0.1f, 1.0f};
    float tweenDuration = 0.6f; // seconds for one way of the pulse
    int tweenRepeatCount = -1;
    // Drawn over everything in front of it.
    bool overlay = false;
    float width = 3; // pixels

    // The colour to draw this frame.
    Color CurrentColor() const;
    // Seconds into the pulse.
    float tweenTime() const { return tweenTime_; }

    void OnEnable() override { RestartTween(); }
    void Update() override;
    void RestartTween() {
        tweenTime_ = 0;
        seenRepeatCount_ = tweenRepeatCount;
    }

private:
    float tweenTime_ = 0;
    int seenRepeatCount_ = -1;
};

// A wire frame drawn with lines: a box of `size` centred on its object (whole
// edges, corners only or dashed) or a circle of diameter max(size.x, size.y)
// in its object's XY plane. mesh() holds the frame's corners (the eight box
// corners, or the circle's points) in the object's local space.
enum class WireFrameStyle { Box = 0, CornerBox = 1, DashedBox = 2, Circle = 3 };

class WireFrame final : public Cloneable<WireFrame> {
public:
    WireFrame() = default;
    WireFrame(const WireFrame& o)
        : Cloneable(o), style(o.style), color(o.color), lineWidth(o.lineWidth), overlay(o.overlay),
          cornerFraction(o.cornerFraction), dashLength(o.dashLength), circleSegments(o.circleSegments),
          size_(o.size_) {}

    WireFrameStyle style = WireFrameStyle::Box;
    Color color = Color::White();
    float lineWidth = 2; // pixels
    bool overlay = true; // drawn over the shapes
    float cornerFraction = 0.25f; // corner box: part of each edge drawn at both ends
    float dashLength = 0.05f;     // dashed box: world length of a dash and of a gap
    int circleSegments = 64;

    Vector3 size() const { return size_; }
    void SetSize(Vector3 s) {
        size_ = s;
        mesh_.reset();
    }
    // Corner points in local space; rebuilt when the size or style changed.
    const std::shared_ptr<Mesh>& mesh();
    // The lines to draw, in local space.
    std::vector<std::pair<Vector3, Vector3>> Segments();

private:
    Vector3 size_{1};
    std::shared_ptr<Mesh> mesh_;
    WireFrameStyle meshStyle_ = WireFrameStyle::Box;
    int meshSegments_ = 0;
};

} // namespace host
