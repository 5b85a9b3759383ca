#pragma once

#include <functional>

#include "host/scene/Scene.h"
#include "host/window/Surface.h"

namespace tuvo::app {

struct LoopStats {
    long frames = 0; // frames run: updates, routines and reply queues
    long drawn = 0;  // frames drawn and shown
};

// The frame loop. Paced (a window): one frame per frame time, drawn only when
// the picture can have changed. Not paced (headless): frames follow each other
// at once and every frame is drawn. Runs while keepGoing(frames run so far);
// beforePresent(frames) runs after a frame is drawn and before it is shown.
LoopStats RunFrameLoop(host::Scene& scene, host::window::Surface* surface, bool paced,
                       const std::function<bool(long)>& keepGoing, const std::function<void(long)>& beforePresent = {});

// Parses the command line, builds the scene and runs the frame loop.
int RunProgram(int argc, char** argv);
} // namespace tuvo::app
