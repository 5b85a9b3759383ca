/*
 * Turns tagged text into a flat list of styled runs and converts between UTF-8 and code points.
 * The parser keeps open colours and sizes on stacks and bold as a depth; each accepted tag first
 * closes the pending run, then changes the style. Tag stripping goes through the same parser, so
 * both agree on what counts as a tag.
 */
#include "host/ui/RichText.h"

#include <charconv>

namespace host::ui {

namespace {
// Takes '#' with six or eight hex digits and leaves out untouched on failure. Alpha stays 255 when
// only six are given: "#FF8000" becomes 1, 0.50, 0, 1.
bool ParseHexColor(std::string_view v, Color& out) {
    if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
    unsigned vals[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < (v.size() - 1) / 2; ++i) {
        auto part = v.substr(1 + i * 2, 2);
        auto [p, ec] = std::from_chars(part.data(), part.data() + 2, vals[i], 16);
        // A pair such as "1G" parses without an error but stops after one digit, so the end
        // pointer is checked as well.
        if (ec != std::errc() || p != part.data() + 2) return false;
    }
    out = Color(vals[0] / 255.0f, vals[1] / 255.0f, vals[2] / 255.0f, vals[3] / 255.0f);
    return true;
}
} // namespace

std::vector<TextRun> ParseRichText(const std::string& text, Color color, float size, bool bold) {
    std::vector<TextRun> runs;
    // The caller's style stays at the bottom of each stack. Closing tags pop only above it, so
    // back() is valid throughout.
    std::vector<Color> colors{color};
    std::vector<float> sizes{size};
    int boldDepth = bold ? 1 : 0;
    std::string current;
    // Stamps the pending text with the style in force, so it must run before a tag changes that
    // style. "a<b>b</b>" gives a plain "a" and a bold "b"; adjacent tags add no empty run.
    auto flush = [&] {
        if (current.empty()) return;
        runs.push_back({current, colors.back(), sizes.back(), boldDepth > 0});
        current.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string::npos) {
                const std::string_view tag(text.data() + i + 1, close - i - 1);
                bool handled = true;
                Color c;
                if (tag == "b") {
                    flush();
                    ++boldDepth;
                } else if (tag == "/b" && boldDepth > (bold ? 1 : 0)) {
                    flush();
                    --boldDepth;
                } else if (tag.substr(0, 6) == "color=" && ParseHexColor(tag.substr(6), c)) {
                    flush();
                    colors.push_back(c);
                } else if (tag == "/color" && colors.size() > 1) {
                    flush();
                    colors.pop_back();
                } else if (tag.substr(0, 5) == "size=") {
                    float n = 0;
                    auto v = tag.substr(5);
                    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                    // The whole value must be a positive number; "size=12px" stays in the text.
                    if (ec == std::errc() && p == v.data() + v.size() && n > 0) {
                        flush();
                        sizes.push_back(n);
                    } else {
                        handled = false;
                    }
                } else if (tag == "/size" && sizes.size() > 1) {
                    flush();
                    sizes.pop_back();
                } else {
                    handled = false;
                }
                if (handled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the '<' of a rejected tag is copied before scanning resumes. In "1 < 2 <b>x</b>"
        // the first '<' pairs with the '>' of "<b>" and fails, yet "<b>" is still found
        // afterwards.
        current += text[i++];
    }
    flush();
    return runs;
}

std::string StripRichText(const std::string& text) {
    std::string out;
    for (auto& r : ParseRichText(text, Color(), 1, false)) out += r.text;
    return out;
}

// Malformed input gives U+FFFD and decoding goes on. The lead byte sets the length and the high
// bits, each continuation byte adds six: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
std::vector<std::uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        int len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c >> 4) == 14) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c >> 3) == 30) {
            len = 4;
            cp = c & 0x07;
        }
        if (len > 1) {
            // A sequence cut off by the end of the string consumes its lead byte only; the bytes
            // left are decoded on their own.
            if (i + static_cast<std::size_t>(len) > s.size()) {
                cp = 0xFFFD;
                len = 1;
            } else {
                for (int k = 1; k < len; ++k) {
                    const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
                    if ((cc >> 6) != 2) {
                        cp = 0xFFFD;
                        // Stops before the byte that broke the sequence, so it is decoded afresh:
                        // E2 41 42 gives U+FFFD, 'A', 'B'.
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Picks one to four bytes by the size of the code point: 0x20AC becomes E2 82 AC.
std::string EncodeUtf8(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

} // namespace host::ui
