// The offscreen backend: a host window that is no OS window. Pass
// parentWindow() where a frame (or an editor's open) expects the host's
// window, and the frame draws offscreen and takes its events and pop-up menu
// answers from here. One frame at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/cgraphics.h"
#include "platform/gui/platformframe.h"

class CFrame;
class CFrameOwner;

namespace qzgui {

class HeadlessWindow : private VirtualParent {
public:
    HeadlessWindow();
    ~HeadlessWindow() override;

    void* parentWindow() { return this; }
    bool hasFrame() const { return callback != nullptr; }

    // Mouse events in frame coordinates. buttons names the buttons held and the
    // modifier keys (kLButton | kControl, ...).
    void mouseDown(CCoord x, CCoord y, CButtonState buttons = kLButton);
    void mouseMove(CCoord x, CCoord y, CButtonState buttons = kLButton);
    void mouseUp(CCoord x, CCoord y, CButtonState buttons = kLButton);
    void click(CCoord x, CCoord y, CButtonState buttons = kLButton);
    // Down at the start, steps moves to the end, up there.
    void drag(CCoord x0, CCoord y0, CCoord x1, CCoord y1, CButtonState buttons = kLButton,
              int steps = 4);
    bool wheel(CCoord x, CCoord y, float distance, CButtonState buttons = 0);
    bool keyDown(const CKeyCode& key);

    // The idle pump: the handler when one is set (e.g. the editor's idle), else
    // the frame's own redraw of what is dirty.
    void setIdleHandler(std::function<void()> handler) { idleHandler = std::move(handler); }
    void idle(int times = 1);

    // Answers for the next pop-up menus, in order: an entry index, or -1 to
    // dismiss. Without an answer a menu is dismissed.
    void answerPopup(std::int32_t index) { answers.push_back(Answer{index, std::string(), false}); }
    // The first entry with exactly this text (dismissed when there is none).
    void answerPopup(const std::string& text) { answers.push_back(Answer{-1, text, true}); }
    const std::vector<PopupMenuRequest>& popupsShown() const { return popups; }
    // The frame's pixels as they were when each menu opened.
    const std::vector<PixelBuffer>& pixelsAtPopup() const { return popupPixels; }
    // Areas the frame asked to have shown, in order.
    const std::vector<CRect>& blits() const { return shown; }
    void clearBlits() { shown.clear(); }

    // The frame's pixels; an empty buffer without a frame.
    const PixelBuffer& pixels() const;
    std::uint32_t pixel(CCoord x, CCoord y) const;
    // FNV-1a over the pixels of rect (the whole frame by default).
    std::uint64_t checksum() const;
    std::uint64_t checksum(const CRect& rect) const;
    bool writePng(const std::string& path) const;

private:
    class Backend;
    struct Answer {
        std::int32_t index;
        std::string text;
        bool byText;
    };

    PlatformFrame* createPlatformFrame(const CRect& size, PlatformFrameCallback* callback) override;
    std::int32_t nextAnswer(const PopupMenuRequest& request);

    Backend* backend = nullptr;
    PlatformFrameCallback* callback = nullptr;
    std::function<void()> idleHandler;
    std::deque<Answer> answers;
    std::vector<PopupMenuRequest> popups;
    std::vector<PixelBuffer> popupPixels;
    std::vector<CRect> shown;
    PixelBuffer empty;
};

// An offscreen frame of any size on its own headless window.
struct OffscreenFrame {
    OffscreenFrame(CCoord width, CCoord height, CFrameOwner* owner = nullptr);
    ~OffscreenFrame();
    CFrame* operator->() const { return frame; }

    HeadlessWindow window;
    CFrame* frame;
};

// FNV-1a over the pixels of rect in buffer.
std::uint64_t checksum(const PixelBuffer& buffer, const CRect& rect);

}  // namespace qzgui
