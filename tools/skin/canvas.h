// A floating-point RGB canvas and the anti-aliased painting the artwork is
// made of. Coverage comes from signed distances in pixels (negative inside),
// evaluated at pixel centres: alpha = clamp(0.5 - distance).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/skin/detmath.h"

namespace qzskin {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb rgb(int r, int g, int b) {
    return Rgb{r / 255.0f, g / 255.0f, b / 255.0f};
}
inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb mix(Rgb a, Rgb b, float t) {
    return a + (b + a * -1.0f) * t;
}

inline float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float coverage(float distance) {
    return clamp01(0.5f - distance);
}

constexpr float kPi = 3.14159265358979f;
inline float radians(float degrees) {
    return degrees * kPi / 180.0f;
}

// Signed distances; (px, py) is the point, all in pixels.
inline float sdCircle(float px, float py, float cx, float cy, float r) {
    return dm::hypotf(px - cx, py - cy) - r;
}
// Rounded box given by its edges (left, top, right, bottom) and corner radius.
float sdRoundBox(float px, float py, float l, float t, float r, float b, float radius);
// Distance to the segment (ax, ay)-(bx, by), unsigned.
float distSegment(float px, float py, float ax, float ay, float bx, float by);

// Integer hash of a pixel position: the same texture for the same coordinates
// on every run and every machine.
float hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed);

class Image {
public:
    Image() = default;
    Image(int w, int h, Rgb fill = {}) : w_(w), h_(h), p_(std::size_t(w) * h, fill) {}

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb& at(int x, int y) { return p_[std::size_t(y) * w_ + x]; }
    const Rgb& at(int x, int y) const { return p_[std::size_t(y) * w_ + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

    Image crop(int x, int y, int w, int h) const;
    void paste(const Image& src, int x, int y);

    // Calls f(x, y, Rgb&) for every pixel of the box clipped to the image;
    // the pixel centre is (x + 0.5, y + 0.5).
    template <class F>
    void each(float l, float t, float r, float b, F&& f) {
        const int x0 = std::max(0, int(std::floor(l))), y0 = std::max(0, int(std::floor(t)));
        const int x1 = std::min(w_, int(std::ceil(r))), y1 = std::min(h_, int(std::ceil(b)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) f(x, y, at(x, y));
    }

    // Paints colour(x, y) wherever sdf(px, py) < 0.5, blended by coverage.
    template <class Sdf, class Colour>
    void paint(float l, float t, float r, float b, Sdf&& sdf, Colour&& colour,
               float opacity = 1.0f) {
        each(l - 1, t - 1, r + 1, b + 1, [&](int x, int y, Rgb& p) {
            const float a = coverage(sdf(x + 0.5f, y + 0.5f)) * opacity;
            if (a > 0) p = mix(p, colour(x + 0.5f, y + 0.5f), a);
        });
    }
    template <class Sdf>
    void fill(float l, float t, float r, float b, Sdf&& sdf, Rgb c, float opacity = 1.0f) {
        paint(
            l, t, r, b, sdf, [c](float, float) { return c; }, opacity);
    }

    // 8-bit RGB rows from the top, rounded to nearest.
    std::vector<std::uint8_t> toRgb8() const;

private:
    int w_ = 0, h_ = 0;
    std::vector<Rgb> p_;
};

}  // namespace qzskin
