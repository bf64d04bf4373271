/*
 * Draws text as stroked centre lines. The path strings are parsed once into polylines and kept in
 * a shared map, which the coverage check, the measuring and the drawing all consult. drawText
 * walks a pen along the string, gathers the segments of the whole text and fills them in a single
 * pass. Measuring and drawing step by the same advance, so aligned text lands where textWidth says
 * it will.
 */
#include "tools/skin/font.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace qzskin {
namespace {

// Paths in glyph units (y up, baseline 0, caps 10, x-height 7.2):
// M x y starts a polyline, L x y extends it, A cx cy rx ry from to starts an
// elliptic arc (degrees, counter-clockwise positive), a continues the
// polyline with an arc, D x y is a dot.
struct GlyphDef {
    char c;
    float width;
    const char* path;
};

// Widths run between the outermost centre lines and leave out the gap to the next glyph, which
// advance adds; a single upright such as 'I' therefore has width 0. A character missing here makes
// drawText abort, so new label characters need an entry first.
const GlyphDef kGlyphs[] = {
    {' ', 2.2f, ""},
    {'A', 7.0f, "M0 0 L3.5 10 L7 0 M1.25 3.3 L5.75 3.3"},
    {'B', 6.6f,
     "M0 5.3 L3.6 5.3 a3.6 7.65 2.35 2.35 -90 90 L0 10 L0 0 L3.9 0 a3.9 2.65 2.65 2.65 -90 90"},
    {'C', 7.0f, "A4 5 4 5 42 318"},
    {'D', 7.0f, "M0 0 L0 10 L2.2 10 a2.2 5 4.8 5 90 -90 L0 0"},
    {'E', 5.8f, "M5.8 10 L0 10 L0 0 L5.8 0 M0 5.2 L5 5.2"},
    {'F', 5.6f, "M5.6 10 L0 10 L0 0 M0 5.2 L4.9 5.2"},
    {'G', 8.0f, "A4 5 4 5 42 360 L4.6 5"},
    {'H', 7.0f, "M0 0 L0 10 M7 0 L7 10 M0 5.2 L7 5.2"},
    {'I', 0.0f, "M0 0 L0 10"},
    {'J', 5.0f, "M5 10 L5 3 a2.5 3 2.5 3 0 -180"},
    {'K', 6.4f, "M0 0 L0 10 M6.2 10 L0 3.6 M2.3 5.7 L6.4 0"},
    {'L', 5.4f, "M0 10 L0 0 L5.4 0"},
    {'M', 8.4f, "M0 0 L0 10 L4.2 2.2 L8.4 10 L8.4 0"},
    {'N', 7.0f, "M0 0 L0 10 L7 0 L7 10"},
    {'O', 8.0f, "A4 5 4 5 0 360"},
    {'P', 6.3f, "M0 0 L0 10 L3.6 10 a3.6 7.3 2.7 2.7 90 -90 L0 4.6"},
    {'Q', 8.0f, "A4 5 4 5 0 360 M4.9 2.6 L8 -0.6"},
    {'R', 6.4f, "M0 0 L0 10 L3.6 10 a3.6 7.3 2.7 2.7 90 -90 L0 4.6 M3.4 4.6 L6.4 0"},
    {'S', 6.6f, "A3.3 7.45 3.1 2.55 35 270 a3.3 2.45 3.3 2.45 90 -145"},
    {'T', 7.0f, "M0 10 L7 10 M3.5 10 L3.5 0"},
    {'U', 6.8f, "M0 10 L0 3.4 a3.4 3.4 3.4 3.4 180 360 L6.8 10"},
    {'V', 7.0f, "M0 10 L3.5 0 L7 10"},
    {'W', 10.4f, "M0 10 L2.6 0 L5.2 8.6 L7.8 0 L10.4 10"},
    {'X', 7.0f, "M0 10 L7 0 M0 0 L7 10"},
    {'Y', 7.0f, "M0 10 L3.5 4.8 L7 10 M3.5 4.8 L3.5 0"},
    {'Z', 6.6f, "M0.2 10 L6.6 10 L0 0 L6.6 0"},
    {'0', 6.0f, "A3 5 3 5 0 360"},
    {'1', 2.6f, "M0 7.8 L2.6 10 L2.6 0"},
    {'2', 6.0f, "A3 7 3 3 160 -38 L0 0 L6 0"},
    {'3', 6.1f, "A3 7.6 2.8 2.4 155 -90 a3 2.6 3.1 2.6 90 -155"},
    {'4', 6.4f, "M4.6 0 L4.6 10 L0 3 L6.4 3"},
    {'5', 6.2f, "M5.6 10 L1 10 L0.6 5.4 a3.1 3.2 3.1 3.2 140 -150"},
    {'6', 6.0f, "A3 3.2 3 3.2 0 360 M0.25 4.6 L4.2 10"},
    {'7', 6.0f, "M0 10 L6 10 L1.8 0"},
    {'8', 6.0f, "A3 7.6 2.6 2.4 0 360 A3 2.6 3 2.6 0 360"},
    {'9', 6.0f, "A3 6.8 3 3.2 0 360 M5.75 5.4 L1.8 0"},
    {'-', 4.0f, "M0 4.4 L4 4.4"},
    {'+', 5.6f, "M0 4.4 L5.6 4.4 M2.8 1.6 L2.8 7.2"},
    {'.', 0.0f, "D0 0"},
    {'/', 4.0f, "M0 -0.5 L4 10.5"},
    {':', 0.0f, "D0 0 D0 6"},
    {'a', 6.2f, "A3.1 3.6 3.1 3.6 0 360 M6.2 7.2 L6.2 0"},
    {'b', 6.2f, "M0 10 L0 0 A3.1 3.6 3.1 3.6 0 360"},
    {'c', 5.8f, "A3.2 3.6 3.2 3.6 45 315"},
    {'d', 6.2f, "A3.1 3.6 3.1 3.6 0 360 M6.2 10 L6.2 0"},
    {'e', 6.2f, "M0.05 3.7 L6.2 3.7 a3.1 3.6 3.1 3.6 0 322"},
    {'f', 4.2f, "M1.4 0 L1.4 8 a3.3 8 1.9 2 180 40 M0 7.2 L3.6 7.2"},
    {'g', 6.2f, "A3.1 3.6 3.1 3.6 0 360 M6.2 7.2 L6.2 -0.6 a3.1 -0.6 3.1 2.4 0 -160"},
    {'h', 6.0f, "M0 10 L0 0 M0 4.2 a3 4.2 3 3 180 0 L6 0"},
    {'i', 0.0f, "M0 0 L0 7.2 D0 9.6"},
    {'j', 1.2f, "M1.2 7.2 L1.2 -1.2 a-0.4 -1.2 1.6 1.8 0 -120 D1.2 9.6"},
    {'k', 5.6f, "M0 0 L0 10 M5.2 7.2 L0 2.6 M1.9 4.3 L5.6 0"},
    {'l', 0.0f, "M0 0 L0 10"},
    {'m', 10.0f,
     "M0 0 L0 7.2 M0 4.4 a2.5 4.4 2.5 2.8 180 0 L5 0 M5 4.4 a7.5 4.4 2.5 2.8 180 0 L10 0"},
    {'n', 6.0f, "M0 0 L0 7.2 M0 4.2 a3 4.2 3 3 180 0 L6 0"},
    {'o', 6.4f, "A3.2 3.6 3.2 3.6 0 360"},
    {'p', 6.2f, "M0 7.2 L0 -3 A3.1 3.6 3.1 3.6 0 360"},
    {'q', 6.2f, "A3.1 3.6 3.1 3.6 0 360 M6.2 7.2 L6.2 -3"},
    {'r', 4.5f, "M0 0 L0 7.2 M0 4 a3.4 4 3.4 3.2 180 70"},
    {'s', 4.8f, "A2.4 5.38 2.25 1.82 35 270 a2.4 1.78 2.4 1.78 90 -145"},
    {'t', 3.6f, "M1.3 9.4 L1.3 1.6 a3.1 1.6 1.8 1.6 180 280 M0 7.2 L3.6 7.2"},
    {'u', 6.0f, "M0 7.2 L0 3 a3 3 3 3 180 360 M6 7.2 L6 0"},
    {'v', 6.0f, "M0 7.2 L3 0 L6 7.2"},
    {'w', 9.0f, "M0 7.2 L2.2 0 L4.5 6.2 L6.8 0 L9 7.2"},
    {'x', 5.6f, "M0 7.2 L5.6 0 M0 0 L5.6 7.2"},
    {'y', 6.0f, "M0 7.2 L3.1 0 M6 7.2 L2 -3"},
    {'z', 5.6f, "M0 7.2 L5.6 7.2 L0 0 L5.6 0"},
};

constexpr float kSpacing = 2.5f;  // between the ink of two glyphs, in units

struct Point {
    float x, y;
};
using Polyline = std::vector<Point>;

struct Glyph {
    float width = 0;
    std::vector<Polyline> lines;
};

// Adds points about every 5 degrees, with both ends included and at least 4 steps: a full 0 to 360
// turn gives 72 steps and 73 points, the last closing the ellipse. The order of the angles sets
// the direction, so 90 to -90 runs clockwise through 0.
void appendArc(Polyline& line, float cx, float cy, float rx, float ry, float a0, float a1) {
    const int steps = std::max(4, int(std::fabs(a1 - a0) / 5.0f));
    for (int i = 0; i <= steps; ++i) {
        const float a = radians(a0 + (a1 - a0) * float(i) / float(steps));
        line.push_back({cx + rx * dm::cosf(a), cy + ry * dm::sinf(a)});
    }
}

// Reads one operation letter at a time and then its fixed count of numbers. Nothing is validated:
// each operation needs all its numbers, and an L needs a polyline already started. The last entry
// of lines is the one being extended.
Glyph parseGlyph(const GlyphDef& def) {
    Glyph g;
    g.width = def.width;
    const char* s = def.path;
    // strtof skips the blanks before a number and leaves s just behind it, so the next call or
    // operation carries on from there.
    auto number = [&s]() {
        char* end = nullptr;
        const float v = std::strtof(s, &end);
        s = end;
        return v;
    };
    while (*s) {
        const char op = *s++;
        if (op == ' ') continue;
        if (op == 'M' || op == 'D') {
            const float x = number(), y = number();
            g.lines.push_back({{x, y}});
            // The point is doubled because drawText only strokes pairs of points. The pair forms a
            // zero-length segment, which comes out as a round spot as wide as the stroke.
            if (op == 'D') g.lines.back().push_back({x, y});
        } else if (op == 'L') {
            const float x = number(), y = number();
            g.lines.back().push_back({x, y});
        } else if (op == 'A' || op == 'a') {
            const float cx = number(), cy = number(), rx = number(), ry = number();
            const float a0 = number(), a1 = number();
            // A continuing arc does not move its start to the end of the line; a straight segment
            // bridges any difference. In 'e' the bar ends at (6.2, 3.7) and the arc begins at
            // (6.2, 3.6).
            if (op == 'A' || g.lines.empty()) g.lines.emplace_back();
            appendArc(g.lines.back(), cx, cy, rx, ry, a0, a1);
        }
    }
    return g;
}

const std::map<char, Glyph>& glyphs() {
    // Built on the first call and reused afterwards, so references to its glyphs stay valid while
    // drawing.
    static const std::map<char, Glyph> table = [] {
        std::map<char, Glyph> t;
        for (const GlyphDef& d : kGlyphs) t[d.c] = parseGlyph(d);
        return t;
    }();
    return table;
}

// Pen step in pixels. An 'A' at capPx 7 without tracking gives (7 + 2.5) * 0.7 = 6.65.
float advance(const Glyph& g, const TextStyle& st) {
    return (g.width + kSpacing) * st.capPx / 10.0f + st.trackPx;
}

}  // namespace

