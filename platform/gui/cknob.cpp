/*
 * Turns mouse drags and wheel steps into knob values, and picks the strip picture that shows a
 * value. A press opens an edit and stores the mode, point, value and angle that later moves are
 * measured from; the release closes the edit. In each mode the new value goes through changeValue,
 * which clamps it and tells the listener.
 */
#include "platform/gui/cknob.h"

#include <cmath>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"
#include "platform/gui/stripframe.h"

namespace {
constexpr double kLinearRangePixels = 200.0;
constexpr double kSweepDegrees = 300.0;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

CKnob::CKnob(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
             const CPoint& offset)
    : CControl(size, listener, tag, background) {
    backOffset = offset;
}

// The swapped atan2 arguments put zero at the top, and -dy allows for v growing downwards: a
// pointer 10 right of the centre gives 90, one 10 left gives -90.
double CKnob::pointerAngle(const CPoint& where) const {
    const double dx = where.h - (size.left + size.right) * 0.5;
    const double dy = where.v - (size.top + size.bottom) * 0.5;
    return std::atan2(dx, -dy) * 180.0 / kPi;
}

float CKnob::valueFromAngle(double degrees) const {
    double n = (degrees + kSweepDegrees / 2) / kSweepDegrees;
    // The sweep runs from -150 to 150 degrees, so 0 gives 0.5. In the 60 degree gap at the bottom
    // the value sticks to the nearer end: 170 gives 1.07, held at 1.
    n = n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
    return static_cast<float>(vmin + n * (double(vmax) - vmin));
}

void CKnob::changeValue(double newValue) {
    // Written as a negation so that NaN also becomes vmin.
    if (!(newValue >= vmin)) newValue = vmin;
    if (newValue > vmax) newValue = vmax;
    const float v = static_cast<float>(newValue);
    // Compared after narrowing to float, so a change too small for a float does not reach the
    // listener.
    if (v == value) return;
    setValue(v);
    notifyValueChanged();
}

CMouseEventResult CKnob::onMouseDown(const CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (modifierClickTaken(buttons) || checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // The mode is fixed for the whole gesture, even if the editor's setting changes during it.
    dragMode = frame ? frame->getKnobMode() : kCircularMode;
    firstPoint = where;
    startValue = value;
    fineDrag = (buttons & kShift) != 0;
    lastAngle = pointerAngle(where);
    // Only circular mode jumps to the pointer on the press; the relative modes keep the value
    // until a move.
    if (dragMode == kCircularMode) changeValue(valueFromAngle(lastAngle));
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(const CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    const bool fine = (buttons & kShift) != 0;
    const double zoom = fine ? zoomFactor : 1.0;
    const double range = double(vmax) - vmin;
    switch (dragMode) {
        case kLinearMode: {
            // Switching to or from fine steps starts a new drag from here.
            if (fine != fineDrag) {
                // Without the restart, the pixels already dragged would be rescaled by the new
                // zoom and the value would jump.
                fineDrag = fine;
                firstPoint = where;
                startValue = value;
            }
            // Measured from the drag's start: 50 right and 10 up make 60 pixels, 0.3 of the range,
            // or 0.03 with a zoom of 10.
            const double pixels = (where.h - firstPoint.h) + (firstPoint.v - where.v);
            changeValue(startValue + pixels * range / (kLinearRangePixels * zoom));
            break;
        }
        case kRelativeCircularMode: {
            const double angle = pointerAngle(where);
            double delta = angle - lastAngle;
            // Takes the short way across the bottom: from 170 to -170 the raw difference is -340,
            // corrected to 20.
            if (delta > 180.0) delta -= 360.0;
            if (delta < -180.0) delta += 360.0;
            lastAngle = angle;
            changeValue(value + delta * range / (kSweepDegrees * zoom));
            break;
        }
        default: changeValue(valueFromAngle(pointerAngle(where))); break;
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(const CPoint&, const CButtonState&) {
    if (editing) endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, float distance, const CButtonState& buttons) {
    if (!std::isfinite(distance)) return false;
    const double step = double(wheelInc) * ((buttons & kShift) ? 1.0 / zoomFactor : 1.0);
    // Each wheel event is a complete edit of its own, since no release follows to close it.
    beginEdit();
    changeValue(value + distance * step * (double(vmax) - vmin));
    endEdit();
    return true;
}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag,
                     CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, offset),
      subPixmaps(background && size.height() > 0 ? background->getHeight() / size.height() : 1),
      heightOfOneImage(size.height()) {}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag,
                     std::int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                     const CPoint& offset)
    : CKnob(size, listener, tag, background, offset),
      subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage) {}

std::int32_t CAnimKnob::currentFrame() const {
    return qzgui::stripFrame(normalizedValue(), subPixmaps, qzgui::FrameRounding::Down);
}

void CAnimKnob::draw(CDrawContext* context) {
    qzgui::drawStripFrame(context, background, size, backOffset, currentFrame(), heightOfOneImage,
                          transparencyEnabled);
    setDirty(false);
}
