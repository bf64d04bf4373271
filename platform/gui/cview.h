// Views live in a frame, which owns them and deletes them with itself. A view
// draws in frame coordinates and is redrawn by the frame's idle while dirty.
#pragma once

#include "platform/gui/cgraphics.h"

class CBitmap;
class CDrawContext;
class CFrame;

class CView {
public:
    explicit CView(const CRect& size);
    virtual ~CView();

    virtual void draw(CDrawContext* context);

    // The frame sends the moves and the release of a gesture only to the view
    // whose onMouseDown answered kMouseEventHandled.
    virtual CMouseEventResult onMouseDown(const CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(const CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(const CPoint& where, const CButtonState& buttons);
    // The gesture ends without a release: the view or its frame goes away.
    virtual void onMouseCancel() {}
    // distance in wheel notches, positive away from the user; true when used.
    virtual bool onWheel(const CPoint& where, float distance, const CButtonState& buttons);
    // 1 when the key was used, -1 otherwise.
    virtual std::int32_t onKeyDown(const CKeyCode& key);
    virtual std::int32_t onKeyUp(const CKeyCode& key);
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons);

    virtual void setDirty(bool dirty = true) { this->dirty = dirty; }
    virtual bool isDirty() const { return dirty; }
    void invalid() { setDirty(true); }

    void setMouseEnabled(bool enabled) { mouseEnabled = enabled; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setVisible(bool visible);
    bool isVisible() const { return visible; }
    // Whether the view's bitmap is drawn leaving out its transparent colour.
    virtual void setTransparency(bool enabled) { transparencyEnabled = enabled; }
    bool getTransparency() const { return transparencyEnabled; }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& newSize);
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    CFrame* getFrame() const { return frame; }
    // Called by the frame when the view is added to it or taken out of it.
    virtual void attached(CFrame* parent) { frame = parent; }
    virtual void removed() { frame = nullptr; }

protected:
    CRect size;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    bool dirty = true;
    bool mouseEnabled = true;
    bool visible = true;
    bool transparencyEnabled = false;

private:
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;
};
