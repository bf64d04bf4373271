/*
 * Window events and redraws of the editor meet here. The platform callbacks feed the mouse and key
 * methods, which look for the topmost view under the pointer; a view that handles a press becomes
 * mouseDownView and gets the moves and the release until the gesture ends. Changes set dirty flags
 * or add to invalidRects, and updateDirty() turns these into regions that drawRegion() paints into
 * the pixel buffer and reports to the backend. Handlers may remove views, so mouseDownView is
 * cleared before the handler that ends a gesture runs.
 */
#include "platform/gui/cframe.h"

#include <algorithm>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cview.h"

CFrame::CFrame(const CRect& size, void* parentWindow, CFrameOwner* owner)
    : size(size),
      parentWindow(parentWindow),
      owner(owner),
      pixels(size.width(), size.height()),
      context(pixels) {
    // Created last, because the backend receives this frame as its callback and needs the buffer
    // built. A null result means the frame draws offscreen.
    platform.reset(qzgui::createPlatformFrame(parentWindow, pixels.bounds(), this));
}

CFrame::~CFrame() {
    endGesture();
    std::vector<CView*> doomed;
    // The list is emptied first, so a view that calls back into the frame from removed() or its
    // destructor finds no half-deleted siblings.
    doomed.swap(views);
    for (CView* view : doomed) {
        view->removed();
        delete view;
    }
    setBackground(nullptr);
    platform.reset();
}

bool CFrame::addView(CView* view) {
    if (!view || view->getFrame()) return false;
    views.push_back(view);
    view->attached(this);
    view->setDirty(true);
    return true;
}

bool CFrame::removeView(CView* view, bool deleteView) {
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end()) return false;
    // Comes before the erase and the delete, or mouseDownView would be left pointing at a deleted
    // view.
    if (mouseDownView == view) endGesture();
    views.erase(it);
    invalidRect(view->getViewSize());
    view->removed();
    if (deleteView) delete view;
    return true;
}

void CFrame::removeAll(bool deleteViews) {
    while (!views.empty()) removeView(views.back(), deleteViews);
}

bool CFrame::isChild(const CView* view) const {
    return std::find(views.begin(), views.end(), view) != views.end();
}

CView* CFrame::getView(std::int32_t index) const {
    return index >= 0 && index < getNbViews() ? views[static_cast<std::size_t>(index)] : nullptr;
}

CView* CFrame::getViewAt(const CPoint& where) const {
    // Views are drawn in list order, so the last one lies on top and is asked first.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* view = *it;
        if (view->isVisible() && view->getMouseEnabled() && view->hitTest(where, mouseButtons))
            return view;
    }
    return nullptr;
}

void CFrame::setBackground(CBitmap* bitmap) {
    if (bitmap == background) return;
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    frameDirty = true;
}

bool CFrame::isDirty() const {
    if (frameDirty || !invalidRects.empty()) return true;
    return std::any_of(views.begin(), views.end(), [](const CView* v) { return v->isDirty(); });
}

void CFrame::invalidRect(const CRect& rect) {
    const CRect r = rect.intersection(pixels.bounds());
    if (!r.isEmpty()) invalidRects.push_back(r);
}

void CFrame::idle() {
    if (platform) platform->idle();
    updateDirty();
}

void CFrame::update() {
    updateDirty();
}

void CFrame::redraw() {
    frameDirty = true;
    updateDirty();
}

bool CFrame::runTextDialog(const qzgui::TextDialogRequest& request) {
    if (!platform) return false;
    ModalScope modal(modalDepth);
    return platform->runTextDialog(request);
}

bool CFrame::showMessage(const char* caption, const char* text) {
    if (!platform) return false;
    ModalScope modal(modalDepth);
    return platform->showMessage(caption, text);
}

void* CFrame::getSystemWindow() const {
    return platform ? platform->getNativeWindow() : nullptr;
}

