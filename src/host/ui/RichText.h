#pragma once
// The rich-text subset of text widgets: <color=#RRGGBB> or <color=#RRGGBBAA>,
// <size=N> and <b>, each closed by </color>, </size> or </b>. Anything else
// that looks like a tag is shown as written.
#include <string>
#include <vector>

#include "host/math/Math.h"

namespace host::ui {

struct TextRun {
    std::string text; // UTF-8, may hold newlines
    Color color;
    float size = 0;
    bool bold = false;
};

std::vector<TextRun> ParseRichText(const std::string& text, Color color, float size, bool bold);
// The text without its tags.
std::string StripRichText(const std::string& text);

// UTF-8 helpers.
std::vector<std::uint32_t> DecodeUtf8(const std::string& s);
std::string EncodeUtf8(std::uint32_t codepoint);

} // namespace host::ui
