// Text through GDI: fonts by name and pixel size, glyphs taken as 65-level
// grey coverage (GetGlyphOutline) and blended into the frame buffer, so the
// result does not depend on the screen's format or smoothing settings.
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/textrenderer.h"

namespace qzgui {
namespace {

// Weighted average with alpha in 0..255, rounded to nearest by the 127: src 255 over dst 0 at
// alpha 128 gives 32767 / 255 = 128.
unsigned char mix(unsigned src, unsigned dst, unsigned alpha) {
    return static_cast<unsigned char>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}

// Full alpha replaces the pixel without reading the old one.
void blend(std::uint32_t& pixel, const CColor& colour, unsigned alpha) {
    if (alpha >= 255) {
        pixel = packRgb(colour);
        return;
    }
    const CColor old = unpackRgb(pixel);
    pixel = packRgb(mix(colour.red, old.red, alpha), mix(colour.green, old.green, alpha),
                    mix(colour.blue, old.blue, alpha));
}

// Right and bottom are exclusive, and callers must have cut r to the target, since nothing is
// checked here.
void fill(PixelBuffer& target, const CRect& r, const CColor& colour) {
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x) blend(target.at(x, y), colour, colour.alpha);
}

// A rendered character, kept for reuse. The defaults describe a glyph that draws nothing and has
// no advance, which is what a failed load leaves behind.
struct Glyph {
    int advance = 0;
    int originX = 0;  // left edge relative to the pen
    int originY = 0;  // top edge above the baseline
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> coverage;  // 0..64, rows of width bytes
};

// One GDI font at one pixel size with the glyphs rendered so far. A null handle marks a font that
// could not be created.
struct Font {
    HFONT handle = nullptr;
    int ascent = 0;
    int descent = 0;
    std::string family;
    std::map<unsigned char, Glyph> glyphs;
};

class GdiText : public TextRenderer {
public:
    // The fonts can be deleted before the DC because glyph and fontFor select the previous object
    // back after each use.
    ~GdiText() override {
        for (auto& entry : fonts)
            if (entry.second.handle) DeleteObject(entry.second.handle);
        if (dc) DeleteDC(dc);
    }

    CCoord stringWidth(const char* text, const FontSpec& font) override {
        std::lock_guard<std::mutex> guard(lock);
        Font* f = fontFor(font);
        return f && text ? measure(*f, text) : 0;
    }

    // Loads and measures the glyphs through the cache, then blends background, glyphs and
    // underline in that order. The lock covers the whole call, as the glyph cache and the shared
    // DC are in use.
    void drawString(PixelBuffer& target, const CRect& clip, const char* text, const CRect& box,
                    CHoriTxtAlign align, const FontSpec& font, const TextPaint& paint) override {
        std::lock_guard<std::mutex> guard(lock);
        Font* f = fontFor(font);
        if (!f || !text) return;
        // Keeps each later pixel access inside both the clip and the buffer.
        const CRect area = clip.intersection(target.bounds());
        if (area.isEmpty()) return;

        const CCoord width = measure(*f, text);
        CCoord x = box.left + 1;
        if (align == kCenterText)
            x = box.left + (box.width() - width) / 2;
        else if (align == kRightText)
            x = box.right - 1 - width;
        const CCoord lineHeight = f->ascent + f->descent;
        // Centres ascent plus descent in the box: top 0, height 20, ascent 11 and descent 3 put
        // the baseline at 0 + 3 + 11 = 14.
        const CCoord baseline = box.top + (box.height() - lineHeight) / 2 + f->ascent;

        if (paint.opaque) {
            const CRect line =
                CRect(x, baseline - f->ascent, x + width, baseline + f->descent).intersection(area);
            fill(target, line, paint.background);
        }

        const unsigned opacity = paint.colour.alpha;
        // Advances are whole pixels here, so the pen needs no fractions.
        CCoord pen = x;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            const Glyph& g = glyph(*f, *p);
            const CCoord left = pen + g.originX;
            const CCoord top = baseline - g.originY;
            for (unsigned row = 0; row < g.height; ++row) {
                const CCoord y = top + static_cast<CCoord>(row);
                if (y < area.top || y >= area.bottom) continue;
                const unsigned char* coverage = g.coverage.data() + row * g.width;
                for (unsigned col = 0; col < g.width; ++col) {
                    const CCoord px = left + static_cast<CCoord>(col);
                    if (px < area.left || px >= area.right || coverage[col] == 0) continue;
                    // Spreads the levels 0..64 over 0..255: 32 becomes 127, and 64 becomes 255 so
                    // that solid parts reach full alpha.
                    const unsigned level = coverage[col] >= 64 ? 255u : coverage[col] * 255u / 64u;
                    blend(target.at(px, y), paint.colour, level * opacity / 255u);
                }
            }
            pen += g.advance;
        }

        if (font.face & kUnderlineFace) {
            const CRect underline =
                CRect(x, baseline + 1, x + width, baseline + 2).intersection(area);
            fill(target, underline, paint.colour);
        }
    }

