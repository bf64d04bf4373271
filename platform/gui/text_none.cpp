// A platform without a text engine yet: text draws nothing.
#include "platform/gui/textrenderer.h"

namespace qzgui {
namespace {

class NoText : public TextRenderer {
public:
    CCoord stringWidth(const char*, const FontSpec&) override { return 0; }
    void drawString(PixelBuffer&, const CRect&, const char*, const CRect&, CHoriTxtAlign,
                    const FontSpec&, const TextPaint&) override {}
    const char* familyName(const FontSpec&) override { return ""; }
};

}  // namespace

TextRenderer& textRenderer() {
    static NoText instance;
    return instance;
}

}  // namespace qzgui
