// A 5 x 7 pixel font of printable ASCII for the plot's labels, with two
// rows of descenders below the baseline.
#pragma once

constexpr int kGlyphWidth = 5;
constexpr int kGlyphAscent = 7;   // rows down to the baseline
constexpr int kGlyphHeight = 9;   // with the descenders
constexpr int kGlyphAdvance = 6;  // one column of space between glyphs

// Whether pixel (x, y) of character c is set; y = 0 is the top row.
// Characters outside printable ASCII draw as '?'.
bool glyphPixel(char c, int x, int y);
