/*
 * Turns the pointer's horizontal place into one of several evenly spaced values and shows the
 * matching image of a strip. A left press opens an edit and picks a position, moves pick again
 * while the button is held, and the release closes the edit. Drawing goes the other way, from the
 * stored value to a position and then a frame.
 */
#include "platform/gui/cswitch.h"

#include "platform/gui/stripframe.h"

// At least one position is kept, so maxPositions - 1 is never negative.
CHorizontalSwitch::CHorizontalSwitch(const CRect& size, CControlListener* listener,
                                     std::int32_t tag, std::int32_t subPixmaps,
                                     CCoord heightOfOneImage, std::int32_t maxPositions,
                                     CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage),
      maxPositions(maxPositions > 0 ? maxPositions : 1) {
    backOffset = offset;
}

std::int32_t CHorizontalSwitch::currentFrame() const {
    const std::int32_t position =
        qzgui::stripFrame(normalizedValue(), maxPositions, qzgui::FrameRounding::Nearest);
    // A strip with fewer images than positions repeats its last one: position 2 with 2 images
    // shows frame 1.
    return position < subPixmaps ? position : (subPixmaps > 0 ? subPixmaps - 1 : 0);
}

void CHorizontalSwitch::draw(CDrawContext* context) {
    qzgui::drawStripFrame(context, background, size, backOffset, currentFrame(), heightOfOneImage,
                          transparencyEnabled);
    setDirty(false);
}

void CHorizontalSwitch::pickPosition(const CPoint& where) {
    const CCoord width = size.width();
    // Truncation gives each position an equal share: with 3 positions over a width of 90, offset
    // 59 gives 177 / 90, so 1. A pointer dragged past either edge is clamped to the end position
    // below.
    std::int32_t position =
        width > 0
            ? static_cast<std::int32_t>(std::int64_t(where.h - size.left) * maxPositions / width)
            : 0;
    if (position < 0) position = 0;
    if (position > maxPositions - 1) position = maxPositions - 1;
    const float newValue =
        maxPositions > 1 ? vmin + (vmax - vmin) * float(position) / float(maxPositions - 1) : vmin;
    // Moves within the current position stop here, so listeners hear only of changes.
    if (newValue == value) return;
    setValue(newValue);
    notifyValueChanged();
}

CMouseEventResult CHorizontalSwitch::onMouseDown(const CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Tested before beginEdit, since this answer brings no release that would close an edit.
    if (modifierClickTaken(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    pickPosition(where);
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseMoved(const CPoint& where,
                                                  const CButtonState& buttons) {
    if (buttons & kLButton) pickPosition(where);
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseUp(const CPoint&, const CButtonState&) {
    if (editing) endEdit();
    return kMouseEventHandled;
}
