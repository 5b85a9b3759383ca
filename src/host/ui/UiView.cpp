/*
 * Walks the canvases of a scene, turns their images and texts into ImGui draw commands, and
 * submits those commands with its own GL calls. Draw rebuilds the font atlas if needed, collects
 * and sorts the root canvases, lays each one out, descends through DrawNode into DrawImage and
 * DrawText, and ends in Render. The state they share lives in Impl: caches of textures and
 * sprites, the frame height that flips y, and two glyph sets. Characters seen while measuring or
 * drawing enter the first set, and a difference from the second triggers a new atlas at the next
 * Draw. The view has a private ImGui context, made current only while it works.
 */
#include "host/ui/UiView.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/render/Gl.h"
#include "host/ui/Layout.h"
#include "host/ui/RichText.h"
#include "host/ui/Widgets.h"

namespace host::ui {

namespace {

// Maps pixels with y down to clip space with y up. In an 800 by 600 frame the point (400, 150)
// gives x = 0 and y = 0.5.
const char* kVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uSize;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uSize.x * 2.0 - 1.0, 1.0 - aPos.y / uSize.y * 2.0, 0.0, 1.0);
}
)";

// The product lets one program serve everything: glyphs and pictures are tinted by the vertex
// colour, and a white texel leaves that colour as it is.
const char* kFs = R"(#version 300 es
precision mediump float;
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUv); }
)";

// Glyphs are rasterised once at this height and scaled to the wanted size when drawn, so text of
// different sizes shares one atlas.
constexpr float kAtlasPixels = 48;

// Lists font files in order of preference. Directory order is unspecified, so the bundled fonts
// are sorted to make the choice repeatable, and the system fonts are appended after the sort so
// that they come last. A missing directory only sets the error code and adds nothing.
std::vector<std::string> FontCandidates() {
    std::vector<std::string> out;
    std::error_code ec;
    const auto dir = Paths::StreamingAssetsPath() / "fonts";
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const auto ext = e.path().extension().string();
        if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    out.push_back("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    out.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return out;
}

// The extra alpha scales the colour's own alpha before clamping, and channels are rounded to
// nearest, so 0.5 becomes 128.
ImU32 ToImColor(Color c, float alpha) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alpha));
}

// The run pointer refers into the vector of runs local to DrawText, so a Glyph must not outlive
// that call.
struct Glyph {
    std::uint32_t cp;
    const TextRun* run;
};

} // namespace

struct UiView::Impl {
    ImGuiContext* ctx = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, ebo = 0, fontTex = 0, white = 0;
    // Stays the owner of the font bytes, because the atlas reads them again on each rebuild.
    std::vector<char> fontData;
    std::string fontPath;
    int fontNo = 0;
    // Characters asked for so far, and the copy of that set the current atlas was built from. They
    // differ exactly when a rebuild is due.
    std::set<ImWchar> glyphs, atlasGlyphs;
    // ImGui keeps a pointer to these ranges until the atlas is built, so they cannot be a local of
    // a narrower scope.
    ImVector<ImWchar> ranges;
    ImFont* font = nullptr;
    bool ok = false;
    // Frame height in pixels. Draw sets it before the walk, since P depends on it.
    int height = 0;
    struct Tex {
        // Tells a living image from a new one that was allocated at the same address as a dead
        // one, which the raw pointer key alone cannot do.
        std::weak_ptr<host::Image> image;
        GLuint id = 0;
    };
    std::map<const host::Image*, Tex> textures;
    // Images loaded by path. The entry is made before loading, so a file that fails is tried, and
    // warned about, once.
    std::map<std::string, std::shared_ptr<host::Image>> sprites;

    // Control characters have no glyph, and values above 0xFFFF would be cut by the cast to a
    // 16-bit ImWchar and name a different character.
    void Want(std::uint32_t cp) {
        if (cp >= 0x20 && cp < 0x10000) glyphs.insert(static_cast<ImWchar>(cp));
    }

