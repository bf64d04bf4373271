#include "platform/gui/x11/x11support.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qzgui {
namespace x11 {

ErrorTrap* ErrorTrap::traps = nullptr;
XErrorHandler ErrorTrap::hostError = nullptr;
XIOErrorHandler ErrorTrap::hostIoError = nullptr;

namespace {

void markLost(Display*, void* lost) {
    if (lost) *static_cast<bool*>(lost) = true;
}

bool littleEndianHost() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Splits a mask into position and width: 0xf800 gives shift 11 and 5 bits. A zero mask has to
// return early, as the first loop would never find a set bit.
void channelOf(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1ul)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1ul) {
        mask >>= 1;
        ++bits;
    }
}

}  // namespace

// Our handlers are installed while any trap is alive, on any thread, and
// the host's are put back when the last one ends: never later than the
// editor's last call, so none of ours is left behind when the host unloads
// the module. Traps on one connection nest on its one thread; the newest
// trap of a connection is found first.
ErrorTrap::ErrorTrap(Display* display) : display(display) {
    std::lock_guard<std::mutex> hold(trapLock());
    if (!traps) {
        hostError = XSetErrorHandler(&ErrorTrap::onError);
        hostIoError = XSetIOErrorHandler(&ErrorTrap::onIoError);
    }
    next = traps;
    traps = this;
}

ErrorTrap::~ErrorTrap() {
    // Errors our requests caused arrive later: collect them while trapped.
    // Outside the lock, as the handler takes it.
    if (display) XSync(display, False);
    std::lock_guard<std::mutex> hold(trapLock());
    for (ErrorTrap** t = &traps; *t; t = &(*t)->next) {
        if (*t == this) {
            *t = next;
            break;
        }
    }
    if (traps) return;
    // A host that set handlers of its own meanwhile keeps them.
    const XErrorHandler current = XSetErrorHandler(hostError);
    if (current != &ErrorTrap::onError) XSetErrorHandler(current);
    const XIOErrorHandler currentIo = XSetIOErrorHandler(hostIoError);
    if (currentIo != &ErrorTrap::onIoError) XSetIOErrorHandler(currentIo);
    hostError = nullptr;
    hostIoError = nullptr;
}

bool ErrorTrap::failed() {
    if (display) XSync(display, False);
    std::lock_guard<std::mutex> hold(trapLock());
    const bool result = error;
    error = false;
    return result;
}

std::mutex& ErrorTrap::trapLock() {
    static std::mutex lock;
    return lock;
}

int ErrorTrap::onError(Display* display, XErrorEvent* event) {
    XErrorHandler host = nullptr;
    {
        std::lock_guard<std::mutex> hold(trapLock());
        for (ErrorTrap* t = traps; t; t = t->next) {
            if (t->display == display) {
                t->error = true;
                return 0;
            }
        }
        host = hostError;
    }
    // Another connection's (the host's): its own handler, outside our lock.
    if (host && host != &ErrorTrap::onError) return host(display, event);
    return 0;
}

int ErrorTrap::onIoError(Display* display) {
    XIOErrorHandler host = nullptr;
    {
        std::lock_guard<std::mutex> hold(trapLock());
        for (ErrorTrap* t = traps; t; t = t->next) {
            // Ours: the exit handler set by survive() marks the connection lost.
            if (t->display == display) return 0;
        }
        host = hostIoError;
    }
    if (host && host != &ErrorTrap::onIoError) return host(display);
    return 0;
}

// Xlib keeps the pointer, so the flag must live as long as the connection.
void survive(Display* display, bool* lost) {
    XSetIOErrorExitHandler(display, &markLost, lost);
}

bool usableVisual(const Visual* visual, int depth) {
    return visual && visual->c_class == TrueColor && depth >= 15 && visual->red_mask &&
           visual->green_mask && visual->blue_mask;
}

