/*
 * Draws the editor's whole skin in code and returns it as a list of bitmaps: one background and a
 * strip of stacked frames for each moving control. renderPanel() paints the bare panel first;
 * every control frame is then drawn over a cut-out of that panel, so a frame carries its own
 * background and can be placed opaquely. Positions and frame counts come from the skin layout
 * tables, and the grain from a hash of pixel coordinates, which makes it repeatable. One knob
 * strip serves four places and one LED strip serves two, so the panel must have identical pixels
 * under each of them, and renderSkin() aborts if it doesn't. Drawing order matters throughout,
 * because later shapes cover or shade earlier ones.
 */
#include "tools/skin/artwork.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/skinlayout.h"
#include "plugin/parameterinfo.h"
#include "tools/skin/font.h"

namespace qzskin {
namespace {

constexpr int kWidth = kEditorWidth, kHeight = kEditorHeight;
// The bar fills rows 0 to 27. Rows 28 and 29 are its dark and light dividing lines, drawn in
// drawTopBar().
constexpr int kTopBar = 28;

// Edges are half-open: r() and b() are the first column and row outside the box. A box at x = 10
// with w = 5 holds columns 10 to 14, so boxes that touch share no pixel.
struct Box {
    int x, y, w, h;
    int r() const { return x + w; }
    int b() const { return y + h; }
    bool has(int px, int py) const { return px >= x && py >= y && px < r() && py < b(); }
};

// Where a view of the window sits (left, top, width, height), cut at the
// window's right edge.
constexpr Box boxOf(skinlayout::ViewIndex v, int grow = 0) {
    // Only the right edge is cut, and before growing, so a grown box may still pass the window's
    // edge by `grow`. Growing moves all four sides outwards, which is why width and height gain
    // twice the amount.
    const skinlayout::Box& r = skinlayout::view(v).rect;
    const int right = r.right < kWidth ? r.right : kWidth;
    return {r.left - grow, r.top - grow, right - r.left + 2 * grow, r.bottom - r.top + 2 * grow};
}

// Taking the count from the layout keeps the number of frames drawn here equal to the number the
// layout declares for the strip.
constexpr int framesOf(std::int32_t bitmap) {
    return skinlayout::strip(bitmap).frames;
}

using namespace skinlayout;
// The order is relied on by index: drawLabels() takes 0 to 3 as threshold, range, frequency and
// master, and renderSkin() draws the shared strip over entry 0 and centres the LISTEN key on entry
// 2.
constexpr Box kKnobs[] = {boxOf(kThresholdView), boxOf(kRangeView), boxOf(kFrequencyView),
                          boxOf(kMasterView)};
constexpr Box kLeds[] = {boxOf(kLedLeftView), boxOf(kLedRightView)};
// The midpoint of the span from the left strip's left edge to the right strip's right edge. With
// strips 37 wide at 100 and 160 it is (100 + 160 + 37) / 2 = 148.5. The BYPASS key is centred on
// it.
constexpr float kLedColumnX = (kLeds[0].x + kLeds[1].x + kLeds[0].w) / 2.0f;  // between the strips
constexpr Box kMeter = boxOf(kMainMeterView);
constexpr Box kMeterSwitch = boxOf(kMeterModeView);
constexpr Box kFilterMode = boxOf(kFilterModeView);
constexpr Box kBypass = boxOf(kBypassView);
constexpr Box kListen = boxOf(kListenView);
constexpr Box kPrevious = boxOf(kPreviousView);
constexpr Box kNext = boxOf(kNextView);
// Buttons the menus stand over; they draw nothing themselves.
constexpr Box kSave = boxOf(kSaveMenuView);
constexpr Box kUtility = boxOf(kUtilityMenuView);
// The program-name display fills one pixel around its rectangle with black.
constexpr Box kProgramName = boxOf(kProgramNameView, 1);
constexpr Box kHint = boxOf(kHintView);

// Recessed sections of the three columns.
struct Section {
    // Holds four edges, unlike Box, which holds a corner and a size.
    float l, t, r, b;
};
// All three share their top and bottom and stand 6 pixels apart. drawSection() shades the floor up
// to about 10 pixels in from the left and top walls and 5 from the others. Knob and LED places
// should stay clear of that band, or their pixels can differ and stop renderSkin().
constexpr Section kSections[] = {{8, 36, 226, 281}, {232, 36, 484, 281}, {490, 36, 652, 281}};

const Rgb kInk = rgb(218, 220, 224);
const Rgb kInkScale = rgb(172, 177, 184);
const Rgb kCyan = rgb(44, 230, 255);
const Rgb kBypassRed = rgb(255, 78, 48);

const TextStyle kTitle{7.0f, 1.25f, 1.6f};
// The cap height of 5 also appears as a fixed 2.5 in drawMeterFace(), which lowers each baseline
// by half a cap to centre the figure. Change the two together.
const TextStyle kFigure{5.0f, 0.95f, 0.35f};
const TextStyle kKey{6.0f, 1.1f, 1.0f};

// Light comes from the upper left.
constexpr float kLightX = -0.55f, kLightY = -0.835f;

// ---------------------------------------------------------------- texture --

// Inside a shared strip's places the grain restarts at the place's corner,
// so every place shows the same pixels under the strip.
void grainCoords(int x, int y, int& gx, int& gy) {
    // The offsets 10000 and 20000 move the lookups far from the window's own coordinates, so a
    // knob's or LED strip's grain doesn't repeat a patch of the panel. A pixel 3 columns into any
    // knob's place gives gx = 10003.
    for (const Box& b : kKnobs)
        if (b.has(x, y)) {
            gx = x - b.x + 10000;
            gy = y - b.y;
            return;
        }
    for (const Box& b : kLeds)
        if (b.has(x, y)) {
            gx = x - b.x + 20000;
            gy = y - b.y;
            return;
        }
    gx = x;
    gy = y;
}

// Noise that varies smoothly along x and independently from row to row. It blends the hashes at
// the two whole numbers around x, with an eased weight so the slope is zero at each of them. At x
// = 2.5 the weight is 0.5 and the result is the mean of hashes 2 and 3. floor() rather than a cast
// keeps the weight in 0..1 for negative x too.
float valueNoise(float x, int row, std::uint32_t seed) {
    const int i = int(std::floor(x));
    float t = x - float(i);
    t = t * t * (3 - 2 * t);
    return hashUnit(i, row, seed) * (1 - t) + hashUnit(i + 1, row, seed) * t;
}

// Horizontal brushing, roughly -0.5..0.5.
float brushed(int x, int y) {
    // Three layers make the metal: one level for the whole row, long streaks with a hash point
    // every 31 pixels, and single-pixel grain. Each row's streaks are shifted by a random amount,
    // since otherwise their nodes would line up in vertical bands. Each layer has its own seed, so
    // they don't follow one another.
    const float row = hashUnit(0, y, 11) - 0.5f;
    const float streak = valueNoise(float(x) / 31.0f + hashUnit(1, y, 12) * 97.0f, y, 13) - 0.5f;
    const float grain = hashUnit(x, y, 14) - 0.5f;
    return row * 0.45f + streak * 0.7f + grain * 0.3f;
}

// Fine powder coat, roughly -0.5..0.5.
float powder(int x, int y) {
    int gx, gy;
    grainCoords(x, y, gx, gy);
    // Mixes single-pixel grain with coarser grain in 2 x 2 blocks. The blocks are counted from the
    // place's corner too, so places at odd and even positions still get the same blocks.
    return (hashUnit(gx, gy, 21) - 0.5f) * 0.7f + (hashUnit(gx >> 1, gy >> 1, 22) - 0.5f) * 0.5f;
}

// Brightness falls from 1.06 at the top to about 0.96 at the bottom, and the brushing follows
// absolute coordinates. Two places on this surface therefore never share a pattern by design, so
// shared strips belong on a section's floor.
Rgb raisedPanel(int x, int y) {
    const float shade = 1.06f - 0.10f * float(y) / kHeight;
    return rgb(45, 47, 51) * (shade * (1.0f + 0.075f * brushed(x, y)));
}

const Rgb kFloor = rgb(27, 28, 31);

// Has no gradient across the window, unlike raisedPanel(), so that knobs at different heights can
// have equal pixels beneath them.
Rgb sectionFloor(int x, int y) {
    return kFloor * (1.0f + 0.09f * powder(x, y));
}

// Unit outward normal of a distance field, by central differences.
template <class Sdf>
void normalOf(Sdf&& sd, float px, float py, float& nx, float& ny) {
    // The samples lie one pixel apart, half a pixel to each side. The results are used as a
    // direction only, so their length is divided out below.
    nx = sd(px + 0.5f, py) - sd(px - 0.5f, py);
    ny = sd(px, py + 0.5f) - sd(px, py - 0.5f);
    const float len = dm::hypotf(nx, ny);
    // At the centre of a shape the differences cancel and there is no direction. The near-zero
    // values are then left as they are, which avoids a division by zero and makes the lighting
    // terms that use them vanish.
    if (len > 1e-6f) {
        nx /= len;
        ny /= len;
    }
}

// A section sunk into the panel: flat textured floor, the shadow of the upper
// left wall, a lit lower wall and a chamfered lip.
void drawSection(Image& img, const Section& s, float radius) {
    // The distance is negative inside the section and positive outside, as for the other shapes
    // here.
    auto sd = [&](float px, float py) { return sdRoundBox(px, py, s.l, s.t, s.r, s.b, radius); };
    // The 3 extra pixels make room for the lip, which lies from 0 to 2 pixels outside the edge.
    img.each(s.l - 3, s.t - 3, s.r + 3, s.b + 3, [&](int x, int y, Rgb& p) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float d = sd(px, py);
        float nx, ny;
        normalOf(sd, px, py, nx, ny);
        // The inner wall faces into the section, against the outward normal, hence the minus. At
        // the left edge the normal is (-1, 0), giving -0.55, so that wall is dark; at the right
        // edge it is (1, 0), giving +0.55, so that wall is lit.
        const float facing = -(nx * kLightX + ny * kLightY);  // of the inner wall
        const float inside = coverage(d);
        if (inside > 0) {
            Rgb f = sectionFloor(x, y);
            // Reading the field 2.2 left and 3 up of the pixel moves the wall's shade down and to
            // the right, away from the light. A point 5 pixels in from the left wall reads as if
            // it were 2.8 in and is shaded accordingly.
            const float cast = smoothstep(-7.0f, 0.5f, sd(px - 2.2f, py - 3.0f));
            // An even darkening within 5 pixels of every wall, added to the directional shadow so
            // that the lit sides also look recessed.
            const float ao = smoothstep(-5.0f, 0.0f, d);
            f = f * ((1 - 0.55f * cast) * (1 - 0.35f * ao));
            // A line that is strongest 1 pixel inside the edge and gone at 0 and 2 pixels inside.
            const float wall = clamp01(1.0f - std::fabs(d + 1.0f));
            const Rgb wallColour = facing > 0 ? mix(f, rgb(88, 92, 99), facing * 0.8f)
                                              : mix(f, rgb(4, 4, 5), -facing * 0.7f);
            f = mix(f, wallColour, wall);
            p = mix(p, f, inside);
        }
        const float lip = clamp01(1.0f - std::fabs(d - 1.0f)) * (1 - inside);
        if (lip > 0) {
            const Rgb lipColour = facing < 0 ? mix(p, rgb(110, 114, 121), -facing * 0.6f)
                                             : mix(p, rgb(10, 10, 12), facing * 0.5f);
            p = mix(p, lipColour, lip);
        }
    });
}

// A shadow-casting soft dark blur around a box, for things that stand on the
// panel.
void dropShadow(Image& img, float l, float t, float r, float b, float radius, float dx, float dy,
                float blur, float strength) {
    // The loop covers the shifted box plus `blur` on every side, exactly where the shade reaches
    // zero, so no edge shows.
    img.each(l + dx - blur, t + dy - blur, r + dx + blur, b + dy + blur, [&](int x, int y, Rgb& p) {
        const float d = sdRoundBox(x + 0.5f - dx, y + 0.5f - dy, l, t, r, b, radius);
        // Full strength holds until half a blur inside the box and fades to nothing one blur
        // outside. With the housing's strength of 0.6 and blur of 4, pixels deep inside are
        // multiplied by 0.4, those 1 pixel outside by 0.7, and those 4 or more outside by 1.
        const float a = strength * (1 - smoothstep(-blur * 0.5f, blur, d));
        // Multiplying keeps the panel's grain visible through the shadow.
        p = p * (1 - a);
    });
}

// Additive glow of a colour beyond the distance field, gone by 2.8 reaches.
template <class Sdf>
void glow(Image& img, float l, float t, float r, float b, Sdf&& sd, Rgb c, float reach,
          float strength) {
    // The painted area reaches 3 reaches out and the tail ends at 2.8, so the glow has died away
    // before the rectangle's limit could show as a line.
    img.each(l - reach * 3, t - reach * 3, r + reach * 3, b + reach * 3, [&](int x, int y, Rgb& p) {
        // Clamping at zero gives the whole inside of the shape the same full strength instead of
        // letting the exponential grow above 1 there.
        const float d = std::max(0.0f, sd(x + 0.5f, y + 0.5f));
        const float tail = 1 - smoothstep(reach * 1.8f, reach * 2.8f, d);
        // Light is added, so neighbouring glows build up. Before the tail sets in, one reach from
        // the edge leaves exp(-1), about 37 % of the strength.
        p = p + c * (strength * dm::expf(-d / reach) * tail);
    });
}

// ------------------------------------------------------------- keys, lamps --

// A raised key cap with a soft shadow; pressed caps sit lower and darker.
void drawKeyCap(Image& img, float l, float t, float r, float b, bool pressed) {
    // Layers go from back to front: shadow, dark surround, then the cap itself. A pressed cap
    // casts no shadow, since it no longer stands above the panel.
    const float radius = 2.5f;
    if (!pressed) dropShadow(img, l, t, r, b, radius, 0.6f, 1.2f, 2.0f, 0.55f);
    auto sd = [&](float px, float py) { return sdRoundBox(px, py, l, t, r, b, radius); };
    // The surround is 0.8 pixels wide. Its corner radius grows by the same 0.8, which keeps the
    // gap even round the corners.
    img.fill(
        l - 1, t - 1, r + 1, b + 1,
        [&](float px, float py) {
            return sdRoundBox(px, py, l - 0.8f, t - 0.8f, r + 0.8f, b + 0.8f, radius + 0.8f);
        },
        rgb(6, 6, 7));
    // A released key runs from light at the top to dark at the bottom, as a surface lit from
    // above. The pressed one starts darker than it ends, which makes it look sunk.
    const Rgb top = pressed ? rgb(34, 36, 39) : rgb(66, 69, 75);
    const Rgb bottom = pressed ? rgb(40, 42, 46) : rgb(40, 42, 46);
    img.paint(l, t, r, b, sd, [&](float px, float py) {
        const float v = clamp01((py - t) / (b - t));
        Rgb c = mix(top, bottom, v);
        const float d = sd(px, py);
        if (!pressed) {
            // bevel: the upper edge catches the light
            const float rim = clamp01(1.0f - std::fabs(d + 0.9f));
            // Runs from 1 at the key's top edge to 0 at its bottom, so the rim line passes from
            // light to dark down the sides without a break.
            const float up = clamp01((b - py) / (b - t));
            c = mix(c, mix(rgb(24, 25, 27), rgb(118, 122, 130), up), rim * 0.8f);
        } else {
            c = c * (0.75f + 0.25f * smoothstep(-3.0f, -0.5f, -d));
        }
        return c;
    });
}

// A small lamp lens: dark glass, or lit with a core, a bloom and a halo.
void drawLamp(Image& img, float cx, float cy, float hw, float hh, bool lit, Rgb colour) {
    // Takes a centre and half sizes. The radius is the smaller half, so equal halves give a round
    // lamp and unequal ones a bar with round ends.
    const float l = cx - hw, t = cy - hh, r = cx + hw, b = cy + hh;
    const float radius = std::min(hw, hh);
    auto sd = [&](float px, float py) { return sdRoundBox(px, py, l, t, r, b, radius); };
    // Subtracting 0.8 from the distance enlarges the shape by 0.8 pixels, which leaves a dark ring
    // round the lens.
    img.fill(
        l - 1, t - 1, r + 1, b + 1, [&](float px, float py) { return sd(px, py) - 0.8f; },
        rgb(5, 5, 6));
    if (!lit) {
        // The unlit lens keeps 16 % down to 7 % of its lit colour, so the lamp's colour can still
        // be told when it is off.
        img.paint(l, t, r, b, sd, [&](float, float py) {
            return mix(colour * 0.16f, colour * 0.07f, clamp01((py - t) / (b - t)));
        });
        // A 6 % white patch on the upper half stands for light reflected by the glass.
        img.fill(
            l, t, r, b,
            [&](float px, float py) {
                return sdRoundBox(px, py, l + 0.8f, t + 0.5f, r - 0.8f, cy, radius * 0.6f);
            },
            rgb(255, 255, 255), 0.06f);
        return;
    }
    // The glow comes before the lens because it also brightens the inside of the shape; the lens
    // is then painted over that, and the halo remains only around it.
    glow(img, l, t, r, b, sd, colour, 1.2f, 0.45f);
    img.paint(l, t, r, b, sd, [&](float px, float py) {
        // Position relative to the lens, close to -1..1 on both axes, so the bright core is an
        // ellipse that follows the lamp's proportions. It is 75 % white at the centre and fades to
        // the plain colour.
        const float dx = (px - cx) / (hw + 0.5f), dy = (py - cy) / (hh + 0.5f);
        const float core = clamp01(1.0f - (dx * dx + dy * dy));
        return mix(colour, mix(colour, rgb(255, 255, 255), 0.75f), core);
    });
}

// ----------------------------------------------------------------- knobs --

constexpr int kKnobFrames = framesOf(kBitmapKnob);
constexpr float kKnobSweep = 300.0f;  // degrees, from lower left to lower right
// A float so that i / kKnobTicks isn't an integer division. 24 steps give 25 marks, 300 / 24 =
// 12.5 degrees apart.
constexpr float kKnobTicks = 24;      // graduation steps over the sweep

// Pointer angle for a normalised value: degrees clockwise from straight up.
float knobAngle(float v) {
    // 0 gives -150, 0.5 gives 0 (straight up) and 1 gives +150. The pointer, the graduation ring
    // and the scale figures all use this function, so they agree at every value.
    return -kKnobSweep / 2 + kKnobSweep * v;
}

// One knob frame drawn over bg (67 x 67).
Image renderKnob(const Image& bg, float value) {
    // Starts from the panel's pixels, adds the graduation ring, then shades the shadow and the
    // knob over both. Only the pointer and the skirt's ribs depend on `value`.
    Image out = bg;
    const float c = 33.5f;
    const float pointer = radians(knobAngle(value));
    // The pointer's direction as a unit vector in image coordinates, where y grows downwards; that
    // is why the cosine is negated. Angle 0 gives (0, -1), which is up.
    const float ps = dm::sinf(pointer), pc = -dm::cosf(pointer);
    // 3-D light for the knob's surfaces: from the upper left, above.
    const float lx = -0.48f, ly = -0.62f, lz = 0.62f;
    // The direction halfway between the light and a viewer straight above, (0, 0, 1). The
    // highlight is brightest where the surface faces this way. It isn't of unit length, so `hl`
    // divides it out later.
    const float hx = lx, hy = ly, hz = lz + 1.0f;
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    const float rSkirt = 23.0f, rCap = 18.0f;

    // graduation ring, the same for every knob
    for (int i = 0; i <= int(kKnobTicks); ++i) {
        // The marks at both ends of the sweep are longer, thicker and brighter. They end at radius
        // 31, inside the frame's half width of 33.5.
        const bool end = i == 0 || i == int(kKnobTicks);
        const float a = radians(knobAngle(float(i) / kKnobTicks));
        const float s = dm::sinf(a), co = -dm::cosf(a);
        const float r0 = end ? 26.0f : 27.0f, r1 = end ? 31.0f : 30.0f;
        const float ax = c + s * r0, ay = c + co * r0, bx = c + s * r1, by = c + co * r1;
        out.fill(
            std::min(ax, bx) - 1, std::min(ay, by) - 1, std::max(ax, bx) + 1, std::max(ay, by) + 1,
            [&](float px, float py) {
                return distSegment(px, py, ax, ay, bx, by) - (end ? 0.6f : 0.45f);
            },
            end ? kInk : kInkScale, end ? 0.95f : 0.8f);
    }

    // Each pixel averages 4 x 4 = 16 samples, which smooths the knob's outline, ribs and pointer
    // without a separate edge treatment.
    constexpr int kSub = 4;
    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 67; ++x) {
            // Read before the same pixel is overwritten at the end of the loop. No neighbouring
            // pixel is read, so working in place is correct, and the shadow falls on the
            // graduation ring because that is already drawn.
            const Rgb under = out.at(x, y);
            // soft shadow on the panel, offset away from the light
            const float sdist = dm::hypotf(x + 0.5f - c - 1.4f, y + 0.5f - c - 2.4f);
            // Fades from 3 pixels inside the skirt's radius to 4.5 outside it, around a centre
            // moved right and down.
            const float shadow = 0.6f * (1 - smoothstep(rSkirt - 3.0f, rSkirt + 4.5f, sdist));
            const Rgb ground = under * (1 - shadow);
            Rgb acc;
            for (int j = 0; j < kSub; ++j)
                for (int i = 0; i < kSub; ++i) {
                    const float px = x + (i + 0.5f) / kSub, py = y + (j + 0.5f) / kSub;
                    const float dx = px - c, dy = py - c;
                    const float r = dm::hypotf(dx, dy);
                    // Samples beyond the skirt add the shadowed panel, so a pixel on the outline
                    // becomes a mix in proportion to how much of it the knob covers.
                    if (r > rSkirt) {
                        acc = acc + ground;
                        continue;
                    }
                    // The outward direction from the centre. Very near the centre it is set to
                    // zero, which avoids dividing by a tiny radius.
                    const float ux = r > 1e-4f ? dx / r : 0, uy = r > 1e-4f ? dy / r : 0;
                    // position along the pointer's own axes
                    const float along = dx * ps + dy * pc;
                    // With the pointer straight up (ps = 0, pc = -1), a sample 10 pixels above the
                    // centre has along = 10 and across = 0. The sign of `across` doesn't affect
                    // the pointer, which uses its size only.
                    const float across = dx * pc - dy * ps;
                    float nx, ny, nz;
                    Rgb base;
                    float gloss;
                    if (r > rCap) {
                        // ribbed skirt, sloping outwards; the ribs turn with the knob
                        const float phi = dm::atan2f(across, along);
                        // 36 waves a turn, one rib every 10 degrees, measured from the pointer so
                        // they rotate with it. The number must stay whole, or the pattern would
                        // show a seam where the angle jumps from pi to -pi.
                        const float rib = dm::sinf(phi * 36.0f);
                        // The skirt gets steeper towards its rim, from 0.55 at the cap to 0.9 at
                        // the outer edge. The rib then tilts the normal sideways, along the
                        // direction (-uy, ux) around the knob.
                        const float slope = 0.55f + 0.35f * (r - rCap) / (rSkirt - rCap);
                        nx = ux * slope - uy * rib * 0.28f;
                        ny = uy * slope + ux * rib * 0.28f;
                        nz = 0.8f;
                        base = rgb(34, 35, 38);
                        gloss = 0.35f;
                    } else if (r > rCap - 1.3f) {
                        // bright chamfer round the cap
                        nx = ux * 0.75f;
                        ny = uy * 0.75f;
                        nz = 0.66f;
                        base = rgb(92, 96, 102);
                        gloss = 0.8f;
                    } else {
                        // spun-metal top, slightly domed
                        nx = dx / rCap * 0.18f;
                        ny = dy / rCap * 0.18f;
                        nz = 1.0f;
                        // One random brightness for each ring 0.2 pixels wide. It depends on the
                        // radius alone, so the turned grooves look the same in every frame.
                        const float spin = hashUnit(int(r * 5.0f), 7, 31) - 0.5f;
                        base = rgb(54, 57, 62) * (1.0f + 0.06f * spin);
                        gloss = 0.5f;
                    }
                    // The three branches set slopes rather than unit vectors. Each gives nz a
                    // positive value, so the length can't be zero.
                    const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
                    nx /= nl;
                    ny /= nl;
                    nz /= nl;
                    const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
                    const float nh = std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl);
                    // The high power keeps the highlight small and sharp; `gloss` sets how strong
                    // it is on each surface.
                    float specular = gloss * dm::powf(nh, 24.0f);
                    // The constant 0.35 is ambient light, which keeps surfaces turned away from
                    // the light from going black.
                    Rgb col =
                        base * (0.35f + 0.85f * diffuse) + rgb(255, 255, 255) * specular * 0.35f;
                    // Must use the same limit as the branch for the cap's top, or the sheen would
                    // spill onto the chamfer. The absolute cosine gives two opposite bright
                    // wedges, and because the angle is taken from the light and not the pointer,
                    // they stay still as the knob turns.
                    if (r <= rCap - 1.3f) {
                        // the conic sheen of spun metal, fixed to the light
                        const float th = dm::atan2f(dy, dx) - dm::atan2f(ly, lx);
                        const float sheen = dm::powf(std::fabs(dm::cosf(th)), 6.0f);
                        col = col + rgb(255, 255, 255) * (0.09f * sheen);
                    }
                    // pointer: a white line cut into the cap and the skirt
                    if (along > 4.5f && along < 21.8f) {
                        // The dark band is drawn first and the white line over it, leaving a dark
                        // border 0.8 pixels wide on each side. The line runs from radius 4.5 to
                        // 21.8, so it crosses the cap's edge at 18 and ends just inside the rim.
                        const float w = std::fabs(across);
                        if (w < 1.95f) col = mix(col, rgb(8, 8, 9), 0.7f);
                        if (w < 1.15f) col = rgb(242, 244, 246);
                    }
                    acc = acc + col;
                }
            out.at(x, y) = acc * (1.0f / (kSub * kSub));
        }
    return out;
}

