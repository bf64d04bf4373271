// Text through FreeType, with the font files found by fontconfig. "Arial"
// resolves to Arial itself or a metric-compatible substitute, falling back to
// DejaVu Sans and then to any sans-serif face; with no font at all nothing is
// drawn.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "platform/gui/textrenderer.h"

namespace qzgui {
namespace {

// Tried in this order by faceFor, each as an exact match, so a later name is reached only when the
// earlier ones are not installed.
const char* const kArialFamilies[] = {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans"};

// One cache entry. A null face records a lookup that failed; family is then empty.
struct LoadedFace {
    FT_Face face = nullptr;
    std::string family;
};

// Size of one measured line in whole pixels, converted from FreeType's 26.6 fixed-point units (64
// to a pixel).
struct GlyphRun {
    CCoord width = 0;
    CCoord ascender = 0;
    CCoord descender = 0;  // positive, below the baseline
};

// Folds only A to Z, so the result does not depend on the locale. The loop stops at the end of the
// shorter name and the last comparison then needs both to have ended: "arial" equals "Arial", but
// "Arial Narrow" does not.
bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// Weighted average of two channels with alpha in 0..255; the 127 rounds to nearest. For src 200,
// dst 100, alpha 64: (12800 + 19100 + 127) / 255 = 125. An alpha above 255 would make 255 - alpha
// wrap around.
unsigned char mix(unsigned src, unsigned dst, unsigned alpha) {
    return static_cast<unsigned char>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}

// Each public method takes the lock once and the private helpers rely on it being held. The mutex
// is not recursive, so a helper must not call a public method.
class FreeTypeText : public TextRenderer {
public:
    // Faces belong to the library and have to be released before it.
    ~FreeTypeText() override {
        for (auto& entry : faces)
            if (entry.second.face) FT_Done_Face(entry.second.face);
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }

    CCoord stringWidth(const char* text, const FontSpec& font) override {
        std::lock_guard<std::mutex> guard(lock);
        FT_Face face = sizedFace(font);
        return face ? measure(face, text).width : 0;
    }

    // Measures the line first, because alignment, background and underline need its width, then
    // renders glyph by glyph. Painting goes background, glyphs, underline, and each pixel is
    // tested against area before it is touched.
    void drawString(PixelBuffer& target, const CRect& clip, const char* text, const CRect& box,
                    CHoriTxtAlign align, const FontSpec& font, const TextPaint& paint) override {
        std::lock_guard<std::mutex> guard(lock);
        FT_Face face = sizedFace(font);
        if (!face || !text) return;
        // Clipping to the buffer as well as to clip keeps target.at within its bounds.
        const CRect area = clip.intersection(target.bounds());
        if (area.isEmpty()) return;

        const GlyphRun run = measure(face, text);
        CCoord x = box.left + 1;
        if (align == kCenterText)
            x = box.left + (box.width() - run.width) / 2;
        else if (align == kRightText)
            x = box.right - 1 - run.width;
        const CCoord lineHeight = run.ascender + run.descender;
        // Centres the line box, then steps down to the baseline. Top 10, height 20, ascender 12
        // and descender 4 give 10 + 2 + 12 = 24.
        const CCoord baseline = box.top + (box.height() - lineHeight) / 2 + run.ascender;

        if (paint.opaque) {
            const CRect line =
                CRect(x, baseline - run.ascender, x + run.width, baseline + run.descender)
                    .intersection(area);
            fill(target, line, paint.background);
        }

        const unsigned opacity = paint.colour.alpha;
        FT_UInt previous = 0;
        // The pen stays in 1/64 pixel so that fractions add up along the line instead of being
        // rounded at each glyph; x = 10 starts at 640.
        FT_Pos pen = static_cast<FT_Pos>(x) * 64;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            // Latin-1 bytes equal the first 256 Unicode code points, so a byte can be looked up
            // directly. It is read as unsigned to keep 0x80 and above positive.
            const FT_UInt index = FT_Get_Char_Index(face, *p);
            pen += kerning(face, previous, index);
            previous = index;
            // A glyph that fails to load adds no advance, just as in measure, so the drawn and
            // measured widths agree.
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            // Glyphs without a grey bitmap, such as the space, skip the drawing but still move the
            // pen below.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch > 0) {
                // Rounds the pen to the nearest pixel: 672 (10.5 pixels) becomes 704 >> 6 = 11.
                // bitmap_left then shifts from the pen to the bitmap's edge.
                const CCoord left = static_cast<CCoord>((pen + 32) >> 6) + slot->bitmap_left;
                const CCoord top = baseline - slot->bitmap_top;
                for (unsigned row = 0; row < bitmap.rows; ++row) {
                    const CCoord y = top + static_cast<CCoord>(row);
                    if (y < area.top || y >= area.bottom) continue;
                    const unsigned char* coverage =
                        bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                    for (unsigned col = 0; col < bitmap.width; ++col) {
                        const CCoord px = left + static_cast<CCoord>(col);
                        if (px < area.left || px >= area.right || coverage[col] == 0) continue;
                        // Coverage is scaled by the text's opacity: 128 of 255 at opacity 128
                        // gives 64.
                        blend(target.at(px, y), paint.colour, coverage[col] * opacity / 255u);
                    }
                }
            }
            pen += slot->advance.x;
        }

        if (font.face & kUnderlineFace) {
            // One pixel row, leaving the row at the baseline itself free.
            const CRect underline =
                CRect(x, baseline + 1, x + run.width, baseline + 2).intersection(area);
            fill(target, underline, paint.colour);
        }
    }

