// Menus, the text dialog and message boxes of the X11 backend: windows of
// ours drawn by the toolkit, each run by the frame's modal loop until it ends.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gui/x11/drawnpopups.h"
#include "platform/gui/x11/x11frame.h"

namespace qzgui {
namespace x11 {
namespace {

// ClientMessage needs no mask, so the close box works without one here. StructureNotifyMask brings
// MapNotify, on which the dialog takes the focus, and DestroyNotify, which ends it.
constexpr long kDialogEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | KeyPressMask | StructureNotifyMask |
                               FocusChangeMask;
constexpr int kCaretBlinkTicks = 20;  // ticks of 25 ms: half a second
// Pixels on either axis, compared with a strict greater-than: 4 still counts as a plain click, 5
// makes it a drag.
constexpr CCoord kDragSlop = 4;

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
            // Latin-1 codes from 0x80 to 0xff take two bytes in UTF-8: 0xe9 gives 0xc3 (0xc0 with
            // the top two bits, 3) and 0xa9 (0x80 with the low six, 0x29).
            utf8.push_back(static_cast<char>(0xc0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    XChangeProperty(d, w.window, frame.atom("_NET_WM_NAME"), frame.atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    // Asks the window manager to send a ClientMessage when the user closes the window, which
    // isCloseRequest() recognises. Without it the window manager may cut the whole connection
    // instead.
    Atom protocols[] = {frame.atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(d, w.window, protocols, 1);
    // The host's window may be nested in others, while window managers deal with top-level
    // windows. When the lookup fails it yields 0 and the hint is left out.
    if (const Window owner = x11::topLevelOf(d, frame.hostWindow()))
        XSetTransientForHint(d, w.window, owner);
    // Format 32 data goes to Xlib as an array of C longs, even where a long has 64 bits, and Atom
    // has that size.
    Atom type = frame.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(d, w.window, frame.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    // Written directly because the window is not mapped yet: the window manager reads the initial
    // state at mapping. Later changes would have to go through a message to the root window.
    Atom modal = frame.atom("_NET_WM_STATE_MODAL");
    XChangeProperty(d, w.window, frame.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&modal), 1);

    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        // Equal minimum and maximum sizes are what keep the user from resizing the window. The
        // position is read back from the window itself, with 0, 0 as the fallback.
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
        // Writable arrays because the hint's fields are plain char pointers. XSetClassHint copies
        // the text into a property and XFree releases just the structure, so locals are enough.
        char name[] = "qz-deesser";
        char className[] = "QZDeEsser";
        klass->res_name = name;
        klass->res_class = className;
        XSetClassHint(d, w.window, klass);
        XFree(klass);
    }
}

// On a 1920 by 1080 screen a 400 by 200 window is aimed at 760, 440. A window larger than the
// screen gives a negative start, which also goes through keepOnScreen().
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
    // The trap's destructor syncs with the server, so a refusal is recorded in this trap and does
    // not count as a failure in the one the caller holds.
    ErrorTrap trap(display);  // refused while the window is not viewable yet
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

// --------------------------------------------------------------- pop-up menu

class MenuWindow : public ModalWindow {
public:
    // The event mask leaves out pointer and key events: they reach the menu through the grabs made
    // in open().
    MenuWindow(X11Frame& frame, const PopupMenuRequest& request, const CPoint& where)
        : request(request),
          layout(drawn::layoutMenu(request.entries)),
          window(frame, layout.width, layout.height, where, true,
                 ExposureMask | StructureNotifyMask) {}

    // Draws first, then maps, then grabs: a grab is refused while the window is not viewable, so
    // it cannot come before the mapping. popupMenu() enters the modal loop only when this returns
    // true.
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
        // The position is relative to the menu's window, like those of later events, so
        // noteMotion() can compare them. With the pointer on another screen the call returns
        // False, and then the first release may choose at once.
        if (XQueryPointer(d, window.window, &root, &child, &rx, &ry, &x, &y, &mask)) {
            awaitingFirstRelease = (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
            openedAt = CPoint(x, y);
        }
        // Until the menu closes every click and key is ours, also outside it.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // The grab can fail for a moment, because the window is not viewable yet or another
            // client holds the pointer, so it is tried up to 20 times, sleeping 10 ms after each
            // failure. With owner_events False the positions stay relative to the menu's window,
            // which lets inside() recognise a click elsewhere.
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

    // The window member is still alive in this body, so its display can be used; it is destroyed
    // afterwards.
    ~MenuWindow() override {
        XUngrabPointer(window.display, CurrentTime);
        XUngrabKeyboard(window.display, CurrentTime);
    }

    Window id() const override { return window.window; }
    bool finished() const override { return done; }
    void abandon() override { done = true; }
    // Stays -1 when the menu ends by Escape, a click elsewhere or abandon(): those set done and
    // leave chosen alone.
    std::int32_t choice() const { return chosen; }

    void handle(const XEvent& e) override {
        switch (e.type) {
            // The drawn menu is still in the buffer, so an exposed window needs a copy and no new
            // drawing.
            case Expose: window.show(); break;
            case MotionNotify: {
                const CPoint p(e.xmotion.x, e.xmotion.y);
                noteMotion(p);
                // A negative entry means none is highlighted, so moving off the entries clears the
                // highlight.
                highlight(drawn::entryAt(layout, request.entries, p));
                break;
            }
            case ButtonPress: {
                // The wheel arrives as button events too; skipping them keeps scrolling from
                // closing the menu or choosing.
                if (isWheel(e.xbutton.button)) break;
                const CPoint p(e.xbutton.x, e.xbutton.y);
                if (!inside(p)) {
                    done = true;  // a click elsewhere closes the menu without a choice
                    break;
                }
                // A fresh press inside means the opening click is over, so its release may choose
                // even if the pointer has not moved.
                awaitingFirstRelease = false;
                break;
            }
            case ButtonRelease: {
                if (isWheel(e.xbutton.button)) break;
                const CPoint p(e.xbutton.x, e.xbutton.y);
                noteMotion(p);
                // With the menu opened by a press at 10, 10, a release at 12, 11 leaves it up,
                // while one at 12, 40 counts as a drag and goes on to choose.
                if (awaitingFirstRelease) {
                    awaitingFirstRelease = false;
                    if (!moved) break;  // a plain click opened the menu: it stays
                }
                const std::int32_t entry = drawn::entryAt(layout, request.entries, p);
                // A release inside the menu that hits no entry leaves it open; one outside closes
                // it.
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
        // moved is not reset, so a pointer that went away and came back still counts as dragged.
        if (std::abs(p.h - openedAt.h) > kDragSlop || std::abs(p.v - openedAt.v) > kDragSlop)
            moved = true;
    }

    void key(const XEvent& e) {
        // A copy, because XLookupKeysym takes a pointer to a non-const event. Index 0 gives the
        // key's unshifted symbol, so modifiers make no difference.
        XKeyEvent k = e.xkey;
        const KeySym sym = XLookupKeysym(&k, 0);
        switch (sym) {
            case XK_Escape: done = true; break;
            // The arrows go on from the entry the pointer last highlighted, as both share the same
            // field.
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
        // Motion events come in streams; without this check each one within the same entry would
        // draw the menu again.
        if (entry == highlighted) return;
        highlighted = entry;
        redraw(true);
    }

    // open() passes false because the window is not mapped yet; the first Expose then copies the
    // buffer.
    void redraw(bool show) {
        drawn::drawMenu(window.context, layout, request, highlighted);
        if (show) window.show();
    }

    // Held by reference, so the request must outlive the menu, as it does in popupMenu().
    const PopupMenuRequest& request;
    // Must stay declared before window: members are initialised in this order and window takes its
    // size from the layout.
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
    // Sets the dialog's properties while the window is still unmapped. Drawing has to wait for
    // open(), since draw() is pure virtual and the derived part does not exist yet.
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

    // A press arms a button, motion shows it pressed only while the pointer is over it, and the
    // release activates it only there. Dragging off and letting go therefore cancels the click,
    // while dragging back first still performs it.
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
                // Both states are cleared before activate(), so the button is drawn released
                // before the command runs.
                armed = 0;
                setPressed(0);
                if (buttonAt(CPoint(e.xbutton.x, e.xbutton.y)) == command) activate(command);
                break;
            }
            case KeyPress: {
                // A copy, because the lookup functions that key() calls need a non-const event.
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
    // An implementation ends the dialog by setting done; leaving it false keeps the modal loop
    // running.
    virtual void activate(std::int32_t command) = 0;
    virtual void closeBox() = 0;
    virtual void key(XKeyEvent& key) = 0;
    virtual void draw() = 0;

    void redraw() {
        draw();
        window.show();
    }
    // Redraws on a change only, so dragging within one button costs nothing.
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
          layout(layout) {
        field.maxChars = request.maxChars;
    }

    // The caret changes state on each 20th call, so a full blink takes 40 ticks, one second.
    void tick() override {
        if (++ticks < kCaretBlinkTicks) return;
        ticks = 0;
        caretShown = !caretShown;
        redraw();
    }

protected:
    std::int32_t buttonAt(const CPoint& p) const override {
        // 0 stands for no button, so both ids must differ from 0 for the mouse to reach them.
        if (layout.ok.pointInside(p)) return request.okId;
        if (layout.cancel.pointInside(p)) return request.cancelId;
        return 0;
    }

    // With a callback, its result decides: false for OK keeps the dialog open, for instance to
    // correct the text. Cancel closes it whatever the callback returns. Without a callback, OK and
    // Cancel both close.
    void activate(std::int32_t command) override {
        const bool ends = request.command ? request.command(command, field.text.c_str())
                                          : command == request.okId;
        if (ends || command == request.cancelId) done = true;
    }

    // Takes the same path as the Cancel button, so the callback hears of it too.
    void closeBox() override { activate(request.cancelId); }

    void key(XKeyEvent& k) override {
        char typed[32];
        KeySym sym = NoSymbol;
        // Gives both the symbol and the typed bytes, with modifiers applied. The bytes are not
        // terminated, hence the count n. With Num Lock on, a keypad key yields a digit symbol and
        // reaches the default case as text.
        const int n = XLookupString(&k, typed, sizeof typed, &sym, nullptr);
        switch (sym) {
            case XK_Return:
            case XK_KP_Enter: activate(request.okId); return;
            case XK_Escape: activate(request.cancelId); return;
            case XK_BackSpace: field.backspace(); break;
            case XK_Delete:
            case XK_KP_Delete: field.erase(); break;
            case XK_Left:
            case XK_KP_Left: field.move(Move::Left); break;
            case XK_Right:
            case XK_KP_Right: field.move(Move::Right); break;
            case XK_Home:
            case XK_KP_Home: field.move(Move::Home); break;
            case XK_End:
            case XK_KP_End: field.move(Move::End); break;
            default: {
                bool changed = false;
                // The compound assignment calls type() for each byte even after one was accepted.
                // Keys without text, such as Shift, give n = 0 and return without disturbing the
                // blink.
                for (int i = 0; i < n; ++i)
                    changed |= field.type(static_cast<unsigned char>(typed[i]));
                if (!changed) return;
            }
        }
        // Restarts the blink with the caret visible, so it does not vanish while the user edits.
        caretShown = true;
        ticks = 0;
        redraw();
    }

    void draw() override {
        drawn::drawTextDialog(window.context, layout, request, field, pressed, caretShown);
    }

private:
    using Move = drawn::TextField::Move;

    // Held by reference: the request and its callback must last until the dialog is gone.
    const TextDialogRequest& request;
    drawn::TextDialogLayout layout;
    drawn::TextField field;
    bool caretShown = true;
    int ticks = 0;
};

class MessageWindow : public DialogWindow {
public:
    MessageWindow(X11Frame& frame, const char* caption, const drawn::MessageLayout& layout)
        : DialogWindow(frame, layout.width, layout.height, caption), layout(layout) {}

protected:
    // The single button gets command 1, which activate() ignores because there is nothing to tell
    // apart.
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

}  // namespace

// The result is -1 for an empty menu, a window that could not open, a lost connection or no
// choice. The layout is worked out here as well as in MenuWindow, because the position has to be
// known before the window is made.
std::int32_t X11Frame::popupMenu(const PopupMenuRequest& request) {
    if (!usable() || request.entries.empty()) return -1;
    std::int32_t chosen = -1;
    {
        // Declared before the menu and so destroyed after it: errors from releasing the grabs and
        // destroying the window still fall into the trap.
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

// True means that the dialog was shown, not that OK was pressed; the user's answer goes out
// through request.command.
bool X11Frame::runTextDialog(const TextDialogRequest& request) {
    if (lost) return false;
    ErrorTrap trap(display);
    TextDialogWindow dialog(*this, request, drawn::layoutTextDialog());
    if (!dialog.open()) return false;
    runModal(dialog);
    return true;
}

// Returns after the box has ended; false means it could not be shown.
bool X11Frame::showMessage(const char* caption, const char* text) {
    if (lost) return false;
    ErrorTrap trap(display);
    MessageWindow box(*this, caption, drawn::layoutMessage(text));
    if (!box.open()) return false;
    runModal(box);
    return true;
}

}  // namespace x11
}  // namespace qzgui