// Scale figures round a knob, each pushed out until it clears the knob's place.
struct Figure {
    // A position on the sweep from 0 to 1, not a value in the parameter's unit; knobPosition()
    // converts.
    float value;
    const char* text;
};

// Figures must stay outside the knob's place for two reasons: the knob frame pasted there would
// cover them, and any ink inside would make that place differ from the others.
void drawKnobScale(Image& img, const Box& knob, const Figure* figs, int count) {
    const float cx = knob.x + knob.w * 0.5f, cy = knob.y + knob.h * 0.5f;
    const float clearance = 1.5f;
    for (int i = 0; i < count; ++i) {
        const float a = radians(knobAngle(figs[i].value));
        const float ux = dm::sinf(a), uy = -dm::cosf(a);
        // Half the text's box, with half a stroke added, since a stroke extends to both sides of
        // its centre line.
        const float hw = textWidth(figs[i].text, kFigure) / 2 + kFigure.strokePx / 2;
        const float hh = kFigure.capPx / 2 + kFigure.strokePx / 2;
        // Moves the text out along its own angle until its box clears the place by 1.5 pixels on
        // at least one side. For a 67-pixel place, a figure straight up is already clear at 42. At
        // 150 degrees the vertical share is 0.866 of r and 37.975 is needed, so it stops at 44.
        // The direction has unit length, so r always gets there.
        float r = 42.0f;
        for (;; r += 0.25f) {
            const float fx = cx + ux * r, fy = cy + uy * r;
            const bool clear = fx - hw >= knob.r() + clearance || fx + hw <= knob.x - clearance ||
                               fy - hh >= knob.b() + clearance || fy + hh <= knob.y - clearance;
            if (clear) break;
        }
        const float fx = cx + ux * r, fy = cy + uy * r;
        // Text is placed by its baseline, so half the cap height is added to centre it on the
        // point.
        drawText(img, figs[i].text, fx, fy + kFigure.capPx / 2, kFigure, kInkScale, Align::Centre);
    }
}

