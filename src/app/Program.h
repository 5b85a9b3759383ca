#pragma once

namespace tuvo::app {
// Parses the command line, builds the scene and runs the frame loop.
int RunProgram(int argc, char** argv);
} // namespace tuvo::app
