#pragma once
#include <string>

#include "scene/ShapeTemplates.h"

namespace tuvo::app {

struct Options {
    bool headless = false;
    long frames = -1; // run until stopped
    std::string dataDir;
    std::string settingsFile;
    std::string screenshot;
    // A developer test scene to open in place of the editor (app/DevScenes.h).
    std::string devScene;
    // Window (or headless surface) size in pixels; 0 picks the default for the mode.
    int width = 0, height = 0;
    bool help = false;
    // Not a command-line option: where the template meshes come from (null:
    // the shape recipes). Benchmarks and tests swap in other providers.
    Basic::ShapeMeshProvider shapeMeshes;
};

bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
std::string UsageText();

} // namespace tuvo::app
