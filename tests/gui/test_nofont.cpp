// With no font to be found, text silently draws nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/textrenderer.h"
#include "support/scratch.h"

using namespace qzgui;

namespace {

TEST(NoFont, TextDrawsNothingAndMeasuresZero) {
    // A configuration with no font folders, set before the first text is drawn.
    const qztest::ScratchDir scratch("nofont");
    const std::string config = scratch / "no-fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ASSERT_EQ(setenv("FONTCONFIG_FILE", config.c_str(), 1), 0);

    PixelBuffer target(60, 20, 0x112233);
    CDrawContext context(target);
    context.setFont(kSystemFont);
    context.setFontColor(kWhiteCColor);
    context.drawString("Text", CRect(0, 0, 60, 20), true, kCenterText);
    for (std::uint32_t p : target.pixels) ASSERT_EQ(p, 0x112233u);
    EXPECT_EQ(context.getStringWidth("Text"), 0);
    EXPECT_STREQ(textRenderer().familyName(FontSpec{"Arial", 12, kNormalFace}), "");
}

}  // namespace