    // Rebuilds the atlas from the wanted glyphs and uploads it. Needs this view's ImGui context to
    // be current and must run outside NewFrame and Render, because ImGui locks the atlas between
    // them. Clear destroys the old fonts, so the font pointer is dropped at once.
    void BuildAtlas() {
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        font = nullptr;
        if (!fontData.empty()) {
            ImFontGlyphRangesBuilder b;
            for (ImWchar c : glyphs) b.AddChar(c);
            ranges.clear();
            b.BuildRanges(&ranges);
            ImFontConfig cfg;
            // Without this the atlas would free memory that belongs to the vector.
            cfg.FontDataOwnedByAtlas = false;
            cfg.FontNo = fontNo;
            // One sample per pixel keeps the glyph bitmaps small, which matters when a text brings
            // in many Chinese characters.
            cfg.OversampleH = 1;
            cfg.OversampleV = 1;
            font = io.Fonts->AddFontFromMemoryTTF(fontData.data(), static_cast<int>(fontData.size()), kAtlasPixels,
                                                  &cfg, ranges.Data);
        }
        // Reached both when no font file was read and when ImGui could not use the one that was.
        if (!font) {
            ImFontConfig cfg;
            cfg.SizePixels = 26;
            font = io.Fonts->AddFontDefault(&cfg);
        }
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // The texture name is made once. Later rebuilds replace its storage, so the id stays the
        // same.
        if (!fontTex) glGenTextures(1, &fontTex);
        glBindTexture(GL_TEXTURE_2D, fontTex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(fontTex)));
        // Frees the pixel copy in memory after the upload. The glyph metrics that Advance reads
        // stay in the font.
        io.Fonts->ClearTexData();
        // Records what was asked for, not what the font contains. A character the font lacks
        // therefore counts as done and does not cause a rebuild in each frame.
        atlasGlyphs = glyphs;
    }

    // Scales the advance from atlas size to the wanted size: 24 pixels at an atlas size of 48
    // become 16 at size 32. A character not yet in the atlas gets the fallback width, and one
    // above 0xFFFF is measured as a question mark.
    float Advance(std::uint32_t cp, float size) const {
        if (!font) return size * 0.5f;
        return font->GetCharAdvance(static_cast<ImWchar>(cp < 0x10000 ? cp : '?')) * size / font->FontSize;
    }

    // Uploads an image the first time it is met and returns the cached texture afterwards. If the
    // weak pointer no longer leads to this image, the address was reused, and the new pixels go
    // into the old texture name. The image must not be null.
    GLuint TextureFor(const std::shared_ptr<host::Image>& img) {
        auto& t = textures[img.get()];
        if (t.id && t.image.lock() == img) return t.id;
        if (!t.id) glGenTextures(1, &t.id);
        t.image = img;
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     img->pixels.data());
        return t.id;
    }

    // Turns screen space with y up into ImGui space with y down. In a frame 720 high, y = 700
    // becomes 20.
    ImVec2 P(Vector2 s) const { return ImVec2(s.x, static_cast<float>(height) - s.y); }

    // Corners run bottom left, top left, top right, bottom right, as GetWorldCorners fills them.
    // The steps build on each other: the texture is found first, its proportions may shrink the
    // quad, and the fill then cuts the shrunk quad.
    void DrawImage(ImDrawList* dl, const Image& img, const Vector2 c[4], float alpha) {
        const Color col = img.EffectiveColor();
        if (col.a * alpha <= 0) return;
        const ImU32 ic = ToImColor(col, alpha);
        std::shared_ptr<host::Image> tex = img.texture;
        // A texture set directly wins over a sprite path.
        if (!tex && !img.spritePath.empty()) {
            auto& s = sprites[img.spritePath];
            if (!s) {
                s = std::make_shared<host::Image>();
                std::string why;
                if (!host::Image::LoadPng(img.spritePath, *s, &why)) Debug::LogWarning("ui: " + why);
            }
            // An image that stayed empty is not used as a texture, so the widget is drawn as a
            // plain coloured shape.
            if (!s->empty()) tex = s;
        }
        Vector2 q[4] = {c[0], c[1], c[2], c[3]};
        if (tex && img.preserveAspect && tex->height > 0) {
            // Shrink the longer side so the picture keeps its proportions, centred.
            const Vector2 ex = c[3] - c[0], ey = c[1] - c[0];
            const float w = glm::length(ex), h = glm::length(ey), aspect = static_cast<float>(tex->width) / tex->height;
            if (w > 0 && h > 0) {
                // A square picture in a box of 200 by 100 has aspect 1, so both sides come out as
                // 100. Working along the edge vectors ex and ey keeps this right for rotated
                // boxes.
                const float nw = std::min(w, h * aspect), nh = std::min(h, w / aspect);
                const Vector2 centre = (c[0] + c[2]) * 0.5f, hx = ex / w * (nw * 0.5f), hy = ey / h * (nh * 0.5f);
                q[0] = centre - hx - hy;
                q[1] = centre - hx + hy;
                q[2] = centre + hx + hy;
                q[3] = centre + hx - hy;
            }
        }
        // The fills below move corners of q, so they read the uncut positions from this copy.
        const Vector2 full[4] = {q[0], q[1], q[2], q[3]};
        float u1 = 1, v0 = 0;
        // Keeps the left part. An amount of 0.25 pulls the right edge to a quarter of the width
        // and ends u at 0.25, so the picture is cut and not squeezed.
        if (img.fillMethod == Image::FillMethod::Horizontal) {
            const float f = math::Clamp01(img.fillAmount);
            q[2] = full[1] + (full[2] - full[1]) * f;
            q[3] = full[0] + (full[3] - full[0]) * f;
            u1 = f;
        } else if (img.fillMethod == Image::FillMethod::Vertical) {
            const float f = math::Clamp01(img.fillAmount);
            // Keeps the lower part. As v = 0 is the picture's top row, an amount of 0.25 lowers
            // the top edge and starts v at 0.75.
            q[1] = full[0] + (full[1] - full[0]) * f;
            q[2] = full[3] + (full[2] - full[3]) * f;
            v0 = 1 - f;
        } else if (img.fillMethod == Image::FillMethod::Radial360) {
            const float f = math::Clamp01(img.fillAmount);
            if (f <= 0) return;
            const Vector2 centre = (c[0] + c[2]) * 0.5f;
            const float r = glm::length(c[2] - c[0]) * 0.5f;
            // The number of arc steps grows with the angle: a quarter turn gets 16, and a very
            // small slice still gets 3.
            const int n = std::max(3, static_cast<int>(64 * f));
            dl->PathLineTo(P(centre));
            for (int i = 0; i <= n; ++i) {
                const float a = 3.14159265f / 2 - 2 * 3.14159265f * f * static_cast<float>(i) / n; // clockwise from the top
                // The radius r is half the diagonal, and the factor turns it into half the side of
                // a square. A box of side 100 has r = 70.7 and gives a circle of radius 50 that
                // touches its edges.
                dl->PathLineTo(P(centre + Vector2(std::cos(a), std::sin(a)) * r * 0.7071f));
            }
            dl->PathFillConvex(ic);
            return;
        }
        if (tex) {
            const GLuint id = TextureFor(tex);
            dl->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), P(q[1]), P(q[2]), P(q[3]),
                             P(q[0]), ImVec2(0, v0), ImVec2(u1, v0), ImVec2(u1, 1), ImVec2(0, 1), ic);
        } else if (img.cornerRadius > 0 && c[0].x == c[1].x && c[0].y == c[3].y) {
            // Rounded corners are drawn from two opposite points, which is why this branch asks
            // for an upright rectangle. The radius is in canvas units: a widget 100 units wide
            // shown 150 pixels wide turns a radius of 8 into 12.
            const float scale = glm::length(c[3] - c[0]) / std::max(1.0f, RectOf(img.gameObject())->size().x);
            dl->AddRectFilled(P(q[1]), P(q[3]), ic, img.cornerRadius * scale);
        } else {
            dl->AddQuadFilled(P(q[1]), P(q[2]), P(q[3]), P(q[0]), ic);
        }
    }

    // Works in two passes. The first splits the runs into lines and adds up widths and heights;
    // the second can then align the block and each line, since their sizes are known. The corners
    // give the position and size of the box in pixels.
    void DrawText(ImDrawList* dl, const Text& t, const Vector2 c[4], float alpha) {
        if (t.text.empty()) return;
        const Color base = t.EffectiveColor();
        if (base.a * alpha <= 0) return;
        const auto* rt = RectOf(t.gameObject());
        const Vector2 rs = rt->size();
        // Pixels per canvas unit, taken from the box as it appears on screen. A box without width
        // falls back to 1 to avoid a division by zero.
        const float scale = rs.x > 0 ? glm::length(c[3] - c[0]) / rs.x : 1;
        const auto runs = t.richText ? ParseRichText(t.text, base, t.fontSize, t.bold)
                                     : std::vector<TextRun>{{t.text, base, t.fontSize, t.bold}};
        // Lines of glyphs, broken at the rectangle's width.
        const float boxW = glm::length(c[3] - c[0]), boxH = glm::length(c[1] - c[0]);
        // These three vectors stay parallel: a line added to one needs an entry in the other two.
        std::vector<std::vector<Glyph>> lines(1);
        std::vector<float> widths(1, 0), heights(1, 0);
        // Index of the last space in the current line, or -1. It must be reset with each new line,
        // because it would otherwise point into the previous one.
        int lastSpace = -1;
        for (auto& r : runs) {
            const float px = r.size * scale;
            for (std::uint32_t cp : DecodeUtf8(r.text)) {
                Want(cp);
                auto& line = lines.back();
                if (cp == '\n') {
                    // The line break itself gives the line a height, so a blank line is as tall as
                    // the run that holds the break.
                    heights.back() = std::max(heights.back(), px);
                    lines.emplace_back();
                    widths.push_back(0);
                    heights.push_back(0);
                    lastSpace = -1;
                    continue;
                }
                const float adv = Advance(cp, px);
                // Half a pixel of slack keeps rounding from wrapping text that just fits. The test
                // for an empty line puts at least one glyph on a line even if the box is narrower
                // than that glyph.
                if (t.wrap && widths.back() + adv > boxW + 0.5f && !line.empty()) {
                    std::vector<Glyph> carry;
                    // Moves the unfinished word down. With "ab cde" and lastSpace = 2, "cde" is
                    // carried and the line is cut to "ab", which also drops the space. Without a
                    // space, as in Chinese text, the line breaks right before the new character.
                    if (cp != ' ' && lastSpace >= 0 && lastSpace + 1 < static_cast<int>(line.size())) {
                        carry.assign(line.begin() + lastSpace + 1, line.end());
                        line.resize(static_cast<std::size_t>(lastSpace));
                    }
                    float w = 0;
                    for (auto& g : line) w += Advance(g.cp, g.run->size * scale);
                    widths.back() = w;
                    lines.push_back(carry);
                    float cw = 0;
                    for (auto& g : carry) cw += Advance(g.cp, g.run->size * scale);
                    widths.push_back(cw);
                    heights.push_back(0);
                    lastSpace = -1;
                    // A space that falls on the break is swallowed, so the next line does not
                    // start indented.
                    if (cp == ' ') continue;
                }
                // Fetched again because push_back may have moved the lines, which leaves the
                // earlier reference dangling.
                auto& cur = lines.back();
                if (cp == ' ') lastSpace = static_cast<int>(cur.size());
                cur.push_back({cp, &r});
                widths.back() += adv;
                heights.back() = std::max(heights.back(), px);
            }
        }
        float total = 0;
        for (auto& h : heights) {
            // A last line without glyphs, as after a trailing line break, takes the text's own
            // font size.
            if (h == 0) h = t.fontSize * scale;
            total += h * 1.2f * t.lineSpacing;
        }
        const int a = static_cast<int>(t.alignment);
        // The alignment counts row by row in a grid of three by three. Value 5 is column 2 in row
        // 1, giving fx = 1 and fy = 0.5: right edge, middle height.
        const float fx = static_cast<float>(a % 3) * 0.5f, fy = static_cast<float>(a / 3) * 0.5f;
        // Top-left of the rectangle in ImGui space (text is drawn upright).
        const ImVec2 tl = P(c[1]);
        float y = tl.y + (boxH - total) * fy;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const float lh = heights[li] * 1.2f * t.lineSpacing;
            float x = tl.x + (boxW - widths[li]) * fx;
            for (auto& g : lines[li]) {
                const float px = g.run->size * scale;
                const std::string s = EncodeUtf8(g.cp);
                const ImU32 col = ToImColor(g.run->color, alpha);
                // Centres smaller glyphs in a line made taller by larger ones. At px = 20 in a
                // line of 48 the offset is (48 - 24) / 2 + 2 = 14.
                const float baseY = y + (lh - px * 1.2f) * 0.5f + px * 0.1f;
                if (font) {
                    dl->AddText(font, px, ImVec2(x, baseY), col, s.data(), s.data() + s.size());
                    // Bold is a second copy shifted by 4 percent of the size, at least one pixel.
                    // The advance does not change, so bold text measures like plain text.
                    if (g.run->bold) dl->AddText(font, px, ImVec2(x + std::max(1.0f, px * 0.04f), baseY), col, s.data(), s.data() + s.size());
                }
                x += Advance(g.cp, px);
            }
            y += lh;
        }
    }

    // Subtrees of nested canvases that sort over the rest, met while drawing.
    struct Deferred {
        const GameObject* go;
        // The alpha gathered from the groups above, kept because the later call starts from this
        // node and does not pass its ancestors again.
        float alpha;
        int order;
    };
    // Filled by DrawNode and emptied in rounds by Draw.
    std::vector<Deferred> deferred;

    // Draws a node, then its children over it. An inactive node, or one without a RectTransform,
    // hides its whole subtree. Draw passes sortingRoot for the nodes it starts from; without it a
    // deferred canvas would be put off again and the loop in Draw would not end.
    void DrawNode(ImDrawList* dl, const GameObject& go, float alpha, bool sortingRoot = false) {
        if (!go.activeSelf()) return;
        if (!sortingRoot)
            if (auto* c = go.GetComponent<Canvas>(); c && c->enabled() && c->overrideSorting) {
                deferred.push_back({&go, alpha, c->sortingOrder});
                return;
            }
        if (auto* cg = go.GetComponent<CanvasGroup>(); cg && cg->enabled()) alpha *= cg->alpha;
        auto* rt = go.GetComponent<RectTransform>();
        if (!rt) return;
        Vector2 c[4];
        rt->GetScreenCorners(c);
        for (auto& comp : go.Components()) {
            if (!comp->enabled()) continue;
            if (auto* img = dynamic_cast<const Image*>(comp.get()))
                DrawImage(dl, *img, c, alpha);
            else if (auto* txt = dynamic_cast<const Text*>(comp.get()))
                DrawText(dl, *txt, c, alpha);
        }
        bool clipped = false;
        if (auto* m = go.GetComponent<RectMask2D>(); m && m->enabled()) {
            // Clipping starts after the node's own graphics, so it affects just the children. The
            // box around the four corners is used, and the last argument intersects it with the
            // clip already in force, so nested masks can only narrow it.
            Vector2 mn = glm::min(glm::min(c[0], c[1]), glm::min(c[2], c[3]));
            Vector2 mx = glm::max(glm::max(c[0], c[1]), glm::max(c[2], c[3]));
            dl->PushClipRect(ImVec2(mn.x, static_cast<float>(height) - mx.y), ImVec2(mx.x, static_cast<float>(height) - mn.y), true);
            clipped = true;
        }
        for (auto& child : go.children()) DrawNode(dl, *child, alpha);
        if (clipped) dl->PopClipRect();
    }

    // Sets the GL state it needs and does not restore what was there before. At the end it turns
    // off scissor and blending and unbinds the vertex array; code that draws afterwards must set
    // its own viewport, program and depth test.
    void Render(ImDrawData* data, int w, int h) {
        glViewport(0, 0, w, h);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Alpha has its own factors so that coverage adds up in the target: 0.5 drawn over 0.5
        // gives 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_SCISSOR_TEST);
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "uSize"), static_cast<float>(w), static_cast<float>(h));
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        for (int n = 0; n < data->CmdListsCount; ++n) {
            const ImDrawList* cl = data->CmdLists[n];
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cl->VtxBuffer.Size * sizeof(ImDrawVert)), cl->VtxBuffer.Data, GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cl->IdxBuffer.Size * sizeof(ImDrawIdx)), cl->IdxBuffer.Data, GL_STREAM_DRAW);
            for (const ImDrawCmd& cmd : cl->CmdBuffer) {
                if (cmd.UserCallback || cmd.ElemCount == 0) continue;
                const ImVec4 r = cmd.ClipRect;
                // An empty clip shows nothing, and a negative size would be an error for
                // glScissor.
                if (r.z <= r.x || r.w <= r.y) continue;
                // GL counts the scissor box from the bottom. With h = 720, a clip from y = 100 to
                // 300 starts at 420 and is 200 high.
                glScissor(static_cast<GLint>(r.x), static_cast<GLint>(static_cast<float>(h) - r.w),
                          static_cast<GLsizei>(r.z - r.x), static_cast<GLsizei>(r.w - r.y));
                // The vertex offset goes into the attribute pointers, since ES 3.0 has no draw
                // call with a base vertex. They are therefore set anew for each command.
                const std::uintptr_t base = cmd.VtxOffset * sizeof(ImDrawVert);
                glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(base + offsetof(ImDrawVert, pos)));
                glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(base + offsetof(ImDrawVert, uv)));
                // Normalised, so the bytes 0 to 255 reach the shader as 0 to 1.
                glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(base + offsetof(ImDrawVert, col)));
                GLuint tex = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
                glBindTexture(GL_TEXTURE_2D, tex ? tex : white);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
            }
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
    }
};

