#pragma once
// Frame time. The clock is injectable so tests step frames with exact times.
#include <chrono>
#include <memory>

namespace host {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin, never decreasing.
    virtual double Now() const = 0;
};

class SteadyClock final : public Clock {
public:
    double Now() const override;

private:
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double seconds) { now_ = seconds; }

private:
    double now_ = 0;
};

// The time values of the current frame, as the frame loop and the components read them.
struct Time {
    float time = 0;               // scaled time at the start of this frame
    float deltaTime = 0;          // scaled, clamped seconds since the last frame
    float unscaledTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f; // the fixed simulation step
    float fixedTime = 0;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    double realtimeSinceStartup = 0;
    long frameCount = 0;
    bool inFixedStep = false;
};

} // namespace host