    // The pointer stays good after the lock is released: map entries do not move, none is erased
    // before the destructor, and family is set only while its entry is first filled.
    const char* familyName(const FontSpec& font) override {
        std::lock_guard<std::mutex> guard(lock);
        const LoadedFace& loaded = faceFor(font);
        return loaded.family.c_str();
    }

private:
    // Full alpha stores the colour directly and spares unpacking the old pixel.
    static void blend(std::uint32_t& pixel, const CColor& colour, unsigned alpha) {
        if (alpha >= 255) {
            pixel = packRgb(colour);
            return;
        }
        const CColor old = unpackRgb(pixel);
        pixel = packRgb(mix(colour.red, old.red, alpha), mix(colour.green, old.green, alpha),
                        mix(colour.blue, old.blue, alpha));
    }

    // Right and bottom are exclusive. There is no bounds check here, so callers pass a rectangle
    // already cut to the target.
    static void fill(PixelBuffer& target, const CRect& r, const CColor& colour) {
        for (CCoord y = r.top; y < r.bottom; ++y)
            for (CCoord x = r.left; x < r.right; ++x) blend(target.at(x, y), colour, colour.alpha);
    }

    // Index 0 stands for the start of the line or a missing glyph, and neither has a kerning pair.
    // The result is in 26.6 units, like the pen.
    static FT_Pos kerning(FT_Face face, FT_UInt previous, FT_UInt index) {
        if (!previous || !index || !FT_HAS_KERNING(face)) return 0;
        FT_Vector delta{0, 0};
        FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
        return delta.x;
    }

