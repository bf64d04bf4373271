// The Win32 window backend: a child window of the host's HWND that shows the
// frame buffer through a DIB section, turns mouse and wheel messages into the
// toolkit's events, runs a timer for the editor between host idles, and
// shows pop-up menus, the text dialog (a dialog resource of the module) and
// message boxes.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/gui/platformframe.h"
#include "platform/gui/win32/win32module.h"

namespace qzgui {
namespace {

const char kWindowClass[] = "QZDeEsserKR4T3Frame";
// Tells this timer from others in WM_TIMER; at 50 ms it ticks at most about 20 times a second.
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 50;

// Windows of this module: the class is registered for the first and
// unregistered after the last (all on the user-interface thread).
int gWindowCount = 0;

// Translates the key flags of a mouse message. They do not include Alt, so it is asked for
// separately; GetKeyState sets the high bit, making the value negative, while the key is down.
CButtonState buttonState(WPARAM wParam) {
    CButtonState state = 0;
    if (wParam & MK_LBUTTON) state |= kLButton;
    if (wParam & MK_MBUTTON) state |= kMButton;
    if (wParam & MK_RBUTTON) state |= kRButton;
    if (wParam & MK_SHIFT) state |= kShift;
    if (wParam & MK_CONTROL) state |= kControl;
    if (GetKeyState(VK_MENU) < 0) state |= kAlt;
    return state;
}

// A low word of 0xFFFB becomes -5 rather than 65531.
CPoint clientPoint(LPARAM lParam) {
    // Signed: a captured drag goes on left of and above the window.
    return CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

class Win32Frame : public PlatformFrame {
public:
    // Reports failure only through valid(). A failed registerClass has already taken its count
    // back, so only a failed window creation undoes it here; the destructor skips it because
    // window is null.
    Win32Frame(HWND parent, const CRect& size, PlatformFrameCallback* callback)
        : callback(callback), width(size.width()), height(size.height()) {
        if (!registerClass()) return;
        // The last argument is handed to windowProc in WM_NCCREATE, so messages sent during
        // creation already find the object.
        window = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                 static_cast<int>(size.left), static_cast<int>(size.top),
                                 static_cast<int>(width), static_cast<int>(height), parent, nullptr,
                                 toolkitModule(), this);
        if (!window) {
            unregisterClass();
            return;
        }
        BITMAPINFO info;
        std::memset(&info, 0, sizeof(info));
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        // A positive height would mean bottom-up rows and show the picture upside down.
        info.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, as the frame buffer holds them
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // GDI allocates the pixels and returns their address in bits. They live as long as the
        // bitmap, so dibPixels is never freed on its own.
        dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dibPixels = static_cast<std::uint32_t*>(bits);
        SetTimer(window, kTimerId, kTimerMs, nullptr);
    }

    // Copes with a half-built object, because the factory deletes one when valid() fails.
    ~Win32Frame() override {
        if (window) {
            KillTimer(window, kTimerId);
            if (GetCapture() == window) ReleaseCapture();
            // Cleared first, so that messages sent during DestroyWindow go to the default
            // procedure and not to an object being destroyed.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
            unregisterClass();
        }
        if (dib) DeleteObject(dib);
    }

    // The window can exist without a bitmap if CreateDIBSection failed, so all three are needed.
    bool valid() const { return window && dib && dibPixels; }

    void invalidRect(const CRect& rect) override {
        RECT r{static_cast<LONG>(rect.left), static_cast<LONG>(rect.top),
               static_cast<LONG>(rect.right), static_cast<LONG>(rect.bottom)};
        // FALSE asks for no background erase, which would only cause flicker. Painting follows
        // later through WM_PAINT.
        InvalidateRect(window, &r, FALSE);
    }

    std::int32_t popupMenu(const PopupMenuRequest& request) override {
        HMENU menu = CreatePopupMenu();
        if (!menu) return -1;
        for (std::size_t i = 0; i < request.entries.size(); ++i) {
            const std::string& entry = request.entries[i];
            // Ids are the entry indices plus one, separators counted.
            const UINT_PTR id = i + 1;
            if (entry == "-") {
                AppendMenuA(menu, MF_SEPARATOR, id, nullptr);
                continue;
            }
            UINT flags = MF_STRING;
            if (request.checkCurrent && static_cast<std::int32_t>(i) == request.current)
                flags |= MF_CHECKED;
            AppendMenuA(menu, flags, id, entry.c_str());
        }
        POINT at{static_cast<LONG>(request.topLeft.h), static_cast<LONG>(request.topLeft.v)};
        ClientToScreen(window, &at);
        releaseCapture();
        const BOOL chosen = TrackPopupMenu(menu,
                                           TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD |
                                               TPM_NONOTIFY | TPM_LEFTBUTTON | TPM_RIGHTBUTTON,
                                           at.x, at.y, 0, window, nullptr);
        DestroyMenu(menu);
        afterModal();
        return chosen > 0 ? static_cast<std::int32_t>(chosen) - 1 : -1;
    }

    bool runTextDialog(const TextDialogRequest& request) override {
        if (request.resourceId <= 0) return false;
        releaseCapture();
        const INT_PTR result =
            DialogBoxParamA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)),
                            MAKEINTRESOURCEA(request.resourceId), window, &Win32Frame::dialogProc,
                            reinterpret_cast<LPARAM>(&request));
        afterModal();
        return result != -1;
    }

    bool showMessage(const char* caption, const char* text) override {
        releaseCapture();
        MessageBoxA(window, text ? text : "", caption ? caption : "", MB_OK | MB_ICONQUESTION);
        afterModal();
        return true;
    }

    void* getNativeWindow() override { return window; }