WindowImage::WindowImage(Display* display, Visual* visual, int depth, CCoord width, CCoord height)
    : display(display) {
    if (!usableVisual(visual, depth) || width <= 0 || height <= 0) return;
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) return;
    // Filled in our own byte order; Xlib swaps for the server when it must.
    image->byte_order = littleEndianHost() ? LSBFirst : MSBFirst;
    // Called again after the change of byte order, because it selects the pixel functions that fit
    // the image's fields.
    if (!XInitImage(image)) {
        XDestroyImage(image);
        image = nullptr;
        return;
    }
    data.assign(static_cast<std::size_t>(image->bytes_per_line) * height, 0);
    image->data = data.data();
    channelOf(visual->red_mask, shift[0], bits[0]);
    channelOf(visual->green_mask, shift[1], bits[1]);
    channelOf(visual->blue_mask, shift[2], bits[2]);
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Depth 32 with three
    // 8-bit channels in the low 24 bits leaves extra at 0xff000000; depth 24 leaves 0.
    const std::uint32_t depthMask = depth >= 32 ? 0xffffffffu : ((std::uint32_t{1} << depth) - 1u);
    extra = depthMask &
            ~static_cast<std::uint32_t>(visual->red_mask | visual->green_mask | visual->blue_mask);
}

WindowImage::~WindowImage() {
    if (!image) return;
    image->data = nullptr;  // the vector owns it
    XDestroyImage(image);
}

// Scales each 8-bit channel to the visual's width. In a 5-6-5 layout 0xff8040 becomes 0xf800,
// 0x0400 and 0x0008, together 0xfc08; a 10-bit channel is shifted up by 2 instead.
std::uint32_t WindowImage::convert(std::uint32_t rgb) const {
    std::uint32_t out = extra;
    for (int c = 0; c < 3; ++c) {
        std::uint32_t v = (rgb >> (16 - 8 * c)) & 0xffu;
        v = bits[c] <= 8 ? v >> (8 - bits[c]) : v << (bits[c] - 8);
        out |= v << shift[c];
    }
    return out;
}

void WindowImage::show(Window window, GC gc, const PixelBuffer& source, const CRect& rect) {
    if (!image) return;
    // Clipped to both the source and the image, so neither is read or written past its end.
    const CRect r =
        rect.intersection(source.bounds()).intersection(CRect(0, 0, image->width, image->height));
    if (r.isEmpty()) return;
    // The usual 24-bit TrueColor layout is the toolkit's own 0x00RRGGBB.
    const bool same = image->bits_per_pixel == 32 && shift[0] == 16 && shift[1] == 8 &&
                      shift[2] == 0 && bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && !extra;
    for (CCoord y = r.top; y < r.bottom; ++y) {
        if (same) {
            // The two row lengths are separate: the image's counts bytes and may include padding,
            // the source's counts pixels.
            std::memcpy(image->data + static_cast<std::size_t>(y) * image->bytes_per_line +
                            static_cast<std::size_t>(r.left) * 4,
                        &source.pixels[static_cast<std::size_t>(y) * source.width + r.left],
                        static_cast<std::size_t>(r.width()) * 4);
        } else if (image->bits_per_pixel == 32) {
            char* row = image->data + static_cast<std::size_t>(y) * image->bytes_per_line;
            for (CCoord x = r.left; x < r.right; ++x) {
                const std::uint32_t p = convert(source.at(x, y));
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &p, 4);
            }
        } else {
            for (CCoord x = r.left; x < r.right; ++x)
                XPutPixel(image, x, y, convert(source.at(x, y)));
        }
    }
    XPutImage(display, window, gc, image, r.left, r.top, r.left, r.top,
              static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
}

// Climbs from parent to parent until the next one is the root. The limit of 64 steps bounds the
// number of round trips to the server.
Window topLevelOf(Display* display, Window window) {
    Window current = window;
    for (int depth = 0; depth < 64 && current; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || !parent) return current;
        current = parent;
    }
    return 0;
}

CPoint toRoot(Display* display, Window window, const CPoint& point) {
    int x = point.h, y = point.v;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), point.h, point.v, &x, &y,
                          &child);
    return CPoint(x, y);
}

}  // namespace x11
}  // namespace qzgui
