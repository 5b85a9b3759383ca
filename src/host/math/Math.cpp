/*
 * Builds, blends and measures rotations on top of glm, and adds smoothing, transform and bounds
 * helpers. Angles are degrees at the interface and radians inside. The functions that build a
 * rotation from vectors test for zero length first, since normalising such a vector would give
 * NaN. Euler is composed from AngleAxis, LookRotation hands its parallel case to FromToRotation,
 * and the quaternion Slerp is SlerpUnclamped with t clamped.
 */
#include "host/math/Math.h"

#include <algorithm>

namespace host::math {

Quaternion AngleAxis(float degrees, Vector3 axis) {
    const float len = glm::length(axis);
    if (len <= 0) return Identity();
    return glm::angleAxis(degrees * Deg2Rad, axis / len);
}

Quaternion Euler(Vector3 d) {
    // Quaternion products act from right to left, so the rightmost factor, Z, turns first.
    return AngleAxis(d.y, Up()) * AngleAxis(d.x, Right()) * AngleAxis(d.z, Forward());
}

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative remainder such as -1e-8 plus 360 rounds to exactly 360, which must read as
    // 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
} // namespace

Vector3 EulerAngles(Quaternion q) {
    // R = Ry * Rx * Rz; glm indexes m[column][row].
    const Matrix3x3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];
    // In this rotation order the element equals -sin(x). The clamp keeps rounding just past 1 from
    // making asin return NaN.
    const float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    if (std::abs(sx) < 0.9999999f) {
        // Both arguments of each atan2 carry the factor cos(x), which cancels. Near x = 90 or -90
        // they both vanish, hence the other branch.
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put the whole turn about Y.
        y = std::atan2(-m[0][2], m[0][0]);
        // At x = 90 only y - z can be read from the matrix, so y = 50 with z = 20 comes back as y
        // = 30, z = 0.
        z = 0;
    }
    return {Wrap360(x * Rad2Deg), Wrap360(y * Rad2Deg), Wrap360(z * Rad2Deg)};
}

Quaternion LookRotation(Vector3 forward, Vector3 up) {
    if (glm::length(forward) <= 1e-6f) return Identity();
    Vector3 f = glm::normalize(forward);
    Vector3 r = glm::cross(up, f);
    // When forward is parallel to up, or up is zero, no right axis exists; the shortest turn from
    // +Z is used and up is ignored.
    if (glm::length(r) <= 1e-6f) return FromToRotation(Forward(), f);
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    Matrix3x3 m(r, u, f); // columns
    return glm::normalize(glm::quat_cast(m));
}

Quaternion FromToRotation(Vector3 from, Vector3 to) {
    const float lf = glm::length(from), lt = glm::length(to);
    if (lf <= 0 || lt <= 0) return Identity();
    Vector3 a = from / lf, b = to / lt;
    float d = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    if (d > 0.999999f) return Identity();
    // Opposite vectors have no usable cross product, and a half turn about any perpendicular axis
    // will do. Right fails when a lies along X, so Up takes over there.
    if (d < -0.999999f) {
        Vector3 axis = glm::cross(Right(), a);
        if (glm::length(axis) < 1e-6f) axis = glm::cross(Up(), a);
        return glm::angleAxis(3.14159265358979323846f, glm::normalize(axis));
    }
    Vector3 axis = glm::normalize(glm::cross(a, b));
    return glm::angleAxis(std::acos(d), axis);
}

float Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
    // The dot product is the cosine of half the angle, hence the doubling; its sign is dropped
    // because q and -q are the same rotation. Angles under about 0.16 degrees read as 0.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Rad2Deg;
}

float Angle(Vector3 a, Vector3 b) {
    float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denom < 1e-15f) return 0;
    return std::acos(std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f)) * Rad2Deg;
}

Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = glm::dot(a, b);
    // Negating b keeps the same rotation but makes the blend take the shorter arc.
    if (d < 0) {
        b = -b;
        d = -d;
    }
    // Close to parallel, sin(theta) nears zero and the division below loses precision, so a
    // normalised linear blend stands in.
    if (d > 0.9995f) return glm::normalize(Quaternion(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t,
                                                      a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t));
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    const float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return glm::normalize(Quaternion(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb,
                                     a.z * wa + b.z * wb));
}

Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

Quaternion Lerp(Quaternion a, Quaternion b, float t) {
    t = Clamp01(t);
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(Quaternion(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                                     a.z + (b.z - a.z) * t));
}

Vector3 Slerp(Vector3 a, Vector3 b, float t) {
    t = Clamp01(t);
    const float la = glm::length(a), lb = glm::length(b);
    // A vector of almost no length has no direction to turn, so this blends in a straight line.
    if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
    const Vector3 da = a / la, db = b / lb;
    const float d = std::clamp(glm::dot(da, db), -1.0f, 1.0f);
    const float theta = std::acos(d) * t;
    // The part of db perpendicular to da. Once normalised, it spans with da the plane in which the
    // result turns by theta.
    Vector3 rel = db - da * d;
    if (glm::length(rel) < 1e-6f) {
        // Parallel or opposite: turn about any axis perpendicular to a.
        rel = glm::cross(da, Right());
        if (glm::length(rel) < 1e-6f) rel = glm::cross(da, Up());
    }
    rel = glm::normalize(rel);
    return (da * std::cos(theta) + rel * std::sin(theta)) * (la + (lb - la) * t);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates e^-x without calling the exponential: x = 1 gives 1 / 2.715, about 0.368.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTo = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limits speed by shortening the gap: with maxSpeed 10 and smoothTime 0.5, a gap of 20 is
    // treated as 5, and target is moved to match.
    change = std::clamp(change, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        // The velocity becomes 0 here, so the next call starts from rest.
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : 0;
    }
    return output;
}

Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime,
                   float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    const Vector3 originalTo = target;
    const float maxChange = maxSpeed * smoothTime;
    const float len = glm::length(change);
    // Clamps the length rather than each component, so the direction of travel is kept.
    if (len > maxChange && len > 0) change = change / len * maxChange;
    target = current - change;
    const Vector3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    Vector3 output = target + (change + temp) * exp;
    // Positive once output has passed the target as seen from current: from 0 to 10 with output
    // 11, the product is 10 * 1.
    if (glm::dot(originalTo - current, output - originalTo) > 0) {
        output = originalTo;
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : Vector3(0);
    }
    return output;
}

bool Approximately(float a, float b) {
    // The tolerance grows with the larger value, about 0.001 at 1000. The tiny floor lets two
    // zeros pass the strict comparison.
    return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), SmallestFloat * 8);
}

Matrix4x4 TRS(Vector3 p, Quaternion r, Vector3 s) {
    Matrix4x4 m = glm::mat4_cast(r);
    // Scaling the columns applies the scale along the object's own axes, before the rotation.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vector4(p, 1);
    return m;
}

} // namespace host::math

namespace host {

Bounds Bounds::Transformed(const Matrix4x4& m) const {
    const Vector3 c = math::MultiplyPoint(m, center);
    Vector3 e(0);
    // Absolute values add up how far each local axis reaches along each world axis. A cube of
    // half-size 1 turned 45 degrees about Y gets an x half-size of 0.707 + 0.707, about 1.414.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) e[row] += std::abs(m[col][row]) * extents[col];
    Bounds b;
    b.center = c;
    b.extents = e;
    return b;
}

} // namespace host
