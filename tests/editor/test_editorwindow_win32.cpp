// The DLL's editor in a real Win32 window (Wine on an X server): a host
// window opens it, the screen shows what the toolkit renders offscreen, and
// a real mouse click on the Bypass button changes the parameter.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/varekeditor.h"
#include "platform/gui/platformframe.h"
#include "plugin/varekvst.h"
#include "support/personalfolder.h"
#include "support/testhost.h"

namespace {

// The editor's client size in pixels. Screenshot, bitmap file and comparison all index rows by it,
// so it must match the rectangle the editor reports.
constexpr int kWidth = 660;
constexpr int kHeight = 289;
// The two text fields, given as left, top, right, bottom. They are left out of the pixel
// comparison because their text is drawn by GDI in the real window.
const CRect kHintText(485, 5, 660, 26);
const CRect kProgramNameText(245, 7, 415, 21);

// The same editor, linked into this program, drawn without a window.
class Offscreen : public qzgui::VirtualParent {
public:
    // Registers this object's own address as a parent window, which is why offscreenRender can
    // pass a pointer to it to effEditOpen.
    Offscreen() { qzgui::registerVirtualParent(this, this); }
    ~Offscreen() override { qzgui::unregisterVirtualParent(this); }

    qzgui::PlatformFrame* createPlatformFrame(const CRect&,
                                              qzgui::PlatformFrameCallback* cb) override {
        callback = cb;
        return new Frame(this);
    }
    // Valid only while an editor is open on this parent, since callback is null before the frame
    // is made and after it is destroyed. Pending drawing is done first, so the pixels are current.
    const qzgui::PixelBuffer& pixels() {
        callback->platformUpdate();
        return callback->platformPixels();
    }

private:
    struct Frame : qzgui::PlatformFrame {
        explicit Frame(Offscreen* owner) : owner(owner) {}
        ~Frame() override { owner->callback = nullptr; }
        // Invalidations can be ignored because pixels() asks for an update before it reads.
        void invalidRect(const CRect&) override {}
        std::int32_t popupMenu(const qzgui::PopupMenuRequest&) override { return -1; }
        Offscreen* owner;
    };
    qzgui::PlatformFrameCallback* callback = nullptr;
};

// A host that gives its version as 2400, meaning VST 2.4, and answers 0 to everything else.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Must run on the thread that created the windows, as PeekMessage sees only that thread's
// messages. A round sleeps 10 ms, so 30 rounds give timers and painting roughly 300 ms. If a
// message opens a menu or dialog, the call stays inside that modal loop until it ends.
void pump(AEffect* effect, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        Sleep(10);
    }
}

// What the screen shows of window, as 0x00RRGGBB.
std::vector<std::uint32_t> screenshot(HWND window) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
    // The whole screen's context is read, not the window's, so the result is what a user would
    // see; a window lying on top would be copied as well.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the rows run from the top down, so that pixel x, y is at y * kWidth
    // + x.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    BitBlt(memory, 0, 0, kWidth, kHeight, screen, origin.x, origin.y, SRCCOPY);
    // GDI may batch its calls; the copy has to be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * sizeof(std::uint32_t));
    // The bitmap must be out of the context before it is deleted, as GDI does not delete a
    // selected one.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // The fourth byte of a 32-bit BI_RGB pixel carries no colour and could differ at random, so it
    // is cleared.
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
}

// A failing comparison leaves the screenshot as a BMP in the test folder.
void writeBmp(const std::vector<std::uint32_t>& pixels, const char* name) {
    const char* folder = std::getenv("QZ_TEST_TMP");
    std::string path = std::string(folder && *folder ? folder : ".") + "/" + name;
    // Wine maps drive Z: to the Unix root, so a folder /tmp/qz gives Z:/tmp/qz/editor-window.bmp.
    if (path[0] == '/') path = "Z:" + path;
    // Makes the last folder of the path only, and fails harmlessly if it exists; if the path
    // cannot be used, the fopen below fails and no file is written.
    CreateDirectoryA(path.substr(0, path.find_last_of('/')).c_str(), nullptr);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // 660 * 289 pixels of 4 bytes are 762960 bytes. With the two headers of 14 and 40 bytes in
    // front the file comes to 763014.
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(pixels.size() * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = kWidth;
    info.biHeight = -kHeight;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::fwrite(&file, sizeof(file), 1, f);
    std::fwrite(&info, sizeof(info), 1, f);
    std::fwrite(pixels.data(), 4, pixels.size(), f);
    std::fclose(f);
    std::printf("screenshot written to %s\n", path.c_str());
}

// Left and top belong to the rectangle, right and bottom do not: in the hint field x = 659 is
// inside and x = 660 is outside.
bool inside(const CRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Pixels outside the two text lines that differ, and text pixels that differ
// from the skin under them (the text was drawn).
struct Comparison {
    int differing = 0;
    int firstX = -1, firstY = -1;
    std::uint32_t shown = 0, expected = 0;
};

Comparison compareOutsideText(const std::vector<std::uint32_t>& shown,
                              const qzgui::PixelBuffer& expected) {
    Comparison c;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (inside(kHintText, x, y) || inside(kProgramNameText, x, y)) continue;
            const std::uint32_t a = shown[static_cast<std::size_t>(y) * kWidth + x];
            const std::uint32_t b = expected.at(x, y);
            if (a == b) continue;
            // All differences are counted but only the first, in reading order, is kept for the
            // failure message.
            if (c.differing++ == 0) {
                c.firstX = x;
                c.firstY = y;
                c.shown = a;
                c.expected = b;
            }
        }
    }
    return c;
}

