/*
 * Turns a character into flat filled regions: the font's outline is broken into straight-sided
 * contours, scaled to em units and sorted into outlines and holes by nesting depth. GlyphRegions
 * drives this through a single process-wide Font, whose mutex is held for the whole extraction
 * because loading a glyph replaces the one stored in the face. The font path is looked up again
 * for each request, and an open face is kept as long as that path stays the same. Font failures
 * leave as std::runtime_error.
 */
#include "scene/shapes/Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "scene/shapes/Triangulate.h"

namespace Basic::Shapes {
namespace {

// Tried in order, and only when the environment variable is unset or empty.
constexpr const char* kDefaultFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
};

class Font {
public:
    static Font& Instance() {
        static Font font;
        return font;
    }

    // Contours of one glyph in font units; called under the lock.
    std::vector<Loop2> Contours(char32_t ch, float& unitsPerEm) {
        std::lock_guard<std::mutex> lock(mutex_);
        Open();
        // Glyph index 0 is the missing-character box, so character 0 asks for it directly, while
        // for another character an index of 0 means that the font lacks it.
        const FT_UInt index = ch == 0 ? 0 : FT_Get_Char_Index(face_, ch);
        if (ch != 0 && index == 0)
            throw std::runtime_error("the shape font " + path_ + " has no character U+" + Hex(ch));
        // Unscaled loading keeps the points in font units, so no pixel size has to be set and
        // units_per_EM is the right divisor later. A glyph without an outline, such as a bitmap,
        // has no contours to walk and is refused.
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
            face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            throw std::runtime_error("the shape font " + path_ + " cannot outline U+" + Hex(ch));
        unitsPerEm = static_cast<float>(face_->units_per_EM);
        Collector c;
        // Curves may stray by about 0.4 percent of the em: 8.192 units when the em is 2048.
        c.tolerance = unitsPerEm * 0.004f;
        FT_Outline_Funcs funcs{};
        funcs.move_to = &Collector::MoveTo;
        funcs.line_to = &Collector::LineTo;
        funcs.conic_to = &Collector::ConicTo;
        funcs.cubic_to = &Collector::CubicTo;
        if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &c) != 0)
            throw std::runtime_error("the shape font " + path_ + " has a broken outline for U+" + Hex(ch));
        // FreeType reports the start of a contour but not its end. MoveTo closes the previous
        // contour, so the last one has to be closed here or it would be lost.
        c.Close();
        return c.loops;
    }

