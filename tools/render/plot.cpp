/*
 * Draws a run's level frames into a 1200 by 680 RGB picture in memory and encodes it as PNG with
 * libpng's simplified API. The entry point fills in missing data, then paints titles, the level
 * panel, the reduction panel and the time labels. Each panel reduces the frames to one value per
 * pixel column and maps values to rows. Later paint covers earlier paint, so background, grid,
 * fills and lines must keep that order. Grid lines and labels take their positions from the same
 * time step, which keeps them aligned.
 */
#include "tools/render/plot.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/render/bitmapfont.h"

namespace {
struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kBackground{22, 24, 29};
constexpr Rgb kPanel{31, 34, 41};
constexpr Rgb kGrid{49, 53, 63};
constexpr Rgb kAxisText{154, 163, 178};
constexpr Rgb kTitle{232, 235, 240};
constexpr Rgb kInputFill{78, 88, 110};
constexpr Rgb kInputLine{150, 162, 190};
constexpr Rgb kOutputFill{38, 150, 136};
constexpr Rgb kOutputLine{95, 224, 207};
constexpr Rgb kReductionFill{196, 104, 40};
constexpr Rgb kReductionLine{255, 170, 100};

constexpr int kWidth = 1200;
constexpr int kHeight = 680;
// The panels cover columns kLeft up to but not including kRight, 86 to 1171, so one column stands
// for 1/1086 of the run.
constexpr int kLeft = 86, kRight = kWidth - 28;
constexpr int kLevelTop = 104, kLevelBottom = 414;
constexpr int kReductionTop = 462, kReductionBottom = 612;
constexpr int kTextScale = 2;

// Rows of RGB bytes from the top down without padding, the layout libpng reads for PNG_FORMAT_RGB
// with a row stride of 0. Pixels outside the picture are dropped, so callers need not clip.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), pixels_(std::size_t(w) * h * 3) {
        fill(0, 0, w, h, kBackground);
    }

    // Blends c over the present colour: at alpha 0.85 a channel of 31 under 78 becomes 31 + 47 *
    // 0.85 = 70.95, stored as 71. Alpha must lie within 0 to 1, or the result can leave the range
    // of a byte.
    void pixel(int x, int y, Rgb c, double alpha = 1.0) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        std::uint8_t* p = &pixels_[(std::size_t(y) * w_ + x) * 3];
        const std::uint8_t rgb[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = static_cast<std::uint8_t>(std::lround(p[i] + (rgb[i] - p[i]) * alpha));
    }
    // Half-open rectangle [x0, x1) x [y0, y1).
    void fill(int x0, int y0, int x1, int y1, Rgb c, double alpha = 1.0) {
        // Cutting the bounds to the picture first keeps the loops short for oversized rectangles;
        // an empty or inverted one paints nothing.
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) pixel(x, y, c, alpha);
    }
    // x and y give the top left of the first character cell, and each set glyph pixel becomes a
    // square of scale by scale. One byte takes one cell, so a multi-byte character takes several.
    void text(int x, int y, const std::string& s, Rgb c, int scale = kTextScale) {
        for (std::size_t i = 0; i < s.size(); ++i)
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx)
                    if (glyphPixel(s[i], gx, gy))
                        fill(x + int(i) * kGlyphAdvance * scale + gx * scale, y + gy * scale,
                             x + int(i) * kGlyphAdvance * scale + (gx + 1) * scale,
                             y + (gy + 1) * scale, c);
    }
    // Leaves out one glyph column of the last advance, so that right-aligned text ends at its
    // mark. Empty text is a case of its own, as the formula would give -scale.
    static int textWidth(const std::string& s, int scale = kTextScale) {
        return s.empty() ? 0 : (int(s.size()) * kGlyphAdvance - 1) * scale;
    }
    const std::uint8_t* data() const { return pixels_.data(); }

private:
    int w_, h_;
    std::vector<std::uint8_t> pixels_;
};

// A step of 1, 2 or 5 times a power of ten giving about `wanted` intervals.
double niceStep(double span, int wanted) {
    // A span of 7 with 10 wanted gives raw 0.7 and power 0.1. 5 * 0.1 is too small, so the step is
    // 10 * 0.1 = 1, making 7 intervals. The step is rounded up, which keeps the count from
    // exceeding wanted. The span must be above zero for the logarithm.
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    // Reached when rounding in log10 or pow leaves power a little low, so that raw lies just above
    // 10 * power.
    return 10.0 * power;
}