    // The pointer stays valid after unlocking, since map entries do not move, stay until the
    // destructor, and get their family only when created.
    const char* familyName(const FontSpec& font) override {
        std::lock_guard<std::mutex> guard(lock);
        Font* f = fontFor(font);
        return f ? f->family.c_str() : "";
    }

private:
    // Needs non-null text, which both callers check. Measuring also fills the glyph cache that
    // drawString then reads.
    CCoord measure(Font& f, const char* text) {
        CCoord width = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            width += glyph(f, *p).advance;
        return width;
    }

    // Returns the cached glyph or renders it once. Needs dc and a valid handle, which fontFor
    // guarantees for each font it returns.
    const Glyph& glyph(Font& f, unsigned char c) {
        auto it = f.glyphs.find(c);
        if (it != f.glyphs.end()) return it->second;
        // Inserted before rendering, so a character GDI cannot supply is stored as blank and not
        // asked for again.
        Glyph& g = f.glyphs[c];
        HGDIOBJ old = SelectObject(dc, f.handle);
        // Each pair is a FIXED with the fraction first, so {0, 1} is 1.0 and the outline is not
        // transformed.
        const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS metrics;
        std::memset(&metrics, 0, sizeof(metrics));
        // With no buffer the call returns the number of bytes needed and fills in the metrics.
        DWORD size = GetGlyphOutlineA(dc, c, GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &identity);
        // Blank glyphs (the space) may have no bitmap, only an advance.
        if (size == GDI_ERROR &&
            GetGlyphOutlineA(dc, c, GGO_METRICS, &metrics, 0, nullptr, &identity) != GDI_ERROR)
            size = 0;
        if (size != GDI_ERROR) {
            g.advance = metrics.gmCellIncX;
            g.originX = metrics.gmptGlyphOrigin.x;
            g.originY = metrics.gmptGlyphOrigin.y;
            if (size > 0) {
                std::vector<unsigned char> raw(size);
                if (GetGlyphOutlineA(dc, c, GGO_GRAY8_BITMAP, &metrics, size, raw.data(),
                                     &identity) != GDI_ERROR) {
                    // Rows are padded to four bytes.
                    const unsigned pitch = (metrics.gmBlackBoxX + 3u) & ~3u;
                    // Source rows are pitch bytes apart but stored rows are packed: a glyph 5 wide
                    // is read at steps of 8 and kept at steps of 5.
                    g.width = metrics.gmBlackBoxX;
                    g.height = metrics.gmBlackBoxY;
                    // If GDI delivered fewer bytes than the metrics call for, the bitmap is
                    // dropped, so the copy cannot read past raw; the advance is kept.
                    if (static_cast<std::size_t>(pitch) * g.height > raw.size()) g.height = 0;
                    g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
                    for (unsigned row = 0; row < g.height; ++row)
                        std::memcpy(g.coverage.data() + row * g.width, raw.data() + row * pitch,
                                    g.width);
                }
            }
        }
        // Deselects the font again; GDI does not delete a font that is still selected into a DC.
        SelectObject(dc, old);
        return g;
    }

    // Finds or creates the font, with null for failure. The size is part of the key because an
    // HFONT has a fixed size: bold Arial at 12 pixels is "Arial/12b".
    Font* fontFor(const FontSpec& wanted) {
        const bool bold = (wanted.face & kBoldFace) != 0;
        const bool italic = (wanted.face & kItalicFace) != 0;
        const int pixels = wanted.pixelSize > 0 ? static_cast<int>(wanted.pixelSize) : 12;
        const std::string key = std::string(wanted.family ? wanted.family : "") + "/" +
                                std::to_string(pixels) + (bold ? "b" : "") + (italic ? "i" : "");
        auto it = fonts.find(key);
        // A failed creation is remembered by its null handle and not tried again.
        if (it != fonts.end()) return it->second.handle ? &it->second : nullptr;
        Font& f = fonts[key];
        // A memory DC shared by all fonts, made on first need.
        if (!dc) dc = CreateCompatibleDC(nullptr);
        if (!dc) return nullptr;
        // A negative height asks for the em height in pixels.
        f.handle = CreateFontA(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                               ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                               ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS,
                               wanted.family && *wanted.family ? wanted.family : "Arial");
        if (!f.handle) return nullptr;
        HGDIOBJ old = SelectObject(dc, f.handle);
        TEXTMETRICA metrics;
        if (GetTextMetricsA(dc, &metrics)) {
            f.ascent = metrics.tmAscent;
            f.descent = metrics.tmDescent;
        }
        char face[LF_FACESIZE] = "";
        // The name GDI really selected, which may be a substitute for the one asked for.
        if (GetTextFaceA(dc, sizeof(face), face) > 0) f.family = face;
        SelectObject(dc, old);
        return &f;
    }

    // Guards the DC and both cache levels, the fonts and their glyphs.
    std::mutex lock;
    HDC dc = nullptr;
    std::map<std::string, Font> fonts;
};

}  // namespace

TextRenderer& textRenderer() {
    static GdiText instance;
    return instance;
}

}  // namespace qzgui
