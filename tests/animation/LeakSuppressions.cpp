// Mesa's drivers keep a few allocations for the life of the process (shader
// caches, the loader's tables). They are not ours; the leak checker is told
// to ignore allocations made inside the GL and EGL libraries only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:_dri.so\n"
           "leak:libEGL_mesa\n"
           "leak:libGLX_mesa\n"
           "leak:libglapi\n"
           "leak:libLLVM\n";
}