int distinctColours(const std::vector<std::uint32_t>& shown, const CRect& r) {
    // A plain list searched for each pixel is enough for a text field: the program name covers 170
    // * 14 = 2380 pixels.
    std::vector<std::uint32_t> seen;
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x) {
            const std::uint32_t p = shown[static_cast<std::size_t>(y) * kWidth + x];
            bool found = false;
            for (std::uint32_t s : seen) found = found || s == p;
            if (!found) seen.push_back(p);
        }
    return static_cast<int>(seen.size());
}

// Takes client coordinates and sends real input through the system, so the event goes to whatever
// window lies under the pointer. It returns before the click is handled; the caller has to pump
// messages for it to take effect.
void click(HWND window, int x, int y) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    INPUT input[2];
    std::memset(input, 0, sizeof(input));
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

void pressKey(WORD key) {
    INPUT input[2];
    std::memset(input, 0, sizeof(input));
    input[0].type = input[1].type = INPUT_KEYBOARD;
    // Press and release of the same key. The system delivers them to the window that has the
    // keyboard focus, so nothing here says which window receives them.
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

// A visible top-level window of the class (and caption); null after ms.
HWND waitForWindow(const char* className, const char* caption, int ms) {
    // Looks every 20 ms, so 5000 ms means up to 250 tries. A null caption matches any title, and a
    // window that exists but is still hidden is waited for.
    for (int waited = 0; waited < ms; waited += 20) {
        HWND found = FindWindowA(className, caption);
        if (found && IsWindowVisible(found)) return found;
        Sleep(20);
    }
    return nullptr;
}

// What a user does in the menus, dialog and boxes, from another thread while
// the editor's thread is inside their modal loops. On a time-out it presses
// Escape so that no loop is left waiting.
class User {
public:
    // The thread starts within the constructor, before the test makes the click that opens the
    // menu. The steps usually hold references to the test's locals, so those must be declared
    // before the User object to outlive its thread.
    template <class Steps>
    explicit User(Steps steps)
        : worker([this, steps] {
              ok = steps();
              if (!ok)
                  for (int i = 0; i < 3; ++i) pressKey(VK_ESCAPE);
              done = true;
          }) {}
    // Joins if finish was not reached, for a thread still joinable at destruction would end the
    // program.
    ~User() {
        if (worker.joinable()) worker.join();
    }
    // Pumps the editor's thread until the user is done.
    bool finish(AEffect* effect) {
        // Gives up pumping after 1000 rounds, about ten seconds of sleeping. The result is read
        // only after the join, when the steps have surely set it.
        for (int i = 0; i < 1000 && !done; ++i) pump(effect, 1);
        worker.join();
        return ok;
    }

private:
    // Both flags stand before the thread on purpose of order: members are initialised as declared,
    // and the thread writes to them as soon as it starts.
    std::atomic<bool> done{false};
    std::atomic<bool> ok{false};
    std::thread worker;
};

// Clicks entry index of the pop-up menu that opens, after checking that the
// menu lists the expected texts ("-" for a separator).
bool chooseMenuEntry(const std::vector<std::string>& expected, int index, std::string& listed) {
    // The system's own window class for pop-up menus; the dialogs and message boxes further down
    // are found by #32770 in the same way.
    HWND menuWindow = waitForWindow("#32768", nullptr, 5000);
    if (!menuWindow) return false;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0));
    if (!menu) return false;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[128] = "";
        MENUITEMINFOA item;
        std::memset(&item, 0, sizeof(item));
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE;
        // TRUE makes the number a position, not a command id, so separators are counted too. They
        // have no text and are listed as "-".
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &item);
        if (item.fType & MFT_SEPARATOR)
            std::strcpy(text, "-");
        else
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        // Filled before anything is compared, so a failing test can print the menu it really
        // found, such as "Save New Preset As...|Save Current Preset".
        listed += std::string(i ? "|" : "") + text;
    }
    std::string wanted;
    for (std::size_t i = 0; i < expected.size(); ++i) wanted += (i ? "|" : "") + expected[i];
    if (listed != wanted) return false;
    RECT r;
    // The rectangle is in screen coordinates, as SetCursorPos expects, so no conversion is needed.
    if (!GetMenuItemRect(nullptr, menu, static_cast<UINT>(index), &r)) return false;
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Lets the menu take in the pointer's move before the button goes down.
    Sleep(50);
    INPUT input[2];
    std::memset(input, 0, sizeof(input));
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    return true;
}

