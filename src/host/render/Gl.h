#pragma once
// OpenGL ES 3 entry points and small shader helpers shared by the renderers.
#include <GLES3/gl3.h>

#include <string>

namespace host::render {

// Compiles and links a program; 0 (with the log in why) on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string* why = nullptr);

} // namespace host::render
