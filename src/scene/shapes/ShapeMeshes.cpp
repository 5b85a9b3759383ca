/*
 * Turns a shape type into a mesh in three stages: Build picks a recipe, the recipe returns a Soup,
 * and Finalize makes the mesh from it under the type's name. Round solids are profiles revolved by
 * the lathe, flat-faced ones are polyhedra passed through a rounding step, outlines and characters
 * are extruded, and rings, coils and links are sections swept along a path. Bent shapes are built
 * straight and then deformed. BuildShapeMesh keeps one shared mesh per type behind a once flag,
 * while GenerateShapeMesh builds afresh on each call.
 */
#include "scene/shapes/ShapeMeshes.h"

#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "scene/shapes/Glyphs.h"
#include "scene/shapes/Primitives.h"
#include "scene/shapes/Strokes.h"

namespace Basic::Shapes {
namespace {

using T = BasicShapeType;
// Single precision, so cos(kPi / 2) is not exactly 0. The profile builders below therefore write 0
// themselves for points on the axis.
constexpr float kPi = 3.14159265358979323846f;

// Segment counts of the plain shapes and of the Detail ones.
struct Quality {
    int around;      // segments around a round solid
    int rows;        // rows from pole to pole of a sphere
    int bevel;       // segments per quarter turn of a rounded edge
    // Rounded ignores this field and takes its split count as a separate argument. Star, Heart,
    // Gear and Bar just test it for > 1 to decide whether to ask for more rows along the depth.
    int subdiv;      // splits of the faces of a flat-faced solid
    int section;     // segments around a ring's or wire's section
    // Read by the hearts and gears. Full circles take their count from around or section instead.
    float arcStep;   // radians between points of a plane curve
};
// Values follow the field order above. 24 around and 12 rows both give 15 degree steps on a
// sphere; the fine set halves that to 7.5.
constexpr Quality kPlain{24, 12, 4, 1, 12, 10 * kPi / 180};
constexpr Quality kFine{48, 24, 8, 3, 20, 5 * kPi / 180};

// Bevel fractions of the names without a number.
constexpr float kBevel = 0.2f;
// Used by the types whose names end in New, nearly all of them together with kFine.
constexpr float kNew = 0.1f;

// Radians per segment when a quarter turn is split into perQuarter pieces: 4 gives 22.5 degrees, 8
// gives 11.25.
float Step(int perQuarter) { return (kPi / 2) / static_cast<float>(perQuarter); }

// ---- Profiles for the lathe ----------------------------------------------------------

// The part of a closed cross-section (symmetric about x = 0) right of the axis, closed
// along the axis: what the lathe revolves.
Loop2 HalfProfile(const Loop2& full) {
    const std::size_t n = full.size();
    // Begin at a point on or left of the axis. Starting inside the right half would split the kept
    // chain in two, its end coming out before its beginning.
    std::size_t start = 0;
    while (start < n && full[start].x > 0) ++start;
    // Every point has x > 0, so there is no axis to close along. An empty profile lands here too,
    // since start and n are both 0.
    if (start == n) throw std::logic_error("profile does not cross the axis");
    Loop2 out;
    const float eps = 1e-6f;
    // Walk all n edges once, wrapping past the end. For the square (-0.5, -0.5) to (0.5, 0.5) the
    // first edge enters and gives (0, -0.5), the next two starting points are kept, and the third
    // edge leaves and gives (0, 0.5). The result runs from axis to axis, bottom to top.
    for (std::size_t k = 0; k < n; ++k) {
        const Vector2 a = full[(start + k) % n], b = full[(start + k + 1) % n];
        if (a.x > eps) out.push_back(a);
        // An edge counts as a crossing when its ends lie on different sides of eps. A vertex
        // sitting on the axis is thus treated as outside and comes back as the crossing point, not
        // twice.
        const bool enter = a.x <= eps && b.x > eps, leave = a.x > eps && b.x <= eps;
        if (enter || leave) {
            // Linear interpolation to x = 0. The divisor cannot be zero, because one end is at
            // most eps and the other is above it.
            const float t = (0 - a.x) / (b.x - a.x);
            out.push_back({0, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// Corners run counter-clockwise from the lower left when x0 < x1 and y0 < y1.
Loop2 Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Soup LatheOf(const Loop2& profile, int around, float sweep = 360) {
    LatheOptions o;
    o.segments = around;
    o.sweepDegrees = sweep;
    return Lathe(profile, o);
}

// A round bar: cylinder of radius R and height H with rims rounded by f.
Soup Cylinder(float R, float H, float f, const Quality& q) {
    // f is a share of the largest radius that fits, so f = 1 would use up the whole half height or
    // the whole radius, whichever is smaller. With R = 0.5, H = 1 and f = 0.2 the rim radius is
    // 0.1.
    const float r = f * std::min(R, H / 2);
    // Round the full section first and halve it afterwards. The half section has corners on the
    // axis, and rounding those would dent the centres of the two flat caps.
    Loop2 full = Rect(-R, -H / 2, R, H / 2);
    if (r > 0) full = RoundCorners(full, {r, r, r, r}, Step(q.bevel), true);
    return LatheOf(HalfProfile(full), q.around);
}

Soup Cone(float f, const Quality& q) {
    const float R = 0.5f, H = 1;
    // The inscribed sphere of this cone has radius 0.5 / (0.5 + 1.118), about 0.309, so f = 0.2
    // rounds by about 0.062.
    const float r = f * R * H / (R + std::sqrt(R * R + H * H));  // a share of the inscribed sphere
    // The whole triangle is rounded before halving so that the apex gets an arc symmetric about
    // the axis, which leaves a smooth tip after the cut.
    Loop2 full{{-R, -H / 2}, {R, -H / 2}, {0, H / 2}};
    if (r > 0) full = RoundCorners(full, {r, r, r}, Step(q.bevel), true);
    return LatheOf(HalfProfile(full), q.around);
}

Soup Sphere(int around, int rows) {
    Loop2 p;
    for (int i = 0; i <= rows; ++i) {
        const float a = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rows);
        // Both poles get x = 0 exactly; the cosine would leave a tiny radius there and so a
        // pinhole instead of a single point.
        p.push_back({(i == 0 || i == rows) ? 0.0f : 0.5f * std::cos(a), 0.5f * std::sin(a)});
    }
    return LatheOf(p, around);
}

// The upper hemisphere revolved through `sweep` degrees (180: a quarter sphere, 90: an octant).
Soup Hemisphere(float sweep, const Quality& q) {
    // The leading origin adds the flat base: the profile goes from the centre out to (0.5, 0) and
    // then up the quarter circle to the pole.
    Loop2 p{{0, 0}};
    // A quarter circle is half of the pole-to-pole arc, so half the rows keep the row height of
    // the full sphere.
    const int rows = q.rows / 2;
    for (int i = 0; i <= rows; ++i) {
        const float a = (kPi / 2) * static_cast<float>(i) / static_cast<float>(rows);
        p.push_back({i == rows ? 0.0f : 0.5f * std::cos(a), 0.5f * std::sin(a)});
    }
    return LatheOf(p, q.around, sweep);
}

// A sphere cut by a plane keeping `sixths` of its height, the rim rounded.
Soup CutSphere(int sixths, const Quality& q) {
    const float R = 0.5f, rho = 0.05f;
    // Height of the cutting plane: 1 gives -0.333, 3 gives 0, 5 gives 0.333.
    const float yc = -R + 2 * R * static_cast<float>(sixths) / 6;
    // The rim is an arc of radius rho that touches the sphere from inside and the plane from
    // below, so its centre lies R - rho from the origin and rho under the plane. For sixths = 3
    // that is (0.447, -0.05). The root needs yc - rho to stay within +-0.45, which holds for 1 to
    // 5 but not for 0.
    const float xc = std::sqrt((R - rho) * (R - rho) - (yc - rho) * (yc - rho));
    // Angle of the rim centre seen from the origin. Two touching circles share the line through
    // their centres, so this is also the angle at which the sphere arc ends and the rim arc
    // begins, about -6.4 degrees for sixths = 3.
    const float beta = std::atan2(yc - rho, xc);
    Loop2 p;
    const int n1 = ArcSegments(beta + kPi / 2, kPi / static_cast<float>(q.rows));
    for (int i = 0; i <= n1; ++i) {
        const float a = -kPi / 2 + (beta + kPi / 2) * static_cast<float>(i) / static_cast<float>(n1);
        p.push_back({i == 0 ? 0.0f : R * std::cos(a), R * std::sin(a)});
    }
    const int n2 = ArcSegments(kPi / 2 - beta, Step(q.bevel));
    // Starts at 1 because point 0 of the rim arc equals the last point of the sphere arc.
    for (int i = 1; i <= n2; ++i) {
        const float a = beta + (kPi / 2 - beta) * static_cast<float>(i) / static_cast<float>(n2);
        // The last point takes yc itself, not a rounded sum, so that it is level with the axis
        // point that closes the cut face.
        p.push_back({xc + rho * std::cos(a), i == n2 ? yc : (yc - rho) + rho * std::sin(a)});
    }
    p.push_back({0, yc});
    return LatheOf(p, q.around);
}

// Radius R, total height H; `half` keeps only the upper rounded end over a flat base.
Soup Capsule(float R, float H, bool half, const Quality& q) {
    Loop2 p;
    const int rows = q.rows / 2;
    if (half) {
        // The half capsule stands on y = 0 with a flat base, unlike the full one, which is centred
        // on the origin.
        p.push_back({0, 0});
        p.push_back({R, 0});
    } else {
        for (int i = 0; i < rows; ++i) {
            const float a = -kPi / 2 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(rows);
            p.push_back({i == 0 ? 0.0f : R * std::cos(a), -H / 2 + R + R * std::sin(a)});
        }
    }
    // Highest y of the shape; the dome's centre is R below it. With R = 0.25 and H = 0.5 the half
    // capsule has a wall from 0 to 0.25 and a dome up to 0.5. H includes the rounded ends, so it
    // must be at least 2 R when full and R when half.
    const float top = half ? H : H / 2;
    for (int i = 0; i <= rows; ++i) {
        const float a = (kPi / 2) * static_cast<float>(i) / static_cast<float>(rows);
        p.push_back({i == rows ? 0.0f : R * std::cos(a), top - R + R * std::sin(a)});
    }
    return LatheOf(p, q.around);
}

// Outer diameter 1, height 1, wall `tenths` of the outer radius.
Soup Tube(int tenths, float f, const Quality& q) {
    // The outer radius stays at 0.5 and a thicker wall grows inwards: 3 tenths is a wall of 0.15
    // and an inner radius of 0.35. tenths must stay below 10 to leave a hole.
    const float ro = 0.5f, wall = 0.05f * static_cast<float>(tenths), ri = ro - wall, H = 1;
    // Half the wall is the most that the two rims on one end can share, so f = 1 would make each
    // end fully round.
    const float r = f * std::min(wall / 2, H / 2);
    // This section lies wholly right of the axis, so it goes to the lathe as it is; HalfProfile
    // would throw on it.
    Loop2 p = Rect(ri, -H / 2, ro, H / 2);
    if (r > 0) p = RoundCorners(p, {r, r, r, r}, Step(q.bevel), true);
    return LatheOf(p, q.around);
}

// Radius, not diameter, of the section: n = 3 gives 0.105.
float RingSection(int n) { return 0.035f * static_cast<float>(n); }

Soup Ring(int n, float sweep, const Quality& q) {
    const float rs = RingSection(n);
    Loop2 circle = RegularPolygon(q.section, rs);
    // Moves the section so that its outermost point is at x = 0.5 whatever n is. For n = 6 the
    // centre is at 0.29 and the hole still has a radius of 0.08.
    for (auto& c : circle) c.x += 0.5f - rs;
    // Rings get a third more steps than other round solids, 32 or 64 for a whole turn. A partial
    // sweep uses the same count over its smaller angle.
    return LatheOf(circle, q.around * 4 / 3, sweep);
}

// A Ring_03 with a path of `sides` corners and a section of `sectionSides` corners (100: round).
Soup PolygonRing(int sides, int sectionSides) {
    const float rs = RingSection(3);
    // 100 is a marker for round, not a count: the path then gets 48 corners and the section 16.
    const int k = sides >= 100 ? 48 : sides;
    const int s = sectionSides >= 100 ? 16 : sectionSides;
    // The phase puts two corners evenly about -90 degrees, so an edge and not a corner faces that
    // way. For three sides the corners are at -150, -30 and 90 degrees. The corners lie on a
    // circle of radius 0.395.
    const Loop2 path = RegularPolygon(k, 0.5f - rs, -kPi / 2 - kPi / static_cast<float>(k));
    return Sweep(RegularPolygon(s, rs, kPi / 2), PolygonPathXZ(path), true);
}

// ---- Flat-faced solids ------------------------------------------------------------------

float PrismPhase(int sides) { return (270.0f - 180.0f / static_cast<float>(sides)) * host::math::Deg2Rad; }

// Takes f as a share of the solid's own inner radius, so one fraction suits solids of any size.
// From q it reads just the bevel count; subdiv is separate so that a fine bevel can go with
// unsplit faces.
Soup Rounded(const Polyhedron& p, float f, const Quality& q, int subdiv) {
    return RoundedPolyhedron(p, f * InnerRadius(p), Step(q.bevel), subdiv);
}

Polyhedron BoxPolyhedron() {
    std::vector<Vector3> v;
    // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 is (0.5, -0.5, 0.5). The faces
    // come from the hull, so the order of the corners carries no meaning.
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    return ConvexHull(v);
}

Soup Cube(float f, int bevelSegments, int subdiv) {
    // A copy of the plain set with its bevel count replaced, because the cube types differ in that
    // count alone.
    Quality q = kPlain;
    q.bevel = bevelSegments;
    return Rounded(BoxPolyhedron(), f, q, subdiv);
}

Soup Prism(int sides, float f, const Quality& q, int subdiv) {
    // The rings are given as radius and height. The corners lie on a circle of diameter 1, so the
    // flat sides are nearer to the axis than 0.5.
    return Rounded(RingStack({{0.5f, -0.5f}, {0.5f, 0.5f}}, sides, PrismPhase(sides)), f, q, subdiv);
}

Soup Pyramid(int sides, float radius, float f, const Quality& q, int subdiv) {
    // At radius sqrt(0.5) the corners fall on (+-0.5, +-0.5), a base of side 1 like the cube's. At
    // radius 0.5 the base fits the unit circle instead and its side is about 0.707.
    const float phase = sides == 4 && radius > 0.5f ? kPi / 4 : PrismPhase(sides);
    // The upper ring has radius 0, which makes it the apex.
    return Rounded(RingStack({{radius, -0.5f}, {0, 0.5f}}, sides, phase), f, q, subdiv);
}

Soup Gem(float f, const Quality& q, int subdiv) {
    // From the bottom up: a point, a straight girdle 0.08 high, and a smaller flat top. The gem
    // spans -0.5 to 0.3 in height, so it is not centred on y = 0.
    const Polyhedron p = RingStack({{0, -0.5f}, {0.5f, 0.0f}, {0.5f, 0.08f}, {0.3f, 0.3f}}, 6, PrismPhase(6));
    return Rounded(p, f, q, subdiv);
}

// Gives the regular solid with that many faces, centred on the origin. Sizes differ: the corners
// are at distance 1 for 8 faces, 1.732 for 4 and 12, and about 1.902 for 20. A fixed bevel radius
// would therefore look different on each, which the share taken in Rounded avoids.
Polyhedron Platonic(int faces) {
    // The golden ratio, about 1.618, which gives the corners of the 12- and 20-faced solids.
    const float g = (1 + std::sqrt(5.0f)) / 2;
    std::vector<Vector3> v;
    switch (faces) {
    case 4: {
        // Every other corner of a cube, which are all equally far from each other.
        v = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
        // Stand it on a face: turn the face opposite (1, 1, 1) to point down.
        const glm::quat q = glm::rotation(glm::normalize(Vector3(1, 1, 1)), Vector3(0, 1, 0));
        for (auto& p : v) p = q * p;
        break;
    }
    case 8:
        v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        break;
    case 12:
        // Eight cube corners plus the twelve added below make the 20 corners of the dodecahedron.
        // All lie at distance sqrt(3), since (1 / g)^2 + g^2 = 3.
        for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
        for (float a : {-1.f, 1.f})
            for (float b : {-1.f, 1.f}) {
                v.push_back({0, a / g, b * g});
                v.push_back({a / g, b * g, 0});
                v.push_back({a * g, 0, b / g});
            }
        break;
    case 20:
        for (float a : {-1.f, 1.f})
            for (float b : {-1.f, 1.f}) {
                // Three golden rectangles, one in each coordinate plane, give the 12 corners.
                v.push_back({0, a, b * g});
                v.push_back({a, b * g, 0});
                v.push_back({a * g, 0, b});
            }
        break;
    default:
        throw std::logic_error("no such regular polyhedron");
    }
    return ConvexHull(v);
}

// ---- Extruded outlines ----------------------------------------------------------------

Soup ExtrudeXY(const std::vector<Region>& regions, float depth, float f, const Quality& q, int rows = 1) {
    ExtrudeOptions o;
    o.depth = depth;
    // f = 1 would let the front and back bevels meet in the middle of the depth. A depth of 0.25
    // with f = 0.2 gives 0.025.
    o.bevel = f * depth / 2;
    o.bevelSegments = q.bevel;
    o.rows = rows;
    return Extrude(regions, o);
}

Loop2 StarOutline() {
    Loop2 s;
    // Ten corners 36 degrees apart, beginning with a point straight up; even ones are points at
    // 0.5, odd ones the notches at 0.25.
    for (int i = 0; i < 10; ++i) {
        const float a = kPi / 2 + kPi * static_cast<float>(i) / 5;
        const float r = i % 2 == 0 ? 0.5f : 0.25f;
        s.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return s;
}

Soup Star(float f, const Quality& q) { return ExtrudeXY({{{StarOutline()}}}, 0.25f, f, q, q.subdiv > 1 ? 4 : 1); }

// Two round lobes of radius rho centred at (+-c, 0) and a tip at (0, -h).
Loop2 HeartOutline(float rho, float c, float h, float tipRound, float step) {
    // Needs rho > c, so that the lobes overlap and meet in a notch, and a tip outside both lobes.
    // Otherwise a square root or acos below gets an argument out of range.
    const Vector2 tip(0, -h);
    const auto tangent = [&](Vector2 C, float side) {
        const Vector2 d = tip - C;
        // In the right triangle of lobe centre, tangent point and tip, the angle at the centre has
        // cosine rho / dist. Turning by it from the direction of the tip gives the point where a
        // straight side touches the lobe; side chooses which of the two tangents.
        const float dist = glm::length(d), beta = std::acos(rho / dist);
        const float a = std::atan2(d.y, d.x) + side * beta;
        return a;
    };
    const Vector2 Cr(c, 0), Cl(-c, 0);
    // The circles cross on x = 0 at height sqrt(rho^2 - c^2). These are the angles of that point
    // seen from each centre: with rho = 0.3 and c = 0.2 about 131.8 degrees from the right and
    // 48.2 from the left.
    const float notchR = std::atan2(std::sqrt(rho * rho - c * c), -c);
    const float notchL = std::atan2(std::sqrt(rho * rho - c * c), c);
    float ar = tangent(Cr, 1), al = tangent(Cl, -1);
    // The left arc must run counter-clockwise from the notch to its tangent point. With h = 0.7
    // the raw angle is about -139.7 degrees, below the notch angle, so a full turn makes it 220.3.
    if (al < notchL) al += 2 * kPi;
    // The tip has to come first: the rounding below addresses it as corner 0. The straight sides
    // need no points of their own, as they join the tip to the arc ends.
    Loop2 out{tip};
    const Loop2 right = Arc(Cr, rho, ar, notchR, ArcSegments(notchR - ar, step));
    const Loop2 left = Arc(Cl, rho, notchL, al, ArcSegments(al - notchL, step));
    out.insert(out.end(), right.begin(), right.end());
    // Skips the left arc's first point, which is the notch already added by the right arc.
    out.insert(out.end(), left.begin() + 1, left.end());
    if (tipRound > 0) {
        // One radius per corner; zero leaves the notch and the arc points as they are.
        std::vector<float> radius(out.size(), 0);
        radius[0] = tipRound;
        out = RoundCorners(out, radius, step, true);
    }
    return out;
}

Soup Heart(bool later, float f, const Quality& q) {
    // The later outline has closer lobes, a shorter tip and a rounded point; the other one keeps
    // its tip sharp.
    const Loop2 outline = later ? HeartOutline(0.3f, 0.14f, 0.55f, 0.06f, q.arcStep)
                                : HeartOutline(0.3f, 0.2f, 0.7f, 0, q.arcStep);
    return ExtrudeXY({{{outline}}}, 0.3f, f, q, q.subdiv > 1 ? 4 : 1);
}

Soup Gear(int teeth, const Quality& q) {
    const float root = 0.4f, tipR = 0.5f, pitch = 2 * kPi / static_cast<float>(teeth);
    Loop2 outline;
    for (int k = 0; k < teeth; ++k) {
        const float b = pitch * static_cast<float>(k);
        // One period is a valley at the root radius and then a tooth top. With 12 teeth the pitch
        // is 30 degrees: the valley covers 7.5 to 22.5, the top 25.5 to 34.5, and the next valley
        // starts at 37.5. The 3 degree jumps between them become the slanted flanks, and no point
        // is repeated where the loop closes.
        const Loop2 gap = Arc({0, 0}, root, b + 0.25f * pitch, b + 0.75f * pitch, ArcSegments(0.5f * pitch, q.arcStep));
        const Loop2 top = Arc({0, 0}, tipR, b + 0.85f * pitch, b + 1.15f * pitch, ArcSegments(0.3f * pitch, q.arcStep));
        outline.insert(outline.end(), gap.begin(), gap.end());
        outline.insert(outline.end(), top.begin(), top.end());
    }
    // The second loop of the same region is the axle hole, so it must stay inside the root radius
    // of 0.4.
    const Loop2 hole = RegularPolygon(q.around, 0.12f);
    return ExtrudeXY({{{outline, hole}}}, 0.2f, 0, q, q.subdiv > 1 ? 3 : 1);
}

// A cylinder cut through its axis to a half (or quarter) disc section, standing on Y.
Soup CutCylinder(bool quarter, float height, float f, const Quality& q) {
    Loop2 outline;
    if (quarter) {
        // The quarter needs the centre as a corner to form a wedge. The half disc does not:
        // closing its arc already draws the diameter.
        outline.push_back({0, 0});
        // A quarter of the full count keeps the angle per segment the same as on a whole cylinder.
        const Loop2 arc = Arc({0, 0}, 0.5f, 0, kPi / 2, q.around / 4);
        outline.insert(outline.end(), arc.begin(), arc.end());
    } else {
        outline = Arc({0, 0}, 0.5f, 0, kPi, q.around / 2);
    }
    ExtrudeOptions o;
    o.depth = height;
    // Limited by the half height and by 0.25, so thin slices get a smaller bevel: height 1 with f
    // = 0.2 gives 0.05, height 1/6 about 0.017.
    o.bevel = f * std::min(height / 2, 0.25f);
    o.bevelSegments = q.bevel;
    Soup s = Extrude({{{outline}}}, o);
    // The extrusion runs along Z; this turns it onto Y, the axis of the lathed cylinders.
    s.Transform(RotationX(90));
    return s;
}

// A bar of length 1 and square section `thickness` with rounded edges, bent through `degrees`.
Soup Bar(float thickness, float degrees, const Quality& q) {
    const float h = thickness / 2;
    ExtrudeOptions o;
    o.depth = 1;
    o.bevel = kBevel * h;
    o.bevelSegments = q.bevel;
    // Bending moves points, so a bar with points just at its ends would stay straight. The rows
    // supply the cross-sections that follow the curve.
    o.rows = q.subdiv > 1 ? 32 : 16;
    Soup s = Extrude({{{Rect(-h, -h, h, h)}}}, o);
    // Must come before the bend: the extruded length lies along Z and BendAlongX works along X.
    // The length of 1 passed there matches the depth above.
    s.Transform(RotationY(90));
    BendAlongX(s, 1, degrees);
    return s;
}

// A block whose front section tapers from width 1 at the bottom to `top` at the top.
Soup Nose(float top) {
    // Width 1 at the bottom and top at the upper edge, so top = 0.2 ends at x = +-0.1.
    const Loop2 outline{{-0.5f, -0.5f}, {0.5f, -0.5f}, {top / 2, 0.5f}, {-top / 2, 0.5f}};
    return ExtrudeXY({{{outline}}}, 0.6f, kBevel, kPlain);
}

// A wedge: a right-triangle side profile, the slope facing the front.
Soup Wedge() {
    const Loop2 side{{0.3f, -0.5f}, {-0.3f, -0.5f}, {-0.3f, 0.5f}};
    Soup s = ExtrudeXY({{{side}}}, 0.6f, kBevel, kPlain);
    // Turns the side profile out of the XY plane, so that the extrusion depth becomes the width
    // along X and the slope faces along Z.
    s.Transform(RotationY(90));
    return s;
}

// An almond: a pointed lens revolved about its long axis, flattened front to back, then bent.
Soup Eye(float degrees) {
    // The outline is an arc of radius rho centred c beyond the axis. It is 0.625 - 0.375 = 0.25
    // wide at the middle and reaches 0 at y = +-0.5, because 0.625^2 - 0.5^2 = 0.375^2. Changing
    // one number alone opens or cuts off the pointed ends.
    const float rho = 0.625f, c = 0.375f;
    Loop2 p;
    const int rows = 32;
    for (int i = 0; i <= rows; ++i) {
        const float y = -0.5f + static_cast<float>(i) / static_cast<float>(rows);
        const float r = (i == 0 || i == rows) ? 0.0f : std::sqrt(rho * rho - y * y) - c;
        p.push_back({r, y});
    }
    p = Loop2(p.rbegin(), p.rend());
    Soup s = LatheOf(p, 32);
    // Brings the long axis from Y to X, as the bend requires. Flattening also precedes the bend,
    // so it acts on the straight shape and takes the half thickness from 0.25 to 0.0875.
    s.Transform(RotationZ(90));
    s.Transform(glm::scale(glm::mat4(1), Vector3(1, 1, 0.35f)));
    BendAlongX(s, 1, degrees);
    s.Transform(RotationX(-90));  // the ends curve back, away from the viewer
    return s;
}

// pow of a negative base with a fractional exponent is NaN, so the power is taken of the size and
// the sign is put back: v = -0.25 with e = 0.5 gives -0.5.
float SignedPow(float v, float e) { return std::copysign(std::pow(std::abs(v), e), v); }

// A cushion: a flattened superellipsoid with a squarish outline, bent through `degrees`.
Soup Pillow(float degrees) {
    // a, b and c are the half sizes in x, y and z. Exponents below 1 push the surface towards a
    // box: at 45 degrees e2 = 0.5 turns 0.707 into 0.841, which makes the outline squarish.
    const float a = 0.5f, b = 0.14f, c = 0.35f, e1 = 0.8f, e2 = 0.5f;
    const int rows = 16, segs = 48;
    const auto P = [&](int i, int j) {
        // Each pole is one exact point for every j, so the first and last rows of quads have two
        // equal corners.
        if (i == 0 || i == rows) return Vector3(0, i == 0 ? -b : b, 0);
        const float ph = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rows);
        // The modulo makes the last column reuse the exact positions of the first, which closes
        // the seam. The texture coordinate below is taken from j itself and still runs up to 1.
        const float th = 2 * kPi * static_cast<float>(j % segs) / static_cast<float>(segs);
        const float cp = SignedPow(std::cos(ph), e1);
        return Vector3(a * cp * SignedPow(std::cos(th), e2), b * SignedPow(std::sin(ph), e1),
                       c * cp * SignedPow(std::sin(th), e2));
    };
    Soup s;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < segs; ++j) {
            const Vector2 u0(static_cast<float>(j) / segs, static_cast<float>(i) / rows);
            const Vector2 u1(static_cast<float>(j + 1) / segs, static_cast<float>(i + 1) / rows);
            const Vector3 A = P(i, j), B = P(i, j + 1), C = P(i + 1, j + 1), D = P(i + 1, j);
            // The sum of the four corners points away from the origin, which lies inside the
            // cushion, and so gives the quad's outward direction. It is taken here while the shape
            // is still straight; the bend follows.
            s.Quad(A, B, C, D, u0, {u1.x, u0.y}, u1, {u0.x, u1.y}, A + B + C + D);
        }
    BendAlongX(s, 1, degrees);
    return s;
}

Soup Helix(int turns, const Quality& q) {
    // The coil radius leaves room for the wire, so the outside is at 0.5. The pitch of 0.3 exceeds
    // the wire's diameter of 0.14, which keeps neighbouring turns apart.
    const float wire = 0.07f, coil = 0.5f - wire, pitch = 0.3f;
    const int perTurn = 32;
    const int n = perTurn * turns;
    const float height = pitch * static_cast<float>(turns);
    std::vector<Frame> path;
    for (int i = 0; i <= n; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / perTurn;
        Frame f;
        // Rises by one pitch per turn and is centred on y = 0: two turns run from -0.3 to 0.3
        // along the wire's centre.
        f.origin = {coil * std::cos(t), pitch * t / (2 * kPi) - height / 2, coil * std::sin(t)};
        const Vector3 tangent = glm::normalize(Vector3(-coil * std::sin(t), pitch / (2 * kPi), coil * std::cos(t)));
        // Points from the wire to the axis. It is at right angles to the tangent, so the cross
        // product below completes the frame and the section does not twist along the coil.
        f.normal = {-std::cos(t), 0, -std::sin(t)};
        f.binormal = glm::normalize(glm::cross(tangent, f.normal));
        path.push_back(f);
    }
    // The path is open, with one more frame than steps. Links and polygon rings pass true here to
    // join the end to the start.
    return Sweep(RegularPolygon(q.section, wire), path, false);
}

// One chain link lying in the XY plane: two half circles of radius b joined by straights.
Soup Link(const glm::mat4& place) {
    const float a = 0.25f, b = 0.25f, wire = 0.08f;
    std::vector<Frame> path;
    const int half = 16;
    // Side 0 is the right end, from -90 to 90 degrees, and side 1 the left end, from 90 to 270.
    // The straights have no frames of their own: they span the gap from one half circle's last
    // frame to the other's first, the closed sweep supplying the second one.
    for (int side = 0; side < 2; ++side) {
        const Vector3 centre(side == 0 ? a : -a, 0, 0);
        for (int i = 0; i <= half; ++i) {
            const float t = -kPi / 2 + kPi * static_cast<float>(side) + kPi * static_cast<float>(i) / half;
            Frame f;
            f.normal = {std::cos(t), std::sin(t), 0};
            f.origin = centre + f.normal * b;
            f.binormal = {0, 0, 1};
            path.push_back(f);
        }
    }
    Soup s = Sweep(RegularPolygon(12, wire), path, true);
    s.Transform(place);
    return s;
}

Soup Chain() {
    // Link spacing, using the same 0.25 values as a and b in Link, so a change there must be
    // repeated here. At 0.75 the wires clear each other: the left link's end fills x from -0.33 to
    // -0.17, the middle link's end from -0.58 to -0.42.
    const float p = 2 * 0.25f + 0.25f;
    Soup s = Link(glm::translate(glm::mat4(1), Vector3(-p, 0, 0)));
    // The middle link is turned a quarter about X, so that its neighbours pass through its
    // opening.
    s.Append(Link(RotationX(90)));
    s.Append(Link(glm::translate(glm::mat4(1), Vector3(p, 0, 0))));
    return s;
}

Soup Glyph(char32_t ch) {
    const std::vector<Region> regions = GlyphRegions(ch);
    // Starts inverted, so the first point sets both corners of the bounding box.
    Vector2 mn(1e9f), mx(-1e9f);
    for (auto& r : regions)
        for (auto& l : r.loops)
            for (auto& p : l) {
                mn = glm::min(mn, p);
                mx = glm::max(mx, p);
            }
    // Small characters are made thinner in proportion: one with a largest extent of 0.12 is 0.06
    // deep, and anything of 0.5 or more gets the full 0.25.
    const float depth = std::min(0.25f, 0.5f * std::max(mx.x - mn.x, mx.y - mn.y));
    ExtrudeOptions o;
    o.depth = depth;
    return Extrude(regions, o);
}

Soup Stroke(std::string_view name, StrokeStyle style) {
    ExtrudeOptions o;
    o.depth = 0.12f;
    return Extrude(StrokeRegions(name, style), o);
}

// Fixed shapes are matched in the switch; letters, digits and strokes fall through to the tests
// after it, which work from the enum value or the type's name. A new type needs a case here unless
// one of those tests covers it.
Soup Build(T t) {
    switch (t) {
    // Boxes. None and Customize have no shape of their own: the plain cube stands in.
    case T::Cube:
    case T::None:
    case T::Customize: return Cube(0, 4, 1);
    case T::cube_detail: return Cube(0, 4, 4);
    // These five use 10 segments per bevel quarter; the group after them uses 4, so equal
    // fractions still give different meshes.
    case T::CubeBevel0110: return Cube(0.1f, 10, 1);
    case T::CubeBevel0210: return Cube(0.2f, 10, 1);
    case T::CubeBevel0310: return Cube(0.3f, 10, 1);
    case T::CubeBevel0410: return Cube(0.4f, 10, 1);
    case T::CubeBevel0510: return Cube(0.5f, 10, 1);
    case T::Cube_Bevel005: return Cube(0.05f, 4, 1);
    case T::Cube_Bevel010: return Cube(0.10f, 4, 1);
    case T::Cube_Bevel020: return Cube(0.20f, 4, 1);
    case T::Cube_Bevel030: return Cube(0.30f, 4, 1);
    case T::Cube_Bevel050: return Cube(0.50f, 4, 1);
    case T::Cube_Bevel070: return Cube(0.70f, 4, 1);

    // Round solids.
    case T::Sphere: return Sphere(kPlain.around, kPlain.rows);
    case T::SphereDetail: return Sphere(kFine.around, kFine.rows);
    case T::Sphere_Detail: return Sphere(64, 32);
    case T::Sphere_Half_Detail: return Hemisphere(360, kFine);
    case T::Sphere_Quarter_Detail: return Hemisphere(180, kFine);
    case T::Sphere_1_8_Detail: return Hemisphere(90, kFine);
    case T::Sphere_6_1_Cut_Bevel: return CutSphere(1, kFine);
    case T::Sphere_6_2_Cut_Bevel: return CutSphere(2, kFine);
    case T::Sphere_6_3_Cut_Bevel: return CutSphere(3, kFine);
    case T::Sphere_6_4_Cut_Bevel: return CutSphere(4, kFine);
    case T::Sphere_6_5_Cut_Bevel: return CutSphere(5, kFine);
    case T::Cylinder: return Cylinder(0.5f, 1, 0, kPlain);
    case T::Cylinder_Detail: return Cylinder(0.5f, 1, 0, kFine);
    case T::CylinderBevel01: return Cylinder(0.5f, 1, 0.1f, kPlain);
    case T::Cylinder_Detail_Bevel: return Cylinder(0.5f, 1, kBevel, kFine);
    case T::Cylinder_Detail_Bevel_New: return Cylinder(0.5f, 1, kNew, kFine);
    // Lengthening does not change the rim: the radius of 0.5 is the smaller limit from height 1
    // upwards, so the bevel stays 0.1.
    case T::Cylinder_Lengthen_05_Bevel: return Cylinder(0.5f, 1.5f, kBevel, kFine);
    case T::Cylinder_Lengthen_10_Bevel: return Cylinder(0.5f, 2.0f, kBevel, kFine);
    case T::Cylinder_Lengthen_15_Bevel: return Cylinder(0.5f, 2.5f, kBevel, kFine);
    case T::Cylinder_Lengthen_20_Bevel: return Cylinder(0.5f, 3.0f, kBevel, kFine);
    case T::Cylinder_Lengthen_25_Bevel: return Cylinder(0.5f, 3.5f, kBevel, kFine);
    case T::Cylinder_Half_Detail_Bevel: return CutCylinder(false, 1, kBevel, kFine);
    case T::Cylinder_Half_Bevel_New: return CutCylinder(false, 1, kNew, kFine);
    case T::Cylinder_Quarter_Bevel: return CutCylinder(true, 1, kBevel, kPlain);
    case T::Cylinder_Quarter_Bevel_New: return CutCylinder(true, 1, kNew, kFine);
    // The heights are 1/2, 1/3 and 2/3 of the radius of 0.5.
    case T::Cylinder_1_2_Quarter_Bevel: return CutCylinder(true, 0.25f, kBevel, kFine);
    case T::Cylinder_1_3_Quarter_Bevel: return CutCylinder(true, 1.0f / 6, kBevel, kFine);
    case T::Cylinder_2_3_Quarter_Bevel: return CutCylinder(true, 1.0f / 3, kBevel, kFine);
    case T::Cone: return Cone(0, kPlain);
    case T::ConeNew: return Cone(kNew, kFine);
    case T::ConeBevel01: return Cone(0.1f, kPlain);
    case T::Cone_Detail: return Cone(0, kFine);
    case T::Cone_Detail_Bevel: return Cone(kBevel, kFine);
    case T::Capsule: return Capsule(0.25f, 1, false, kPlain);
    case T::Capsule_Detail: return Capsule(0.25f, 1, false, kFine);
    case T::CapsuleLengthen: return Capsule(0.25f, 1.5f, false, kPlain);
    case T::Capsule_Half_Detail: return Capsule(0.25f, 0.5f, true, kFine);

    // Tubes: wall in tenths of the outer radius.
    case T::Tube: return Tube(3, 0, kPlain);
    case T::TubeNew: return Tube(3, kNew, kFine);
    case T::Tube02: return Tube(2, 0, kPlain);
    case T::Tube03: return Tube(3, 0, kPlain);
    case T::Tube04: return Tube(4, 0, kPlain);
    case T::Tube05: return Tube(5, 0, kPlain);
    case T::Tube02Bevel01: return Tube(2, 0.1f, kPlain);
    case T::Tube03Bevel01: return Tube(3, 0.1f, kPlain);
    case T::Tube04Bevel01: return Tube(4, 0.1f, kPlain);
    case T::Tube05Bevel01: return Tube(5, 0.1f, kPlain);
    case T::Tube_02_Bevel_06: return Tube(2, 0.6f, kPlain);
    case T::Tube_05_Bevel_06: return Tube(5, 0.6f, kPlain);
    case T::Tube_01_Detail: return Tube(1, 0, kFine);
    case T::Tube_02_Detail: return Tube(2, 0, kFine);
    case T::Tube_03_Detail: return Tube(3, 0, kFine);
    case T::Tube_04_Detail: return Tube(4, 0, kFine);
    case T::Tube_05_Detail: return Tube(5, 0, kFine);
    case T::Tube_06_Detail: return Tube(6, 0, kFine);
    case T::Tube_01_Detail_Bevel: return Tube(1, kBevel, kFine);
    case T::Tube_02_Detail_Bevel: return Tube(2, kBevel, kFine);
    case T::Tube_03_Detail_Bevel: return Tube(3, kBevel, kFine);
    case T::Tube_04_Detail_Bevel: return Tube(4, kBevel, kFine);
    case T::Tube_05_Detail_Bevel: return Tube(5, kBevel, kFine);
    case T::Tube_06_Detail_Bevel: return Tube(6, kBevel, kFine);

    // Rings: section radius 0.035 N of the outer diameter.
    case T::Ring: return Ring(3, 360, kPlain);
    case T::RingNew: return Ring(3, 360, kFine);
    case T::Ring01: return Ring(1, 360, kPlain);
    case T::Ring02: return Ring(2, 360, kPlain);
    case T::Ring03: return Ring(3, 360, kPlain);
    case T::Ring04: return Ring(4, 360, kPlain);
    case T::Ring05: return Ring(5, 360, kPlain);
    case T::Ring_01_Detail: return Ring(1, 360, kFine);
    case T::Ring_02_Detail: return Ring(2, 360, kFine);
    case T::Ring_03_Detail: return Ring(3, 360, kFine);
    case T::Ring_04_Detail: return Ring(4, 360, kFine);
    case T::Ring_05_Detail: return Ring(5, 360, kFine);
    case T::Ring_06_Detail: return Ring(6, 360, kFine);
    case T::Ring_01_Half_Detail: return Ring(1, 180, kFine);
    case T::Ring_02_Half_Detail: return Ring(2, 180, kFine);
    case T::Ring_03_Half_Detail: return Ring(3, 180, kFine);
    case T::Ring_04_Half_Detail: return Ring(4, 180, kFine);
    case T::Ring_05_Half_Detail: return Ring(5, 180, kFine);
    case T::Ring_06_Half_Detail: return Ring(6, 180, kFine);
    // The first number is the corner count of the path and the second that of the section.
    case T::Ring_03_3_6: return PolygonRing(3, 6);
    case T::Ring_03_3_100: return PolygonRing(3, 100);
    case T::Ring_03_4_6: return PolygonRing(4, 6);
    case T::Ring_03_4_100: return PolygonRing(4, 100);
    case T::Ring_03_5_6: return PolygonRing(5, 6);
    case T::Ring_03_5_100: return PolygonRing(5, 100);
    case T::Ring_03_6_6: return PolygonRing(6, 6);
    case T::Ring_03_6_100: return PolygonRing(6, 100);
    case T::Ring_03_7_6: return PolygonRing(7, 6);
    case T::Ring_03_7_100: return PolygonRing(7, 100);
    case T::Ring_03_8_6: return PolygonRing(8, 6);
    case T::Ring_03_8_100: return PolygonRing(8, 100);
    case T::Ring_03_100_6: return PolygonRing(100, 6);

    // Prisms and pyramids.
    case T::Hexagonal: return Prism(6, 0, kPlain, 1);
    case T::HexagonalNew: return Prism(6, kNew, kFine, 1);
    case T::Prism3: return Prism(3, 0, kPlain, 1);
    case T::Prism5: return Prism(5, 0, kPlain, 1);
    case T::Prism6: return Prism(6, 0, kPlain, 1);
    case T::Prism3Bevel01: return Prism(3, 0.1f, kPlain, 1);
    case T::Prism5Bevel01: return Prism(5, 0.1f, kPlain, 1);
    case T::Prism6Bevel01: return Prism(6, 0.1f, kPlain, 1);
    case T::Cylinder_3_Detail: return Prism(3, 0, kFine, kFine.subdiv);
    case T::Cylinder_5_Detail: return Prism(5, 0, kFine, kFine.subdiv);
    case T::Cylinder_6_Detail: return Prism(6, 0, kFine, kFine.subdiv);
    case T::Cylinder_8_Detail: return Prism(8, 0, kFine, kFine.subdiv);
    // The bevelled versions pass 1 and not kFine.subdiv: they take the fine bevel count but leave
    // the faces unsplit.
    case T::Cylinder_3_Detail_Bevel: return Prism(3, kBevel, kFine, 1);
    case T::Cylinder_5_Detail_Bevel: return Prism(5, kBevel, kFine, 1);
    case T::Cylinder_6_Detail_Bevel: return Prism(6, kBevel, kFine, 1);
    case T::Cylinder_8_Detail_Bevel: return Prism(8, kBevel, kFine, 1);
    // sqrt(0.5) gives these a base of side 1; the Cone_4 types further down use 0.5 and are
    // narrower.
    case T::Pyramid: return Pyramid(4, std::sqrt(0.5f), 0, kPlain, 1);
    case T::PyramidNew: return Pyramid(4, std::sqrt(0.5f), kNew, kFine, 1);
    case T::Pyramid4Bevel01: return Pyramid(4, std::sqrt(0.5f), 0.1f, kPlain, 1);
    case T::Pyramid3: return Pyramid(3, 0.5f, 0, kPlain, 1);
    case T::Pyramid5: return Pyramid(5, 0.5f, 0, kPlain, 1);
    case T::Pyramid6: return Pyramid(6, 0.5f, 0, kPlain, 1);
    case T::Pyramid3Bevel01: return Pyramid(3, 0.5f, 0.1f, kPlain, 1);
    case T::Pyramid5Bevel01: return Pyramid(5, 0.5f, 0.1f, kPlain, 1);
    case T::Pyramid6Bevel01: return Pyramid(6, 0.5f, 0.1f, kPlain, 1);
    case T::Cone_3_Detail: return Pyramid(3, 0.5f, 0, kFine, kFine.subdiv);
    case T::Cone_4_Detail: return Pyramid(4, 0.5f, 0, kFine, kFine.subdiv);
    case T::Cone_5_Detail: return Pyramid(5, 0.5f, 0, kFine, kFine.subdiv);
    case T::Cone_6_Detail: return Pyramid(6, 0.5f, 0, kFine, kFine.subdiv);
    case T::Cone_8_Detail: return Pyramid(8, 0.5f, 0, kFine, kFine.subdiv);
    case T::Cone_3_Detail_Bevel: return Pyramid(3, 0.5f, kBevel, kFine, 1);
    case T::Cone_4_Detail_Bevel: return Pyramid(4, 0.5f, kBevel, kFine, 1);
    case T::Cone_5_Detail_Bevel: return Pyramid(5, 0.5f, kBevel, kFine, 1);
    case T::Cone_6_Detail_Bevel: return Pyramid(6, 0.5f, kBevel, kFine, 1);
    case T::Cone_8_Detail_Bevel: return Pyramid(8, 0.5f, kBevel, kFine, 1);

    // Regular polyhedra and the gem.
    case T::Poly8: return Rounded(Platonic(8), 0, kPlain, 1);
    case T::Poly12: return Rounded(Platonic(12), 0, kPlain, 1);
    case T::Poly20: return Rounded(Platonic(20), 0, kPlain, 1);
    case T::Poly8Bevel: return Rounded(Platonic(8), kBevel, kPlain, 1);
    case T::Poly20Bevel: return Rounded(Platonic(20), kBevel, kPlain, 1);
    case T::Poly_4_Detail: return Rounded(Platonic(4), 0, kFine, kFine.subdiv);
    case T::Poly_8_Detail: return Rounded(Platonic(8), 0, kFine, kFine.subdiv);
    case T::Poly_12_Detail: return Rounded(Platonic(12), 0, kFine, kFine.subdiv);
    case T::Poly_20_Detail: return Rounded(Platonic(20), 0, kFine, kFine.subdiv);
    case T::Poly_4_Detail_Bevel: return Rounded(Platonic(4), kBevel, kFine, kFine.subdiv);
    case T::Poly_8_Detail_Bevel: return Rounded(Platonic(8), kBevel, kFine, kFine.subdiv);
    case T::Poly_12_Detail_Bevel: return Rounded(Platonic(12), kBevel, kFine, kFine.subdiv);
    case T::Poly_20_Detail_Bevel: return Rounded(Platonic(20), kBevel, kFine, kFine.subdiv);
    case T::Gem6: return Gem(0, kPlain, 1);
    case T::Gem6Bevel: return Gem(kBevel, kPlain, 1);
    case T::Gem_6_Detail: return Gem(0, kFine, kFine.subdiv);
    case T::Gem_6_Detail_Bevel: return Gem(kBevel, kFine, kFine.subdiv);

    // Stars, hearts, gears.
    case T::Star: return Star(0, kPlain);
    case T::StarNew: return Star(kNew, kFine);
    case T::StarBevel02: return Star(0.2f, kPlain);
    case T::Star_Bevel_06: return Star(0.6f, kPlain);
    case T::Star_Detail: return Star(0, kFine);
    case T::Star_Detail_Bevel: return Star(kBevel, kFine);
    case T::Heart: return Heart(false, 0, kPlain);
    case T::HeartNew: return Heart(false, kNew, kFine);
    case T::Heart_Bevel_08: return Heart(false, 0.8f, kPlain);
    case T::Heart_Detail: return Heart(false, 0, kFine);
    case T::Heart_Detail_Bevel: return Heart(false, kBevel, kFine);
    case T::Heart20200826: return Heart(true, 0, kPlain);
    case T::Heart20200826Bevel02: return Heart(true, 0.2f, kPlain);
    case T::Gear: return Gear(12, kPlain);
    case T::Gear16: return Gear(16, kPlain);
    case T::Gear_Detail: return Gear(12, kFine);

    // Coils and links.
    case T::Helix01: return Helix(1, kPlain);
    case T::Helix02: return Helix(2, kPlain);
    case T::Helix03: return Helix(3, kPlain);
    case T::Helix04: return Helix(4, kPlain);
    case T::Link: return Link(glm::mat4(1));
    case T::Chain_Bevel: return Chain();

    // Bent bars, eyes, noses, pillows.
    case T::Cube_Bend15_Bevel: return Bar(0.3f, 15, kPlain);
    case T::Cube_Bend30_Bevel: return Bar(0.3f, 30, kPlain);
    case T::Cube_Bend45_Bevel: return Bar(0.3f, 45, kPlain);
    case T::Cube_Bend60_Bevel: return Bar(0.3f, 60, kPlain);
    case T::Cube_Bend75_Bevel: return Bar(0.3f, 75, kPlain);
    case T::Cube_Bend90_Bevel: return Bar(0.3f, 90, kPlain);
    case T::Cube_Bend15_Bevel_More: return Bar(0.3f, 15, kFine);
    case T::Cube_Bend30_Bevel_More: return Bar(0.3f, 30, kFine);
    case T::Cube_Bend45_Bevel_More: return Bar(0.3f, 45, kFine);
    case T::Cube_Bend60_Bevel_More: return Bar(0.3f, 60, kFine);
    case T::Cube_Bend75_Bevel_More: return Bar(0.3f, 75, kFine);
    case T::Cube_Bend90_Bevel_More: return Bar(0.3f, 90, kFine);
    case T::Cube_01_Bend15_Bevel_More: return Bar(0.1f, 15, kFine);
    case T::Cube_01_Bend30_Bevel_More: return Bar(0.1f, 30, kFine);
    case T::Cube_01_Bend45_Bevel_More: return Bar(0.1f, 45, kFine);
    case T::Cube_01_Bend60_Bevel_More: return Bar(0.1f, 60, kFine);
    case T::Cube_01_Bend75_Bevel_More: return Bar(0.1f, 75, kFine);
    case T::Cube_01_Bend90_Bevel_More: return Bar(0.1f, 90, kFine);
    case T::Cube_Eye_Bend30_Bevel: return Eye(30);
    case T::Cube_Eye_Bend45_Bevel: return Eye(45);
    case T::Cube_Pillow_Bend30_Bevel: return Pillow(30);
    case T::Cube_Nose_Bevel: return Wedge();
    case T::Cube_Nose_10_2_Bevel: return Nose(0.2f);
    case T::Cube_Nose_10_3_Bevel: return Nose(0.3f);
    case T::Cube_Nose_10_4_Bevel: return Nose(0.4f);
    case T::Cube_Nose_10_5_Bevel: return Nose(0.5f);
    case T::Cube_Nose_10_6_Bevel: return Nose(0.6f);
    case T::Cube_Nose_10_7_Bevel: return Nose(0.7f);

    // Characters.
    case T::Letter_None: return Glyph(0);
    case T::Char_Plus: return Glyph(U'+');
    case T::Char_Minus: return Glyph(U'-');
    case T::Char_Times: return Glyph(U'\u00D7');
    case T::Char_Divide: return Glyph(U'\u00F7');
    case T::Char_Dot: return Glyph(U'.');
    case T::Char_Equal: return Glyph(U'=');
    case T::Char_Left_Bracket: return Glyph(U'(');
    case T::Char_Right_Bracket: return Glyph(U')');
    default: break;
    }

    const int v = static_cast<int>(t);
    // Relies on the enum values from Letter_A to Letter_z being one unbroken run of letters, each
    // name ending in its own character.
    if (v >= static_cast<int>(T::Letter_A) && v <= static_cast<int>(T::Letter_z)) {
        const std::string_view name = BasicShapeTypeName(t);  // "Letter_X"
        return Glyph(static_cast<char32_t>(name.back()));
    }
    // Needs Number_0 to Number_9 in consecutive order, as the distance from Number_0 is added to
    // the digit zero.
    if (v >= static_cast<int>(T::Number_0) && v <= static_cast<int>(T::Number_9))
        return Glyph(static_cast<char32_t>(U'0' + (v - static_cast<int>(T::Number_0))));
    const std::string_view name = BasicShapeTypeName(t);
    // The offsets 6 and 10 are the lengths of the two prefixes and must change with them. What
    // remains is the stroke's name, and the prefix decides its style.
    if (name.starts_with("Bihua_")) return Stroke(name.substr(6), StrokeStyle::Brush);
    if (name.starts_with("Stroke_32_")) return Stroke(name.substr(10), StrokeStyle::Uniform);
    // Reached by a type that has neither a case nor a known prefix, so a forgotten recipe shows up
    // as an exception naming it.
    throw std::logic_error("no mesh recipe for shape type " + std::string(name));
}

// Two parallel arrays with one slot per type, indexed by the enum value minus 1. A mesh slot is
// written just inside its own once flag, so different types can be built at the same time without
// waiting for each other.
struct Cache {
    std::array<std::once_flag, BasicShapeTypeCount> once;
    std::array<std::shared_ptr<host::Mesh>, BasicShapeTypeCount> meshes;
};

Cache& TheCache() {
    // Created on first use, and the language guarantees a single initialisation even when several
    // threads arrive together. once_flag cannot be copied or moved, so the cache is handed out by
    // reference.
    static Cache cache;
    return cache;
}

} // namespace

// Does not touch the cache: each call does the full work and returns a new result. The range is
// checked first, before the value is used to look up a recipe or a name.
std::shared_ptr<host::Mesh> GenerateShapeMesh(BasicShapeType type) {
    if (!IsValidBasicShapeType(static_cast<int>(type)))
        throw std::invalid_argument("shape type " + std::to_string(static_cast<int>(type)) + " is outside 1.." +
                                    std::to_string(BasicShapeTypeCount));
    return Finalize(Build(type), std::string(BasicShapeTypeName(type)));
}

// All callers asking for one type receive the same mesh object, so a change made through one
// pointer is seen by the others. Use GenerateShapeMesh for a separate copy.
std::shared_ptr<host::Mesh> BuildShapeMesh(BasicShapeType type) {
    const int v = static_cast<int>(type);
    if (!IsValidBasicShapeType(v))
        throw std::invalid_argument("shape type " + std::to_string(v) + " is outside 1.." +
                                    std::to_string(BasicShapeTypeCount));
    Cache& c = TheCache();
    // Types count from 1 and slots from 0. The range check has to come first, since type 0 would
    // wrap to a huge index.
    const auto i = static_cast<std::size_t>(v - 1);
    // A failed build (missing font) throws out of call_once and leaves the slot to try again.
    std::call_once(c.once[i], [&] { c.meshes[i] = GenerateShapeMesh(type); });
    return c.meshes[i];
}

void BuildAllShapeMeshes() {
    // Goes through the cache, so types already built cost almost nothing. The first failure ends
    // the loop with its exception; meshes built before it stay cached, and a later call tries the
    // failed type again.
    for (int v = 1; v <= BasicShapeTypeCount; ++v) BuildShapeMesh(static_cast<BasicShapeType>(v));
}

} // namespace Basic::Shapes
