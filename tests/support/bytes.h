// Bytes and bit patterns, for tests: whole files in and out, and floats
// compared or made bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qztest {

inline std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

inline float fromBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

inline bool sameBits(float a, float b) {
    return bitsOf(a) == bitsOf(b);
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The whole file; empty when it cannot be read. For files the test made.
inline std::string fileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
    const std::string bytes = fileBytes(path);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Creates or replaces the file with exactly these bytes.
inline void writeBytes(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) ADD_FAILURE() << "short write " << path;
    if (std::fclose(f) != 0) ADD_FAILURE() << "cannot close " << path;
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    writeBytes(path, bytes.data(), bytes.size());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    writeBytes(path, bytes.data(), bytes.size());
}

}  // namespace qztest
