// A switch of several positions side by side: a click or drag with the left
// button picks the position from the pointer's place across the width.
// Position p of n has the value p / (n - 1).
#pragma once

#include "platform/gui/ccontrol.h"

class CHorizontalSwitch : public CControl {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, std::int32_t tag,
                      std::int32_t subPixmaps, CCoord heightOfOneImage, std::int32_t maxPositions,
                      CBitmap* background, const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(const CPoint& where, const CButtonState& buttons) override;

    std::int32_t getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    std::int32_t getMaxPositions() const { return maxPositions; }
    // value x (positions - 1) rounded to nearest, within the strip.
    std::int32_t currentFrame() const;

private:
    void pickPosition(const CPoint& where);

    std::int32_t subPixmaps;
    CCoord heightOfOneImage;
    std::int32_t maxPositions;
};
