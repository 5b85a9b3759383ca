#pragma once
// Frame pacing of a window: one frame per display refresh (vsync where the
// driver has it, otherwise a sleep to the frame time), and drawing only when
// something on the screen can have changed. The scene's updates, routines and
// reply queues run every frame either way; what is skipped is the drawing of
// a picture identical to the one shown.
#include <chrono>
#include <cstdint>

#include "host/scene/Scene.h"

namespace host::window {

// A fingerprint of everything the renderer and the widget view draw: poses,
// meshes and their versions, materials, cameras, lights, outlines, widget
// rectangles, colours, pictures and texts. Equal fingerprints draw equal pictures.
std::uint64_t FrameSignature(const Scene& scene);
// Whether something draws differently each frame by itself, with no change in
// the scene (a pulsing outline, the caret of an input field being edited).
bool AnimatesByItself(const Scene& scene);

class FramePacer {
public:
    explicit FramePacer(std::chrono::microseconds frameTime = std::chrono::microseconds(16667))
        : frameTime_(frameTime) {}

    // Decides, after the frame's updates, whether this frame is drawn.
    // inputArrived: the window received events since the last frame.
    bool ShouldDraw(const Scene& scene, bool inputArrived);
    // Sleeps until the next frame is due; a frame that ran late moves the beat.
    void WaitForNextFrame();

    long drawn() const { return drawn_; }
    long skipped() const { return skipped_; }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::microseconds frameTime_;
    Clock::time_point next_ = Clock::now();
    std::uint64_t last_ = 0;
    bool first_ = true;
    long drawn_ = 0, skipped_ = 0;
};

} // namespace host::window