// ------------------------------------------------------------- LED strips --

constexpr int kLedFrames = framesOf(kBitmapLed);
constexpr int kLedSegments = 10;

// Segment i (0 at the bottom) of a strip: its box in the strip's frame.
void ledSegment(int i, float& l, float& t, float& r, float& b) {
    // Segments repeat every 5 pixels and are 3.6 high, leaving gaps of 1.4. Segment 0 covers 52.9
    // to 56.5 and segment 9 covers 7.9 to 11.5, both inside the slot from 3.5 to 58.5.
    const float pitch = 5.0f, bottom = 56.5f;
    l = 14.0f;
    r = 23.0f;
    b = bottom - pitch * float(i);
    t = b - 3.6f;
}

// Counted from the top end: segment 9 is red, segment 8 amber, and 0 to 7 cyan.
Rgb ledColour(int i) {
    if (i == kLedSegments - 1) return rgb(255, 64, 40);
    if (i == kLedSegments - 2) return rgb(255, 176, 46);
    return kCyan;
}

// One LED frame over bg (37 x 62): `lit` segments from the bottom glow.
Image renderLed(const Image& bg, int lit) {
    // Draws the slot, then the marks, then the segments, and adds the glow last so that it falls
    // on all of them.
    Image out = bg;
    // the slot the segments sit in
    out.fill(
        9, 2, 28, 60,
        [](float px, float py) { return sdRoundBox(px, py, 11.0f, 3.5f, 26.0f, 58.5f, 3.0f); },
        rgb(5, 5, 6));
    out.fill(
        9, 2, 28, 60,
        [](float px, float py) {
            const float d = sdRoundBox(px, py, 11.0f, 3.5f, 26.0f, 58.5f, 3.0f);
            return std::fabs(d + 0.3f) - 0.5f;
        },
        rgb(74, 77, 83), 0.5f);
    // graduation beside the slot at the figures' levels
    const int marks[] = {0, 2, 4, 6, 9};
    // The same segments carry figures in drawLabels(); a change here needs the same change there.
    // The marks are mirrored about the frame's centre at 18.5, because one strip serves both
    // channels.
    for (int m : marks) {
        float l, t, r, b;
        ledSegment(m, l, t, r, b);
        const float y = (t + b) / 2;
        out.fill(
            4, y - 2, 10, y + 2,
            [&](float px, float py) { return distSegment(px, py, 5.5f, y, 8.0f, y) - 0.45f; },
            kInkScale, 0.8f);
        out.fill(
            27, y - 2, 33, y + 2,
            [&](float px, float py) { return distSegment(px, py, 29.0f, y, 31.5f, y) - 0.45f; },
            kInkScale, 0.8f);
    }
    // The glow is gathered in an image of its own, so it can be faded near the frame's border
    // before it is added. Drawn straight into `out`, it would also be covered in part by the
    // segments painted afterwards.
    Image halo(37, 62);
    for (int i = 0; i < kLedSegments; ++i) {
        float l, t, r, b;
        ledSegment(i, l, t, r, b);
        auto sd = [&](float px, float py) { return sdRoundBox(px, py, l, t, r, b, 0.8f); };
        const Rgb c = ledColour(i);
        // Amber and red are whitened less at the core, so they keep their hue when lit.
        const float whiten = i < kLedSegments - 2 ? 0.7f : 0.4f;
        if (i < lit) {
            glow(halo, l, t, r, b, sd, c, 2.6f, 0.30f);
            out.paint(l, t, r, b, sd, [&](float px, float py) {
                const float dy = ((py - t) / (b - t) - 0.5f) * 2,
                            dx = ((px - l) / (r - l) - 0.5f) * 2;
                const float core = clamp01(1.0f - 0.8f * dy * dy - 0.5f * dx * dx);
                return mix(c, mix(c, rgb(255, 255, 255), whiten), core);
            });
        } else {
            out.paint(l, t, r, b, sd, [&](float, float py) {
                return mix(c * 0.17f, c * 0.09f, clamp01((py - t) / (b - t)));
            });
        }
    }
    // the halo fades out before the frame's edge so no seam shows
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 37; ++x) {
            // Distance to the nearest border pixel: 0 on the border itself, with 36 and 61 the
            // last column and row. The glow is zero there and at full strength from 5 pixels in,
            // so the frame's edge equals the panel around it.
            const float edge = float(std::min({x, y, 36 - x, 61 - y}));
            out.at(x, y) = out.at(x, y) + halo.at(x, y) * smoothstep(0.0f, 5.0f, edge);
        }
    return out;
}

