// What the toolkit's X11 windows share: a trap for errors on our own
// connection, and showing a frame buffer drawn by the toolkit in a window.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"

namespace qzgui {
namespace x11 {

// While one is alive, X errors and a lost connection on display are recorded
// instead of reaching the host's handlers (whose defaults end the process).
// Errors on the host's own connections still go to the handlers it had
// installed, and those are the process's handlers again once no trap is
// alive. Any number of traps, on any threads, around our own calls.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true when an
    // error arrived since the trap was set (or since the last call).
    bool failed();

private:
    static int onError(Display* display, XErrorEvent* event);
    static int onIoError(Display* display);
    // Guards the list of traps, their error marks and the host's handlers.
    static std::mutex& trapLock();

    // Every trap alive, newest first, and the handlers the first one replaced.
    static ErrorTrap* traps;
    static XErrorHandler hostError;
    static XIOErrorHandler hostIoError;

    Display* display;
    ErrorTrap* next = nullptr;
    bool error = false;
};

// Marks the connection as lost instead of ending the process when the server
// goes away. Set once per connection we open.
void survive(Display* display, bool* lost);

// A window's contents kept in the server's pixel format: pixels of the
// toolkit's buffer are converted into it and put into the window.
class WindowImage {
public:
    WindowImage(Display* display, Visual* visual, int depth, CCoord width, CCoord height);
    ~WindowImage();
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    bool valid() const { return image != nullptr; }
    // Copies rect of source into the window at the same place.
    void show(Window window, GC gc, const PixelBuffer& source, const CRect& rect);

private:
    std::uint32_t convert(std::uint32_t rgb) const;

    Display* display;
    XImage* image = nullptr;
    std::vector<char> data;
    int shift[3] = {0, 0, 0};
    int bits[3] = {0, 0, 0};
    std::uint32_t extra = 0;  // bits that are no colour channel (alpha): all set
};

// True for the visuals WindowImage can fill (TrueColor, 15 bits and more).
bool usableVisual(const Visual* visual, int depth);

// The top-level window that contains window (itself when it is one); 0 when
// it cannot be found.
Window topLevelOf(Display* display, Window window);

// Where point of window lies on the screen.
CPoint toRoot(Display* display, Window window, const CPoint& point);

}  // namespace x11
}  // namespace qzgui
