/*
 * Turns mouse input into two-state values and draws the matching frame of a picture strip. Both
 * buttons ignore presses without the left button and let the listener take modified clicks first.
 * Otherwise the change is reported between beginEdit and endEdit: the on/off button completes that
 * pair inside the press, whereas the kick button keeps it open until release or cancel.
 */
#include "platform/gui/cbuttons.h"

#include "platform/gui/stripframe.h"

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                           CBitmap* background, std::int32_t style)
    : CControl(size, listener, tag, background), style(style) {}

void COnOffButton::draw(CDrawContext* context) {
    qzgui::drawStripFrame(context, background, size, backOffset, currentFrame(), size.height(),
                          transparencyEnabled);
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(const CPoint&, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (modifierClickTaken(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // Any value other than vmin counts as on, as in currentFrame: with a range of 0 to 1, a value
    // of 0.3 goes to 0.
    setValue(value == vmin ? vmax : vmin);
    notifyValueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CKickButton::CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                         CBitmap* background, const CPoint& offset)
    : CKickButton(size, listener, tag, size.height(), background, offset) {}

CKickButton::CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                         CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), heightOfOneImage(heightOfOneImage) {
    backOffset = offset;
}

void CKickButton::draw(CDrawContext* context) {
    qzgui::drawStripFrame(context, background, size, backOffset, currentFrame(), heightOfOneImage,
                          transparencyEnabled);
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(const CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (modifierClickTaken(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // The move handler sets the pressed value, and its kMouseEventHandled makes the frame send
    // later moves and the release here.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(const CPoint& where, const CButtonState&) {
    const float pressed = size.pointInside(where) ? vmax : vmin;
    if (!(pressed == value)) {
        setValue(pressed);
        notifyValueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(const CPoint&, const CButtonState&) {
    // Reported even if the pointer had already left the button and the value is vmin, unlike a
    // move, which reports changes only.
    setValue(vmin);
    notifyValueChanged();
    if (editing) endEdit();
    return kMouseEventHandled;
}

void CKickButton::onMouseCancel() {
    // The button returns to unpressed without a listener call; the base class then closes the open
    // edit.
    setValue(vmin);
    CControl::onMouseCancel();
}