// ------------------------------------------------------------ needle meter --

constexpr int kMeterFrames = framesOf(kBitmapMainMeter);
// The pivot is 40 pixels below the 61-pixel face, so only the upper part of the needle's swing can
// be seen. With a scale radius of 77, the arc's highest point lies at y = 101 - 77 = 24.
constexpr float kPivotX = 49.5f, kPivotY = 101.0f;  // below the face
constexpr float kMeterSpan = 68.0f;                 // degrees of needle travel
constexpr float kScaleRadius = 77.0f;

// Position 0 is 34 degrees left of upright, 0.5 upright and 1 is 34 degrees right. The result is
// in radians, ready for the sine and cosine.
float meterAngle(float p) {
    return radians(-kMeterSpan / 2 + kMeterSpan * p);
}
// Needle position of a peak level in dB on the IN and OUT sources: the
// level's power formed from its decibels.
float meterPosOfDb(float db) {
    // The callback receives the decibels and an exponent and forms the amplitude raised to it in
    // one step. For -20 dB and an exponent of 0.5 it gives 10^-0.5 = 0.316, the same as 0.1^0.5.
    return needleOfLevel(
        db, [](float levelDb, float e) { return dm::powf(10.0f, levelDb / 20.0f * e); });
}
// Needle position of a gain reduction in dB (1 at 10 dB) on the GR source.
float meterPosOfGr(float gr) {
    return needleOfReduction(gr / 10.0f, dm::powf);
}

