// Rotary knobs. In kLinearMode a drag right or up raises the value (200 pixels
// for the whole range, Shift for finer steps); in kCircularMode the value
// follows the pointer's angle around the centre over a 300 degree sweep; in
// kRelativeCircularMode it follows the change of that angle. Ctrl-click sets
// the default value; the wheel steps by the wheel increment.
#pragma once

#include "platform/gui/ccontrol.h"

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, std::int32_t tag,
          CBitmap* background = nullptr, const CPoint& offset = CPoint(0, 0));

    CMouseEventResult onMouseDown(const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(const CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

    // How many times finer a drag with Shift is.
    void setZoomFactor(float factor) { zoomFactor = factor > 1.0f ? factor : 1.0f; }
    float getZoomFactor() const { return zoomFactor; }

protected:
    // Clockwise from the top, -180..180 degrees.
    double pointerAngle(const CPoint& where) const;
    float valueFromAngle(double degrees) const;
    // Sets a new value held in range and tells the listener when it changed.
    void changeValue(double newValue);

    float zoomFactor = 10.0f;
    std::int32_t dragMode = kCircularMode;
    CPoint firstPoint;
    float startValue = 0.0f;
    bool fineDrag = false;
    double lastAngle = 0.0;
};

// A knob drawn from a strip of pictures.
class CAnimKnob : public CKnob {
public:
    // The frame height is the control's height; the frame count follows from the strip.
    CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
    CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag,
              std::int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;

    std::int32_t getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    // The frame the value shows: the whole part of value x (frames - 1).
    std::int32_t currentFrame() const;

private:
    std::int32_t subPixmaps;
    CCoord heightOfOneImage;
};