const std::vector<std::string> kSaveMenu = {"Save New Preset As...", "Save Current Preset"};
const std::vector<std::string> kUtilityMenu = {"About QZ DeEsser KR4T-3...",
                                               "-",
                                               "Varekworks Website",
                                               "-",
                                               "Online Support",
                                               "Online Store",
                                               "-",
                                               "Check Updates"};

class EditorWindow : public testing::Test {
protected:
    void SetUp() override {
        // Skipping or a failed ASSERT leaves SetUp early, but TearDown still runs; it relies on
        // effect and hostWindow being null until they are set.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under tools/with-xvfb.sh)";
        ASSERT_TRUE(host.load());
        host.start();
        effect = host.effect();
        ERect* rect = nullptr;
        ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
        WNDCLASSA c;
        std::memset(&c, 0, sizeof(c));
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "QZTestHostWindow";
        // The class stays registered for the whole process, so in later tests this call fails and
        // the window is created from the class already there.
        RegisterClassA(&c);
        RECT outer{0, 0, rect->right - rect->left, rect->bottom - rect->top};
        // Enlarges the rectangle by title bar and borders, so that the client area is exactly the
        // editor's size.
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        hostWindow = CreateWindowA("QZTestHostWindow", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                   40, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                   nullptr, c.hInstance, nullptr);
        ASSERT_NE(hostWindow, nullptr);
        SetForegroundWindow(hostWindow);
        ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, hostWindow), 1);
        editorWindow = FindWindowExA(hostWindow, nullptr, "QZDeEsserKR4T3Frame", nullptr);
        ASSERT_NE(editorWindow, nullptr) << "no child window of the host's";
        pump(effect, 30);
    }
    void TearDown() override {
        // The editor is closed while its parent still exists; destroying the host window first
        // would take the editor's child window with it.
        if (effect) host.dispatch(effEditClose);
        if (hostWindow) DestroyWindow(hostWindow);
    }

    // The offscreen render of a fresh instance with the given Bypass value.
    qzgui::PixelBuffer offscreenRender(float bypass) {
        // Declared before the instance is made and still there when it closes, since the editor's
        // frame refers back to this parent.
        Offscreen parent;
        AudioEffect* instance = createEffectInstance(&quietHost, &createVarekEditor);
        AEffect* e = instance->getAeffect();
        e->setParameter(e, 1, bypass);
        e->dispatcher(e, effEditOpen, 0, 0, &parent, 0.0f);
        e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
        // Taken as a copy, because the buffer belongs to the frame that effEditClose ends.
        qzgui::PixelBuffer pixels = parent.pixels();
        e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        return pixels;
    }

    TestHost host;
    AEffect* effect = nullptr;
    HWND hostWindow = nullptr;
    HWND editorWindow = nullptr;
};

TEST_F(EditorWindow, ScreenShowsTheOffscreenRenderAndTheText) {
    const std::vector<std::uint32_t> shown = screenshot(editorWindow);
    const qzgui::PixelBuffer expected = offscreenRender(0.0f);
    ASSERT_EQ(expected.width, kWidth);
    const Comparison c = compareOutsideText(shown, expected);
    if (c.differing != 0 || std::getenv("QZ_KEEP_SCREENSHOTS"))
        writeBmp(shown, "editor-window.bmp");
    EXPECT_EQ(c.differing, 0) << "first at " << c.firstX << "," << c.firstY << ": shown 0x"
                              << std::hex << c.shown << ", rendered 0x" << c.expected;
    // The program name is drawn in GDI text: more than the field's own colours.
    EXPECT_GT(distinctColours(shown, kProgramNameText), 4);
}

