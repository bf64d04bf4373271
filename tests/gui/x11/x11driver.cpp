/*
 * Feeds fake pointer and key events to the X server through XTest and reads back what happened
 * from the window tree, window attributes and pixels. Gestures such as click, drag and type are
 * built from single moves, presses and key strokes, with settle between them so the receiver can
 * react. The wait functions poll every 10 ms and return false on timeout. The methods share the
 * connection opened by the constructor, so check ok() before using them.
 */
#include "x11driver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace x11test {
namespace {

// Windows vanish while we look at them: errors on our connection are expected.
int ignoreErrors(Display*, XErrorEvent*) {
    // Returning at all is what matters: Xlib's default handler ends the process. The failed
    // request then shows up as a zero or null result, which the callers test.
    return 0;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Scales one colour channel of a pixel to 0..255, whatever its width in the visual. With mask
// 0xf800 and pixel 0x8000, shift becomes 11, mask 31 and value 16, giving 16 * 255 / 31 = 131. A
// zero mask must return early, since the loop would never find a set bit.
int channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1ul)) {
        mask >>= 1;
        ++shift;
    }
    const unsigned long value = (pixel >> shift) & mask;
    return static_cast<int>(value * 255ul / mask);
}

}  // namespace

Driver::Driver() {
    // Must come before other Xlib calls, because runWhileIdling uses this connection from a second
    // thread.
    XInitThreads();
    display = XOpenDisplay(nullptr);
    // The handler is process-wide, so it also covers other connections made through the same Xlib.
    if (display) XSetErrorHandler(&ignoreErrors);
}

Driver::~Driver() {
    if (display) XCloseDisplay(display);
}

Window Driver::createHostWindow(CCoord x, CCoord y, CCoord width, CCoord height) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(display, screen);
    a.event_mask = StructureNotifyMask;
    const Window w =
        XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask, &a);
    XStoreName(display, w, "test host");
    XMapWindow(display, w);
    // Mapping is asynchronous. Other structure events for this window are read and dropped until
    // MapNotify arrives, so the caller gets a window that is already mapped.
    for (XEvent e;;) {
        XWindowEvent(display, w, StructureNotifyMask, &e);
        if (e.type == MapNotify) break;
    }
    return w;
}

void Driver::destroyWindow(Window window) {
    XDestroyWindow(display, window);
    XSync(display, False);
}

std::vector<Window> Driver::children(Window window) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    if (XQueryTree(display, window, &root, &parent, &list, &n)) {
        out.assign(list, list + n);
        if (list) XFree(list);
    }
    return out;
}

void Driver::moveTo(CCoord x, CCoord y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void Driver::press(unsigned button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
}

void Driver::release(unsigned button) {
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void Driver::click(CCoord x, CCoord y, unsigned button) {
    moveTo(x, y);
    settle(20);
    press(button);
    settle(20);
    release(button);
    settle();
}

void Driver::drag(CCoord x0, CCoord y0, CCoord x1, CCoord y1, int steps) {
    moveTo(x0, y0);
    settle(20);
    press();
    settle(20);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end point: from 10
        // to 50 in 8 steps, x is 15, 20 and so on up to 50.
        moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        settle(10);
    }
    settle(20);
    release();
    settle();
}

void Driver::keyDown(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    // Code 0 means no key carries this keysym, so nothing is sent; keyUp skips the same keysyms.
    if (code) XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
}

void Driver::keyUp(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code) XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void Driver::key(KeySym key) {
    keyDown(key);
    keyUp(key);
    settle(10);
}

void Driver::type(const std::string& text) {
    for (const char c : text) {
        const KeySym sym = static_cast<unsigned char>(c);  // Latin-1 keysyms are the codes
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (!code) continue;
        // The key's first level is what it types without Shift. For 'A' that is 'a', which
        // differs, so Shift is held around the stroke. Characters with no key are skipped above.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
        if (shifted) keyDown(XK_Shift_L);
        key(sym);
        if (shifted) keyUp(XK_Shift_L);
    }
    settle();
}

void Driver::settle(int ms) {
    // XSync only proves that the server has handled our requests; the sleep gives other clients
    // time to act on the resulting events.
    XSync(display, False);
    sleepMs(ms);
}

bool Driver::findTopLevel(const std::function<bool(Window, const XWindowAttributes&)>& match,
                          Geometry& found) {
    for (Window w : children(DefaultRootWindow(display))) {
        XWindowAttributes a;
        // The call must be tested first, since a is not filled in when the window has already
        // vanished.
        if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable) continue;
        if (!match(w, a)) continue;
        // These windows are direct children of the root, so x and y are already screen
        // coordinates.
        found = Geometry{w, a.x, a.y, a.width, a.height};
        return true;
    }
    return false;
}

bool Driver::waitForMenu(Geometry& menu, int timeoutMs) {
    // Only the sleeps are counted, so the real wait can exceed timeoutMs. A timeout of 0 returns
    // false without looking.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        // Shown, so not input-only: Wine's window that confines the pointer is one.
        if (findTopLevel(
                [](Window, const XWindowAttributes& a) {
                    return a.override_redirect && a.c_class == InputOutput;
                },
                menu)) {
            settle(30);  // grabbed and drawn
            return true;
        }
        sleepMs(10);
    }
    return false;
}

std::string Driver::titleOf(Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

bool Driver::waitForTitled(const std::string& title, Geometry& found, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (findTopLevel([&](Window w, const XWindowAttributes&) { return titleOf(w) == title; },
                         found)) {
            settle(60);  // focused and drawn
            return true;
        }
        sleepMs(10);
    }
    return false;
}

bool Driver::waitGone(Window window, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return true;
        sleepMs(10);
    }
    return false;
}

void Driver::sendCloseRequest(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &e);
    settle();
}

qzgui::PixelBuffer Driver::grab(Window window, CCoord width, CCoord height) {
    qzgui::PixelBuffer out;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // XGetImage fails, for example, when the window is unmapped or the area reaches outside it.
    if (!image) return out;
    out.resize(width, height);
    for (CCoord y = 0; y < height; ++y)
        for (CCoord x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.at(x, y) = qzgui::packRgb(static_cast<unsigned char>(channel(p, image->red_mask)),
                                          static_cast<unsigned char>(channel(p, image->green_mask)),
                                          static_cast<unsigned char>(channel(p, image->blue_mask)));
        }
    XDestroyImage(image);
    return out;
}

// The script gets its own thread because idle may block in a modal loop that only the script's
// input can end.
void runWhileIdling(const std::function<void()>& idle, Driver& driver,
                    const std::function<void()>& script) {
    std::atomic<bool> done{false};
    std::thread driving([&] {
        script();
        // Whatever the script left open closes without a choice.
        driver.key(XK_Escape);
        driver.settle(50);
        driver.key(XK_Escape);
        driver.settle(50);
        // Set last, so idle keeps running while the Escape presses are handled.
        done = true;
    });
    while (!done) {
        idle();
        sleepMs(5);
    }
    // The thread refers to locals of this function, so it must end before they do.
    driving.join();
    // Whatever the server sent last reaches the editor.
    for (int i = 0; i < 10; ++i) {
        idle();
        sleepMs(5);
    }
}

int openDescriptors() {
    // The count includes the "." and ".." entries and the descriptor opendir itself uses, so
    // compare two calls instead of reading one as an exact number.
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

}  // namespace x11test