bool fontCovers(const std::string& text) {
    for (char c : text)
        if (!glyphs().count(c)) return false;
    return true;
}

// Sums the advances and takes off the gap and tracking after the last glyph. "II" at capPx 10
// without tracking gives 2.5 + 2.5 - 2.5 = 2.5, the distance between the two uprights. Stroke
// thickness and slant are not counted, and characters without a glyph add nothing.
float textWidth(const std::string& text, const TextStyle& st) {
    float w = 0;
    for (char c : text) {
        auto it = glyphs().find(c);
        if (it != glyphs().end()) w += advance(it->second, st);
    }
    return text.empty() ? 0 : w - kSpacing * st.capPx / 10.0f - st.trackPx;
}

void drawText(Image& img, const std::string& text, float x, float y, const TextStyle& st,
              Rgb colour, Align align, float opacity) {
    if (!fontCovers(text)) std::abort();  // a label with a glyph we never drew
    const float w = textWidth(text, st);
    float pen = align == Align::Left ? x : (align == Align::Centre ? x - w / 2 : x - w);
    const float k = st.capPx / 10.0f;
    struct Seg {
        float ax, ay, bx, by;
    };
    std::vector<Seg> segs;
    for (char c : text) {
        const Glyph& g = glyphs().at(c);
        for (const Polyline& line : g.lines)
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                // The shear grows with height above the baseline, so points on the baseline stay
                // put and descenders lean left. With slant 0.2 and capPx 10, the top of a capital
                // moves 2 pixels right.
                auto px = [&](Point p) { return pen + (p.x + p.y * st.slant) * k; };
                // Glyph y points up and image y points down, hence the subtraction.
                segs.push_back(
                    {px(line[i]), y - line[i].y * k, px(line[i + 1]), y - line[i + 1].y * k});
            }
        pen += advance(g, st);
    }
    // Text that is empty or only spaces has no segments, and the bounds below would stay inverted
    // at their starting values.
    if (segs.empty()) return;
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    for (const Seg& s : segs) {
        l = std::min({l, s.ax, s.bx});
        r = std::max({r, s.ax, s.bx});
        t = std::min({t, s.ay, s.by});
        b = std::max({b, s.ay, s.by});
    }
    const float half = st.strokePx / 2;
    // Taking the nearest segment makes one shape of the whole text, so joints and crossing strokes
    // are blended once. Filling segment by segment would darken or thicken the overlaps, most
    // visibly with opacity below 1.
    img.fill(
        l - half, t - half, r + half, b + half,
        [&](float px, float py) {
            float d = 1e9f;
            for (const Seg& s : segs) {
                // Skips segments too far off sideways to matter. The margin must be at least half
                // the stroke plus the 0.5 pixel reach of coverage, so 2 suits strokes up to 3
                // pixels wide. If every segment is skipped, d stays huge and the pixel is left
                // alone.
                if (px < std::min(s.ax, s.bx) - 2 || px > std::max(s.ax, s.bx) + 2) continue;
                d = std::min(d, distSegment(px, py, s.ax, s.ay, s.bx, s.by));
            }
            return d - half;
        },
        colour, opacity);
}

}  // namespace qzskin
