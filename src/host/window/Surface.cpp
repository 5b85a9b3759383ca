/*
 * Draws frames into either an offscreen framebuffer or an SDL window, behind one shared base. A
 * Create function builds the surface, its Init makes a GL context and a target, and InitDrawing
 * then makes the renderer and widget view and registers the surface as the current Graphics. For a
 * frame, PollEvents passes window input on, RenderFrame draws the scene and then the widgets into
 * whatever BindTarget selects, and Present shows or finishes the result. GL objects must go while
 * their context still lives, so both derived destructors reset the view and renderer themselves,
 * before the base destructor runs.
 */
#include "host/window/Surface.h"

#include <SDL.h>

#include "host/core/Keyboard.h"
#include "host/core/Log.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/render/Gl.h"
#include "host/render/HeadlessContext.h"
#include "host/ui/EventSystem.h"

namespace host::window {

// Clears the global only if it still points here, since another surface may have registered itself
// later.
Surface::~Surface() {
    if (render::Graphics::Current() == this) render::Graphics::SetCurrent(nullptr);
}

// Needs a current GL context. Registration comes last, so a surface whose renderer or view failed
// to start never becomes the current Graphics. A null why is allowed and just drops the message.
bool Surface::InitDrawing(std::string* why) {
    renderer_ = std::make_unique<render::Renderer>();
    if (!renderer_->ok()) {
        if (why) *why = "renderer: " + renderer_->error();
        return false;
    }
    view_ = std::make_unique<ui::UiView>();
    if (!view_->ok()) {
        if (why) *why = "widget view could not start";
        return false;
    }
    render::Graphics::SetCurrent(this);
    return true;
}

void Surface::RenderFrame(Scene& scene) {
    BindTarget();
    renderer_->RenderScene(scene, width_, height_);
    view_->Draw(scene, width_, height_);
    // The pixels kept by CaptureScreen belong to the previous picture from here on.
    frameFresh_ = false;
}

Image Surface::CaptureCamera(Scene& scene, const Camera& camera, int w, int h, Color clear) {
    BindTarget();
    return renderer_->CaptureCamera(scene, camera, w, h, clear);
}

// Reads the pixels back at most once per rendered frame; further calls return the stored image
// until RenderFrame marks it stale.
Image Surface::CaptureScreen() {
    if (!frameFresh_) {
        BindTarget();
        lastFrame_ = render::Renderer::ReadPixels(0, 0, width_, height_);
        frameFresh_ = true;
    }
    return lastFrame_;
}

namespace {

class HeadlessSurface final : public Surface {
public:
    // May stop at any step and return false; the destructor then frees whatever was already made.
    // The context has to come first because the gl calls below work on the current one.
    bool Init(int w, int h, std::string* why) {
        context_ = render::HeadlessContext::Create(why);
        if (!context_) return false;
        width_ = w;
        height_ = h;
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        // Depth and stencil share one packed buffer, which the next line attaches to both points
        // at once.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            if (why) *why = "offscreen framebuffer incomplete";
            return false;
        }
        Screen::SetSize(w, h);
        // The comparison is strict, so a square surface such as 512x512 counts as portrait.
        Screen::orientation = w > h ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
        return InitDrawing(why);
    }
    ~HeadlessSurface() override {
        // Without a context no GL object was made, so there is nothing to free.
        if (!context_) return;
        // Deletes act on the current context, and another one may have been made current since
        // Init.
        context_->MakeCurrent();
        view_.reset();
        renderer_.reset();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteRenderbuffers(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
    }

    // No buffer swap ever makes a headless run wait for the renderer, so the
    // software renderer's queued frames would pile up without bound. Each
    // frame waits here until its drawing is done.
    void Present() override {
        // The fence is queued behind the frame's commands and signals once they are done. The
        // flush bit sends it on its way; without a flush the wait could run to its full time
        // limit.
        if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
            glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNs);
            glDeleteSync(fence);
        } else {
            glFinish();
        }
    }

protected:
    void BindTarget() override { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

private:
    // In nanoseconds, so ten seconds per frame at most. The wait's result isn't read: after a
    // time-out the run simply goes on.
    static constexpr GLuint64 kFrameWaitNs = 10'000'000'000ull; // a stuck driver must not hang the run
    std::unique_ptr<render::HeadlessContext> context_;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
};

// Both Enter keys map to Return. None means the key has no counterpart here, and PollEvents then
// doesn't forward it to Input.
KeyCode KeyOf(SDL_Keycode k) {
    switch (k) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    default: return KeyCode::None;
    }
}

