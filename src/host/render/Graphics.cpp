/*
 * Holds the process-wide pointer to the current drawing service without owning it.
 */
#include "host/render/Graphics.h"

namespace host::render {
namespace {
Graphics* g_current = nullptr;
}
Graphics* Graphics::Current() { return g_current; }
void Graphics::SetCurrent(Graphics* g) { g_current = g; }
} // namespace host::render
