/*
 * Checks the font's glyph rows: which codes have a glyph, where the ink lies in its cell, and that
 * no two visible glyphs match. Glyph gives one byte per row, and Ink turns a row and column into a
 * single pixel. Art uses it to print a failing glyph, InkExtent to measure one. Tests after the
 * first read rows without a null check, so they count on a glyph for every code from FIRST_CODE to
 * LAST_CODE.
 */
#include "font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

using kit::font::FIRST_CODE;
using kit::font::Glyph;
using kit::font::GLYPH_HEIGHT;
using kit::font::GLYPH_WIDTH;
using kit::font::LAST_CODE;

// The high bit is the leftmost pixel: column 0 tests 0x80, column 3 tests 0x10.
bool Ink(const uint8_t* rows, int row, int col) {
  return rows[row] & (0x80 >> col);
}

// The glyph as art, so a failure shows what is wrong with it.
std::string Art(int code) {
  // Starts on a new line so the first row lines up with the rest when streamed after a message.
  std::string art = "\n";
  const uint8_t* rows = Glyph(code);
  for (int row = 0; row < GLYPH_HEIGHT; ++row) {
    for (int col = 0; col < GLYPH_WIDTH; ++col) art += Ink(rows, row, col) ? '#' : '.';
    art += '\n';
  }
  return art;
}

std::string Name(int code) {
  return "code " + std::to_string(code) + " '" + std::string(1, static_cast<char>(code)) + "'";
}

// Inclusive extent of a glyph's ink; top > bottom when it has none.
struct Extent {
  // Starts inside out, so the first inked pixel sets all four through min and max.
  int top = GLYPH_HEIGHT, bottom = -1, left = GLYPH_WIDTH, right = -1;
};

Extent InkExtent(int code) {
  Extent e;
  const uint8_t* rows = Glyph(code);
  for (int row = 0; row < GLYPH_HEIGHT; ++row)
    for (int col = 0; col < GLYPH_WIDTH; ++col)
      if (Ink(rows, row, col)) {
        e.top = std::min(e.top, row);
        e.bottom = std::max(e.bottom, row);
        e.left = std::min(e.left, col);
        e.right = std::max(e.right, col);
      }
  return e;
}

TEST(FontTest, GlyphsExistExactlyForPrintableAscii) {
  for (int code = FIRST_CODE; code <= LAST_CODE; ++code)
    EXPECT_NE(Glyph(code), nullptr) << Name(code);
  // 31 and 128 lie just outside printable ASCII; the last value is the lowest 32-bit int, written
  // as a difference because 2147483648 does not fit one.
  for (int code : {31, 128, -1, 0, 10, 255, 0x263A, -2147483647 - 1})
    EXPECT_EQ(Glyph(code), nullptr) << "code " << code;
}

TEST(FontTest, OnlySpaceIsBlank) {
  for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
    const uint8_t* rows = Glyph(code);
    bool blank = std::all_of(rows, rows + GLYPH_HEIGHT, [](uint8_t r) { return r == 0; });
    // Fails both ways: for a space with ink and for any other glyph without it.
    EXPECT_EQ(blank, code == ' ') << Name(code) << Art(code);
  }
}

// Column 0 is the gap between letters and row 15 the gap between lines.
TEST(FontTest, NothingInksTheLeftColumnOrTheBottomRow) {
  for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
    if (code == ' ') continue;
    Extent e = InkExtent(code);
    EXPECT_GE(e.left, 1) << Name(code) << Art(code);
    EXPECT_LE(e.bottom, GLYPH_HEIGHT - 2) << Name(code) << Art(code);
  }
}

// The game centres text on the cells, so these extents are load-bearing.
TEST(FontTest, GlyphsSitOnTheBaseline) {
  // Inclusive row bounds, counted from the top: 'g' must start in row 4 or 5 and end in rows 11 to
  // 13.
  struct Case {
    std::string_view glyphs;
    int top_min, top_max, bottom_min, bottom_max;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2, 2, 10, 10},
      {"0123456789", 2, 2, 10, 10},
      {"bdfhklt", 2, 2, 10, 10},
      {"acemnorsuvwxz", 4, 5, 10, 10},
      {"i", 2, 4, 10, 10},
      {"gpqy", 4, 5, 11, 13},
      {"j", 2, 4, 11, 13},
      {".", 8, 9, 10, 10},
      {",", 8, 9, 11, 11},
      {":;", 4, 5, 10, 11},
      {"!?", 2, 2, 10, 10},
      {"-", 5, 7, 5, 7},
      {"()[]{}", 1, 2, 10, 12},
  };
  for (const Case& c : cases) {
    for (char glyph : c.glyphs) {
      Extent e = InkExtent(glyph);
      SCOPED_TRACE(Name(glyph) + Art(glyph));
      EXPECT_GE(e.top, c.top_min);
      EXPECT_LE(e.top, c.top_max);
      EXPECT_GE(e.bottom, c.bottom_min);
      EXPECT_LE(e.bottom, c.bottom_max);
    }
  }
}

// Catches a glyph pasted over another.
TEST(FontTest, VisibleGlyphsAreAllDifferent) {
  // Starts past the space, and b starts past a, so each pair is compared once.
  for (int a = FIRST_CODE + 1; a <= LAST_CODE; ++a)
    for (int b = a + 1; b <= LAST_CODE; ++b)
      EXPECT_FALSE(std::equal(Glyph(a), Glyph(a) + GLYPH_HEIGHT, Glyph(b)))
          << Name(a) << " and " << Name(b) << Art(a);
}

}  // namespace