    // Reads the size currently set on the face, so sizedFace must have run for this font first.
    // The pen moves by the same steps as in drawString.
    GlyphRun measure(FT_Face face, const char* text) {
        GlyphRun run;
        // Rounded up so that no part of a pixel is lost: 725 (11.3 pixels) gives 788 >> 6 = 12.
        // FreeType's descender is negative below the baseline, hence the sign change on the next
        // line.
        run.ascender = static_cast<CCoord>((face->size->metrics.ascender + 63) >> 6);
        run.descender = static_cast<CCoord>((-face->size->metrics.descender + 63) >> 6);
        FT_Pos pen = 0;
        FT_UInt previous = 0;
        // Null text counts as empty here; stringWidth passes its argument on unchecked.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
            const FT_UInt index = FT_Get_Char_Index(face, *p);
            pen += kerning(face, previous, index);
            previous = index;
            if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) pen += face->glyph->advance.x;
        }
        run.width = static_cast<CCoord>((pen + 32) >> 6);
        return run;
    }

    // One FT_Face serves all pixel sizes of a style, so the size has to be set again on each use.
    // Returns null when there is no face or it refuses the size.
    FT_Face sizedFace(const FontSpec& font) {
        FT_Face face = faceFor(font).face;
        if (!face) return nullptr;
        const FT_UInt pixels = font.pixelSize > 0 ? static_cast<FT_UInt>(font.pixelSize) : 12;
        return FT_Set_Pixel_Sizes(face, 0, pixels) == 0 ? face : nullptr;
    }

    // Finds or loads the face for a family and style. The key leaves out the pixel size: bold
    // italic Arial is "Arial/bi" at any size.
    const LoadedFace& faceFor(const FontSpec& font) {
        const bool bold = (font.face & kBoldFace) != 0;
        const bool italic = (font.face & kItalicFace) != 0;
        const std::string key =
            std::string(font.family ? font.family : "") + (bold ? "/b" : "/") + (italic ? "i" : "");
        auto it = faces.find(key);
        if (it != faces.end()) return it->second;
        // The entry is created before loading, so a failure is remembered too and the font search
        // is not repeated for each string. The reference stays valid as the map grows.
        LoadedFace& loaded = faces[key];
        if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
        // Our own configuration: a host's fontconfig state is left alone.
        if (!config) config = FcInitLoadConfigAndFonts();
        if (!library || !config) return loaded;

        std::string path, family;
        int index = 0;
        const bool arial = font.family && sameName(font.family, "Arial");
        if (arial) {
            for (const char* candidate : kArialFamilies)
                if (match(candidate, bold, italic, true, path, index, family)) break;
        } else if (font.family) {
            match(font.family, bold, italic, true, path, index, family);
        }
        // Reached when no exact match was found or no family was given; any face will do now.
        if (path.empty()) match("sans-serif", bold, italic, false, path, index, family);
        if (path.empty()) return loaded;

        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) == 0) {
            loaded.face = face;
            loaded.family = family;
        }
        return loaded;
    }

    // The file fontconfig picks for family; with exact, only a face of that family.
    bool match(const char* familyName, bool bold, bool italic, bool exact, std::string& path,
               int& index, std::string& family) {
        // On success fills path, index and family; on failure leaves them untouched, which is why
        // faceFor can test path after several tries.
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig needs both substitutions, the configuration's and then the defaults, before a
        // pattern is matched.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found) return false;

        bool ok = false;
        FcChar8* file = nullptr;
        FcChar8* foundFamily = nullptr;
        int foundIndex = 0;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file &&
            FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch && foundFamily) {
            const char* name = reinterpret_cast<const char*>(foundFamily);
            // Fontconfig returns its closest font even when the family is not installed, so an
            // exact request has to compare the name it got.
            if (!exact || sameName(name, familyName)) {
                // Picks the face inside a collection file; stays 0 if the pattern has no index.
                FcPatternGetInteger(found, FC_INDEX, 0, &foundIndex);
                path = reinterpret_cast<const char*>(file);
                family = name;
                index = foundIndex;
                ok = true;
            }
        }
        // file and foundFamily point into this pattern, so they are copied to strings before it
        // goes.
        FcPatternDestroy(found);
        return ok;
    }

    // Guards everything below and also the state inside the faces, as size and glyph slot change
    // with each call.
    std::mutex lock;
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::map<std::string, LoadedFace> faces;
};

}  // namespace

// Built on first use; C++ makes the initialisation of a local static thread-safe.
TextRenderer& textRenderer() {
    static FreeTypeText instance;
    return instance;
}

}  // namespace qzgui
