/*
 * Builds complete BMP and PNG files in memory and writes byte vectors to disk. Both encoders start
 * from the canvas's 8-bit RGB rows. Integers are emitted byte by byte, so the output does not
 * depend on the host's byte order: BMP fields and deflate block lengths go low byte first, PNG
 * fields and the zlib checksum high byte first.
 */
#include "tools/skin/imagefile.h"

#include <cstdio>

namespace qzskin {
namespace {

void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
void put32be(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}

// Works bit by bit without a table. The subtraction yields an all-ones mask when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. type must supply four
// characters.
void pngChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    put32be(out, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, crc32(body.data(), body.size()));
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Image& img) {
    const std::uint32_t w = std::uint32_t(img.width()), h = std::uint32_t(img.height());
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and get a stride of 16.
    const std::uint32_t stride = (w * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * h;
    std::vector<std::uint8_t> v;
    v.reserve(54 + dataSize);
    v.push_back('B');
    v.push_back('M');
    put32(v, 54 + dataSize);  // file size
    put32(v, 0);              // reserved
    put32(v, 54);             // offset of the pixels
    put32(v, 40);             // BITMAPINFOHEADER
    put32(v, w);
    put32(v, h);  // positive: bottom-up
    put16(v, 1);  // planes
    put16(v, 24);
    put32(v, 0);  // BI_RGB
    put32(v, dataSize);
    put32(v, 2835);  // 72 dpi
    put32(v, 2835);
    put32(v, 0);
    put32(v, 0);
    const std::vector<std::uint8_t> rgb = img.toRgb8();
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint8_t* src = &rgb[std::size_t(h - 1 - row) * w * 3];
        for (std::uint32_t x = 0; x < w; ++x) {
            // BMP stores blue first, so the channels are swapped.
            v.push_back(src[x * 3 + 2]);
            v.push_back(src[x * 3 + 1]);
            v.push_back(src[x * 3 + 0]);
        }
        for (std::uint32_t pad = w * 3; pad < stride; ++pad) v.push_back(0);
    }
    return v;
}

std::vector<std::uint8_t> encodePng(const Image& img) {
    const std::uint32_t w = std::uint32_t(img.width()), h = std::uint32_t(img.height());
    const std::vector<std::uint8_t> rgb = img.toRgb8();
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgb.begin() + std::size_t(y) * w * 3,
                   rgb.begin() + std::size_t(y + 1) * w * 3);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // A stored block's length field has 16 bits, so the data is cut at 65535 bytes: 70000 bytes
    // become a block of 65535 with flag 0 and a last one of 4465 with flag 1. Each length is
    // followed by its complement. Empty input still needs one final block, and the break ends the
    // loop because pos cannot advance.
    for (std::size_t pos = 0; pos < raw.size() || raw.empty();) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        put16(z, std::uint32_t(n));
        put16(z, std::uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
        if (raw.empty()) break;
    }
    // Adler-32 over the uncompressed bytes, filter bytes included, not over the block headers.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32be(z, (b << 16) | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qzskin
