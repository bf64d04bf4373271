// The editor's window on X11: a child of the host's window on a connection of
// our own, so the host's event loop never sees our events and we never see
// its. Events are delivered from the editor's idle, on the thread that opened
// the window. Menus, the text dialog and message boxes are windows of ours
// drawn by the toolkit, each with a modal loop of its own.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/platformframe.h"
#include "platform/gui/x11/drawnpopups.h"
#include "platform/gui/x11/x11support.h"

namespace qzgui {
namespace {

using x11::ErrorTrap;
using x11::WindowImage;

constexpr long kFrameEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
constexpr long kDialogEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | KeyPressMask | StructureNotifyMask |
                               FocusChangeMask;
constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr int kModalPollMs = 25;
constexpr int kCaretBlinkTicks = 20;  // at kModalPollMs: half a second
constexpr CCoord kDragSlop = 4;

CButtonState modifiersOf(unsigned state) {
    CButtonState b = 0;
    if (state & ShiftMask) b |= kShift;
    if (state & ControlMask) b |= kControl;
    if (state & Mod1Mask) b |= kAlt;
    return b;
}

CButtonState buttonsHeld(unsigned state) {
    CButtonState b = 0;
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    return b;
}

CButtonState buttonOf(unsigned button) {
    switch (button) {
        case Button1: return kLButton;
        case Button2: return kMButton;
        case Button3: return kRButton;
        default: return 0;
    }
}

bool isWheel(unsigned button) {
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
    // Every poll interval while no event arrives.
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

// ------------------------------------------------------------ drawn windows

DrawnWindow::DrawnWindow(X11Frame& frame, CCoord width, CCoord height, const CPoint& where,
                         bool overrideRedirect, long events)
    : frame(frame),
      display(frame.connection()),
      pixels(width, height),
      context(pixels),
      image(frame.connection(), frame.visualUsed(), frame.depthUsed(), width, height) {
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.colormap = DefaultColormap(display, frame.screenNumber());
    a.event_mask = events;
    a.override_redirect = overrideRedirect ? True : False;
    a.save_under = overrideRedirect ? True : False;
    window = XCreateWindow(
        display, RootWindow(display, frame.screenNumber()), where.h, where.v,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, frame.depthUsed(),
        InputOutput, frame.visualUsed(),
        CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect | CWSaveUnder,
        &a);
    if (window) gc = XCreateGC(display, window, 0, nullptr);
}

DrawnWindow::~DrawnWindow() {
    if (gc) XFreeGC(display, gc);
    if (window) XDestroyWindow(display, window);
    XFlush(display);
}

void DrawnWindow::show(const CRect& rect) {
    if (!valid()) return;
    image.show(window, gc, pixels, rect);
    XFlush(display);
}

// A top-level window that behaves as a dialog of the host's window: fixed
// size, centred on the screen, transient for the host, with a close box.
void makeDialog(X11Frame& frame, DrawnWindow& w, const char* title) {
    Display* d = w.display;
    XStoreName(d, w.window, title ? title : "");
    // The same title for desktops that read the UTF-8 one (the text is Latin-1).
    std::string utf8;
    for (const char* p = title ? title : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else {
            utf8.push_back(static_cast<char>(0xc0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    XChangeProperty(d, w.window, frame.atom("_NET_WM_NAME"), frame.atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    Atom protocols[] = {frame.atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(d, w.window, protocols, 1);
    if (const Window owner = x11::topLevelOf(d, frame.hostWindow()))
        XSetTransientForHint(d, w.window, owner);
    Atom type = frame.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(d, w.window, frame.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    Atom modal = frame.atom("_NET_WM_STATE_MODAL");
    XChangeProperty(d, w.window, frame.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&modal), 1);

    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = 0;
        hints->y = 0;
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w.window, &a)) {
            hints->x = a.x;
            hints->y = a.y;
        }
        hints->min_width = hints->max_width = w.pixels.width;
        hints->min_height = hints->max_height = w.pixels.height;
        XSetWMNormalHints(d, w.window, hints);
        XFree(hints);
    }
    XClassHint* klass = XAllocClassHint();
    if (klass) {
        char name[] = "qz-deesser";
        char className[] = "QZDeEsser";
        klass->res_name = name;
        klass->res_class = className;
        XSetClassHint(d, w.window, klass);
        XFree(klass);
    }
}

CPoint centredOnScreen(X11Frame& frame, CCoord width, CCoord height) {
    Display* d = frame.connection();
    const CCoord sw = DisplayWidth(d, frame.screenNumber());
    const CCoord sh = DisplayHeight(d, frame.screenNumber());
    return drawn::keepOnScreen(CPoint((sw - width) / 2, (sh - height) / 2), width, height, sw, sh);
}

bool isCloseRequest(X11Frame& frame, const XEvent& event) {
    return event.type == ClientMessage && event.xclient.format == 32 &&
           static_cast<Atom>(event.xclient.data.l[0]) == frame.atom("WM_DELETE_WINDOW");
}

// Gives the keyboard to a dialog without a window manager to do it.
void takeFocus(Display* display, Window window) {
    ErrorTrap trap(display);  // refused while the window is not viewable yet
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

// --------------------------------------------------------------- pop-up menu

class MenuWindow : public ModalWindow {
public:
    MenuWindow(X11Frame& frame, const PopupMenuRequest& request, const CPoint& where)
        : request(request),
          layout(drawn::layoutMenu(request.entries)),
          window(frame, layout.width, layout.height, where, true,
                 ExposureMask | StructureNotifyMask) {}

    bool open() {
        if (!window.valid()) return false;
        Display* d = window.display;
        redraw(false);
        XMapRaised(d, window.window);
        // The press that opened the menu may still be held: its release only
        // chooses after the pointer has moved (press, drag, release).
        Window root = 0, child = 0;
        int rx = 0, ry = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (XQueryPointer(d, window.window, &root, &child, &rx, &ry, &x, &y, &mask)) {
            awaitingFirstRelease = (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
            openedAt = CPoint(x, y);
        }
        // Until the menu closes every click and key is ours, also outside it.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (XGrabPointer(d, window.window, False, kPointerEvents, GrabModeAsync, GrabModeAsync,
                             None, None, CurrentTime) == GrabSuccess)
                break;
            poll(nullptr, 0, 10);
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (XGrabKeyboard(d, window.window, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                GrabSuccess)
                break;
            poll(nullptr, 0, 10);
        }
        XFlush(d);
        return true;
    }

    ~MenuWindow() override {
        XUngrabPointer(window.display, CurrentTime);
        XUngrabKeyboard(window.display, CurrentTime);
    }

    Window id() const override { return window.window; }
    bool finished() const override { return done; }
    void abandon() override { done = true; }
    std::int32_t choice() const { return chosen; }

    void handle(const XEvent& e) override {
        switch (e.type) {
            case Expose: window.show(); break;
            case MotionNotify: {
                const CPoint p(e.xmotion.x, e.xmotion.y);
                noteMotion(p);
                highlight(drawn::entryAt(layout, request.entries, p));
                break;
            }
            case ButtonPress: {
                if (isWheel(e.xbutton.button)) break;
                const CPoint p(e.xbutton.x, e.xbutton.y);
                if (!inside(p)) {
                    done = true;  // a click elsewhere closes the menu without a choice
                    break;
                }
                awaitingFirstRelease = false;
                break;
            }
            case ButtonRelease: {
                if (isWheel(e.xbutton.button)) break;
                const CPoint p(e.xbutton.x, e.xbutton.y);
                noteMotion(p);
                if (awaitingFirstRelease) {
                    awaitingFirstRelease = false;
                    if (!moved) break;  // a plain click opened the menu: it stays
                }
                const std::int32_t entry = drawn::entryAt(layout, request.entries, p);
                if (entry >= 0) {
                    chosen = entry;
                    done = true;
                } else if (!inside(p)) {
                    done = true;
                }
                break;
            }
            case KeyPress: key(e); break;
            case DestroyNotify: done = true; break;
            default: break;
        }
    }

private:
    bool inside(const CPoint& p) const {
        return CRect(0, 0, layout.width, layout.height).pointInside(p);
    }

    void noteMotion(const CPoint& p) {
        if (std::abs(p.h - openedAt.h) > kDragSlop || std::abs(p.v - openedAt.v) > kDragSlop)
            moved = true;
    }

    void key(const XEvent& e) {
        XKeyEvent k = e.xkey;
        const KeySym sym = XLookupKeysym(&k, 0);
        switch (sym) {
            case XK_Escape: done = true; break;
            case XK_Up: highlight(drawn::nextEntry(request.entries, highlighted, -1)); break;
            case XK_Down: highlight(drawn::nextEntry(request.entries, highlighted, +1)); break;
            case XK_Return:
            case XK_KP_Enter:
            case XK_space:
                if (highlighted >= 0) {
                    chosen = highlighted;
                    done = true;
                }
                break;
            default: break;
        }
    }

    void highlight(std::int32_t entry) {
        if (entry == highlighted) return;
        highlighted = entry;
        redraw(true);
    }

    void redraw(bool show) {
        drawn::drawMenu(window.context, layout, request, highlighted);
        if (show) window.show();
    }

    const PopupMenuRequest& request;
    drawn::MenuLayout layout;
    DrawnWindow window;
    std::int32_t highlighted = -1;
    std::int32_t chosen = -1;
    CPoint openedAt;
    bool awaitingFirstRelease = false;
    bool moved = false;
    bool done = false;
};

// -------------------------------------------------- text dialog, message box

// What the dialog and the box share: a dialog window with push buttons that
// act on release over the button they were pressed on.
class DialogWindow : public ModalWindow {
public:
    DialogWindow(X11Frame& frame, CCoord width, CCoord height, const char* title)
        : frame(frame),
          window(frame, width, height, centredOnScreen(frame, width, height), false,
                 kDialogEvents) {
        if (window.valid()) makeDialog(frame, window, title);
    }

    bool open() {
        if (!window.valid()) return false;
        redraw();
        XMapRaised(window.display, window.window);
        XFlush(window.display);
        return true;
    }

    Window id() const override { return window.window; }
    bool finished() const override { return done; }
    void abandon() override { done = true; }

    void handle(const XEvent& e) override {
        switch (e.type) {
            case Expose: window.show(); break;
            case MapNotify: takeFocus(window.display, window.window); break;
            case ButtonPress:
                if (e.xbutton.button != Button1) break;
                takeFocus(window.display, window.window);
                armed = buttonAt(CPoint(e.xbutton.x, e.xbutton.y));
                setPressed(armed);
                break;
            case MotionNotify:
                if (armed)
                    setPressed(buttonAt(CPoint(e.xmotion.x, e.xmotion.y)) == armed ? armed : 0);
                break;
            case ButtonRelease: {
                if (e.xbutton.button != Button1 || !armed) break;
                const std::int32_t command = armed;
                armed = 0;
                setPressed(0);
                if (buttonAt(CPoint(e.xbutton.x, e.xbutton.y)) == command) activate(command);
                break;
            }
            case KeyPress: {
                XKeyEvent k = e.xkey;
                key(k);
                break;
            }
            case ClientMessage:
                if (isCloseRequest(frame, e)) closeBox();
                break;
            case DestroyNotify: done = true; break;
            default: break;
        }
    }

protected:
    // The command of the button at p, 0 for none.
    virtual std::int32_t buttonAt(const CPoint& p) const = 0;
    virtual void activate(std::int32_t command) = 0;
    virtual void closeBox() = 0;
    virtual void key(XKeyEvent& key) = 0;
    virtual void draw() = 0;

    void redraw() {
        draw();
        window.show();
    }
    void setPressed(std::int32_t command) {
        if (command == pressed) return;
        pressed = command;
        redraw();
    }

    X11Frame& frame;
    DrawnWindow window;
    std::int32_t armed = 0;    // the button the press went to
    std::int32_t pressed = 0;  // the button drawn pressed
    bool done = false;
};

class TextDialogWindow : public DialogWindow {
public:
    TextDialogWindow(X11Frame& frame, const TextDialogRequest& request,
                     const drawn::TextDialogLayout& layout)
        : DialogWindow(frame, layout.width, layout.height, request.title.c_str()),
          request(request),
          layout(layout) {}

    void tick() override {
        if (++ticks < kCaretBlinkTicks) return;
        ticks = 0;
        caretShown = !caretShown;
        redraw();
    }

protected:
    std::int32_t buttonAt(const CPoint& p) const override {
        if (layout.ok.pointInside(p)) return request.okId;
        if (layout.cancel.pointInside(p)) return request.cancelId;
        return 0;
    }

    void activate(std::int32_t command) override {
        const bool ends =
            request.command ? request.command(command, text.c_str()) : command == request.okId;
        if (ends || command == request.cancelId) done = true;
    }

    void closeBox() override { activate(request.cancelId); }

    void key(XKeyEvent& k) override {
        char typed[32];
        KeySym sym = NoSymbol;
        const int n = XLookupString(&k, typed, sizeof typed, &sym, nullptr);
        switch (sym) {
            case XK_Return:
            case XK_KP_Enter: activate(request.okId); return;
            case XK_Escape: activate(request.cancelId); return;
            case XK_BackSpace:
                if (!text.empty()) text.pop_back();
                break;
            default: {
                bool changed = false;
                for (int i = 0; i < n; ++i)
                    changed |= drawn::typeInto(text, static_cast<unsigned char>(typed[i]),
                                               request.maxChars);
                if (!changed) return;
            }
        }
        caretShown = true;
        ticks = 0;
        redraw();
    }

    void draw() override {
        drawn::drawTextDialog(window.context, layout, request, text, pressed, caretShown);
    }

private:
    const TextDialogRequest& request;
    drawn::TextDialogLayout layout;
    std::string text;
    bool caretShown = true;
    int ticks = 0;
};

class MessageWindow : public DialogWindow {
public:
    MessageWindow(X11Frame& frame, const char* caption, const drawn::MessageLayout& layout)
        : DialogWindow(frame, layout.width, layout.height, caption), layout(layout) {}

protected:
    std::int32_t buttonAt(const CPoint& p) const override {
        return layout.ok.pointInside(p) ? 1 : 0;
    }
    void activate(std::int32_t) override { done = true; }
    void closeBox() override { done = true; }
    void key(XKeyEvent& k) override {
        const KeySym sym = XLookupKeysym(&k, 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space)
            done = true;
    }
    void draw() override { drawn::drawMessage(window.context, layout, pressed != 0); }

private:
    drawn::MessageLayout layout;
};

// ------------------------------------------------------------------- frame

X11Frame* X11Frame::create(Window parent, const CRect& size, PlatformFrameCallback* callback) {
    if (!parent || !callback || size.isEmpty()) return nullptr;
    Display* display = XOpenDisplay(nullptr);  // DISPLAY unset or no server: no window
    if (!display) return nullptr;
    X11Frame* frame = new (std::nothrow) X11Frame(display, parent, callback);
    if (!frame) {
        XCloseDisplay(display);
        return nullptr;
    }
    if (!frame->build(size)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

bool X11Frame::build(const CRect& size) {
    x11::survive(display, &lost);
    ErrorTrap trap(display);
    XWindowAttributes host;
    // The host's window id may be anything: it must name a window on this server.
    if (!XGetWindowAttributes(display, parent, &host) || trap.failed()) return false;
    screen = XScreenNumberOfScreen(host.screen);
    visual = DefaultVisual(display, screen);
    depth = DefaultDepth(display, screen);
    if (!x11::usableVisual(visual, depth)) return false;

    XSetWindowAttributes a{};
    a.background_pixmap = None;  // nothing clears the window before we draw: no flicker
    a.border_pixel = 0;
    a.colormap = DefaultColormap(display, screen);
    a.event_mask = kFrameEvents;
    a.bit_gravity = NorthWestGravity;
    window =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(size.width()),
                      static_cast<unsigned>(size.height()), 0, depth, InputOutput, visual,
                      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWBitGravity, &a);
    if (window) gc = XCreateGC(display, window, 0, nullptr);
    image.reset(new (std::nothrow)
                    WindowImage(display, visual, depth, size.width(), size.height()));
    if (!window || !gc || !image || !image->valid() || trap.failed()) return false;
    XMapWindow(display, window);
    return !trap.failed();
}

X11Frame::~X11Frame() {
    if (!lost) {
        ErrorTrap trap(display);
        if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
        image.reset();
        if (gc) XFreeGC(display, gc);
        // Gone already when the host destroyed its window first.
        if (window && !windowGone) XDestroyWindow(display, window);
    }
    image.reset();
    XCloseDisplay(display);
}

void X11Frame::invalidRect(const CRect& rect) {
    if (!usable()) return;
    ErrorTrap trap(display);
    image->show(window, gc, callback->platformPixels(), rect);
}

void X11Frame::showExposed() {
    if (exposed.isEmpty()) return;
    const CRect r = exposed;
    exposed = CRect();
    if (!usable()) return;
    callback->platformUpdate();  // the exposed area shows what is current
    ErrorTrap trap(display);
    image->show(window, gc, callback->platformPixels(), r);
}

void X11Frame::idle() {
    // Inside a menu or dialog of ours its own loop delivers the events.
    if (lost || modalDepth > 0) return;
    {
        ErrorTrap trap(display);
        while (!lost && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            dispatch(event);
        }
    }
    showExposed();
}

void X11Frame::dispatch(XEvent& event) {
    if (event.xany.window != window) return;
    switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            exposed = exposed.unionWith(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
            break;
        }
        case ButtonPress: {
            const XButtonEvent& e = event.xbutton;
            const CPoint where(e.x, e.y);
            const CButtonState modifiers = modifiersOf(e.state);
            if (isWheel(e.button)) {
                // 4 up, 5 down; sideways wheels (6, 7) move nothing here.
                if (e.button == Button4 || e.button == Button5)
                    callback->platformWheel(where, e.button == Button4 ? 1.0f : -1.0f,
                                            modifiers | buttonsHeld(e.state));
                break;
            }
            const CButtonState button = buttonOf(e.button);
            if (!button) break;
            pressedButtons |= button;
            const unsigned modalsBefore = modalsRun;
            callback->platformMouseDown(where, button | buttonsHeld(e.state) | modifiers);
            if (modalsRun != modalsBefore) {
                // A menu or dialog took this click, and its release with it.
                pressedButtons = 0;
                pointerGrabbed = false;
                break;
            }
            // The drag goes on outside the window and ends on release anywhere.
            if (!pointerGrabbed &&
                XGrabPointer(display, window, False, kPointerEvents, GrabModeAsync, GrabModeAsync,
                             None, None, e.time) == GrabSuccess)
                pointerGrabbed = true;
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& e = event.xbutton;
            const CButtonState button = buttonOf(e.button);
            if (!button) break;
            pressedButtons &= ~button;
            callback->platformMouseUp(CPoint(e.x, e.y), button | modifiersOf(e.state));
            if (!pressedButtons && pointerGrabbed) {
                XUngrabPointer(display, e.time);
                pointerGrabbed = false;
            }
            break;
        }
        case MotionNotify: {
            // Only the latest place of a run of moves matters.
            XEvent next;
            while (XPending(display) > 0) {
                XPeekEvent(display, &next);
                if (next.type != MotionNotify || next.xany.window != window) break;
                XNextEvent(display, &event);
            }
            const XMotionEvent& e = event.xmotion;
            callback->platformMouseMoved(CPoint(e.x, e.y),
                                         buttonsHeld(e.state) | modifiersOf(e.state));
            break;
        }
        case DestroyNotify:
            if (event.xdestroywindow.window == window) windowGone = true;
            break;
        default: break;
    }
}

void X11Frame::handleWhileModal(const XEvent& event, ModalWindow& modal) {
    if (event.xany.window == modal.id()) {
        modal.handle(event);
        return;
    }
    if (event.xany.window != window) return;
    // The editor's window keeps its picture; its input waits for the modal.
    if (event.type == Expose) {
        const XExposeEvent& e = event.xexpose;
        exposed = exposed.unionWith(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
        windowGone = true;
        modal.abandon();
    }
}

void X11Frame::runModal(ModalWindow& modal) {
    ++modalDepth;
    ++modalsRun;
    pressedButtons = 0;
    const int fd = ConnectionNumber(display);
    while (!modal.finished() && !lost) {
        bool idleNow = true;
        {
            ErrorTrap trap(display);
            while (!lost && !modal.finished() && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handleWhileModal(event, modal);
                idleNow = false;
            }
        }
        showExposed();
        if (modal.finished() || lost) break;
        // Redraws what changed meanwhile (the pressed look of the control).
        if (usable()) callback->platformUpdate();
        if (idleNow) modal.tick();
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, kModalPollMs);
    }
    // Our grab, if any, went with the modal's.
    pointerGrabbed = false;
    --modalDepth;
}

std::int32_t X11Frame::popupMenu(const PopupMenuRequest& request) {
    if (!usable() || request.entries.empty()) return -1;
    std::int32_t chosen = -1;
    {
        ErrorTrap trap(display);
        const drawn::MenuLayout layout = drawn::layoutMenu(request.entries);
        const CPoint wanted = x11::toRoot(display, window, request.topLeft);
        const CPoint where =
            drawn::keepOnScreen(wanted, layout.width, layout.height, DisplayWidth(display, screen),
                                DisplayHeight(display, screen));
        MenuWindow menu(*this, request, where);
        if (!menu.open()) return -1;
        runModal(menu);
        chosen = lost ? -1 : menu.choice();
    }
    return chosen;
}

bool X11Frame::runTextDialog(const TextDialogRequest& request) {
    if (lost) return false;
    ErrorTrap trap(display);
    TextDialogWindow dialog(*this, request, drawn::layoutTextDialog());
    if (!dialog.open()) return false;
    runModal(dialog);
    return true;
}

bool X11Frame::showMessage(const char* caption, const char* text) {
    if (lost) return false;
    ErrorTrap trap(display);
    MessageWindow box(*this, caption, drawn::layoutMessage(text));
    if (!box.open()) return false;
    runModal(box);
    return true;
}

}  // namespace

PlatformFrame* createNativePlatformFrame(void* parent, const CRect& size,
                                         PlatformFrameCallback* callback) {
    return X11Frame::create(static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), size,
                            callback);
}

}  // namespace qzgui
