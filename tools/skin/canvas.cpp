/*
 * Signed distances, a position hash and the copying and export steps of the canvas. The distances
 * are meant for Image::paint, which turns them into coverage. Crop and paste clip rather than
 * fail, and toRgb8 is where float colours finally become bytes.
 */
#include "tools/skin/canvas.h"

namespace qzskin {

float sdRoundBox(float px, float py, float l, float t, float r, float b, float radius) {
    // Measures to the box shrunk by radius, then subtracts radius. For a box 0..10 square with
    // radius 2, the point (10, 5) gives qx = 2, qy = -3 and a result of 0, on the edge.
    const float cx = (l + r) * 0.5f, cy = (t + b) * 0.5f;
    const float hx = (r - l) * 0.5f - radius, hy = (b - t) * 0.5f - radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return dm::hypotf(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float distSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // A zero-length segment gets t = 0, so the result is the distance to its single point.
    float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
    t = clamp01(t);
    return dm::hypotf(px - (ax + t * dx), py - (ay + t * dy));
}

float hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= std::uint32_t(x) * 0x85EBCA6Bu;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h ^= std::uint32_t(y) * 0xC2B2AE35u;
    h = (h ^ (h >> 13)) * 0x297A2D39u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, which keeps the result below 1.
    return float(h >> 8) / float(1u << 24);
}

Image Image::crop(int x, int y, int w, int h) const {
    Image out(w, h);
    // Pixels outside the source stay black.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (contains(x + i, y + j)) out.at(i, j) = at(x + i, y + j);
    return out;
}

void Image::paste(const Image& src, int x, int y) {
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i)
            if (contains(x + i, y + j)) at(x + i, y + j) = src.at(i, j);
}

std::vector<std::uint8_t> Image::toRgb8() const {
    std::vector<std::uint8_t> out;
    out.reserve(p_.size() * 3);
    const auto q = [](float v) { return std::uint8_t(std::lround(clamp01(v) * 255.0f)); };
    for (const Rgb& c : p_) {
        out.push_back(q(c.r));
        out.push_back(q(c.g));
        out.push_back(q(c.b));
    }
    return out;
}

}  // namespace qzskin
