// The frame: the editor window's content. It owns its views, draws them in the
// order they were added over its background, redraws what is dirty on idle,
// and gives a click to the topmost view under the pointer (the last added).
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"
#include "platform/gui/platformframe.h"

class CBitmap;
class CView;

// What a frame needs from the editor that owns it.
class CFrameOwner {
public:
    virtual ~CFrameOwner() = default;
    virtual void beginEdit(std::int32_t index) = 0;
    virtual void endEdit(std::int32_t index) = 0;
    // Keeps the editor alive while the toolkit holds the user-interface thread
    // (drags, pop-up menus).
    virtual void doIdleStuff() = 0;
    virtual std::int32_t getKnobMode() const = 0;
};

class CFrame : private qzgui::PlatformFrameCallback {
public:
    // parentWindow is the host's window; owner may be null.
    CFrame(const CRect& size, void* parentWindow, CFrameOwner* owner);
    ~CFrame() override;

    // The frame takes ownership; false for null or a view already in a frame.
    bool addView(CView* view);
    bool removeView(CView* view, bool deleteView = true);
    void removeAll(bool deleteViews = true);
    bool isChild(const CView* view) const;
    std::int32_t getNbViews() const { return static_cast<std::int32_t>(views.size()); }
    CView* getView(std::int32_t index) const;
    // The topmost visible, mouse-enabled view under where; null when none.
    CView* getViewAt(const CPoint& where) const;

    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // true: the whole frame is redrawn at the next idle.
    void setDirty(bool dirty = true) { frameDirty = dirty; }
    bool isDirty() const;
    // Marks a part of the frame for redrawing at the next idle.
    void invalidRect(const CRect& rect);
    // Delivers pending window events, then redraws what is dirty.
    void idle();
    // Redraws what is dirty, without looking at window events.
    void update();
    // Redraws everything now.
    void redraw();

    CFrameOwner* getEditor() const { return owner; }
    std::int32_t getKnobMode() const { return owner ? owner->getKnobMode() : kCircularMode; }
    void* getParentWindow() const { return parentWindow; }
    // The OS window of the frame; null when drawing offscreen.
    void* getSystemWindow() const;
    // Whether a backend shows the frame (a window, or a test harness's).
    bool hasPlatformWindow() const { return platform != nullptr; }
    const CRect& getViewSize() const { return size; }
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }
    const qzgui::PixelBuffer& getFrameBuffer() const { return pixels; }
    CDrawContext* getDrawContext() { return &context; }
    CPoint getCurrentMouseLocation() const { return mouseLocation; }
    CButtonState getCurrentMouseButtons() const { return mouseButtons; }

    // True while a menu, dialog or message box of the frame's is open: its
    // modal loop, and the views that opened it, are on the stack below.
    bool isInModal() const { return modalDepth > 0; }
    // Shows a pop-up menu through the backend; the chosen index or -1.
    std::int32_t popupMenu(const qzgui::PopupMenuRequest& request);
    // The backend's modal dialog and message box; false where it has none.
    bool runTextDialog(const qzgui::TextDialogRequest& request);
    bool showMessage(const char* caption, const char* text);

    // Events in frame coordinates, as a backend delivers them.
    CMouseEventResult onMouseDown(const CPoint& where, CButtonState buttons);
    CMouseEventResult onMouseMoved(const CPoint& where, CButtonState buttons);
    CMouseEventResult onMouseUp(const CPoint& where, CButtonState buttons);
    bool onWheel(const CPoint& where, float distance, CButtonState buttons);
    std::int32_t onKeyDown(const CKeyCode& key);
    std::int32_t onKeyUp(const CKeyCode& key);

private:
    void platformMouseDown(const CPoint& where, CButtonState buttons) override;
    void platformMouseMoved(const CPoint& where, CButtonState buttons) override;
    void platformMouseUp(const CPoint& where, CButtonState buttons) override;
    void platformMouseCancel() override;
    bool platformWheel(const CPoint& where, float distance, CButtonState buttons) override;
    bool platformKeyDown(const CKeyCode& key) override;
    bool platformKeyUp(const CKeyCode& key) override;
    void platformUpdate() override;
    void platformTimer() override;
    const qzgui::PixelBuffer& platformPixels() const override { return pixels; }

    struct ModalScope {
        explicit ModalScope(int& depth) : depth(depth) { ++depth; }
        ~ModalScope() { --depth; }
        int& depth;
    };

    void updateDirty();
    void drawRegion(const CRect& region);
    void endGesture();
    CView* keyTarget() const;

    CRect size;
    void* parentWindow;
    CFrameOwner* owner;
    qzgui::PixelBuffer pixels;
    CDrawContext context;
    std::unique_ptr<qzgui::PlatformFrame> platform;
    std::vector<CView*> views;
    std::vector<CRect> invalidRects;
    CBitmap* background = nullptr;
    CView* mouseDownView = nullptr;
    CPoint mouseLocation;
    CButtonState mouseButtons = 0;
    bool frameDirty = true;
    int modalDepth = 0;
};
