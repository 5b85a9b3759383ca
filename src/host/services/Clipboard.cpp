#include "host/services/Clipboard.h"

#include <SDL.h>

#include "host/core/Log.h"

namespace host {

namespace {
// The window system's clipboard needs the video subsystem, which only a window starts.
bool HaveWindow() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentWindow() != nullptr; }
} // namespace

void DesktopClipboard::SetText(const std::string& utf8) {
    memory_.SetText(utf8);
    if (HaveWindow() && SDL_SetClipboardText(utf8.c_str()) != 0)
        Debug::LogWarning(std::string("clipboard: ") + SDL_GetError());
}

std::string DesktopClipboard::GetText() const {
    if (HaveWindow() && SDL_HasClipboardText()) {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    return memory_.GetText();
}

} // namespace host
