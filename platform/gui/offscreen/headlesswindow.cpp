/*
 * Stands in for a host window: input calls are forwarded to the attached frame's callback, while
 * blits and pop-up menus coming back are recorded. Constructing the window registers its own
 * address as a virtual parent, which is how a frame created with that address reaches
 * createPlatformFrame. Window and backend point at each other, and whichever is destroyed first
 * clears the other's pointer. Without a frame, input is ignored and pixels() is empty.
 */
#include "platform/gui/offscreen/headlesswindow.h"

#include "platform/gui/cframe.h"
#include "platform/gui/offscreen/png.h"

namespace qzgui {

class HeadlessWindow::Backend : public PlatformFrame {
public:
    explicit Backend(HeadlessWindow* window) : window(window) {}
    ~Backend() override {
        if (!window) return;
        // Clearing callback also lets the window accept another frame.
        window->callback = nullptr;
        window->backend = nullptr;
    }

    void invalidRect(const CRect& rect) override {
        if (window) window->shown.push_back(rect);
    }
    std::int32_t popupMenu(const PopupMenuRequest& request) override {
        return window ? window->nextAnswer(request) : -1;
    }

    // The window went away before the frame.
    HeadlessWindow* window;
};

HeadlessWindow::HeadlessWindow() {
    registerVirtualParent(this, this);
}

HeadlessWindow::~HeadlessWindow() {
    unregisterVirtualParent(this);
    if (backend) backend->window = nullptr;
}

PlatformFrame* HeadlessWindow::createPlatformFrame(const CRect&, PlatformFrameCallback* cb) {
    if (callback) return nullptr;  // one frame at a time
    callback = cb;
    backend = new Backend(this);
    return backend;
}

std::int32_t HeadlessWindow::nextAnswer(const PopupMenuRequest& request) {
    // Request and pixels are stored together, even for a menu that is then dismissed, so the same
    // index in both lists means the same menu.
    popups.push_back(request);
    popupPixels.push_back(pixels());
    if (answers.empty()) return -1;
    // Copied, because pop_front destroys the queued element.
    const Answer answer = answers.front();
    answers.pop_front();
    // A numeric answer is passed on without comparing it with the number of entries.
    if (!answer.byText) return answer.index;
    for (std::size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == answer.text) return static_cast<std::int32_t>(i);
    return -1;
}

void HeadlessWindow::mouseDown(CCoord x, CCoord y, CButtonState buttons) {
    if (callback) callback->platformMouseDown(CPoint(x, y), buttons);
}

void HeadlessWindow::mouseMove(CCoord x, CCoord y, CButtonState buttons) {
    if (callback) callback->platformMouseMoved(CPoint(x, y), buttons);
}

void HeadlessWindow::mouseUp(CCoord x, CCoord y, CButtonState buttons) {
    if (callback) callback->platformMouseUp(CPoint(x, y), buttons);
}

void HeadlessWindow::click(CCoord x, CCoord y, CButtonState buttons) {
    mouseDown(x, y, buttons);
    mouseUp(x, y, buttons);
}

void HeadlessWindow::drag(CCoord x0, CCoord y0, CCoord x1, CCoord y1, CButtonState buttons,
                          int steps) {
    if (steps < 1) steps = 1;
    mouseDown(x0, y0, buttons);
    // Multiplying before dividing makes the last move land exactly on the end point: from 0 to 40
    // in 4 steps the moves go to 10, 20, 30 and 40.
    for (int i = 1; i <= steps; ++i)
        mouseMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, buttons);
    mouseUp(x1, y1, buttons);
}

bool HeadlessWindow::wheel(CCoord x, CCoord y, float distance, CButtonState buttons) {
    return callback && callback->platformWheel(CPoint(x, y), distance, buttons);
}

bool HeadlessWindow::keyDown(const CKeyCode& key) {
    return callback && callback->platformKeyDown(key);
}

void HeadlessWindow::idle(int times) {
    for (int i = 0; i < times; ++i) {
        // Handler and callback are looked up again each round, since a round may change them.
        if (idleHandler)
            idleHandler();
        else if (callback)
            callback->platformUpdate();
    }
}

const PixelBuffer& HeadlessWindow::pixels() const {
    return callback ? callback->platformPixels() : empty;
}

std::uint32_t HeadlessWindow::pixel(CCoord x, CCoord y) const {
    const PixelBuffer& p = pixels();
    // Outside the buffer the answer is 0, the same as for a black pixel.
    return p.bounds().pointInside(CPoint(x, y)) ? p.at(x, y) : 0;
}

std::uint64_t HeadlessWindow::checksum() const {
    return qzgui::checksum(pixels(), pixels().bounds());
}

std::uint64_t HeadlessWindow::checksum(const CRect& rect) const {
    return qzgui::checksum(pixels(), rect);
}

bool HeadlessWindow::writePng(const std::string& path) const {
    return qzgui::writePng(pixels(), path);
}

std::uint64_t checksum(const PixelBuffer& buffer, const CRect& rect) {
    // Clipping keeps at() within the buffer; when nothing is left, the starting hash is returned.
    const CRect r = rect.intersection(buffer.bounds());
    std::uint64_t hash = 1469598103934665603ull;
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x) {
            const std::uint32_t p = buffer.at(x, y);
            // Bytes are taken from the lowest up by shifting, so the result does not depend on the
            // machine's byte order.
            for (int shift = 0; shift < 32; shift += 8) {
                hash ^= (p >> shift) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

// window is declared before frame, so it is already registered when the frame asks for its
// backend.
OffscreenFrame::OffscreenFrame(CCoord width, CCoord height, CFrameOwner* owner)
    : frame(new CFrame(CRect(0, 0, width, height), window.parentWindow(), owner)) {}

OffscreenFrame::~OffscreenFrame() {
    // Members are destroyed after this body, so the frame goes while its window still exists.
    delete frame;
}

}  // namespace qzgui