TEST_F(EditorWindow, ClickOnBypassTurnsItOnAndTheButtonLights) {
    ASSERT_EQ(host.getParameter(1), 0.0f);
    // Emptied so that an automation found below can only come from the click.
    host.calls.clear();
    click(editorWindow, 584, 134);
    pump(effect, 30);
    EXPECT_EQ(host.getParameter(1), 1.0f);
    bool automated = false;
    for (const HostCall& call : host.calls)
        automated = automated || (call.opcode == audioMasterAutomate && call.index == 1);
    EXPECT_TRUE(automated) << "the click did not reach the host as automation";

    const std::vector<std::uint32_t> shown = screenshot(editorWindow);
    // The expected picture comes from a second instance with Bypass set directly, so the clicked
    // window must match it in all pixels outside the text fields.
    const Comparison c = compareOutsideText(shown, offscreenRender(1.0f));
    if (c.differing != 0 || std::getenv("QZ_KEEP_SCREENSHOTS"))
        writeBmp(shown, "editor-window-bypass.bmp");
    EXPECT_EQ(c.differing, 0) << "first at " << c.firstX << "," << c.firstY << ": shown 0x"
                              << std::hex << c.shown << ", rendered 0x" << c.expected;
}

// One half of a click, so that a test can act between press and release.
void mouseButton(DWORD flag) {
    INPUT input;
    std::memset(&input, 0, sizeof(input));
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flag;
    SendInput(1, &input, sizeof(INPUT));
}

// A modal loop or another window that takes the pointer mid-drag gets its
// release: the editor must not wait for it and swallow the next click.
TEST_F(EditorWindow, DragWhosePointerIsTakenAwayEndsAndTheNextClickCounts) {
    POINT knob{282, 100};  // the Threshold knob
    ClientToScreen(editorWindow, &knob);
    SetCursorPos(knob.x, knob.y);
    mouseButton(MOUSEEVENTF_LEFTDOWN);
    pump(effect, 5);
    // GetCapture reports only the calling thread's capture, which works here because the test runs
    // on the editor's thread.
    ASSERT_EQ(GetCapture(), editorWindow) << "the press did not reach the editor";
    host.calls.clear();
    // Moving the capture makes Windows tell the editor that it lost the pointer; that notice is
    // all it gets, since the release below goes to the host window.
    SetCapture(hostWindow);
    mouseButton(MOUSEEVENTF_LEFTUP);  // goes to the host's window
    pump(effect, 5);
    ReleaseCapture();
    bool ended = false;
    for (const HostCall& call : host.calls)
        ended = ended || (call.opcode == audioMasterEndEdit && call.index == 2);
    EXPECT_TRUE(ended) << "the interrupted drag never ended its edit";

    // Bypass must still be off, or the click that follows would turn it off instead of on.
    ASSERT_EQ(host.getParameter(1), 0.0f);
    click(editorWindow, 584, 134);
    pump(effect, 30);
    EXPECT_EQ(host.getParameter(1), 1.0f) << "the first click after the drag was swallowed";
}

TEST_F(EditorWindow, MetersMoveOnTheWindowsOwnTimerWithoutHostIdles) {
    host.setParameter(8, 0.0f);  // the needle shows the input level
    pump(effect, 5);
    const std::vector<std::uint32_t> before = screenshot(editorWindow);
    std::vector<float> left(8192), right(8192);
    // Alternating samples of 0.7 and -0.7 give a steady peak level on both channels.
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = i % 2 ? 0.7f : -0.7f;
    host.process(left, right, 512);
    // Only the window's messages from here on: no effEditIdle.
    for (int i = 0; i < 40; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // 40 rounds of 10 ms leave about 400 ms for the timer's messages to arrive and repaint the
        // needle.
        Sleep(10);
    }
    const std::vector<std::uint32_t> after = screenshot(editorWindow);
    const CRect needle(72, 122, 171, 183);
    int changed = 0;
    for (CCoord y = needle.top; y < needle.bottom; ++y)
        for (CCoord x = needle.left; x < needle.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            // Adds 1 for each differing pixel. The rectangle holds 99 * 61 = 6039 of them, and
            // more than 20 must have changed.
            changed += before[i] != after[i];
        }
    EXPECT_GT(changed, 20) << "the needle did not move";
}