private:
    // Counts the windows and registers the class only for the first one. Each successful call must
    // be matched by one unregisterClass.
    static bool registerClass() {
        if (gWindowCount++ > 0) return true;
        WNDCLASSEXA c;
        std::memset(&c, 0, sizeof(c));
        c.cbSize = sizeof(c);
        // Without this style the second click of a pair would arrive as an ordinary button-down
        // message.
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = &Win32Frame::windowProc;
        c.hInstance = toolkitModule();
        c.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
        c.lpszClassName = kWindowClass;
        // A class of this name that is already registered for the module is used as it is.
        if (RegisterClassExA(&c) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
        --gWindowCount;
        return false;
    }

    static void unregisterClass() {
        if (--gWindowCount == 0) UnregisterClassA(kWindowClass, toolkitModule());
    }

    void releaseCapture() {
        if (GetCapture() != window) return;
        releasing = true;
        ReleaseCapture();
        releasing = false;
    }

    // A menu's, dialog's or box's modal loop took the pointer: nothing of
    // ours keeps it, no gesture waits for a release that went elsewhere (it
    // would swallow the next click), and all the loop's windows covered is
    // drawn again, also where an embedding host reports no exposure.
    void afterModal() {
        keepHostInactive();
        releaseCapture();
        callback->platformMouseCancel();
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
    }

    // Under Wine, a Linux host's X11 window that holds the editor stands in
    // as a top-level window of Wine's own. One as large as the screen (a
    // maximized main window) counts as full-screen: while it is the
    // foreground window, a click confines the pointer to the screen with a
    // grab that keeps the host's own controls from taking clicks, and a
    // menu's or dialog's grab ends that grab but not the confinement, after
    // which no click on the screen reaches anything. So that window is never
    // made the foreground one by a click here, nor left so by a modal loop
    // (its owner is activated when it ends) or by the host's bridge.
    HWND foreignHostWindow() const {
        HWND root = GetAncestor(window, GA_ROOT);
        if (!root || root == window) return nullptr;
        char name[64] = "";
        GetClassNameA(root, name, sizeof(name));
        return std::strcmp(name, "__wine_x11_foreign_window") == 0 ? root : nullptr;
    }

    void keepHostInactive() {
        HWND host = foreignHostWindow();
        if (host && GetForegroundWindow() == host) SetForegroundWindow(GetDesktopWindow());
    }

    // BeginPaint and EndPaint run even when nothing is copied, as the update region has to be
    // validated or WM_PAINT would keep coming.
    void paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // Runs before the pixels are read, so the callback can bring the buffer up to date first.
        callback->platformUpdate();
        const PixelBuffer& pixels = callback->platformPixels();
        // The DIB has a fixed size, so a buffer of other dimensions is not copied into it.
        if (pixels.width == width && pixels.height == height) {
            std::memcpy(dibPixels, pixels.pixels.data(),
                        pixels.pixels.size() * sizeof(std::uint32_t));
            GdiFlush();
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, dib);
            const RECT& r = ps.rcPaint;
            // Only the invalid rectangle goes to the screen, although the whole buffer was copied
            // to the DIB.
            BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, r.left, r.top,
                   SRCCOPY);
            // The bitmap outlives this DC and has to be deselected before the DC is deleted.
            SelectObject(source, old);
            DeleteDC(source);
        }
        EndPaint(window, &ps);
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_PAINT: paint(); return 0;
            case WM_ERASEBKGND: return 1;  // the frame buffer covers everything
            case WM_TIMER:
                if (wParam == kTimerId) {
                    keepHostInactive();
                    callback->platformTimer();
                }
                return 0;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
                SetCapture(window);
                callback->platformMouseDown(clientPoint(lParam), buttonState(wParam));
                return 0;
            case WM_MOUSEMOVE:
                callback->platformMouseMoved(clientPoint(lParam), buttonState(wParam));
                return 0;
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MBUTTONUP: {
                // The button that went up is no longer in wParam; name it.
                CButtonState released = message == WM_LBUTTONUP   ? kLButton
                                        : message == WM_RBUTTONUP ? kRButton
                                                                  : kMButton;
                const CButtonState held = buttonState(wParam) & (kLButton | kMButton | kRButton);
                if (!held) releaseCapture();
                callback->platformMouseUp(clientPoint(lParam),
                                          released | (buttonState(wParam) & kModifierKeys));
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Taken by another window while a button was held here.
                if (!releasing && reinterpret_cast<HWND>(lParam) != window)
                    callback->platformMouseCancel();
                return 0;
            case WM_MOUSEACTIVATE:
                if (foreignHostWindow()) return MA_NOACTIVATE;
                break;
            case WM_CANCELMODE:
                releaseCapture();
                callback->platformMouseCancel();
                break;
            case WM_MOUSEWHEEL: {
                POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                ScreenToClient(window, &p);
                const float distance =
                    static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
                callback->platformWheel(CPoint(p.x, p.y), distance,
                                        buttonState(GET_KEYSTATE_WPARAM(wParam)));
                return 0;
            }
            default: break;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    // Stores the object on WM_NCCREATE and then lets the message run on to the default procedure,
    // whose result allows creation to continue. Before that, and once the destructor has cleared
    // the pointer, messages get default handling.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            auto* self = static_cast<Win32Frame*>(create->lpCreateParams);
            self->window = hwnd;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32Frame*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
        return self->handle(message, wParam, lParam);
    }

    // The template's tab order puts OK first, so the dialog would open with
    // the focus there: typing would go nowhere and a space would press OK.
    // The caret goes into the field instead (FALSE: we set the focus).
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            const auto* request = reinterpret_cast<const TextDialogRequest*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            if (!request->title.empty()) SetWindowTextA(dialog, request->title.c_str());
            SendDlgItemMessageA(dialog, request->fieldId, EM_LIMITTEXT,
                                static_cast<WPARAM>(request->maxChars), 0);
            if (HWND field = GetDlgItem(dialog, request->fieldId)) SetFocus(field);
            return FALSE;
        }
        if (message != WM_COMMAND) return FALSE;
        const auto* request =
            reinterpret_cast<const TextDialogRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (!request) return FALSE;
        const std::int32_t command = LOWORD(wParam);
        if (command != request->okId && command != request->cancelId) return FALSE;
        char text[256] = "";
        HWND field = GetDlgItem(dialog, request->fieldId);
        const int limit = request->maxChars + 1 < static_cast<int>(sizeof(text))
                              ? request->maxChars + 1
                              : static_cast<int>(sizeof(text));
        if (field) GetWindowTextA(field, text, limit);
        const bool ends = request->command ? request->command(command, text) : true;
        if (command == request->cancelId) {
            EndDialog(dialog, 0);
            return FALSE;
        }
        if (ends) EndDialog(dialog, 1);
        return TRUE;
    }

    PlatformFrameCallback* callback;
    CCoord width;
    CCoord height;
    HWND window = nullptr;
    bool releasing = false;  // our own release: the gesture ends with its mouse-up
    HBITMAP dib = nullptr;
    std::uint32_t* dibPixels = nullptr;
};

}  // namespace

// Returns null for a missing callback, a handle that is not a window, or any failed creation step.
// Otherwise the caller owns the frame, and callback must outlive it.
PlatformFrame* createNativePlatformFrame(void* parent, const CRect& size,
                                         PlatformFrameCallback* callback) {
    if (!parent || !callback || !IsWindow(static_cast<HWND>(parent))) return nullptr;
    auto* frame = new Win32Frame(static_cast<HWND>(parent), size, callback);
    if (!frame->valid()) {
        delete frame;
        return nullptr;
    }
    return frame;
}

}  // namespace qzgui
