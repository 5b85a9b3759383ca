#pragma once
#include <string>

namespace tuvo::app {

struct Options {
    bool headless = false;
    long frames = -1; // run until stopped
    std::string dataDir;
    std::string settingsFile;
    std::string screenshot;
    bool help = false;
};

bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
std::string UsageText();

} // namespace tuvo::app
