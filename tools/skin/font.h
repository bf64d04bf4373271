// Our single-stroke sans-serif: glyphs are centre lines (lines and elliptic
// arcs) on a grid with the cap height at 10 units, stroked with round ends
// like an engraving cutter. Scaling and stroke width are free, so one design
// serves the small scale figures and the bold product name.
#pragma once

#include <string>
#include <vector>

#include "tools/skin/canvas.h"

namespace qzskin {

struct TextStyle {
    float capPx = 7;     // cap height in pixels
    float strokePx = 1;  // stroke width in pixels
    float trackPx = 0;   // extra space after every glyph
    float slant = 0;     // horizontal shear per unit of height (0.2 = italic)
};

enum class Align { Left, Centre, Right };

// Whether every character of text has a glyph.
bool fontCovers(const std::string& text);
float textWidth(const std::string& text, const TextStyle& style);

// Draws text with its baseline at y; x is the left edge, the centre or the
// right edge of the ink by align.
void drawText(Image& img, const std::string& text, float x, float y, const TextStyle& style,
              Rgb colour, Align align = Align::Left, float opacity = 1.0f);

}  // namespace qzskin