void CFrame::updateDirty() {
    if (frameDirty) {
        // Flags are cleared before drawing, so that a view that marks itself dirty while it draws
        // is taken up by the next pass.
        frameDirty = false;
        invalidRects.clear();
        for (CView* view : views) view->setDirty(false);
        drawRegion(pixels.bounds());
        return;
    }
    std::vector<CRect> regions;
    regions.swap(invalidRects);
    for (CView* view : views) {
        if (!view->isDirty()) continue;
        view->setDirty(false);
        if (view->isVisible()) regions.push_back(view->getViewSize());
    }
    // Overlapping areas are drawn once, as their union.
    for (bool merged = true; merged;) {
        // Each merge restarts the scan, because the larger union may meet a region already passed
        // over. With horizontal spans 0..10, 20..30 and 5..25 on the same rows, the first joins
        // the third as 0..25, and the next scan joins that with 20..30 as 0..30. A merge removes
        // one region, so the loop ends.
        merged = false;
        for (std::size_t i = 0; i < regions.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < regions.size() && !merged; ++j)
                if (regions[i].rectOverlap(regions[j])) {
                    regions[i] = regions[i].unionWith(regions[j]);
                    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
    for (const CRect& region : regions) drawRegion(region);
}

void CFrame::drawRegion(const CRect& region) {
    const CRect r = region.intersection(pixels.bounds());
    if (r.isEmpty()) return;
    context.setUpdateRegion(r);
    context.setFillColor(kBlackCColor);
    context.fillRect(r);
    // The offset equals the region's corner, so the bitmap keeps its place in the frame whichever
    // part is redrawn.
    if (background) background->draw(&context, r, CPoint(r.left, r.top));
    // Views that are not dirty but touch the region are drawn too, since the black fill has wiped
    // them.
    for (CView* view : views) {
        if (!view->isVisible() || !view->getViewSize().rectOverlap(r)) continue;
        // The view drawn before may have narrowed the clip.
        context.resetClipRect();
        view->draw(&context);
    }
    context.setUpdateRegion(pixels.bounds());
    if (platform) platform->invalidRect(r);
}

void CFrame::endGesture() {
    if (!mouseDownView) return;
    CView* view = mouseDownView;
    // Cleared before the call, so that a cancel handler that leads back here finds no gesture to
    // end.
    mouseDownView = nullptr;
    view->onMouseCancel();
}

std::int32_t CFrame::popupMenu(const qzgui::PopupMenuRequest& request) {
    updateDirty();  // the control's pressed look shows while the menu is open
    if (!platform) return -1;
    ModalScope modal(modalDepth);
    return platform->popupMenu(request);
}

CMouseEventResult CFrame::onMouseDown(const CPoint& where, CButtonState buttons) {
    mouseLocation = where;
    mouseButtons = buttons;
    // Another button during a gesture: the gesture goes on.
    if (mouseDownView) return kMouseEventHandled;
    CView* view = getViewAt(where);
    if (!view) return kMouseEventNotHandled;
    CMouseEventResult result = view->onMouseDown(where, buttons);
    // The handler may have removed and deleted the view, so isChild() compares the pointer without
    // following it. A result of 2 starts no gesture: such a view gets neither moves nor release.
    if (result == kMouseEventHandled && isChild(view)) mouseDownView = view;
    return result;
}

CMouseEventResult CFrame::onMouseMoved(const CPoint& where, CButtonState buttons) {
    mouseLocation = where;
    mouseButtons = buttons;
    if (!mouseDownView) return kMouseEventNotHandled;
    CMouseEventResult result = mouseDownView->onMouseMoved(where, buttons);
    // Some hosts stop their editor idle while the mouse is held.
    if (owner) owner->doIdleStuff();
    return result;
}

CMouseEventResult CFrame::onMouseUp(const CPoint& where, CButtonState buttons) {
    mouseLocation = where;
    mouseButtons = 0;
    if (!mouseDownView) return kMouseEventNotHandled;
    CView* view = mouseDownView;
    // Cleared first, so that if onMouseUp() removes the view, removeView() sends no cancel for a
    // gesture that has ended.
    mouseDownView = nullptr;
    return view->onMouseUp(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, float distance, CButtonState buttons) {
    mouseLocation = where;
    CView* view = getViewAt(where);
    return view && view->onWheel(where, distance, buttons);
}

// The frame keeps no key focus: a key goes to the view under the last known pointer position.
CView* CFrame::keyTarget() const {
    return getViewAt(mouseLocation);
}

std::int32_t CFrame::onKeyDown(const CKeyCode& key) {
    CView* view = keyTarget();
    return view ? view->onKeyDown(key) : -1;
}

std::int32_t CFrame::onKeyUp(const CKeyCode& key) {
    CView* view = keyTarget();
    return view ? view->onKeyUp(key) : -1;
}

void CFrame::platformMouseDown(const CPoint& where, CButtonState buttons) {
    onMouseDown(where, buttons);
}
void CFrame::platformMouseCancel() {
    endGesture();
}
void CFrame::platformMouseMoved(const CPoint& where, CButtonState buttons) {
    onMouseMoved(where, buttons);
}
void CFrame::platformMouseUp(const CPoint& where, CButtonState buttons) {
    onMouseUp(where, buttons);
}
bool CFrame::platformWheel(const CPoint& where, float distance, CButtonState buttons) {
    return onWheel(where, distance, buttons);
}
bool CFrame::platformKeyDown(const CKeyCode& key) {
    // Compared with 1 because -1, the answer when there is no view, would convert to true.
    return onKeyDown(key) == 1;
}
bool CFrame::platformKeyUp(const CKeyCode& key) {
    return onKeyUp(key) == 1;
}
void CFrame::platformUpdate() {
    updateDirty();
}

void CFrame::platformTimer() {
    // An owner gets the tick in place of the redraw; only a frame without one redraws itself here.
    if (owner)
        owner->doIdleStuff();
    else
        updateDirty();
}
