#pragma once
#include <string>

namespace tuvo::app {

struct Options {
    bool headless = false;
    long frames = -1; // run until stopped
    std::string dataDir;
    std::string settingsFile;
    std::string screenshot;
    // Window (or headless surface) size in pixels; 0 picks the default for the mode.
    int width = 0, height = 0;
    bool help = false;
};

bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
std::string UsageText();

} // namespace tuvo::app