// From steps of 15 s up, 90 s reads "1:30", and minutes run on past the hour, so 3600 s reads
// "60:00". Below that the decimals follow the step: "1.5" for steps of 0.5 s, "0.04" for steps of
// 0.02 s.
std::string timeLabel(double t, double step) {
    char text[32];
    if (step >= 15.0) {
        const long s = std::lround(t);
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    } else {
        const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : 2;
        std::snprintf(text, sizeof text, "%.*f", decimals, t);
    }
    return text;
}

// Negating zero gives -0, and repeated steps can leave a tiny remainder; both are printed as 0.
std::string numberLabel(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return text;
}

struct Column {
    double largest = 0.0, mean = 0.0;
};

// One value per pixel column: over the frames a column covers, the largest
// and the mean; when frames are wider than columns, both interpolated
// between frame centres.
std::vector<Column> columns(const std::vector<LevelFrame>& frames, double frameSeconds,
                            double seconds, int width, double (*value)(const LevelFrame&)) {
    std::vector<Column> out(width);
    if (frames.empty() || seconds <= 0.0) return out;
    const long count = long(frames.size());
    const double perColumn = seconds / width;
    for (int x = 0; x < width; ++x) {
        const double t0 = x * perColumn, t1 = (x + 1) * perColumn;
        // Takes each frame that touches the column. With 10 ms frames and 0.025 s per column,
        // column 1 runs from 0.025 to 0.05 s and covers frames 2, 3 and 4; frame 2 also counts in
        // column 0. The frame count bounds f1 in case the run's length reaches past the last
        // frame.
        const long f0 = long(t0 / frameSeconds),
                   f1 = std::min(count, long(std::ceil(t1 / frameSeconds)));
        if (f1 - f0 > 1) {
            // Starts far below the levels in use; decibel values are mostly negative, and a start
            // of 0 would hide them.
            double largest = -1e300, sum = 0.0;
            for (long f = f0; f < f1; ++f) {
                largest = std::max(largest, value(frames[f]));
                sum += value(frames[f]);
            }
            out[x] = {largest, sum / double(f1 - f0)};
        } else {
            // Frame f has its centre at (f + 0.5) * frameSeconds. A column centred at 0.012 s with
            // 10 ms frames gives pos 0.7, thus 30% of frame 0 and 70% of frame 1. Before the first
            // centre and after the last, the clamps hold the end frame's value.
            const double pos = (t0 + t1) / 2.0 / frameSeconds - 0.5;
            const long a = std::clamp(long(std::floor(pos)), 0L, count - 1);
            const long b = std::min(a + 1, count - 1);
            const double w = std::clamp(pos - a, 0.0, 1.0);
            const double v = value(frames[a]) * (1.0 - w) + value(frames[b]) * w;
            out[x] = {v, v};
        }
    }
    return out;
}

// Silence becomes -200 dB instead of minus infinity, so that means and interpolation stay finite.
// The level panel then clamps it to its bottom row.
double levelDb(float linear) {
    return linear > 0.0f ? 20.0 * std::log10(linear) : -200.0;
}

void drawCurve(Canvas& c, const std::vector<int>& ys, int x0, Rgb colour) {
    // Vertical runs join neighbouring columns, so steep edges stay unbroken.
    for (std::size_t i = 0; i < ys.size(); ++i) {
        const int prev = i > 0 ? ys[i - 1] : ys[i];
        const int lo = std::min(prev, ys[i]), hi = std::max(prev, ys[i]);
        // The end row is exclusive: a move from row 100 to 110 fills up to 111, so both ends are
        // included. A flat stretch at row 100 fills rows 100 and 101, which keeps the line at
        // least two pixels thick.
        c.fill(x0 + int(i), lo, x0 + int(i) + 1, std::max(hi, lo + 1) + 1, colour);
    }
}

// About ten ticks: 1, 2, 5 times a power of ten below 10 s; above that,
// steps that read well on a clock.
double timeStep(double seconds) {
    // The floor of 1 ms keeps a zero span away from niceStep's logarithm. For 240 s the list is
    // tried in order: 15 gives 16 intervals, 20 gives 12, 30 gives 8, so the step is 30 s.
    const double span = std::max(seconds, 1e-3);
    if (span <= 100.0) return niceStep(span, 10);
    for (double step : {15.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1200.0, 1800.0, 3600.0})
        if (span / step <= 10.0) return step;
    // Beyond ten hours the step is a whole number of hours: 15 hours give 1.5, rounded up to 2.
    return std::ceil(span / 10.0 / 3600.0) * 3600.0;
}

// The start of the run falls on the panel's first column and its end on the last, kRight - 1.
// seconds must be above zero.
int timeX(double t, double seconds) {
    return kLeft + int(std::lround(t / seconds * (kRight - kLeft - 1)));
}

