// The seam to a window system. A backend (x11/, win32/, or the offscreen one
// in offscreen/) creates the window, shows the frame's pixels, turns OS
// events into calls on PlatformFrameCallback and shows pop-up menus. The
// portable core reaches the backend only through PlatformFrame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"

namespace qzgui {

struct PopupMenuRequest {
    CRect controlRect;  // the control that opens the menu, in frame coordinates
    CPoint topLeft;     // where the menu's top-left corner goes, in frame coordinates
    std::vector<std::string> entries;  // "-" is a separator
    std::int32_t current = -1;
    bool checkCurrent = false;  // mark the current entry
};

// A modal dialog with one line of text to edit, an OK and a Cancel button.
// A backend with dialog resources shows resourceId (its items carry fieldId,
// okId and cancelId); one without draws the same items itself.
struct TextDialogRequest {
    std::int32_t resourceId = 0;
    std::string title;
    std::string label;
    std::string okText = "OK";
    std::string cancelText = "Cancel";
    std::int32_t fieldId = 0;
    std::int32_t okId = 1;      // also Enter
    std::int32_t cancelId = 2;  // also Escape and the close box
    std::int32_t maxChars = 31;
    // A button's command with the field's text; true ends the dialog. The
    // dialog also ends after cancelId whatever it answers.
    std::function<bool(std::int32_t command, const char* text)> command;
};

// What a backend calls in the portable code.
class PlatformFrameCallback {
public:
    virtual ~PlatformFrameCallback() = default;
    virtual void platformMouseDown(const CPoint& where, CButtonState buttons) = 0;
    virtual void platformMouseMoved(const CPoint& where, CButtonState buttons) = 0;
    virtual void platformMouseUp(const CPoint& where, CButtonState buttons) = 0;
    // The pointer was taken away mid-gesture (another window's capture, a
    // modal loop): the gesture ends without a release, so none is awaited.
    virtual void platformMouseCancel() {}
    virtual bool platformWheel(const CPoint& where, float distance, CButtonState buttons) = 0;
    virtual bool platformKeyDown(const CKeyCode& key) = 0;
    virtual bool platformKeyUp(const CKeyCode& key) = 0;
    // Redraws what is dirty now; the pixels are then current.
    virtual void platformUpdate() = 0;
    // A backend's own timer: the editor refreshes (meters) and redraws, for
    // hosts that idle the editor rarely.
    virtual void platformTimer() {}
    virtual const PixelBuffer& platformPixels() const = 0;
};

// What the portable code calls in a backend.
class PlatformFrame {
public:
    virtual ~PlatformFrame() = default;
    // The frame's pixels changed inside rect: show them.
    virtual void invalidRect(const CRect& rect) = 0;
    // Modal; the index of the chosen entry, or -1 when the menu was dismissed.
    virtual std::int32_t popupMenu(const PopupMenuRequest& request) = 0;
    // Modal over the frame's window. False when the backend cannot show it
    // (the command is then never called).
    virtual bool runTextDialog(const TextDialogRequest&) { return false; }
    // A modal message box with an OK button over the frame's window; false
    // when the backend cannot show one.
    virtual bool showMessage(const char* /*caption*/, const char* /*text*/) { return false; }
    // Delivers pending OS events (called from the frame's idle).
    virtual void idle() {}
    // The OS window, e.g. as owner of dialogs; null without one.
    virtual void* getNativeWindow() { return nullptr; }
};

// A stand-in for a host window that is not an OS window: a frame created with
// its address as parent window gets its backend from it.
class VirtualParent {
public:
    virtual ~VirtualParent() = default;
    virtual PlatformFrame* createPlatformFrame(const CRect& size,
                                               PlatformFrameCallback* callback) = 0;
};
void registerVirtualParent(void* parent, VirtualParent* factory);
void unregisterVirtualParent(void* parent);

// The backend for parent: a registered virtual parent's, else the platform's
// native one; null when there is none (the frame then draws offscreen only).
PlatformFrame* createPlatformFrame(void* parent, const CRect& size,
                                   PlatformFrameCallback* callback);

// Provided by the backend source CMake links for this platform.
PlatformFrame* createNativePlatformFrame(void* parent, const CRect& size,
                                         PlatformFrameCallback* callback);

}  // namespace qzgui
