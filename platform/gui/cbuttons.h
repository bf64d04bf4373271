// Two-picture buttons: frame 0 above frame 1 in the bitmap.
#pragma once

#include "platform/gui/ccontrol.h"

// Value 0 or 1; each left click toggles it and tells the listener.
// Shows frame 0 for 0, frame 1 otherwise; the frame height is the control's.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                 CBitmap* background, std::int32_t style = 0);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(const CPoint& where, const CButtonState& buttons) override;

    std::int32_t getStyle() const { return style; }
    std::int32_t currentFrame() const { return value == vmin ? 0 : 1; }

private:
    std::int32_t style;
};

// Value 1 while the left button is held over it, 0 otherwise; tells the
// listener of every change during the press and once more with 0 on release.
// Shows frame 1 while the value is not 0.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                CCoord heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(const CPoint& where, const CButtonState& buttons) override;
    void onMouseCancel() override;

    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    std::int32_t currentFrame() const { return value == vmin ? 0 : 1; }

private:
    CCoord heightOfOneImage;
};
