/*
 * Creates an OpenGL ES 3 context through EGL with no window and makes it current on the calling
 * thread. Create tries Mesa's surfaceless platform, then the default display, and goes on to
 * choose a configuration, create the context and, where one is needed, a small pbuffer. Handles
 * are stored in the object as soon as they exist, so an early return lets the destructor release a
 * half-built context.
 */
#include "host/render/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "host/render/Gl.h"

namespace host::render {

namespace {
// Matches whole names in a space-separated list: EGL_KHR_image is not found inside
// EGL_KHR_image_base, because the next character is neither a space nor the end. A null list
// counts as empty.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}
} // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(std::string* why) {
    // The constructor is private, so make_unique could not call it.
    std::unique_ptr<HeadlessContext> c(new HeadlessContext());
    EGLDisplay dpy = EGL_NO_DISPLAY;
    bool surfaceless = false;
    // Asked without a display, EGL lists its client extensions, or returns null if it does not
    // support the query.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay && HasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
        dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy != EGL_NO_DISPLAY && eglInitialize(dpy, nullptr, nullptr)) {
            surfaceless = true;
        } else {
            // Resetting the handle sends a failed initialisation on to the default display below.
            dpy = EGL_NO_DISPLAY;
        }
    }
    if (dpy == EGL_NO_DISPLAY) {
        dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
            if (why) *why = "no EGL display";
            return nullptr;
        }
    }
    c->display_ = dpy;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        if (why) *why = "EGL cannot bind OpenGL ES";
        return nullptr;
    }
    // The attribute is given even when it is 0: left out, EGL would default to asking for window
    // support, which a surfaceless configuration may lack.
    const EGLint surfaceType = surfaceless ? 0 : EGL_PBUFFER_BIT;
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, surfaceType,
                              EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(dpy, attribs, &config, 1, &count) || count < 1) {
        if (why) *why = "no EGL configuration for OpenGL ES 3";
        return nullptr;
    }
    const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        if (why) *why = "cannot create an OpenGL ES 3 context";
        return nullptr;
    }
    c->context_ = ctx;
    // Without this extension a context cannot be made current with no surface, so a 16 by 16
    // pbuffer is created for it to bind.
    if (!surfaceless || !HasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        const EGLint pb[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        EGLSurface s = eglCreatePbufferSurface(dpy, config, pb);
        if (s == EGL_NO_SURFACE) {
            if (why) *why = "cannot create an EGL pbuffer";
            return nullptr;
        }
        c->surface_ = s;
    }
    if (!c->MakeCurrent()) {
        if (why) *why = "cannot make the OpenGL ES context current";
        return nullptr;
    }
    return c;
}

HeadlessContext::~HeadlessContext() {
    // Null when Create gave up before it had an initialised display.
    if (!display_) return;
    // The context is unbound first, since EGL puts off destroying one that is still current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_) eglDestroySurface(display_, surface_);
    if (context_) eglDestroyContext(display_, context_);
    // The display stays initialised: it is shared by the whole process, and
    // terminating it unloads the driver, whose few lifetime allocations would
    // then show up as leaks nobody can name.
    eglReleaseThread();
}

// Uses one surface for both drawing and reading. A context is current per thread, so this must run
// on the thread that will issue the GL calls.
bool HeadlessContext::MakeCurrent() {
    EGLSurface s = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    return eglMakeCurrent(display_, s, s, static_cast<EGLContext>(context_)) == EGL_TRUE;
}

std::string HeadlessContext::RendererName() const {
    // glGetString gives null when no context is current.
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r ? r : "";
}

} // namespace host::render
