/*
 * Works out the colour of a pulsing outline and the geometry of wire frames. A WireFrame caches
 * its corner points as a mesh: mesh() rebuilds them when needed, and Segments() joins them into
 * line pairs according to the style. OutlineColorAt keeps no clock of its own, so the caller must
 * supply the seconds since the pulse began.
 */
#include "host/render/Components.h"

#include <cmath>

namespace host {

Color RenderSettings::ambientLight{0.32f, 0.33f, 0.36f, 1};

namespace {
Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
} // namespace

Color OutlineColorAt(const Outline& o, float seconds) {
    if (o.mode == Outline::Mode::Constant) return o.constantColor;
    const Color full = o.tweenColor;
    // A duration of zero or less also leaves here, before it could become a divisor.
    if (o.tweenRepeatCount == 0 || o.tweenDuration <= 0) return full;
    const float cycle = o.tweenDuration * 2;
    if (o.tweenRepeatCount > 0 && seconds >= cycle * static_cast<float>(o.tweenRepeatCount)) return full;
    // With a duration of 0.5 and 0.75 seconds gone, cycle is 1, phase 1.5 and t 0.5, giving an
    // alpha of 0.6 times the full one.
    const float phase = std::fmod(std::max(0.0f, seconds), cycle) / o.tweenDuration; // 0..2
    const float t = phase <= 1 ? phase : 2 - phase;
    // Smooth at both ends; the pulse starts faint.
    const Color faint = full.WithAlpha(full.a * 0.2f);
    return Mix(faint, full, t * t * (3 - 2 * t));
}

const std::shared_ptr<Mesh>& WireFrame::mesh() {
    // Size is not compared because SetSize drops the mesh itself; style and circleSegments are
    // public fields, so their last built values are checked here.
    if (mesh_ && meshStyle_ == style && meshSegments_ == circleSegments) return mesh_;
    auto m = std::make_shared<Mesh>();
    m->name = "WireFrame";
    const Vector3 h = size_ * 0.5f;
    if (style == WireFrameStyle::Circle) {
        const float r = std::max(h.x, h.y);
        // Fewer than three points would enclose nothing.
        const int n = std::max(3, circleSegments);
        for (int i = 0; i < n; ++i) {
            const float a = 2 * 3.14159265358979f * static_cast<float>(i) / static_cast<float>(n);
            m->vertices.emplace_back(r * std::cos(a), r * std::sin(a), 0);
        }
    } else {
        // Corner i has +x when bit 0 is set, +y for bit 1, +z for bit 2.
        for (int i = 0; i < 8; ++i)
            m->vertices.emplace_back((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    }
    // The mesh carries points and bounds but no faces; the lines come from Segments().
    m->SetTriangles({});
    m->RecalculateBounds();
    m->MarkChanged();
    meshStyle_ = style;
    meshSegments_ = circleSegments;
    mesh_ = std::move(m);
    return mesh_;
}

std::vector<std::pair<Vector3, Vector3>> WireFrame::Segments() {
    const auto& v = mesh()->vertices;
    std::vector<std::pair<Vector3, Vector3>> out;
    if (style == WireFrameStyle::Circle) {
        // The modulo joins the last point back to the first.
        for (std::size_t i = 0; i < v.size(); ++i) out.emplace_back(v[i], v[(i + 1) % v.size()]);
        return out;
    }
    // The two corners of an edge differ in one bit: the first four edges run along x, the next
    // four along y, the last four along z.
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (auto& e : edges) {
        const Vector3 a = v[static_cast<std::size_t>(e[0])], b = v[static_cast<std::size_t>(e[1])];
        switch (style) {
        case WireFrameStyle::CornerBox: {
            // At 0.5 the two pieces meet in the middle, so a larger fraction would only overlap
            // them.
            const float f = std::clamp(cornerFraction, 0.0f, 0.5f);
            out.emplace_back(a, a + (b - a) * f);
            out.emplace_back(b, b + (a - b) * f);
            break;
        }
        case WireFrameStyle::DashedBox: {
            const float len = glm::length(b - a);
            const float dash = dashLength > 0 ? dashLength : len;
            // A box flat in one axis has edges of zero length, which have no direction to divide
            // out.
            if (len <= 0) break;
            const Vector3 dir = (b - a) / len;
            // An edge of length 1 with dashes of 0.4 gives 0 to 0.4 and 0.8 to 1, the last one cut
            // at the corner.
            for (float s = 0; s < len; s += dash * 2) out.emplace_back(a + dir * s, a + dir * std::min(s + dash, len));
            break;
        }
        default:
            out.emplace_back(a, b);
        }
    }
    return out;
}

} // namespace host
