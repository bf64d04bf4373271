/*
 * Keeps a control's value and carries its changes outwards. setValue only stores the value and
 * marks the control for redraw; a user's change is followed by notifyValueChanged for the listener
 * and framed by beginEdit and endEdit, which pass the tag to the frame's editor. With no frame,
 * editor or listener, the corresponding call is skipped.
 */
#include "platform/gui/ccontrol.h"

#include <cmath>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"

CControl::CControl(const CRect& size, CControlListener* listener, std::int32_t tag,
                   CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
    if (background) setBackground(background);
}

CControl::~CControl() = default;

void CControl::setValue(float newValue) {
    // Also true for NaN, so a bad value is drawn (as the minimum) rather than ignored.
    if (!(newValue == value)) setDirty(true);
    value = newValue;
}

void CControl::beginEdit() {
    editing = true;
    if (frame && frame->getEditor()) frame->getEditor()->beginEdit(tag);
}

void CControl::endEdit() {
    editing = false;
    if (frame && frame->getEditor()) frame->getEditor()->endEdit(tag);
}

void CControl::onMouseCancel() {
    if (editing) endEdit();
}

void CControl::bounceValue() {
    // NaN fails both comparisons and falls through to the finite check, which turns it into vmin.
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
    else if (!std::isfinite(value))
        value = vmin;
}

bool CControl::checkDefaultValue(CButtonState buttons) {
    if (!(buttons & kLButton) || !(buttons & kControl)) return false;
    beginEdit();
    const float old = value;
    setValue(defaultValue);
    // The value is stored first, so the listener reads the new one. A click at the default still
    // opens and closes an edit.
    if (!(old == value)) notifyValueChanged();
    endEdit();
    return true;
}

void CControl::notifyValueChanged() {
    if (listener) listener->valueChanged(listenerContext(), this);
}

bool CControl::modifierClickTaken(CButtonState buttons) {
    if (!listener || !(buttons & kModifierKeys)) return false;
    return listener->controlModifierClicked(listenerContext(), this, buttons) != 0;
}

CDrawContext* CControl::listenerContext() const {
    return frame ? frame->getDrawContext() : nullptr;
}

float CControl::normalizedValue() const {
    // An empty or reversed range gives 0, which also avoids dividing by zero.
    if (!std::isfinite(value) || !(vmax > vmin)) return 0.0f;
    // Computed in double so that the difference of two large floats cannot overflow. For -1 to 3,
    // value 1 gives 2 / 4 = 0.5.
    const double n = (double(value) - vmin) / (double(vmax) - vmin);
    return n <= 0.0 ? 0.0f : n >= 1.0 ? 1.0f : static_cast<float>(n);
}
