// Elementary functions from + - * / and sqrt only. The C library picks
// processor-specific variants of its own, which may differ in the last bit;
// these give the same bits on every machine, so the bitmaps do too.
#pragma once

#include <cmath>

namespace qzskin::dm {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// Sine and cosine of |r| <= pi/4 by their series.
inline double sinSeries(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 1; n <= 9; ++n) {
        term = -term * r2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
inline double cosSeries(double r) {
    const double r2 = r * r;
    double term = 1, sum = 1;
    for (int n = 1; n <= 9; ++n) {
        term = -term * r2 / double((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// x = q * pi/2 + r with the quadrant q taken modulo 4.
inline double reduceQuadrant(double x, int& q) {
    const double k = std::floor(x * (2 / kPi) + 0.5);
    q = int(std::fmod(k, 4.0));
    if (q < 0) q += 4;
    return (x - k * 1.5707963267341256) - k * 6.0771005065061922e-11;
}

inline double sin(double x) {
    int q;
    const double r = reduceQuadrant(x, q);
    switch (q) {
        case 0: return sinSeries(r);
        case 1: return cosSeries(r);
        case 2: return -sinSeries(r);
        default: return -cosSeries(r);
    }
}
inline double cos(double x) {
    int q;
    const double r = reduceQuadrant(x, q);
    switch (q) {
        case 0: return cosSeries(r);
        case 1: return -sinSeries(r);
        case 2: return -cosSeries(r);
        default: return sinSeries(r);
    }
}

inline double atan(double x) {
    const bool negative = x < 0;
    if (negative) x = -x;
    const bool inverted = x > 1;
    if (inverted) x = 1 / x;
    // two half-angle steps bring x below tan(pi/16)
    double t = x / (1 + std::sqrt(1 + x * x));
    t = t / (1 + std::sqrt(1 + t * t));
    const double t2 = t * t;
    double term = t, sum = t;
    for (int n = 1; n <= 12; ++n) {
        term = -term * t2;
        sum += term / double(2 * n + 1);
    }
    double a = 4 * sum;
    if (inverted) a = kPi / 2 - a;
    return negative ? -a : a;
}
inline double atan2(double y, double x) {
    if (x > 0) return atan(y / x);
    if (x < 0) return y >= 0 ? atan(y / x) + kPi : atan(y / x) - kPi;
    if (y > 0) return kPi / 2;
    if (y < 0) return -kPi / 2;
    return 0;
}

inline double exp(double x) {
    if (x < -700) return 0;
    const double k = std::floor(x / kLn2 + 0.5);
    const double r = (x - k * 0.69314718036912382) - k * 1.9082149292705877e-10;
    double term = 1, sum = 1;
    for (int n = 1; n <= 14; ++n) {
        term = term * r / double(n);
        sum += term;
    }
    return std::ldexp(sum, int(k));
}
inline double log(double x) {
    int e;
    double m = std::frexp(x, &e);
    if (m < 0.70710678118654752) {
        m *= 2;
        --e;
    }
    const double f = (m - 1) / (m + 1), f2 = f * f;
    double term = f, sum = f;
    for (int n = 1; n <= 12; ++n) {
        term *= f2;
        sum += term / double(2 * n + 1);
    }
    return double(e) * kLn2 + 2 * sum;
}
inline double pow(double a, double b) {
    return a > 0 ? exp(b * log(a)) : 0.0;
}

// Float forms used by the drawing code.
inline float sinf(float x) {
    return float(sin(x));
}
inline float cosf(float x) {
    return float(cos(x));
}
inline float atan2f(float y, float x) {
    return float(atan2(y, x));
}
inline float expf(float x) {
    return float(exp(x));
}
inline float logf(float x) {
    return float(log(x));
}
inline float powf(float a, float b) {
    return float(pow(a, b));
}
inline float hypotf(float x, float y) {
    return std::sqrt(x * x + y * y);
}

}  // namespace qzskin::dm
