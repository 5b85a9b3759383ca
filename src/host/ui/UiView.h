#pragma once
// Draws the widget trees of a scene with Dear ImGui's draw lists and font
// atlas, through a small OpenGL ES 3 renderer of ours. The font is Noto Sans
// CJK (Chinese and Latin); the atlas holds only the characters shown so far
// and grows when new ones appear. Needs a current GL context.
#include <memory>
#include <string>

#include "host/scene/Scene.h"

namespace host::ui {

class UiView {
public:
    UiView();
    ~UiView();
    UiView(const UiView&) = delete;
    UiView& operator=(const UiView&) = delete;

    bool ok() const;
    // The font file in use ("" for ImGui's own Latin-only font).
    const std::string& fontPath() const;
    // Draws every canvas of the scene over the bound framebuffer.
    void Draw(Scene& scene, int width, int height);
    // Characters met while drawing that the font atlas does not hold yet: the
    // last frame showed them as placeholders, so the next one must be drawn.
    bool GlyphsPending() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace host::ui