// Turns a needle position and a radius into a point on the face. (ox, oy) is the face's corner, so
// the same code serves the panel and a separate frame. Position 0.5 at radius 77 gives (49.5, 24)
// within the face.
void meterPoint(float p, float radius, float ox, float oy, float& x, float& y) {
    const float a = meterAngle(p);
    x = ox + kPivotX + dm::sinf(a) * radius;
    y = oy + kPivotY - dm::cosf(a) * radius;
}

const Rgb kMeterInk = rgb(34, 25, 16);
const Rgb kMeterRed = rgb(190, 34, 20);

// A radial line of width w between two radii. The painted box gets 1 pixel more on each side for
// the line's thickness and soft edge.
void meterTick(Image& img, float ox, float oy, float p, float r0, float r1, float w, Rgb c) {
    float ax, ay, bx, by;
    meterPoint(p, r0, ox, oy, ax, ay);
    meterPoint(p, r1, ox, oy, bx, by);
    img.fill(
        std::min(ax, bx) - 1, std::min(ay, by) - 1, std::max(ax, bx) + 1, std::max(ay, by) + 1,
        [&](float px, float py) { return distSegment(px, py, ax, ay, bx, by) - w / 2; }, c);
}

// A band between two radii from position p0 to p1, with square ends.
void meterBand(Image& img, float ox, float oy, float p0, float p1, float r0, float r1, Rgb c) {
    // p0 must be the smaller position, or the band has no inside.
    const float a0 = meterAngle(p0), a1 = meterAngle(p1);
    img.fill(
        ox, oy, ox + kMeter.w, oy + kMeter.h,
        [&](float px, float py) {
            const float dx = px - ox - kPivotX, dy = py - oy - kPivotY;
            // The arguments are swapped and dy negated so that the angle runs clockwise from
            // straight up, as meterAngle() counts it.
            const float r = dm::hypotf(dx, dy), a = dm::atan2f(dx, -dy);
            const float radial = std::fabs(r - (r0 + r1) / 2) - (r1 - r0) / 2;
            // The excess angle times the radius is a length in pixels, so it can be compared with
            // the radial distance. The larger of the two is the distance to the part common to the
            // ring and the wedge.
            const float angular = (std::max(a0 - a, a - a1)) * r;
            return std::max(radial, angular);
        },
        c);
}

// The meter's printed face, under the needle; (ox, oy) is its top left.
// Two scales share one arc: dB above for IN and OUT, gain reduction below
// for GR, reading leftwards from the same zero.
void drawMeterFace(Image& img, float ox, float oy) {
    img.each(ox, oy, ox + kMeter.w, oy + kMeter.h, [&](int x, int y, Rgb& p) {
        // Coordinates relative to the face, so the lighting doesn't depend on where on the image
        // it is drawn.
        const float fx = x + 0.5f - ox, fy = y + 0.5f - oy;
        // backlight from a lamp behind the lower middle
        const float d = dm::hypotf((fx - kPivotX) * 0.75f, (fy - 50.0f) * 1.1f) / 70.0f;
        Rgb c = mix(rgb(255, 238, 196), rgb(214, 146, 60), smoothstep(0.1f, 1.0f, d));
        // the bezel's shade on the upper edge and the sides
        const float top = 1 - smoothstep(0.0f, 8.0f, fy);
        const float side = 1 - smoothstep(0.0f, 6.0f, std::min(fx, kMeter.w - fx));
        c = c * (1 - 0.42f * top - 0.22f * side);
        p = c;
    });
    const Rgb ink = kMeterInk;
    const float r = kScaleRadius;
    meterBand(img, ox, oy, 0.0f, 1.0f, r - 0.45f, r + 0.45f, ink);
    // The red zone starts where the thin arc line ends, at r + 0.45, so the ink of the arc stays
    // visible below it.
    meterBand(img, ox, oy, meterPosOfDb(0), 1.0f, r + 0.45f, r + 2.6f, kMeterRed);
    // These get a short tick without a figure. The positions come from the needle's own law and
    // are unevenly spaced.
    const float minor[] = {-30, -15, -7, -5, -2, -1, 1, 2};
    for (float db : minor)
        meterTick(img, ox, oy, meterPosOfDb(db), r, r + 3.0f, 0.8f, db > 0 ? kMeterRed : ink);
    struct Mark {
        float pos;
        const char* text;
    };
    const Mark major[] = {{meterPosOfDb(-20), "20"}, {meterPosOfDb(-10), "10"},
                          {meterPosOfDb(-6), "6"},   {meterPosOfDb(-3), "3"},
                          {meterPosOfDb(0), "0"},    {meterPosOfDb(3), "+3"}};
    for (const Mark& m : major) {
        const Rgb c = m.pos > 0.76f ? kMeterRed : ink;
        meterTick(img, ox, oy, m.pos, r - 0.3f, r + 4.4f, 1.1f, c);
        float x, y;
        meterPoint(m.pos, r + 8.6f, ox, oy, x, y);
        drawText(img, m.text, x, y + 2.5f, kFigure, c, Align::Centre);
    }
    // Closes the scale at the end of the needle's travel, with no figure of its own.
    meterTick(img, ox, oy, 1.0f, r - 0.3f, r + 4.4f, 1.1f, kMeterRed);
    // A null text marks a graduation without a figure, which gets a shorter, thinner tick. The
    // order in the list has no effect on the drawing.
    const Mark gr[] = {{meterPosOfGr(0), "0"},     {meterPosOfGr(1), "1"},
                       {meterPosOfGr(2), nullptr}, {meterPosOfGr(3), "3"},
                       {meterPosOfGr(6), "6"},     {meterPosOfGr(10), "10"},
                       {meterPosOfGr(4), nullptr}, {meterPosOfGr(8), nullptr}};
    for (const Mark& m : gr) {
        meterTick(img, ox, oy, m.pos, r - (m.text ? 3.6f : 2.4f), r, m.text ? 1.0f : 0.8f,
                  kMeterRed);
        // Must come before the text is measured or drawn, because the pointer is null for plain
        // ticks.
        if (!m.text) continue;
        float x, y;
        meterPoint(m.pos, r - 8.0f, ox, oy, x, y);
        drawText(img, m.text, x, y + 2.5f, kFigure, kMeterRed, Align::Centre);
    }
    drawText(img, "dB", ox + 11, oy + 57.5f, kFigure, ink, Align::Centre);
    drawText(img, "GR", ox + kMeter.w - 11, oy + 57.5f, kFigure, kMeterRed, Align::Centre);
}

