// The editor's window on X11: a child of the host's window on a connection of
// our own, so the host's event loop never sees our events and we never see
// its. Events are delivered from the editor's idle, on the thread that opened
// the window.
#include "platform/gui/x11/x11frame.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <new>

namespace qzgui {
namespace x11 {
namespace {

constexpr long kFrameEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
constexpr int kModalPollMs = 25;
constexpr std::chrono::milliseconds kModalTick{25};
constexpr std::chrono::milliseconds kEditorIdle{50};  // 20 times a second, as hosts idle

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

}  // namespace

// A window whose contents the toolkit draws.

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
    } else if (gc) {
        // The server is gone, but the GC's memory is ours: Xlib sends
        // nothing on a lost connection and frees it.
        XFreeGC(display, gc);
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
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextTick = Clock::now() + kModalTick;
    Clock::time_point nextEditorIdle = Clock::now() + kEditorIdle;
    while (!modal.finished() && !lost) {
        {
            ErrorTrap trap(display);
            while (!lost && !modal.finished() && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handleWhileModal(event, modal);
            }
        }
        showExposed();
        if (modal.finished() || lost) break;
        const Clock::time_point now = Clock::now();
        if (usable()) {
            // The host's idle waits for us meanwhile: the editor goes on (its
            // meters move), and what changed is redrawn.
            if (now >= nextEditorIdle) {
                nextEditorIdle = now + kEditorIdle;
                callback->platformTimer();
            } else {
                callback->platformUpdate();
            }
        }
        if (now >= nextTick) {
            nextTick = now + kModalTick;
            modal.tick();
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, kModalPollMs);
    }
    // Our grab, if any, went with the modal's.
    pointerGrabbed = false;
    --modalDepth;
}

}  // namespace x11

PlatformFrame* createNativePlatformFrame(void* parent, const CRect& size,
                                         PlatformFrameCallback* callback) {
    return x11::X11Frame::create(static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)),
                                 size, callback);
}

}  // namespace qzgui
