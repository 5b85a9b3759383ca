/*
 * Turns a named calligraphy stroke into one closed outline. StrokeRegions finds the name in Table,
 * SamplePath flattens the path into points that each carry a width, and Outline offsets those
 * points to both sides, has Unfold cut out the folds and closes the ends with round caps. The
 * finished loop must pass LoopsAreSimple before it is returned. The only shared state is the
 * constant table, so each call works its outline out afresh.
 */
#include "scene/shapes/Strokes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

#include "scene/shapes/Triangulate.h"

namespace Basic::Shapes {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// One step of a stroke path: move to, line to, or a quadratic curve through a control point.
struct Op {
    // 'M', 'L' or 'Q'; SamplePath treats whatever is neither 'M' nor 'L' as a curve.
    char kind;
    // The control point cx, cy is read for 'Q' alone and stays zero otherwise. w is a factor on
    // the stroke's width, not a length.
    float cx, cy, x, y, w;
};
Op M(float x, float y, float w) { return {'M', 0, 0, x, y, w}; }
Op L(float x, float y, float w) { return {'L', 0, 0, x, y, w}; }
Op Q(float cx, float cy, float x, float y, float w) { return {'Q', cx, cy, x, y, w}; }

struct StrokeDef {
    // Must be lower case, because it is compared with a key that has been lowered.
    const char* name;
    // Has to begin with an M, since the other steps continue from the last sample. Consecutive
    // points must differ, because Outline normalises the difference between neighbouring samples.
    std::vector<Op> path;
};

// Paths in a unit square (y up), written as a hand moves the brush. The third number
// is the brush width at that point relative to the stroke's width: a press at the
// start, a swell at turns, a taper into hooks and falling tails.
const std::vector<StrokeDef>& Table() {
    // Built once, on the first call; the language makes that initialisation thread-safe.
    static const std::vector<StrokeDef> table = {
        {"dian", {M(-0.12f, 0.22f, 0.45f), Q(0.06f, 0.12f, 0.1f, -0.14f, 1.7f)}},
        {"heng", {M(-0.45f, 0.0f, 1.15f), Q(0.0f, 0.05f, 0.45f, 0.03f, 1.25f)}},
        {"shu", {M(0.0f, 0.45f, 1.2f), L(0.0f, -0.45f, 0.35f)}},
        {"pie", {M(0.2f, 0.45f, 1.15f), Q(0.12f, -0.12f, -0.35f, -0.45f, 0.12f)}},
        {"na", {M(-0.35f, 0.45f, 0.35f), Q(-0.02f, 0.0f, 0.22f, -0.3f, 1.6f), L(0.45f, -0.36f, 0.2f)}},
        {"ti", {M(-0.35f, -0.18f, 1.3f), L(0.35f, 0.2f, 0.12f)}},
        {"shuwan",
         {M(-0.3f, 0.45f, 1.15f), L(-0.3f, -0.12f, 1.0f), Q(-0.3f, -0.35f, -0.08f, -0.35f, 1.0f),
          L(0.42f, -0.35f, 1.15f)}},
        {"shuwangou",
         {M(-0.32f, 0.45f, 1.15f), L(-0.32f, -0.12f, 1.0f), Q(-0.32f, -0.35f, -0.1f, -0.35f, 1.0f),
          L(0.3f, -0.35f, 1.05f), L(0.36f, -0.05f, 0.12f)}},
        {"hengzhe", {M(-0.4f, 0.4f, 1.1f), L(0.25f, 0.4f, 1.3f), L(0.2f, -0.45f, 0.9f)}},
        {"hengzhewangou",
         {M(-0.45f, 0.4f, 1.1f), L(-0.05f, 0.4f, 1.3f), L(-0.1f, -0.14f, 1.0f), Q(-0.12f, -0.38f, 0.1f, -0.38f, 1.0f),
          L(0.32f, -0.38f, 1.05f), L(0.4f, -0.08f, 0.12f)}},
        {"shugou", {M(0.1f, 0.45f, 1.15f), L(0.1f, -0.33f, 1.05f), L(-0.16f, -0.18f, 0.12f)}},
        {"hengzhegou",
         {M(-0.4f, 0.4f, 1.1f), L(0.3f, 0.4f, 1.3f), L(0.28f, -0.33f, 1.05f), L(0.04f, -0.18f, 0.12f)}},
        {"shuzhezhegou",
         {M(-0.35f, 0.45f, 1.1f), L(-0.35f, 0.05f, 1.0f), L(0.25f, 0.05f, 1.25f), L(0.25f, -0.33f, 1.05f),
          L(0.02f, -0.18f, 0.12f)}},
        {"shuzhe", {M(-0.3f, 0.45f, 1.1f), L(-0.3f, -0.35f, 1.0f), L(0.42f, -0.35f, 1.15f)}},
        {"piedian", {M(0.05f, 0.45f, 1.1f), L(-0.25f, -0.05f, 0.9f), L(0.32f, -0.35f, 1.35f)}},
        {"shuti", {M(-0.2f, 0.45f, 1.1f), L(-0.2f, -0.35f, 1.05f), L(0.32f, -0.02f, 0.12f)}},
        {"hengzheti",
         {M(-0.4f, 0.4f, 1.1f), L(0.04f, 0.4f, 1.3f), L(0.04f, -0.35f, 1.05f), L(0.42f, -0.06f, 0.12f)}},
        {"wangou", {M(-0.05f, 0.45f, 1.1f), Q(0.28f, 0.05f, 0.0f, -0.35f, 1.0f), L(-0.22f, -0.2f, 0.12f)}},
        {"xiegou", {M(-0.35f, 0.45f, 1.1f), Q(0.0f, -0.05f, 0.35f, -0.4f, 1.0f), L(0.4f, -0.1f, 0.12f)}},
        {"wogou", {M(-0.45f, 0.15f, 0.5f), Q(-0.1f, -0.42f, 0.3f, -0.25f, 1.15f), L(0.08f, -0.02f, 0.12f)}},
        {"henggou", {M(-0.42f, 0.1f, 1.1f), L(0.35f, 0.1f, 1.3f), L(0.12f, -0.14f, 0.12f)}},
        {"hengpiewangou",
         {M(-0.3f, 0.45f, 1.1f), L(0.1f, 0.45f, 1.25f), L(-0.1f, 0.18f, 0.85f), Q(0.34f, 0.02f, 0.0f, -0.36f, 1.0f),
          L(-0.22f, -0.24f, 0.12f)}},
        {"hengzhezhezhegou",
         {M(-0.4f, 0.45f, 1.1f), L(0.05f, 0.45f, 1.25f), L(-0.06f, 0.1f, 0.9f), L(0.3f, 0.1f, 1.2f),
          L(0.26f, -0.36f, 1.05f), L(0.02f, -0.22f, 0.12f)}},
        {"hengzhewan",
         {M(-0.4f, 0.4f, 1.1f), L(-0.05f, 0.4f, 1.3f), L(-0.08f, -0.14f, 1.0f), Q(-0.1f, -0.35f, 0.12f, -0.35f, 1.0f),
          L(0.42f, -0.35f, 1.15f)}},
        {"piezhe", {M(0.05f, 0.45f, 1.1f), L(-0.3f, -0.1f, 0.95f), L(0.36f, 0.02f, 0.45f)}},
        {"hengpie", {M(-0.35f, 0.4f, 1.1f), L(0.3f, 0.4f, 1.3f), Q(0.0f, -0.1f, -0.4f, -0.45f, 0.12f)}},
        {"hengzhezhepie",
         {M(-0.35f, 0.45f, 1.1f), L(0.15f, 0.45f, 1.25f), L(-0.05f, 0.12f, 0.9f), L(0.3f, 0.12f, 1.25f),
          Q(0.02f, -0.2f, -0.4f, -0.45f, 0.12f)}},
        {"shuzhepie",
         {M(-0.15f, 0.45f, 1.1f), L(-0.3f, 0.05f, 0.95f), L(0.25f, 0.05f, 1.25f), Q(0.0f, -0.2f, -0.35f, -0.45f, 0.12f)}},
        {"hengzhezhe", {M(-0.4f, 0.4f, 1.1f), L(0.0f, 0.4f, 1.3f), L(0.0f, -0.1f, 1.0f), L(0.42f, -0.1f, 1.15f)}},
        {"hengzhezhezhe",
         {M(-0.42f, 0.42f, 1.1f), L(-0.02f, 0.42f, 1.3f), L(-0.02f, 0.0f, 1.0f), L(0.34f, 0.0f, 1.25f),
          L(0.3f, -0.42f, 0.9f)}},
        {"shuzhezhe", {M(-0.35f, 0.45f, 1.1f), L(-0.35f, 0.0f, 1.0f), L(0.3f, 0.0f, 1.25f), L(0.3f, -0.45f, 0.9f)}},
        {"hengxiegou",
         {M(-0.42f, 0.4f, 1.1f), L(0.0f, 0.4f, 1.3f), Q(0.1f, -0.1f, 0.35f, -0.4f, 1.0f), L(0.42f, -0.1f, 0.12f)}},
        {"hengzhewangou_deformed",
         {M(-0.3f, 0.45f, 1.1f), L(0.05f, 0.45f, 1.3f), L(0.0f, -0.05f, 1.0f), Q(-0.02f, -0.38f, 0.2f, -0.38f, 1.0f),
          L(0.38f, -0.38f, 1.05f), L(0.45f, -0.12f, 0.12f)}},
    };
    return table;
}

// A point on the centre line with the full width there; Outline halves it to get the offset.
struct Sample {
    Vector2 p;
    float w;
};

// Flattens the steps into samples. With brush off, each width factor is replaced by 1, so the
// whole path has the one given width.
std::vector<Sample> SamplePath(const std::vector<Op>& ops, float width, bool brush) {
    std::vector<Sample> s;
    const auto W = [&](float f) { return width * (brush ? f : 1.0f); };
    for (const Op& op : ops) {
        const Vector2 to(op.x, op.y);
        if (op.kind == 'M') {
            s.push_back({to, W(op.w)});
            continue;
        }
        // A copy, not a reference: push_back below may move the storage, and the interpolation
        // needs the step's start to stay fixed.
        const Sample from = s.back();
        const float w1 = W(op.w);
        if (op.kind == 'L') {
            // A line of constant width needs only its end point. A changing width is spread over
            // steps of at most about 0.08: the brush "shu" is 0.9 long, 0.9 / 0.08 = 11.25, so it
            // gets 12 steps while its width falls from 0.144 to 0.042.
            const int n = from.w == w1 ? 1 : std::max(1, static_cast<int>(std::ceil(glm::length(to - from.p) / 0.08f)));
            for (int i = 1; i <= n; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(n);
                s.push_back({from.p + (to - from.p) * t, from.w + (w1 - from.w) * t});
            }
        } else {
            const Vector2 c(op.cx, op.cy);
            const int n = 12;
            // Starts at 1 because the point at t = 0 is already the last sample. The position
            // follows the quadratic Bezier formula while the width changes linearly in t.
            for (int i = 1; i <= n; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(n);
                s.push_back({(1 - t) * (1 - t) * from.p + 2 * (1 - t) * t * c + t * t * to, from.w + (w1 - from.w) * t});
            }
        }
    }
    return s;
}

// The direction turned a quarter counter-clockwise: moving along +x, left is +y.
Vector2 Left(Vector2 d) { return {-d.y, d.x}; }

// Solves a + r * t = c + q * u and accepts t and u from 0 to 1, ends included. Parallel segments,
// even overlapping ones, count as not meeting. x is written only on success.
bool Intersect(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Vector2& x) {
    const Vector2 r = b - a, q = d - c;
    const float den = r.x * q.y - r.y * q.x;
    if (std::abs(den) < 1e-12f) return false;
    const Vector2 ac = c - a;
    const float t = (ac.x * q.y - ac.y * q.x) / den, u = (ac.x * r.y - ac.y * r.x) / den;
    if (t < 0 || t > 1 || u < 0 || u > 1) return false;
    x = a + r * t;
    return true;
}

// On the inside of a tight turn the offset side folds back over itself; cut each such
// small loop out at the point where the side crosses itself.
Loop2 Unfold(const Loop2& side) {
    Loop2 s = side;
    for (std::size_t i = 0; i + 3 < s.size(); ++i) {
        // Runs from the far end backwards, so the outermost crossing is found first and one cut
        // removes everything between. Segment i + 1 is left out because it shares a point with
        // segment i. The outer condition keeps s.size() - 2 at i + 2 or more, so the unsigned j
        // cannot wrap.
        for (std::size_t j = s.size() - 2; j >= i + 2; --j) {
            Vector2 x;
            if (Intersect(s[i], s[i + 1], s[j], s[j + 1], x)) {
                // Keeps points 0 to i, then the crossing, then j + 1 onwards. With six points, i =
                // 1 and j = 3, the result is 0, 1, x, 4, 5. The first and last points always
                // survive, which the caps in Outline rely on.
                Loop2 cut(s.begin(), s.begin() + static_cast<long>(i) + 1);
                cut.push_back(x);
                cut.insert(cut.end(), s.begin() + static_cast<long>(j) + 1, s.end());
                s = std::move(cut);
                break;
            }
            if (j == i + 2) break;
        }
    }
    return s;
}

// Needs at least two samples. The loop runs up the left side, round the end cap, back down the
// right side and round the start cap, which is clockwise with y up.
Loop2 Outline(const std::vector<Sample>& s) {
    const std::size_t n = s.size();
    Loop2 left, right;
    const float miterLimit = 2.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float h = s[i].w / 2;
        const Vector2 p = s[i].p;
        // The two ends have a single direction, so they are offset square to it; the caps start
        // and finish at these points.
        if (i == 0 || i + 1 == n) {
            const Vector2 d = i == 0 ? glm::normalize(s[1].p - p) : glm::normalize(p - s[i - 1].p);
            left.push_back(p + Left(d) * h);
            right.push_back(p - Left(d) * h);
            continue;
        }
        const Vector2 d0 = glm::normalize(p - s[i - 1].p), d1 = glm::normalize(s[i + 1].p - p);
        const Vector2 n0 = Left(d0), n1 = Left(d1);
        // The mitre vector: offsetting by m * h lands where the two offset edges meet. Its length
        // is 1 / cos(half the turn), so a right-angle turn gives about 1.41 and a 120 degree turn
        // gives 2, the limit.
        const Vector2 m = (n0 + n1) / (1 + glm::dot(n0, n1));
        const float turn = d0.x * d1.y - d0.y * d1.x;
        const bool sharp = glm::length(m) > miterLimit;
        if (turn >= 0) {  // turning left: the left side is the inside of the turn
            left.push_back(p + m * h);
            // Past the limit the outer corner would shoot out in a long spike, so it is cut flat
            // with two points, one square to each segment. The inner side keeps its single mitre
            // point.
            if (sharp) {
                right.push_back(p - n0 * h);
                right.push_back(p - n1 * h);
            } else {
                right.push_back(p - m * h);
            }
        } else {
            right.push_back(p - m * h);
            if (sharp) {
                left.push_back(p + n0 * h);
                left.push_back(p + n1 * h);
            } else {
                left.push_back(p + m * h);
            }
        }
    }
    // Must come before the sides are joined, since Unfold expects an open line and would not see
    // the caps.
    left = Unfold(left);
    right = Unfold(right);
    Loop2 out = left;
    const auto cap = [&](Vector2 centre, Vector2 dir, float h) {
        const float a0 = std::atan2(Left(dir).y, Left(dir).x);
        const int segs = 8;
        // Seven points at steps of 22.5 degrees, sweeping clockwise from the left of dir to its
        // right. Both ends of the half circle are skipped because the sides already contain them.
        for (int k = 1; k < segs; ++k) {
            const float a = a0 - kPi * static_cast<float>(k) / static_cast<float>(segs);
            out.push_back(centre + h * Vector2(std::cos(a), std::sin(a)));
        }
    };
    cap(s[n - 1].p, glm::normalize(s[n - 1].p - s[n - 2].p), s[n - 1].w / 2);
    out.insert(out.end(), right.rbegin(), right.rend());
    // The direction points backwards here, so its left is the right side of the stroke, where the
    // reversed side has just ended.
    cap(s[0].p, glm::normalize(s[0].p - s[1].p), s[0].w / 2);
    return out;
}

std::string Key(std::string_view name) {
    std::string k;
    // The cast matters: passing a negative char to tolower is undefined.
    for (char c : name) k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return k;
}

} // namespace

std::vector<Region> StrokeRegions(std::string_view stroke, StrokeStyle style) {
    const std::string key = Key(stroke);
    for (const auto& def : Table()) {
        if (key != def.name) continue;
        const bool brush = style == StrokeStyle::Brush;
        // The base width is 0.12 for the brush, which the factors scale up and down, and a plain
        // 0.1 for the uniform style.
        const Loop2 outline = Outline(SamplePath(def.path, brush ? 0.12f : 0.1f, brush));
        // Offsetting can leave crossings that Unfold does not see, such as one side meeting the
        // other. Since the paths are constants, this points to a bad table entry rather than bad
        // input, hence logic_error.
        if (!LoopsAreSimple({outline}))
            throw std::logic_error("the outline of stroke " + std::string(stroke) + " crosses itself");
        return {Region{{outline}}};
    }
    throw std::invalid_argument("unknown stroke " + std::string(stroke));
}

} // namespace Basic::Shapes