// What lies over the needle: the pivot's cover and the glass.
void drawMeterCover(Image& img, float ox, float oy) {
    // The cover is a disc of radius 51 around the pivot, so its top reaches y = 101 - 51 = 50 and
    // shows as a low dome at the foot of the face. It hides the needle's lower end.
    const float cx = ox + kPivotX, cy = oy + kPivotY;
    const float rc = 51.0f;
    img.paint(
        ox, oy, ox + kMeter.w, oy + kMeter.h,
        [&](float px, float py) { return sdCircle(px, py, cx, cy, rc); },
        [&](float px, float py) {
            const float d = -sdCircle(px, py, cx, cy, rc);
            return mix(rgb(70, 64, 58), rgb(22, 20, 19), clamp01(d / 2.0f));
        });
    img.each(ox, oy, ox + kMeter.w, oy + kMeter.h, [&](int x, int y, Rgb& p) {
        const float fx = x + 0.5f - ox, fy = y + 0.5f - oy;
        // a faint reflection of the room on the glass
        const float u = fx - fy * 0.9f + 8;
        // A slanted band of light: it rises over 10 units of u, holds for 2 and fades out by 30.
        // The last factor weakens it down the face to nothing at the bottom.
        const float band = smoothstep(0.0f, 10.0f, u) * (1 - smoothstep(12.0f, 30.0f, u));
        p = p + rgb(255, 255, 255) * (0.05f * band * (1 - fy / kMeter.h));
    });
}

// One meter frame over bg (99 x 61), the needle at position p.
Image renderMeter(const Image& bg, float p) {
    // `bg` already holds the printed face, cut from the panel, so a frame adds just the needle's
    // shadow, the needle and the cover.
    Image out = bg;
    float tx, ty, bx, by, sx, sy;
    meterPoint(p, kScaleRadius + 3.5f, 0, 0, tx, ty);
    // The needle's lower end is at radius 42, 9 pixels inside the cover's edge at 51, so its
    // square start isn't seen.
    meterPoint(p, 42.0f, 0, 0, bx, by);
    meterPoint(p, 55.0f, 0, 0, sx, sy);  // the shadow starts clear of the cover's edge
    // its shadow on the face, then the needle, thinning towards the tip
    out.each(0, 0, kMeter.w, kMeter.h, [&](int x, int y, Rgb& c) {
        const float d = distSegment(x + 0.5f - 1.2f, y + 0.5f - 1.6f, sx, sy, tx, ty);
        c = c * (1 - 0.2f * (1 - smoothstep(0.0f, 1.6f, d)));
    });
    out.fill(
        0, 0, kMeter.w, kMeter.h,
        [&](float px, float py) {
            // How far along the needle the nearest point lies, from 0 at the base to 1 at the tip.
            // The half width goes from 0.75 to 0.45 accordingly. Clamping keeps the width constant
            // beyond both ends.
            const float along = clamp01(((px - bx) * (tx - bx) + (py - by) * (ty - by)) /
                                        ((tx - bx) * (tx - bx) + (ty - by) * (ty - by)));
            return distSegment(px, py, bx, by, tx, ty) - (0.75f - 0.3f * along);
        },
        rgb(20, 14, 10));
    // Has to come last, so the cover and the glass reflection lie over the needle.
    drawMeterCover(out, 0, 0);
    return out;
}

// -------------------------------------------------------- switches, buttons --

// A row of keys, each with a lamp over its label; lamp `litKey` is on.
Image renderKeyRow(const Image& bg, const std::vector<const char*>& labels, int litKey) {
    // The frame's width is shared equally among the labels, so there must be at least one. Keys
    // are drawn released in every frame; the lamp alone shows the choice.
    Image out = bg;
    const float cell = float(out.width()) / float(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) {
        // Each key is set in by 1.5 pixels on both sides, leaving 3 between neighbours. In a row
        // 99 wide with three labels, a cell is 33 wide and the middle key runs from 34.5 to 64.5.
        const float l = cell * k + 1.5f, r = cell * (k + 1) - 1.5f;
        drawKeyCap(out, l, 1.5f, r, out.height() - 2.5f, false);
        const float cx = (l + r) / 2;
        // At most one lamp is lit. An index that matches no key leaves them all dark.
        drawLamp(out, cx, 7.0f, 6.0f, 1.6f, int(k) == litKey, kCyan);
        drawText(out, labels[k], cx, 20.0f, kKey, kInk, Align::Centre);
    }
    return out;
}

// A key with its lamp beside it; keyWidth keeps the key centred on its column.
Image renderLampButton(const Image& bg, const char* label, float keyWidth, bool lit, Rgb lamp) {
    // The frame must be wider than keyWidth by about 7 pixels, since the lamp's centre is 4.5 to
    // the right of the key and its radius is 2.4.
    Image out = bg;
    drawKeyCap(out, 0.5f, 1.0f, keyWidth - 0.5f, 13.0f, false);
    drawText(out, label, keyWidth / 2, 10.0f, TextStyle{kKey.capPx, kKey.strokePx, 0.6f}, kInk,
             Align::Centre);
    drawLamp(out, keyWidth + 4.5f, 7.0f, 2.4f, 2.4f, lit, lamp);
    return out;
}

// A step button of the top bar, pointing left or right.
Image renderArrow(const Image& bg, bool right, bool pressed) {
    Image out = bg;
    const float w = float(out.width()), h = float(out.height());
    drawKeyCap(out, 1.0f, 1.0f, w - 1.5f, h - 2.0f, pressed);
    // The arrow moves slightly down and right with the pressed cap, so it seems printed on it.
    const float cx = w / 2 + (pressed ? 0.3f : 0.0f), cy = (h - 1) / 2 + (pressed ? 0.8f : 0.0f);
    // Mirrors the shape, so one set of formulas serves both directions. The tip lies 2.6 pixels
    // ahead of the centre and the base 2.4 behind.
    const float dir = right ? 1.0f : -1.0f;
    const float ax = cx + 2.6f * dir, bx = cx - 2.4f * dir;
    out.fill(
        cx - 5, cy - 6, cx + 5, cy + 6,
        [&](float px, float py) {
            // a rounded triangle
            const float e1 = distSegment(px, py, ax, cy, bx, cy - 3.6f);
            const float e2 = distSegment(px, py, ax, cy, bx, cy + 3.6f);
            const float e3 = distSegment(px, py, bx, cy - 3.6f, bx, cy + 3.6f);
            // Inside means between base and tip and within a half height that shrinks from 3.6 at
            // the base to 0 at the tip. The 5 is the arrow's length, 2.6 + 2.4, and must follow if
            // those change.
            const bool in = (px - bx) * dir >= 0 && (ax - px) * dir >= 0 &&
                            std::fabs(py - cy) <= 3.6f * (ax - px) * dir / 5.0f;
            // The distance to the nearest edge, made negative inside. Taking off 0.2 afterwards
            // enlarges the triangle slightly and rounds its corners.
            const float d = std::min({e1, e2, e3});
            return (in ? -d : d) - 0.2f;
        },
        pressed ? kCyan : kInk);
    return out;
}

// ---------------------------------------------------------------- the panel --