// Vertical grid lines of the time ticks, beneath a panel's curves.
void drawTimeGrid(Canvas& c, double seconds, int top, int bottom) {
    const double step = timeStep(seconds);
    // Repeated addition gathers rounding error in t; the margin of a millionth of a step keeps a
    // tick that falls right on the end of the run.
    for (double t = 0.0; t <= seconds + step * 1e-6; t += step) {
        const int x = timeX(t, seconds);
        c.fill(x, top, x + 1, bottom, kGrid);
    }
}

void drawTimeLabels(Canvas& c, double seconds) {
    // The step and the loop limit must match drawTimeGrid, or labels and grid lines would part.
    const double step = timeStep(seconds);
    for (double t = 0.0; t <= seconds + step * 1e-6; t += step) {
        const int x = timeX(t, seconds);
        c.fill(x, kReductionBottom, x + 1, kReductionBottom + 6, kAxisText);
        const std::string label = timeLabel(t, step);
        const int w = Canvas::textWidth(label);
        // Labels are centred on their tick, except that one near the right end is shifted to
        // finish at kRight and the first may start no further left than kLeft - 20.
        c.text(std::clamp(x - w / 2, kLeft - 20, kRight - w), kReductionBottom + 12, label,
               kAxisText);
    }
    const std::string unit = step >= 15.0 ? "time (min:s)" : "time (s)";
    c.text(kRight - Canvas::textWidth(unit), kReductionBottom + 40, unit, kAxisText);
}

void drawLevelPanel(Canvas& c, const PlotData& d) {
    const int width = kRight - kLeft;
    const std::vector<LevelFrame>& frames = *d.frames;
    double loudest = -200.0;
    for (const LevelFrame& f : frames)
        loudest = std::max({loudest, levelDb(f.inPeak), levelDb(f.outPeak)});
    // The scale follows the peaks although the curves show RMS, and it spans 60 dB in each case.
    // With a loudest peak of +3 dB it runs from +10 to -50; at or below full scale it runs from 0
    // to -60.
    const double top = loudest > 0.0 ? std::ceil(loudest / 10.0) * 10.0 : 0.0;
    const double bottom = top - 60.0;
    auto yFor = [&](double db) {
        const double v = std::clamp((top - db) / (top - bottom), 0.0, 1.0);
        return kLevelTop + int(std::lround(v * (kLevelBottom - kLevelTop - 1)));
    };

    c.fill(kLeft, kLevelTop, kRight, kLevelBottom, kPanel);
    drawTimeGrid(c, d.seconds, kLevelTop, kLevelBottom);
    for (double db = top; db >= bottom - 1e-9; db -= 10.0) {
        const int y = yFor(db);
        c.fill(kLeft, y, kRight, y + 1, kGrid);
        const std::string label = numberLabel(db);
        c.text(kLeft - 10 - Canvas::textWidth(label), y - kGlyphAscent, label, kAxisText);
    }
    const std::vector<Column> in = columns(frames, d.frameSeconds, d.seconds, width,
                                           [](const LevelFrame& f) { return levelDb(f.inRms); });
    const std::vector<Column> out = columns(frames, d.frameSeconds, d.seconds, width,
                                            [](const LevelFrame& f) { return levelDb(f.outRms); });
    std::vector<int> inY(width), outY(width);
    for (int x = 0; x < width; ++x) {
        inY[x] = yFor(in[x].largest);
        outY[x] = yFor(out[x].largest);
        // The output's fill goes over the input's, so the input colour left standing above it
        // shows how far the level was lowered. The largest RMS in the column is used, which keeps
        // short bursts visible in long runs.
        c.fill(kLeft + x, inY[x], kLeft + x + 1, kLevelBottom, kInputFill, 0.85);
        c.fill(kLeft + x, outY[x], kLeft + x + 1, kLevelBottom, kOutputFill, 0.9);
    }
    // The lines wait until the fills are done, or the output's fill would cover the input's line.
    drawCurve(c, inY, kLeft, kInputLine);
    drawCurve(c, outY, kLeft, kOutputLine);

    const int labelY = kLevelTop - 24;
    c.text(kLeft, labelY, "level, dBFS (RMS over 10 ms)", kAxisText);
    // Legend, above the panel's right end.
    int x = kRight - Canvas::textWidth("output");
    c.text(x, labelY, "output", kTitle);
    c.fill(x - 26, labelY + 2, x - 8, labelY + 12, kOutputLine);
    // Steps left past the output swatch, which begins 26 pixels before its word, then a gap of 24,
    // so that the word "input" ends there.
    x -= 26 + 24 + Canvas::textWidth("input");
    c.text(x, labelY, "input", kTitle);
    c.fill(x - 26, labelY + 2, x - 8, labelY + 12, kInputLine);
}