// If the shader does not build, ok stays false and Draw does nothing. Both exits restore the
// context that was current before.
UiView::UiView() : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m.ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(m.ctx);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Promises that Render honours VtxOffset, which lets a draw list exceed 65536 vertices with
    // 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    std::string why;
    m.program = render::BuildProgram(kVs, kFs, &why);
    if (!m.program) {
        Debug::LogError("ui view: " + why);
        ImGui::SetCurrentContext(previous);
        return;
    }
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    // The enabled attributes are remembered by the vertex array; their pointers follow in Render.
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
    const std::uint32_t whitePixel = 0xFFFFFFFFu;
    glGenTextures(1, &m.white);
    glBindTexture(GL_TEXTURE_2D, m.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &whitePixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The first file that can be read completely wins. A failed read clears the buffer, so
    // BuildAtlas does not take half a font for a whole one.
    for (auto& path : FontCandidates()) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) continue;
        const auto size = static_cast<std::size_t>(in.tellg());
        in.seekg(0);
        m.fontData.resize(size);
        if (size == 0 || !in.read(m.fontData.data(), static_cast<std::streamsize>(size))) {
            m.fontData.clear();
            continue;
        }
        m.fontPath = path;
        // In the CJK collection, face 2 is the Simplified Chinese one.
        m.fontNo = path.find("NotoSansCJK") != std::string::npos && path.ends_with(".ttc") ? 2 : 0;
        break;
    }
    if (m.fontPath.empty()) Debug::LogWarning("ui view: no font found; only Latin text will show");
    // Printable ASCII goes in up front, so Latin text is right in the first frame.
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) m.Want(c);
    m.BuildAtlas();
    // Measures with the same advances DrawText uses. It also notes the characters, so text that is
    // measured before it is drawn can be in the atlas in time. The lambda keeps a reference to
    // Impl, which is why the destructor has to remove it.
    TextMetrics::SetMeasurer([&m](const std::string& text, float size, bool, float wrap) {
        float lineW = 0, maxW = 0;
        int lines = 1;
        for (std::uint32_t cp : DecodeUtf8(text)) {
            m.Want(cp);
            if (cp == '\n') {
                maxW = std::max(maxW, lineW);
                lineW = 0;
                ++lines;
                continue;
            }
            const float w = m.Advance(cp, size);
            if (wrap > 0 && lineW + w > wrap && lineW > 0) {
                maxW = std::max(maxW, lineW);
                lineW = 0;
                ++lines;
            }
            lineW += w;
        }
        // Two lines at size 20 give a height of 48. Empty text still counts as one line.
        return Vector2(std::max(maxW, lineW), static_cast<float>(lines) * size * 1.2f);
    });
    m.ok = true;
    ImGui::SetCurrentContext(previous);
}

