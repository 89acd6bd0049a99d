// The kit's built-in 8x16 one-bit font for character codes 32 to 127.
#pragma once

#include <cstdint>
#include <string_view>

namespace kit::font {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int FIRST_CODE = 32;
constexpr int LAST_CODE = 127;

// The 16 rows of the glyph for code, top row first; bit 7 of a row is the
// leftmost column. nullptr when the code has no glyph.
const uint8_t* Glyph(int code);
// How many of text's characters have a glyph.
int GlyphCount(std::u16string_view text);

}  // namespace kit::font
