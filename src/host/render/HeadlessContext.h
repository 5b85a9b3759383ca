#pragma once
// An OpenGL ES 3 context without a window: EGL on Mesa's surfaceless platform
// (no X or Wayland needed), falling back to a pbuffer on the default display.
#include <memory>
#include <string>

namespace host::render {

class HeadlessContext {
public:
    // Null (with why) when no context can be made on this machine.
    static std::unique_ptr<HeadlessContext> Create(std::string* why = nullptr);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    bool MakeCurrent();
    // The renderer string of the driver, such as "llvmpipe (LLVM ...)".
    std::string RendererName() const;

private:
    HeadlessContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
};

} // namespace host::render