private:
    struct Collector {
        std::vector<Loop2> loops;
        Loop2 cur;
        Vector2 last{0};
        float tolerance = 1;

        // Loops are closed implicitly, so copies of the first point are removed from the tail.
        // What is left with fewer than three points encloses no area and is dropped.
        void Close() {
            while (cur.size() > 1 && cur.front() == cur.back()) cur.pop_back();
            if (cur.size() >= 3) loops.push_back(cur);
            cur.clear();
        }
        static Vector2 V(const FT_Vector* v) { return {static_cast<float>(v->x), static_cast<float>(v->y)}; }
        static Collector& Self(void* u) { return *static_cast<Collector*>(u); }
        void Add(Vector2 p) {
            if (cur.empty() || glm::length(p - cur.back()) > 1e-3f) cur.push_back(p);
            // Updated even when the point was skipped as a repeat, because the next curve starts
            // from here.
            last = p;
        }
        // The error of a split curve falls with the square of the number of pieces, hence the
        // root. A length of 100 with tolerance 8 gives sqrt(12.5) = 3.54, so 4 pieces; the clamp
        // keeps the count between 1 and 16.
        int Steps(float controlLength) const {
            return std::clamp(static_cast<int>(std::ceil(std::sqrt(controlLength / tolerance))), 1, 16);
        }
        // The callbacks return 0 to go on; another value would stop the decomposition and make
        // Contours throw.
        static int MoveTo(const FT_Vector* to, void* u) {
            auto& s = Self(u);
            s.Close();
            s.Add(V(to));
            return 0;
        }
        static int LineTo(const FT_Vector* to, void* u) {
            Self(u).Add(V(to));
            return 0;
        }
        static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* u) {
            auto& s = Self(u);
            const Vector2 p0 = s.last, p1 = V(control), p2 = V(to);
            // Flatness of a quadratic: distance of the control point from the chord.
            const float dev = glm::length(p1 - (p0 + p2) * 0.5f);
            const int n = s.Steps(dev * 4);
            for (int i = 1; i <= n; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(n);
                s.Add((1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2);
            }
            return 0;
        }
        static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
            auto& s = Self(u);
            const Vector2 p0 = s.last, p1 = V(c1), p2 = V(c2), p3 = V(to);
            // On a straight, evenly paced cubic the control points sit at one and two thirds of
            // the chord. The larger distance from those places measures the bend.
            const float dev = std::max(glm::length(p1 - (2.0f * p0 + p3) / 3.0f), glm::length(p2 - (p0 + 2.0f * p3) / 3.0f));
            const int n = s.Steps(dev * 4);
            for (int i = 1; i <= n; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(n), w = 1 - t;
                s.Add(w * w * w * p0 + 3 * w * w * t * p1 + 3 * w * t * t * p2 + t * t * t * p3);
            }
            return 0;
        }
    };

    static std::string Hex(char32_t c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
        return buf;
    }

    // Looks the font up on every call, so that a font installed (or removed) while the
    // program runs is noticed.
    void Open() {
        const std::string path = ShapeFontPath();
        if (face_ && path == path_) return;
        if (face_) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
        path_ = path;
        if (path_.empty())
            throw std::runtime_error(
                "no shape font: install the Debian package fonts-dejavu-core (DejaVuSans-Bold.ttf) or set "
                "TUVO_SHAPE_FONT to a TrueType font");
        if (!library_ && FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType could not start");
        if (FT_New_Face(library_, path_.c_str(), 0, &face_) != 0) {
            // A null face makes the next call try again, even when the path has not changed.
            face_ = nullptr;
            throw std::runtime_error("the shape font " + path_ + " cannot be read");
        }
    }

    ~Font() {
        // The face belongs to the library, so it is released first.
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string path_;
};

// Even-odd test: a ray runs from p towards positive x, and each edge it crosses flips the answer.
// The uneven comparison counts a vertex at the ray's height once when the outline passes through
// it, and skips level edges, so the division never meets zero.
bool Inside(const Loop2& loop, Vector2 p) {
    bool in = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Vector2 a = loop[i], b = loop[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

} // namespace

std::string ShapeFontPath() {
    // A variable that is set is final: when its file does not exist the result is empty, with no
    // fallback to the default fonts.
    if (const char* env = std::getenv("TUVO_SHAPE_FONT"); env && *env) return std::filesystem::exists(env) ? env : "";
    for (const char* p : kDefaultFonts)
        if (std::filesystem::exists(p)) return p;
    return "";
}

std::vector<Region> GlyphRegions(char32_t ch) {
    float upem = 1;
    std::vector<Loop2> loops = Font::Instance().Contours(ch, upem);
    for (auto& l : loops)
        for (auto& p : l) p /= upem;
    // Nesting depth decides outline or hole: contours of a glyph never cross.
    const std::size_t n = loops.size();
    std::vector<int> depth(n, 0), parent(n, -1);
    std::vector<double> area(n);
    // Outlines and holes wind in opposite directions, so the sign is removed before sizes are
    // compared.
    for (std::size_t i = 0; i < n; ++i) area[i] = std::abs(SignedArea2(loops[i]));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && area[j] > area[i] && Inside(loops[j], loops[i][0])) {
                ++depth[i];
                // The smallest enclosing loop is the direct parent. Three nested rings get depths
                // 0, 1 and 2: an outline, its hole, and a separate region inside that hole.
                if (parent[i] < 0 || area[j] < area[static_cast<std::size_t>(parent[i])]) parent[i] = static_cast<int>(j);
            }
    std::vector<Region> regions;
    std::vector<int> regionOf(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 == 0) {
            regionOf[i] = static_cast<int>(regions.size());
            regions.push_back({{loops[i]}});
        }
    // Holes wait for a second pass because the font may list a hole before its outline. The
    // outline thus stays first in its region, which Extrude relies on when it picks the winding.
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 == 1 && parent[i] >= 0 && regionOf[static_cast<std::size_t>(parent[i])] >= 0)
            regions[static_cast<std::size_t>(regionOf[static_cast<std::size_t>(parent[i])])].loops.push_back(loops[i]);
    return regions;
}

} // namespace Basic::Shapes
