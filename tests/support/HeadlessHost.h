#pragma once
// The headless host fixture: a scene on a manual clock, a fresh persistent
// data directory and preference store per test, and a log capture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Log.h"
#include "host/core/Task.h"
#include "host/core/Time.h"
#include "host/scene/Scene.h"

namespace tuvo::test {

// A temporary directory removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return lines_; }
    bool Contains(const std::string& part) const;

private:
    std::vector<std::string> lines_;
    host::Debug::Sink previous_;
};

class HeadlessHost : public ::testing::Test {
protected:
    HeadlessHost();
    ~HeadlessHost() override;

    host::Scene& scene() { return *scene_; }
    host::ManualClock& clock() { return *clock_; }
    const std::filesystem::path& dataDir() const { return data_.path(); }
    // Forgets the terms agreement and the tutorial, as on a first start.
    static void FirstStart();

    // Advances the clock by dt, then runs one frame.
    void Step(double dt = 1.0 / 60.0);
    void StepFrames(int n, double dt = 1.0 / 60.0);
    // Steps frames until the task is done, then gives its result. Worker jobs
    // run in real time, so it waits up to a wall-clock limit (generous: a
    // loaded machine runs the sanitized workers slowly) and at least minFrames.
    template <class T>
    T Await(host::Task<T>& task, int minFrames = 600) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; !task.Done() && (i < minFrames || std::chrono::steady_clock::now() < deadline); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            Step();
        }
        if (!task.Done()) throw std::runtime_error("the task did not finish");
        return task.Result();
    }
    template <class T>
    T Await(host::Task<T>&& task, int maxFrames = 600) {
        return Await(task, maxFrames);
    }

    // Steps frames, sleeping a little between them for other threads, until
    // pred holds; false when it still does not after the timeout.
    bool StepUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Runs the task to its end: "" when it succeeded, the fault's text when it
    // threw, "still running" when it did not end in time.
    std::string Outcome(host::Task<void> task) {
        if (!StepUntil([&] { return task.Done(); })) return "still running";
        try {
            task.Result();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // Throws the scene away and makes a new, empty one on the same clock and data directory.
    void ResetScene();

private:
    TempDir data_;
    std::shared_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::Scene> scene_;
};

} // namespace tuvo::test
