#pragma once
// Scene components the renderer draws: lights, the selection outline and wire frames.
#include <memory>
#include <utility>
#include <vector>

#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Outline.h"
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

// The colour of an outline (host::Outline) `seconds` after it was switched on
// or its repeat count last changed. Constant mode: the constant colour (its
// alpha fades it). Tween mode: a pulse from a faint to the full tween colour
// and back, each taking tweenDuration, tweenRepeatCount times (-1 without end);
// after the last pulse, and with a count of 0, the full tween colour.
Color OutlineColorAt(const Outline& outline, float seconds);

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
