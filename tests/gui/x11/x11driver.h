// A test host's side of the X server: top-level windows as a host makes them
// for an editor, synthetic input through XTest, and what the screen shows.
// Runs on its own connection, so it can drive a menu or dialog while the
// plug-in's modal loop holds the thread that idles the editor.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"

namespace x11test {

struct Geometry {
    Window window = 0;
    CCoord x = 0;  // on the screen
    CCoord y = 0;
    CCoord width = 0;
    CCoord height = 0;
};

class Driver {
public:
    Driver();  // needs DISPLAY; check ok()
    ~Driver();
    bool ok() const { return display != nullptr; }
    Display* connection() const { return display; }

    // A mapped top-level window at x, y on the screen, as a host gives an editor.
    Window createHostWindow(CCoord x, CCoord y, CCoord width, CCoord height);
    void destroyWindow(Window window);
    std::vector<Window> children(Window window);

    // Pointer and keys, in screen coordinates.
    void moveTo(CCoord x, CCoord y);
    void press(unsigned button = 1);
    void release(unsigned button = 1);
    void click(CCoord x, CCoord y, unsigned button = 1);
    // Press at the start, moves in steps to the end, release there.
    void drag(CCoord x0, CCoord y0, CCoord x1, CCoord y1, int steps = 8);
    void keyDown(KeySym key);
    void keyUp(KeySym key);
    void key(KeySym key);
    // Latin-1 text, with Shift where the keyboard map needs it.
    void type(const std::string& text);
    // Lets the server and the plug-in take in what was sent.
    void settle(int ms = 40);

    // Waits for a viewable menu window (override-redirect, top-level).
    bool waitForMenu(Geometry& menu, int timeoutMs = 5000);
    // Waits for a viewable top-level window with this title.
    bool waitForTitled(const std::string& title, Geometry& found, int timeoutMs = 5000);
    // Waits until window is gone or no longer viewable.
    bool waitGone(Window window, int timeoutMs = 5000);
    std::string titleOf(Window window);
    void sendCloseRequest(Window window);

    // The window's pixels as 0x00RRGGBB; empty when it cannot be read.
    qzgui::PixelBuffer grab(Window window, CCoord width, CCoord height);

private:
    bool findTopLevel(const std::function<bool(Window, const XWindowAttributes&)>& match,
                      Geometry& found);
    Display* display = nullptr;
};

// Runs script on a thread of its own (with driver) while this thread calls
// idle every few milliseconds, as a host's timer sends effEditIdle. Escape is
// pressed afterwards, so a failed script cannot leave a modal open.
void runWhileIdling(const std::function<void()>& idle, Driver& driver,
                    const std::function<void()>& script);

// Open descriptors of this process: a connection left open shows here.
int openDescriptors();

}  // namespace x11test