// The measurer goes first because it points into Impl. The GL context must still be current here.
// The zero checks cover a constructor that returned early.
UiView::~UiView() {
    Impl& m = *impl_;
    TextMetrics::SetMeasurer(nullptr);
    for (auto& [k, t] : m.textures)
        if (t.id) glDeleteTextures(1, &t.id);
    if (m.fontTex) glDeleteTextures(1, &m.fontTex);
    if (m.white) glDeleteTextures(1, &m.white);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.program) glDeleteProgram(m.program);
    if (m.ctx) ImGui::DestroyContext(m.ctx);
}

bool UiView::ok() const { return impl_->ok; }
bool UiView::GlyphsPending() const { return impl_->ok && impl_->glyphs != impl_->atlasGlyphs; }
const std::string& UiView::fontPath() const { return impl_->fontPath; }

// The order matters: atlas before NewFrame, display size before NewFrame, frame height before the
// walk, and Render on the draw data last.
void UiView::Draw(Scene& scene, int width, int height) {
    Impl& m = *impl_;
    if (!m.ok || width <= 0 || height <= 0) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m.ctx);
    // Characters met since the last frame join the atlas before drawing.
    if (m.glyphs != m.atlasGlyphs) m.BuildAtlas();
    std::vector<Canvas*> canvases;
    for (auto& r : scene.roots()) {
        if (!r->activeSelf()) continue;
        for (auto* c : r->GetComponentsInChildren<Canvas>()) {
            auto* rt = RectOf(c->gameObject());
            // Nested canvases are left out here, as DrawNode reaches them through their root.
            if (c->enabled() && rt && rt->rootCanvas() == c) canvases.push_back(c);
        }
    }
    // Lower orders are drawn first and end up beneath. The stable sort keeps scene order among
    // equals.
    std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    // The background list covers the whole display and needs no ImGui window.
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    m.height = height;
    for (Canvas* c : canvases) {
        // Layout runs right before the walk so that the corners are current. Characters first met
        // from here on have to wait for the atlas of the next Draw.
        LayoutSystem::RebuildCanvas(*c);
        m.deferred.clear();
        m.DrawNode(dl, c->gameObject(), 1, true);
        // The list is moved out because DrawNode may add to it during the loop. Canvases found
        // inside a deferred one form the next round, drawn over this whole round whatever their
        // order.
        while (!m.deferred.empty()) {
            auto round = std::move(m.deferred);
            m.deferred.clear();
            std::stable_sort(round.begin(), round.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
            for (const auto& d : round) m.DrawNode(dl, *d.go, d.alpha, true);
        }
    }
    ImGui::Render();
    m.Render(ImGui::GetDrawData(), width, height);
    ImGui::SetCurrentContext(previous);
}

} // namespace host::ui
