// The X11 backend's pieces: the frame's own window, and the windows of ours
// with modal loops (menus, the text dialog, message boxes) whose contents the
// toolkit draws.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/platformframe.h"
#include "platform/gui/x11/x11support.h"

namespace qzgui {
namespace x11 {

constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// Buttons 4 to 7 are wheel notches, not buttons.
inline bool isWheel(unsigned button) {
    return button >= Button4 && button <= 7;
}

// A window of ours with a modal loop: a menu, the text dialog or a message box.
class ModalWindow {
public:
    virtual ~ModalWindow() = default;
    virtual Window id() const = 0;
    virtual void handle(const XEvent& event) = 0;
    virtual bool finished() const = 0;
    // The frame's window went away: end without a choice.
    virtual void abandon() = 0;
    // Every 25 ms while it is open.
    virtual void tick() {}
};

class X11Frame;

// A window whose contents the toolkit draws into pixels.
class DrawnWindow {
public:
    DrawnWindow(X11Frame& frame, CCoord width, CCoord height, const CPoint& where,
                bool overrideRedirect, long events);
    ~DrawnWindow();
    DrawnWindow(const DrawnWindow&) = delete;
    DrawnWindow& operator=(const DrawnWindow&) = delete;

    bool valid() const { return window && image.valid(); }
    void show() { show(pixels.bounds()); }
    void show(const CRect& rect);

    X11Frame& frame;
    Display* display;
    Window window = 0;
    GC gc = nullptr;
    PixelBuffer pixels;
    CDrawContext context;
    WindowImage image;
};

class X11Frame : public PlatformFrame {
public:
    static X11Frame* create(Window parent, const CRect& size, PlatformFrameCallback* callback);
    ~X11Frame() override;

    void invalidRect(const CRect& rect) override;
    std::int32_t popupMenu(const PopupMenuRequest& request) override;
    bool runTextDialog(const TextDialogRequest& request) override;
    bool showMessage(const char* caption, const char* text) override;
    void idle() override;
    void* getNativeWindow() override {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
    }

    Display* connection() const { return display; }
    int screenNumber() const { return screen; }
    Visual* visualUsed() const { return visual; }
    int depthUsed() const { return depth; }
    Window frameWindow() const { return window; }
    Window hostWindow() const { return parent; }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }

private:
    X11Frame(Display* display, Window parent, PlatformFrameCallback* callback)
        : display(display), parent(parent), callback(callback) {}
    bool build(const CRect& size);
    void dispatch(XEvent& event);
    void runModal(ModalWindow& modal);
    void handleWhileModal(const XEvent& event, ModalWindow& modal);
    void showExposed();
    bool usable() const { return !lost && !windowGone; }

    Display* display;
    Window parent;
    PlatformFrameCallback* callback;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Window window = 0;
    GC gc = nullptr;
    std::unique_ptr<WindowImage> image;
    CRect exposed;
    CButtonState pressedButtons = 0;
    bool pointerGrabbed = false;
    int modalDepth = 0;
    unsigned modalsRun = 0;
    bool lost = false;        // the server went away
    bool windowGone = false;  // destroyed with the host's window
};

}  // namespace x11
}  // namespace qzgui
