// A display that shows one frame of a strip for its value; the user cannot
// change it. Values above the maximum show the last frame, values at or below
// the minimum frame 0; in between value x (frames - 1) rounded to nearest.
#pragma once

#include "platform/gui/ccontrol.h"

class CMovieBitmap : public CControl {
public:
    // The frame height is the control's height; the frame count follows from the strip.
    CMovieBitmap(const CRect& size, CControlListener* listener, std::int32_t tag,
                 CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CMovieBitmap(const CRect& size, CControlListener* listener, std::int32_t tag,
                 std::int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                 const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;

    std::int32_t getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    std::int32_t currentFrame() const;

private:
    std::int32_t subPixmaps;
    CCoord heightOfOneImage;
};