void drawTopBar(Image& img) {
    img.each(0, 0, kWidth, kTopBar + 2, [&](int x, int y, Rgb& p) {
        if (y < kTopBar) {
            // Darkens from 1.1 at the top towards 0.85 at the bottom of the bar. Adding 500 to y
            // takes the brushing from other noise rows than raisedPanel() uses at the same height.
            const float shade = 1.1f - 0.25f * float(y) / kTopBar;
            p = rgb(22, 23, 26) * (shade * (1.0f + 0.08f * brushed(x, y + 500)));
        } else if (y == kTopBar) {
            p = rgb(6, 6, 7);
        } else {
            p = mix(p, rgb(92, 96, 103), 0.55f);
        }
    });
    // product name
    const TextStyle name{9.0f, 1.9f, 0.6f};
    const float x0 = 12;
    drawText(img, "QZ DeEsser", x0, 19, name, rgb(236, 238, 241));
    // Measured with the trailing space, so the model name starts after a word gap in the product
    // name's own style.
    const float w = textWidth("QZ DeEsser ", name);
    const TextStyle model{9.0f, 1.3f, 0.8f};
    drawText(img, "KR4T-3", x0 + w, 19, model, rgb(150, 156, 164));

    // save and utility buttons the menus lie over
    drawKeyCap(img, kSave.x + 1.0f, kSave.y + 1.0f, kSave.r() - 1.5f, kSave.b() - 1.5f, false);
    drawText(img, "SAVE", kSave.x + kSave.w / 2.0f, kSave.y + 11.5f, kKey, kInk, Align::Centre);
    drawKeyCap(img, kUtility.x + 2.0f, kUtility.y + 1.0f, kUtility.r() - 1.5f, kUtility.b() - 1.0f,
               false);
    drawText(img, "MENU", kUtility.x + 1 + kUtility.w / 2.0f, kUtility.y + 11.0f, kKey, kInk,
             Align::Centre);

    // program-name field: black where the name display fills, with an inset rim
    const float fl = kProgramName.x, ft = kProgramName.y, fr = kProgramName.r(),
                fb = kProgramName.b();
    // The one-pixel ring round the black field is dark above and to the left and light below and
    // to the right, which reads as a recess under light from the upper left. Corners that belong
    // to both take the dark colour.
    img.each(fl - 1, ft - 1, fr + 1, fb + 1, [&](int x, int y, Rgb& p) {
        if (x >= fl && x < fr && y >= ft && y < fb) {
            p = Rgb{};
        } else if (y == ft - 1 || x == fl - 1) {
            p = rgb(4, 4, 5);
        } else {
            p = rgb(78, 82, 88);
        }
    });

    // hint line strip
    const float hl = kHint.x - 4.0f, ht = kHint.y, hr = kWidth - 6.0f, hb = kHint.b();
    auto sd = [&](float px, float py) { return sdRoundBox(px, py, hl, ht, hr, hb, 3.0f); };
    // Shades the strip like a shallow recess: darker over the first 5 pixels from the top, with a
    // light line on the walls that face the light.
    img.paint(hl - 1, ht - 1, hr + 1, hb + 1, sd, [&](float px, float py) {
        const float d = sd(px, py);
        const float top = 1 - smoothstep(0.0f, 5.0f, py - ht);
        Rgb c = rgb(13, 14, 16) * (1 - 0.5f * top);
        float nx, ny;
        normalOf(sd, px, py, nx, ny);
        const float facing = -(nx * kLightX + ny * kLightY);
        const float wall = clamp01(1.0f - std::fabs(d + 0.6f));
        // Only the lit walls are drawn here; the dark upper side already comes from the gradient.
        if (facing > 0) c = mix(c, rgb(70, 74, 80), wall * facing * 0.8f);
        return c;
    });
}

// Where a plain value sits on its knob's sweep (0..1), by its parameter's
// range and curve.
float knobPosition(std::int32_t index, float plain) {
    // Figures placed by this match the frame shown for the same value only as long as the curve
    // here agrees with the parameter's. On a logarithmic range from 800 to 16000, 4000 lands at ln
    // 5 / ln 20 = 0.54, where a linear one would give 0.21. A logarithmic range needs a minimum
    // above zero.
    const ParameterInfo& p = parameterInfo(index);
    if (p.curveKind == kCurveLogarithmic)
        return dm::logf(plain / p.minValue) / dm::logf(p.maxValue / p.minValue);
    return (plain - p.minValue) / (p.maxValue - p.minValue);
}

// Must run after the sections are drawn, since their floors would cover the text.
void drawLabels(Image& img) {
    const auto title = [&](const char* text, float cx, float baseline) {
        drawText(img, text, cx, baseline, kTitle, kInk, Align::Centre);
    };
    // 33.5 is half of a knob's 67 pixels. THRESHOLD and RANGE share tCx, so their knobs are
    // expected in one column.
    const float tCx = kKnobs[0].x + 33.5f, fCx = kKnobs[2].x + 33.5f, mCx = kKnobs[3].x + 33.5f;
    title("THRESHOLD", tCx, 52);
    title("RANGE", tCx, 168);
    title("FREQUENCY", fCx, 109);
    title("MASTER LEVEL", mCx, 166);

    // Five figures per knob, at values that fall where a figure can sit
    // close to the knob: the ends, the sides and the top. Threshold and
    // Range are shown as the attenuation they stand for.
    const auto at = [](std::int32_t index, float plain, const char* text) {
        return Figure{knobPosition(index, plain), text};
    };
    // The values passed are positive, as the parameter stores them, while the printed text carries
    // the minus sign. The same holds for the range figures.
    const Figure threshold[] = {at(kParamThreshold, 0, "0"), at(kParamThreshold, 15, "-15"),
                                at(kParamThreshold, 30, "-30"), at(kParamThreshold, 45, "-45"),
                                at(kParamThreshold, 60, "-60")};
    drawKnobScale(img, kKnobs[0], threshold, 5);
    const Figure range[] = {at(kParamRange, 0, "0"), at(kParamRange, 10, "-10"),
                            at(kParamRange, 25, "-25"), at(kParamRange, 40, "-40"),
                            at(kParamRange, 46, "-46")};
    drawKnobScale(img, kKnobs[1], range, 5);
    const Figure frequency[] = {at(kParamFrequency, 800, "800"), at(kParamFrequency, 1500, "1.5k"),
                                at(kParamFrequency, 4000, "4k"), at(kParamFrequency, 8000, "8k"),
                                at(kParamFrequency, 16000, "16k")};
    drawKnobScale(img, kKnobs[2], frequency, 5);
    const Figure master[] = {at(kParamMasterLevel, -20, "-20"), at(kParamMasterLevel, -10, "-10"),
                             at(kParamMasterLevel, 0, "0"), at(kParamMasterLevel, 10, "+10"),
                             at(kParamMasterLevel, 20, "+20")};
    drawKnobScale(img, kKnobs[3], master, 5);
    // units under the knobs
    const auto unit = [&](const Box& k, std::int32_t index) {
        drawText(img, unitLabel(parameterInfo(index).unitKind), k.x + 33.5f, k.b() + 8.0f, kFigure,
                 kInkScale, Align::Centre);
    };
    unit(kKnobs[0], kParamThreshold);
    unit(kKnobs[1], kParamRange);
    unit(kKnobs[2], kParamFrequency);
    unit(kKnobs[3], kParamMasterLevel);

    // LED strips: channel names over them, levels between them
    const float lCx = kLeds[0].x + 18.5f, rCx = kLeds[1].x + 18.5f;
    // 18.5 is half of a strip's 37 pixels, the same centre that the segments are drawn around.
    drawText(img, "L", lCx, kLeds[0].y - 3.0f, kKey, kInk, Align::Centre);
    drawText(img, "R", rCx, kLeds[1].y - 3.0f, kKey, kInk, Align::Centre);
    // Segment numbers must match the marks in renderLed(), so that each figure stands level with a
    // tick.
    const struct {
        int segment;
        const char* text;
    } levels[] = {{9, "0"}, {6, "-6"}, {4, "-12"}, {2, "-20"}, {0, "-40"}};
    const float midX = (kLeds[0].r() + kLeds[1].x) / 2.0f;
    for (const auto& lv : levels) {
        float l, t, r, b;
        ledSegment(lv.segment, l, t, r, b);
        // ledSegment() gives heights within the strip's frame, so the strip's own y is added to
        // place them on the panel.
        drawText(img, lv.text, midX, kLeds[0].y + (t + b) / 2 + kFigure.capPx / 2, kFigure,
                 kInkScale, Align::Centre);
    }
}

void drawMeterHousing(Image& img) {
    // Paints a solid plate 6 pixels larger than the meter on all sides, including the area of the
    // window. drawMeterFace() must therefore come afterwards.
    const float l = kMeter.x, t = kMeter.y, r = kMeter.r(), b = kMeter.b();
    const float pad = 6.0f;
    dropShadow(img, l - pad, t - pad, r + pad, b + pad, 6.0f, 1.0f, 2.5f, 4.0f, 0.6f);
    auto sd = [&](float px, float py) {
        return sdRoundBox(px, py, l - pad, t - pad, r + pad, b + pad, 6.0f);
    };
    img.paint(l - pad, t - pad, r + pad, b + pad, sd, [&](float px, float py) {
        const float d = sd(px, py);
        float nx, ny;
        normalOf(sd, px, py, nx, ny);
        // No minus sign here, unlike in drawSection(): the housing stands out from the panel, so
        // its upper left edge is the bright one.
        const float facing = nx * kLightX + ny * kLightY;
        Rgb c = mix(rgb(40, 41, 44), rgb(18, 18, 20), clamp01((py - t + pad) / (b - t + 2 * pad)));
        const float rim = clamp01(1.0f - std::fabs(d + 1.0f));
        c = mix(c, facing > 0 ? rgb(120, 124, 130) : rgb(8, 8, 9), rim * std::fabs(facing));
        return c;
    });
    // a thin dark gap round the window
    img.fill(
        l - 2, t - 2, r + 2, b + 2,
        [&](float px, float py) { return sdRoundBox(px, py, l - 1, t - 1, r + 1, b + 1, 1.5f); },
        rgb(6, 5, 5));
}

