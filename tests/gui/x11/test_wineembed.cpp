// The DLL's editor as a Linux host shows it through a Wine bridge: the
// bridge's window, made under Wine, is embedded (XEmbed) in a window of this
// process, and a real pointer and keyboard (XTest) work it. After any of
// its menus and its name dialog the editor must still take clicks, and no
// trace of a menu may stay drawn over it. Hosts embed it in a window of
// the editor's size, or in one part of a main window that covers the whole
// screen (a maximized one), which Wine takes for a full-screen window and
// confines the pointer to. Run by the Windows tree, which names the bridge
// (QZ_EMBED_BRIDGE); skipped without one or a display.
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/skinlayout.h"
#include "x11driver.h"

namespace {

using x11test::Driver;
using x11test::Geometry;

// Where the editor is on the screen, whatever window holds it.
constexpr CCoord kHostX = 40;
constexpr CCoord kHostY = 40;

enum class HostWindow { editorSized, wholeScreen };

// The bridge under Wine, with a pipe each way; its lines are read with a deadline.
class Bridge {
public:
    bool start(const char* runner, const char* program) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl(runner, runner, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toBridge = in[1];
        fromBridge = out[0];
        return true;
    }
    ~Bridge() { stop(); }

    void stop() {
        if (toBridge >= 0) {
            (void)!write(toBridge, "quit\n", 5);
            close(toBridge);
            toBridge = -1;
        }
        if (pid > 0) {
            // Ten seconds to close its editor, then it is ended.
            for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(50000);
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
        if (fromBridge >= 0) close(fromBridge);
        fromBridge = -1;
    }

    // Reads and drops what the bridge says within ms.
    void drain(int ms) { waitFor(std::string(1, '\0'), ms); }

    // The next line that begins with prefix, within ms; empty when none came.
    std::string waitFor(const std::string& prefix, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            std::size_t eol;
            while ((eol = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (line.compare(0, prefix.size(), prefix) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || fromBridge < 0) return std::string();
            pollfd p{fromBridge, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(fromBridge, buffer, sizeof(buffer));
            if (got <= 0) return std::string();
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t pid = -1;
    int toBridge = -1;
    int fromBridge = -1;
    std::string pending;
};

// What an XEmbed container sends the client it took in.
void sendXEmbed(Display* d, Window client, long message, long detail, long data1) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = client;
    e.xclient.message_type = XInternAtom(d, "_XEMBED", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = message;
    e.xclient.data.l[2] = detail;
    e.xclient.data.l[3] = data1;
    XSendEvent(d, client, False, NoEventMask, &e);
    XSync(d, False);
}

// An XEmbed client asks to be shown or hidden through the XEMBED_MAPPED
// flag of its _XEMBED_INFO; the container maps it accordingly.
void followXEmbedInfo(Display* d, Window client) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, client, XInternAtom(d, "_XEMBED_INFO", False), 0, 2, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return;
    if (data && format == 32 && count >= 2) {
        const bool wanted = (reinterpret_cast<unsigned long*>(data)[1] & 1ul) != 0;
        XWindowAttributes a;
        if (XGetWindowAttributes(d, client, &a)) {
            if (wanted && a.map_state == IsUnmapped) XMapWindow(d, client);
            if (!wanted && a.map_state != IsUnmapped) XUnmapWindow(d, client);
        }
    }
    if (data) XFree(data);
    XSync(d, False);
}

CRect viewRect(skinlayout::ViewIndex v) {
    const skinlayout::Box& b = skinlayout::view(v).rect;
    return CRect(b.left, b.top, b.right, b.bottom);
}

CPoint centre(skinlayout::ViewIndex v) {
    const CRect r = viewRect(v);
    return CPoint(kHostX + (r.left + r.right) / 2, kHostY + (r.top + r.bottom) / 2);
}

class EmbeddedEditor : public testing::TestWithParam<HostWindow> {
protected:
    void SetUp() override {
        const char* runner = std::getenv("QZ_EMBED_RUNNER");
        const char* program = std::getenv("QZ_EMBED_BRIDGE");
        if (!runner || !program) GTEST_SKIP() << "no bridge named (run from the Windows tree)";
        if (!std::getenv("DISPLAY") || !driver.ok()) GTEST_SKIP() << "no X server";
        ASSERT_TRUE(bridge.start(runner, program));
        const std::string line = bridge.waitFor("window ", 60000);
        ASSERT_FALSE(line.empty()) << "the bridge did not open the editor";
        client = static_cast<Window>(std::strtoul(line.c_str() + 7, nullptr, 16));
        ASSERT_NE(client, 0u) << "no X11 window for the bridge's window";

        // The host's window, another process's: the bridge's is put in it as
        // a host's XEmbed container takes in its client.
        Display* d = driver.connection();
        if (GetParam() == HostWindow::editorSized) {
            host = driver.createHostWindow(kHostX, kHostY, kEditorWidth, kEditorHeight);
            container = host;
        } else {
            const int screen = DefaultScreen(d);
            host = driver.createHostWindow(0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen));
            container = XCreateSimpleWindow(d, host, kHostX, kHostY, kEditorWidth, kEditorHeight, 0,
                                            0, BlackPixel(d, screen));
            XMapWindow(d, container);
            // Below Wine's own windows, as a main window made before Wine
            // started is.
            XLowerWindow(d, host);
        }
        XReparentWindow(d, client, container, 0, 0);
        XMapWindow(d, client);
        XSync(d, False);
        sendXEmbed(d, client, 0 /* EMBEDDED_NOTIFY */, 0, static_cast<long>(container));
        sendXEmbed(d, client, 1 /* WINDOW_ACTIVATE */, 0, 0);
        sendXEmbed(d, client, 4 /* FOCUS_IN */, 1 /* FOCUS_CURRENT */, 0);
        for (int i = 0; i < 30; ++i) {
            driver.settle(50);
            followXEmbedInfo(d, client);
        }
    }
    void TearDown() override {
        bridge.stop();
        if (host) driver.destroyWindow(host);
    }

    // A click on Bypass reaches the host as its automation (not one that a
    // preset just chosen sent).
    bool bypassTakesAClick() {
        bridge.drain(300);
        const CPoint at = centre(skinlayout::kBypassView);
        driver.click(at.h, at.v);
        return !bridge.waitFor("automate 1 ", 3000).empty();
    }

    qzgui::PixelBuffer shown() {
        driver.settle(400);  // the editor's timer redraws what the menu covered
        return driver.grab(container, kEditorWidth, kEditorHeight);
    }

    // Pixels that differ outside the two text lines and the Bypass button.
    static int differing(const qzgui::PixelBuffer& a, const qzgui::PixelBuffer& b) {
        if (a.width != b.width || a.height != b.height || a.width == 0) return -1;
        const CRect skip[] = {
            viewRect(skinlayout::kProgramNameView), viewRect(skinlayout::kHintView),
            viewRect(skinlayout::kBypassView),      viewRect(skinlayout::kMainMeterView),
            viewRect(skinlayout::kLedLeftView),     viewRect(skinlayout::kLedRightView)};
        int n = 0;
        for (CCoord y = 0; y < a.height; ++y)
            for (CCoord x = 0; x < a.width; ++x) {
                bool skipped = false;
                for (const CRect& r : skip) skipped = skipped || r.pointInside(CPoint(x, y));
                n += !skipped && a.at(x, y) != b.at(x, y);
            }
        return n;
    }

    // Opens the menu of a view and clicks its first entry.
    bool chooseFirstEntry(skinlayout::ViewIndex v) {
        const CPoint at = centre(v);
        driver.click(at.h, at.v);
        Geometry menu;
        if (!driver.waitForMenu(menu)) return false;
        driver.click(menu.x + menu.width / 2, menu.y + 10);
        return driver.waitGone(menu.window);
    }

    Driver driver;
    Bridge bridge;
    Window client = 0;
    Window host = 0;       // the host's top-level window
    Window container = 0;  // the part of it that holds the editor
};

TEST_P(EmbeddedEditor, TakesClicksAfterItsMenusAndLeavesNoTraceOfThem) {
    ASSERT_TRUE(bypassTakesAClick()) << "no click reached the embedded editor";
    const qzgui::PixelBuffer before = shown();

    ASSERT_TRUE(chooseFirstEntry(skinlayout::kPresetMenuView)) << "no preset menu";
    const qzgui::PixelBuffer afterPresetMenu = shown();
    EXPECT_TRUE(bypassTakesAClick()) << "clicks are lost after the preset menu";
    EXPECT_EQ(differing(before, afterPresetMenu), 0) << "the preset menu left pixels drawn";

    ASSERT_TRUE(chooseFirstEntry(skinlayout::kSaveMenuView)) << "no save menu";
    Geometry dialog;
    ASSERT_TRUE(driver.waitForTitled("Save Preset As", dialog)) << "no name dialog";
    driver.type("emb");
    driver.key(XK_Return);
    EXPECT_TRUE(driver.waitGone(dialog.window)) << "Enter did not end the dialog";
    const qzgui::PixelBuffer afterSaving = shown();
    EXPECT_TRUE(bypassTakesAClick()) << "clicks are lost after the save menu and dialog";
    EXPECT_EQ(differing(before, afterSaving), 0) << "the save menu or dialog left pixels drawn";

    // The dialog gave the activation back to the host's window.
    ASSERT_TRUE(chooseFirstEntry(skinlayout::kPresetMenuView)) << "no preset menu after saving";
    EXPECT_TRUE(bypassTakesAClick()) << "clicks are lost after a menu that follows the dialog";
}

INSTANTIATE_TEST_SUITE_P(Hosts, EmbeddedEditor,
                         testing::Values(HostWindow::editorSized, HostWindow::wholeScreen),
                         [](const testing::TestParamInfo<HostWindow>& info) {
                             return info.param == HostWindow::editorSized ? "EditorSizedWindow"
                                                                          : "WholeScreenWindow";
                         });

}  // namespace
