/*
 * Shows a control value as one frame of a picture strip, chosen anew from the normalized value at
 * each draw. It handles no mouse input itself.
 */
#include "platform/gui/cmoviebitmap.h"

#include "platform/gui/cbitmap.h"
#include "platform/gui/stripframe.h"

// A strip 300 high on a control 30 high gives 10 frames; with no bitmap or no height the count is
// 1, which avoids dividing by zero.
CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, std::int32_t tag,
                           CBitmap* background, const CPoint& offset)
    : CMovieBitmap(size, listener, tag,
                   background && size.height() > 0 ? background->getHeight() / size.height() : 1,
                   size.height(), background, offset) {}

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, std::int32_t tag,
                           std::int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                           const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage) {
    backOffset = offset;
}

std::int32_t CMovieBitmap::currentFrame() const {
    // With 10 frames, 0.95 gives 8.55 and so frame 8 + 1 = 9.
    return qzgui::stripFrame(normalizedValue(), subPixmaps, qzgui::FrameRounding::Nearest);
}

void CMovieBitmap::draw(CDrawContext* context) {
    qzgui::drawStripFrame(context, background, size, backOffset, currentFrame(), heightOfOneImage,
                          transparencyEnabled);
    setDirty(false);
}