Image renderPanel() {
    // Goes from the bottom layer up: metal, top bar, sections, housing, meter face, lettering.
    // Control frames are not part of it; renderSkin() cuts from this image while it is still bare.
    Image img(kWidth, kHeight);
    img.each(0, 0, kWidth, kHeight, [](int x, int y, Rgb& p) { p = raisedPanel(x, y); });
    drawTopBar(img);
    for (const Section& s : kSections) drawSection(img, s, 7.0f);
    // an engraved hairline between the level pair and the filter controls
    img.each(352, 50, 355, 268, [](int x, int y, Rgb& p) {
        // Fades the line in over 20 rows at the top and out over 20 at the bottom. Column 352 is
        // dark and 353 light, which together look like a groove; 354 gets a weight of 0 and stays
        // unchanged.
        const float fade = smoothstep(50, 70, float(y)) * (1 - smoothstep(248, 268, float(y)));
        p = mix(p, x == 352 ? rgb(8, 8, 9) : rgb(58, 61, 66), (x == 354 ? 0 : 0.8f) * fade);
    });
    drawMeterHousing(img);
    drawMeterFace(img, kMeter.x, kMeter.y);
    drawLabels(img);
    // model badge over the meter, maker's name at the foot of the column
    const float cx = kMeter.x + kMeter.w / 2.0f;
    drawText(img, "KR4T-3", cx, 76, TextStyle{15.0f, 2.3f, 1.6f}, rgb(226, 229, 233),
             Align::Centre);
    img.fill(
        cx - 40, 83, cx + 40, 86,
        [&](float px, float py) {
            return distSegment(px, py, cx - 36, 84.5f, cx + 36, 84.5f) - 0.6f;
        },
        kCyan);
    drawText(img, "STEREO DE-ESSER", cx, 96, TextStyle{5.0f, 0.95f, 1.9f}, kInkScale,
             Align::Centre);
    drawText(img, "Varekworks", cx, 275, TextStyle{6.0f, 1.0f, 1.2f}, kInkScale, Align::Centre);
    return img;
}

// Frames of one strip stacked into its bitmap.
Image stack(const std::vector<Image>& frames) {
    // Frame i starts at i times the first frame's height. The list must not be empty, and all
    // frames must have the size of the first.
    Image out(frames[0].width(), frames[0].height() * int(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i)
        out.paste(frames[i], 0, int(i) * frames[0].height());
    return out;
}

// The copy becomes a frame's background, so the frame's edge continues the panel around it.
Image cut(const Image& img, const Box& b) {
    return img.crop(b.x, b.y, b.w, b.h);
}

// Compares the colours exactly, with no tolerance: equal places are meant to be computed from the
// same inputs. Both images must have the same size, as the loops follow the first one's.
bool samePixels(const Image& a, const Image& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Rgb &p = a.at(x, y), &q = b.at(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
        }
    return true;
}

}  // namespace

std::vector<SkinBitmap> renderSkin() {
    const Image panel = renderPanel();
    // A shared strip is drawn over its first place; the others must match.
    for (const Box& b : kKnobs)
        if (!samePixels(cut(panel, b), cut(panel, kKnobs[0]))) {
            // A mismatch would appear as a visible square round a knob, so the program names the
            // place and stops instead of producing the skin. Moving a knob in the layout, or ink
            // that strays into its place, can cause this.
            std::fprintf(stderr, "qz-skin: panel differs under the knob at %d,%d\n", b.x, b.y);
            std::abort();
        }
    if (!samePixels(cut(panel, kLeds[1]), cut(panel, kLeds[0]))) {
        std::fprintf(stderr, "qz-skin: panel differs under the LED strips\n");
        std::abort();
    }

    std::vector<Image> knob, led, meter, meterSwitch, filterMode, bypass, listen, prev, next;
    // Dividing by the count less one makes the first frame exactly 0 and the last exactly 1, which
    // needs at least two frames. With 61 frames, frame 30 is 0.5. The meter below uses the same
    // rule.
    for (int i = 0; i < kKnobFrames; ++i)
        knob.push_back(renderKnob(cut(panel, kKnobs[0]), float(i) / (kKnobFrames - 1)));
    // Frame i lights i segments, so frame 0 is dark and showing all 10 takes 11 frames.
    for (int i = 0; i < kLedFrames; ++i) led.push_back(renderLed(cut(panel, kLeds[0]), i));
    for (int i = 0; i < kMeterFrames; ++i)
        meter.push_back(renderMeter(cut(panel, kMeter), float(i) / (kMeterFrames - 1)));
    // Frame i lights key i, so the labels must stand in the order of the source's values.
    for (int i = 0; i < framesOf(kBitmapMeterSource); ++i)
        meterSwitch.push_back(renderKeyRow(cut(panel, kMeterSwitch), {"IN", "OUT", "GR"}, i));
    // For the two-frame strips, frame 0 is off or released and frame 1 on or pressed. For the
    // filter mode they light HPF and BPF.
    for (int i = 0; i < 2; ++i) {
        filterMode.push_back(renderKeyRow(cut(panel, kFilterMode), {"HPF", "BPF"}, i));
        // The key's width is twice the distance from its left edge to the column's centre line,
        // which centres it there. A button starting at 100 with the line at 125.5 gets a key 51
        // wide. LISTEN is centred under the frequency knob in the same way.
        bypass.push_back(renderLampButton(cut(panel, kBypass), "BYPASS",
                                          2 * (kLedColumnX - kBypass.x), i == 1, kBypassRed));
        listen.push_back(renderLampButton(cut(panel, kListen), "LISTEN",
                                          2 * (kKnobs[2].x + 33.5f - kListen.x), i == 1, kCyan));
        prev.push_back(renderArrow(cut(panel, kPrevious), false, i == 1));
        next.push_back(renderArrow(cut(panel, kNext), true, i == 1));
    }

    // The skin shows every control in its first frame.
    Image skin = panel;
    // Pastes go into the copy and not into `panel`, which stays the bare source that every frame
    // was cut from. The one knob strip is pasted at all four places, which the check at the start
    // made possible.
    for (const Box& b : kKnobs) skin.paste(knob[0], b.x, b.y);
    for (const Box& b : kLeds) skin.paste(led[0], b.x, b.y);
    skin.paste(meter[0], kMeter.x, kMeter.y);
    skin.paste(meterSwitch[0], kMeterSwitch.x, kMeterSwitch.y);
    skin.paste(filterMode[0], kFilterMode.x, kFilterMode.y);
    skin.paste(bypass[0], kBypass.x, kBypass.y);
    skin.paste(listen[0], kListen.x, kListen.y);
    skin.paste(prev[0], kPrevious.x, kPrevious.y);
    skin.paste(next[0], kNext.x, kNext.y);

    std::vector<SkinBitmap> out;
    // The background already shows each control in its first frame, and counts as a strip of one.
    out.push_back({kBitmapBackground, 1, skin});
    // The count given with each strip must equal the number of images stacked in it, since it
    // tells where one frame ends and the next begins.
    out.push_back({kBitmapKnob, kKnobFrames, stack(knob)});
    out.push_back({kBitmapBypass, 2, stack(bypass)});
    out.push_back({kBitmapListen, 2, stack(listen)});
    out.push_back({kBitmapArrowLeft, 2, stack(prev)});
    out.push_back({kBitmapArrowRight, 2, stack(next)});
    out.push_back({kBitmapMeterSource, framesOf(kBitmapMeterSource), stack(meterSwitch)});
    out.push_back({kBitmapFilterMode, 2, stack(filterMode)});
    out.push_back({kBitmapMainMeter, kMeterFrames, stack(meter)});
    out.push_back({kBitmapLed, kLedFrames, stack(led)});
    return out;
}

}  // namespace qzskin