void drawReductionPanel(Canvas& c, const PlotData& d) {
    const int width = kRight - kLeft;
    c.fill(kLeft, kReductionTop, kRight, kReductionBottom, kPanel);
    drawTimeGrid(c, d.seconds, kReductionTop, kReductionBottom);
    double largest = 0.0;
    for (const LevelFrame& f : *d.frames) largest = std::max<double>(largest, f.reductionDb);
    double scale = 3.0;
    for (double s : {3.0, 6.0, 12.0, 18.0, 24.0, 36.0, 48.0, 72.0, 96.0, 150.0})
        if (largest <= s) {
            scale = s;
            break;
        }
    const double step = scale <= 3.0 ? 1.0 : scale <= 6.0 ? 2.0 : scale / 4.0;
    auto yFor = [&](double reduction) {
        // Zero lies on the top row and deeper reduction further down, so the fill hangs from the
        // upper edge.
        const double v = std::clamp(reduction / scale, 0.0, 1.0);
        return kReductionTop + int(std::lround(v * (kReductionBottom - kReductionTop - 1)));
    };
    for (double r = 0.0; r <= scale + 1e-9; r += step) {
        const int y = yFor(r);
        c.fill(kLeft, y, kRight, y + 1, kGrid);
        const std::string label = numberLabel(-r);
        c.text(kLeft - 10 - Canvas::textWidth(label), y - kGlyphAscent, label, kAxisText);
    }
    if (d.reductionMeasured) {
        const std::vector<Column> r =
            columns(*d.frames, d.frameSeconds, d.seconds, width,
                    [](const LevelFrame& f) { return double(f.reductionDb); });
        // Where a column holds many frames, the shade reaches the deepest
        // reduction and the solid part and the line show the mean.
        std::vector<int> ys(width);
        for (int x = 0; x < width; ++x) {
            ys[x] = yFor(r[x].mean);
            c.fill(kLeft + x, kReductionTop, kLeft + x + 1, yFor(r[x].largest), kReductionFill,
                   0.4);
            c.fill(kLeft + x, kReductionTop, kLeft + x + 1, ys[x], kReductionFill, 0.9);
        }
        drawCurve(c, ys, kLeft, kReductionLine);
    } else {
        const int w = Canvas::textWidth(d.reductionNote);
        c.text(kLeft + (width - w) / 2, (kReductionTop + kReductionBottom) / 2 - kGlyphAscent,
               d.reductionNote, kAxisText);
    }
    c.text(kLeft, kReductionTop - 24, "gain reduction, dB", kAxisText);
}
}  // namespace

bool writePlotPng(int fd, const std::string& path, const PlotData& data, std::string& error) {
    // Stands in for a null frames pointer, which the panels would dereference. The change is made
    // in the copy d, so the caller's data stays as it was.
    static const std::vector<LevelFrame> none;
    PlotData d = data;
    if (!d.frames) d.frames = &none;
    // The time axis divides by the length. Without one, it is taken from the frame count, with one
    // frame as the least.
    if (d.seconds <= 0.0) d.seconds = d.frameSeconds * std::max<std::size_t>(1, d.frames->size());

    Canvas canvas(kWidth, kHeight);
    canvas.text(kLeft, 14, d.title, kTitle);
    canvas.text(kLeft, 40, d.subtitle, kAxisText);
    drawLevelPanel(canvas, d);
    drawReductionPanel(canvas, d);
    drawTimeLabels(canvas, d.seconds);

    // fclose also closes the descriptor beneath the stream, so the stream gets a duplicate and the
    // caller's fd stays open. Both share one file offset.
    const int copy = ::dup(fd);
    FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!file) {
        // fdopen takes over the descriptor only when it succeeds; otherwise the duplicate must be
        // closed here.
        if (copy >= 0) ::close(copy);
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    png_image image;
    // libpng's simplified API needs a zeroed structure with the version set before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    // The zeros mean that the samples are 8-bit already and that the rows are packed; RGB needs no
    // colour map.
    const int written = png_image_write_to_stdio(&image, file, 0, canvas.data(), 0, nullptr);
    const std::string message = image.message;
    png_image_free(&image);
    // Cleared so that flushError reports the flush alone and not something left from before. If it
    // stays zero, the reason is taken from errno after fclose; a failed encoding uses libpng's own
    // message instead.
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed) {
        error = path + ": cannot write: " +
                (!written ? message : std::string(std::strerror(flushError ? flushError : errno)));
        return false;
    }
    return true;
}