TEST_F(EditorWindow, SaveNewPresetAsGoesThroughTheDialogIntoDocuments) {
    PersonalFolder documents;
    ASSERT_TRUE(documents.ready());
    HWND dialogOwner = nullptr;
    std::string caption, listed;
    User user([&] {
        if (!chooseMenuEntry(kSaveMenu, 0, listed)) return false;
        HWND dialog = waitForWindow("#32770", "Save Preset As", 5000);
        if (!dialog) return false;
        dialogOwner = GetWindow(dialog, GW_OWNER);
        char text[64] = "";
        GetWindowTextA(dialog, text, sizeof(text));
        caption = text;
        HWND field = GetDlgItem(dialog, 100);
        if (!field) return false;
        SetWindowTextA(field, "Vox 1.2");
        // Posted, not sent, so this thread does not wait for the dialog to handle it and close.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return true;
    });
    click(editorWindow, 202, 14);  // the save menu
    ASSERT_TRUE(user.finish(effect)) << "the menu or the dialog did not show; menu: " << listed;
    EXPECT_EQ(caption, "Save Preset As");
    // The owner is the top-level window around the editor, here the host's, not the editor's child
    // window itself.
    EXPECT_EQ(dialogOwner, GetAncestor(editorWindow, GA_ROOT));
    pump(effect, 5);

    const std::string file = documents.presetFolder() + "Vox 1.2.prg";
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) << file;
    EXPECT_EQ(data.nFileSizeLow, 72u);
    // The file keeps the full name typed, while the program name loses what follows the dot: "Vox
    // 1.2" becomes "Vox 1".
    EXPECT_EQ(host.text(effGetProgramName), "Vox 1");
}

// Keys as a user types them: the dialog's focus decides where they go.
TEST_F(EditorWindow, NameDialogTakesTypedTextAndEnterSaves) {
    PersonalFolder documents;
    ASSERT_TRUE(documents.ready());
    HWND focused = nullptr, field = nullptr;
    std::string listed;
    User user([&] {
        if (!chooseMenuEntry(kSaveMenu, 0, listed)) return false;
        HWND dialog = waitForWindow("#32770", "Save Preset As", 5000);
        if (!dialog) return false;
        field = GetDlgItem(dialog, 100);
        GUITHREADINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbSize = sizeof(info);
        // GetFocus would answer for this thread only, so the focus is asked of the thread that
        // runs the dialog.
        if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
            focused = info.hwndFocus;
        // A space pressed OK while the focus stood on it.
        for (WORD key : {WORD('V'), WORD('O'), WORD('X'), WORD(VK_SPACE), WORD('2')}) {
            pressKey(key);
            Sleep(20);
        }
        Sleep(100);
        pressKey(VK_RETURN);
        // Waits up to 250 * 20 ms, five seconds, for Enter to close the dialog; one that stays
        // open makes the steps fail, and the User then presses Escape.
        for (int i = 0; i < 250 && IsWindow(dialog); ++i) Sleep(20);
        return !IsWindow(dialog);
    });
    click(editorWindow, 202, 14);  // the save menu
    ASSERT_TRUE(user.finish(effect))
        << "the menu or the dialog did not show or end; menu: " << listed;
    EXPECT_NE(field, nullptr);
    EXPECT_EQ(focused, field) << "the dialog opened with the focus off the name field";
    pump(effect, 5);

    // Keys pressed without Shift give small letters, hence "vox 2". The space in the name shows
    // that it went into the field.
    const std::string file = documents.presetFolder() + "vox 2.prg";
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) << file;
    EXPECT_EQ(data.nFileSizeLow, 72u);
    EXPECT_EQ(host.text(effGetProgramName), "vox 2");
}

TEST_F(EditorWindow, AboutBoxIsOwnedByTheEditorsWindow) {
    HWND boxOwner = nullptr;
    std::string listed;
    User user([&] {
        if (!chooseMenuEntry(kUtilityMenu, 0, listed)) return false;
        HWND box = waitForWindow("#32770", "About QZ DeEsser KR4T-3", 5000);
        if (!box) return false;
        boxOwner = GetWindow(box, GW_OWNER);
        // Closes the box as its OK button would; otherwise the editor's thread would stay in the
        // box's loop and finish could not return.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    });
    click(editorWindow, 457, 14);  // the utility menu
    ASSERT_TRUE(user.finish(effect)) << "the menu or the box did not show; menu: " << listed;
    EXPECT_EQ(boxOwner, GetAncestor(editorWindow, GA_ROOT));
}

}  // namespace
