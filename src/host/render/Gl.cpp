/*
 * Builds a linked GL program from two shader sources. Both shaders are compiled first, then
 * attached and linked; a failure at any stage deletes what was made so far, copies the driver's
 * log to the caller if asked, and yields 0. A GL context must be current.
 */
#include "host/render/Gl.h"

#include <vector>

namespace host::render {
namespace {
GLuint Compile(GLenum type, const char* src, std::string* why) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // One zeroed character at least, so data() is a terminated string even when the driver
        // reports no log.
        std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1));
        glGetShaderInfoLog(s, len, nullptr, log.data());
        if (why) *why = log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

GLuint BuildProgram(const char* vs, const char* fs, std::string* why) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, why);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, why);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked for deletion; GL frees it together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1));
        glGetProgramInfoLog(p, len, nullptr, log.data());
        if (why) *why = log.data();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

} // namespace host::render
