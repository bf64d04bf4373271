/*
 * Default behaviour for views: painting the background bitmap, declining input, and keeping area,
 * visibility and bitmap up to date. Changes to these mark the view dirty, and draw clears the mark
 * once the view is painted. The view holds one reference on its bitmap, taken in setBackground and
 * given back on replacement or destruction.
 */
#include "platform/gui/cview.h"

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"

CView::CView(const CRect& size) : size(size) {}

CView::~CView() {
    if (background) background->forget();
}

void CView::draw(CDrawContext* context) {
    if (background) {
        if (transparencyEnabled)
            background->drawTransparent(context, size);
        else
            background->draw(context, size);
    }
    setDirty(false);
}

CMouseEventResult CView::onMouseDown(const CPoint&, const CButtonState&) {
    return kMouseEventNotHandled;
}
CMouseEventResult CView::onMouseUp(const CPoint&, const CButtonState&) {
    return kMouseEventNotHandled;
}
CMouseEventResult CView::onMouseMoved(const CPoint&, const CButtonState&) {
    return kMouseEventNotHandled;
}
bool CView::onWheel(const CPoint&, float, const CButtonState&) {
    return false;
}
std::int32_t CView::onKeyDown(const CKeyCode&) {
    return -1;
}
std::int32_t CView::onKeyUp(const CKeyCode&) {
    return -1;
}

bool CView::hitTest(const CPoint& where, const CButtonState&) {
    return size.pointInside(where);
}

void CView::setVisible(bool state) {
    if (state == visible) return;
    visible = state;
    setDirty(true);
    if (frame) frame->invalidRect(size);
}

void CView::setViewSize(const CRect& newSize) {
    // The old area is reported before size is overwritten; afterwards the place the view leaves
    // would be unknown.
    if (frame) frame->invalidRect(size);
    size = newSize;
    setDirty(true);
}

void CView::setBackground(CBitmap* bitmap) {
    if (bitmap == background) return;
    // The new reference is taken before the old one is dropped, and passing the same bitmap again
    // changes no count.
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    setDirty(true);
}