// The keys the scene code reads as "pressed this frame".
void PressKeyboard(SDL_Keycode k) {
    // SDL key codes ignore modifiers, so SDLK_z matches with or without Ctrl or Shift; a reader
    // that wants a shortcut has to check the modifiers itself.
    switch (k) {
    case SDLK_ESCAPE: Keyboard::Press(Key::Escape); break;
    case SDLK_AC_BACK: Keyboard::Press(Key::Back); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: Keyboard::Press(Key::Enter); break;
    case SDLK_BACKSPACE: Keyboard::Press(Key::Backspace); break;
    case SDLK_DELETE: Keyboard::Press(Key::Delete); break;
    case SDLK_z: Keyboard::Press(Key::Z); break;
    case SDLK_y: Keyboard::Press(Key::Y); break;
    case SDLK_c: Keyboard::Press(Key::C); break;
    case SDLK_v: Keyboard::Press(Key::V); break;
    case SDLK_s: Keyboard::Press(Key::S); break;
    default: break;
    }
}

class SdlWindow final : public Surface {
public:
    bool Init(const std::string& title, int w, int h, std::string* why) {
        // Hints are set before SDL_Init so that they are in force when the video driver and input
        // devices start.
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        // Touch screens give finger events; the mouse is turned into touches here, not by SDL.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            if (why) *why = std::string("SDL: ") + SDL_GetError();
            return false;
        }
        // Tells the destructor that SDL_Quit is owed, also when a later step of Init fails.
        sdl_ = true;
        // GL attributes must be set before the window is created, because SDL chooses the pixel
        // format from them then.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            if (why) *why = std::string("SDL window: ") + SDL_GetError();
            return false;
        }
        gl_ = SDL_GL_CreateContext(window_);
        if (!gl_) {
            if (why) *why = std::string("OpenGL ES 3 context: ") + SDL_GetError();
            return false;
        }
        // Asks for a swap per display refresh. The driver may refuse; that isn't treated as an
        // error, and the window then runs without vsync.
        SDL_GL_SetSwapInterval(1);
        // SDL sends SDL_TEXTINPUT events only while text input is on, and PollEvents takes typed
        // text from those and not from key codes.
        SDL_StartTextInput();
        // Also gives Screen and the mouse emulator their first values, before the renderer and
        // view are made.
        UpdateSize();
        return InitDrawing(why);
    }
    // Undoes Init in reverse: GL users, context, window, SDL. Each step is guarded because Init
    // can stop between any two of them.
    ~SdlWindow() override {
        view_.reset();
        renderer_.reset();
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        if (sdl_) SDL_Quit();
    }

    bool PollEvents() override {
        // Passes the time in seconds to the emulator once per poll, ahead of this frame's mouse
        // events.
        mouse_.Frame(static_cast<double>(SDL_GetTicks64()) / 1000.0);
        SDL_Event e;
        bool keepGoing = true;
        eventsArrived_ = false;
        while (SDL_PollEvent(&e)) {
            eventsArrived_ = true;
            switch (e.type) {
            case SDL_QUIT:
                // Quitting doesn't end the loop; the rest of the queue is still handled and false
                // is returned at the end.
                keepGoing = false;
                break;
            case SDL_WINDOWEVENT:
                // This event comes for resizes made by the user and by the program alike.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSize();
                break;
            case SDL_MOUSEMOTION: {
                const Vector2 p = ToScreen(e.motion.x, e.motion.y);
                Input::MousePosition(p);
                mouse_.Move(p);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const Vector2 p = ToScreen(e.button.x, e.button.y);
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // Left is 0 and right is 1; the middle button and any side buttons all become 2.
                const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                Input::MousePosition(p);
                Input::MouseButton(b, down);
                // Only the left button drives the emulated touches. Alt and Shift are passed as
                // they stand when the press is handled.
                if (b == 0) {
                    const SDL_Keymod mod = SDL_GetModState();
                    if (down)
                        mouse_.ButtonDown(p, (mod & KMOD_ALT) != 0, (mod & KMOD_SHIFT) != 0);
                    else
                        mouse_.ButtonUp(p);
                }
                break;
            }
            case SDL_MOUSEWHEEL: {
                // The wheel acts at the last position given to Input, not at one taken from the
                // event.
                const Vector2 p = Input::mousePosition();
                // Over widgets the wheel scrolls; over the 3D view it pinches.
                if (ui::EventSystem::IsPointerOverUI(p))
                    Input::MouseWheel(static_cast<float>(e.wheel.y));
                else
                    mouse_.Wheel(p, static_cast<float>(e.wheel.y));
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger ids stay clear of the mouse's emulated fingers.
                const int id = 100 + static_cast<int>(e.tfinger.fingerId % 1000);
                // SDL gives finger positions as fractions from the top left. In a drawable 800
                // pixels high, y = 0.25 becomes 0.75 * 800 = 600, counted from the bottom.
                const Vector2 p(e.tfinger.x * static_cast<float>(width_), (1 - e.tfinger.y) * static_cast<float>(height_));
                if (e.type == SDL_FINGERDOWN) Input::FingerDown(id, p);
                else if (e.type == SDL_FINGERMOTION) Input::FingerMove(id, p);
                else Input::FingerUp(id, p);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Input also gets the repeats of a held key, while the "pressed this frame" keys
                // below take only the first press.
                if (KeyCode k = KeyOf(e.key.keysym.sym); k != KeyCode::None) Input::Key(k, e.type == SDL_KEYDOWN);
                if (e.type == SDL_KEYDOWN && !e.key.repeat) PressKeyboard(e.key.keysym.sym);
                break;
            case SDL_TEXTINPUT:
                Input::Text(e.text.text);
                break;
            default:
                break;
            }
        }
        return keepGoing;
    }

    // Stays true while the emulator reports wheeling, even if the last poll took no event.
    bool EventsArrived() const override { return eventsArrived_ || mouse_.Wheeling(); }
    void Present() override { SDL_GL_SwapWindow(window_); }

protected:
    // Zero names the window's own framebuffer.
    void BindTarget() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

private:
    // For a window of 800x600 points with a 1600x1200 drawable, the scale is 2 and the point (100,
    // 50) becomes (200, 1200 - 100) = (200, 1100).
    Vector2 ToScreen(int x, int y) const {
        // Window points to drawable pixels, y up.
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        // The lower bound of 1 keeps a window reported with zero size from causing a division by
        // zero.
        const float sx = static_cast<float>(width_) / static_cast<float>(std::max(1, ww));
        const float sy = static_cast<float>(height_) / static_cast<float>(std::max(1, wh));
        return {static_cast<float>(x) * sx, static_cast<float>(height_) - static_cast<float>(y) * sy};
    }
    // Keeps the surface size, Screen and the emulator's centre in step, all in drawable pixels,
    // which can outnumber window points on high-density displays.
    void UpdateSize() {
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
        Screen::SetSize(width_, height_);
        Screen::orientation = width_ > height_ ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
        mouse_.screenCentre = Vector2(static_cast<float>(width_), static_cast<float>(height_)) * 0.5f;
    }
    bool sdl_ = false, eventsArrived_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    MouseTouchEmulator mouse_;
};

} // namespace

std::unique_ptr<Surface> CreateHeadless(int width, int height, std::string* why) {
    auto s = std::make_unique<HeadlessSurface>();
    // On failure the half-built surface is destroyed here, which releases what Init had already
    // made; the reason is left in why.
    if (!s->Init(width, height, why)) return nullptr;
    return s;
}

std::unique_ptr<Surface> CreateWindow(const std::string& title, int width, int height, std::string* why) {
    auto s = std::make_unique<SdlWindow>();
    // Same contract as CreateHeadless: null on failure, with partial work undone by the
    // destructor.
    if (!s->Init(title, width, height, why)) return nullptr;
    return s;
}

} // namespace host::window
