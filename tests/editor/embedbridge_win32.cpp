// The Windows side of a plug-in bridge as Linux hosts run one under Wine:
// a borderless top-level window that holds the DLL's editor, whose X11
// window the host then embeds in a window of its own (XEmbed). Prints that
// X11 window's id, then idles the editor every 50 ms as such a bridge does,
// printing each automation the host receives, until stdin is closed or
// "quit" is read.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/personalfolder.h"
#include "support/testhost.h"

namespace {

HANDLE gInput = nullptr;
volatile LONG gQuit = 0;

DWORD WINAPI readInput(void*) {
    char buffer[64];
    DWORD got = 0;
    std::string line;
    while (ReadFile(gInput, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        line.append(buffer, got);
        if (line.find("quit") != std::string::npos) break;
    }
    InterlockedExchange(&gQuit, 1);
    return 0;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    PersonalFolder documents;  // saved presets go to a folder of this run's own
    TestHost host;
    if (!host.load()) {
        std::printf("error no plug-in\n");
        return 1;
    }
    host.start();
    ERect* rect = nullptr;
    if (host.dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) {
        std::printf("error no editor rectangle\n");
        return 1;
    }
    WNDCLASSA c;
    std::memset(&c, 0, sizeof(c));
    c.lpfnWndProc = DefWindowProcA;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "QZEmbedBridge";
    RegisterClassA(&c);
    HWND window = CreateWindowExA(0, "QZEmbedBridge", "QZ embed bridge", WS_POPUP, 0, 0,
                                  rect->right - rect->left, rect->bottom - rect->top, nullptr,
                                  nullptr, c.hInstance, nullptr);
    if (!window || host.dispatch(effEditOpen, 0, 0, window) != 1) {
        std::printf("error no editor window\n");
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    const auto xid = reinterpret_cast<UINT_PTR>(GetPropA(window, "__wine_x11_whole_window"));
    std::printf("window 0x%lx\n", static_cast<unsigned long>(xid));

    gInput = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE reader = CreateThread(nullptr, 0, readInput, nullptr, 0, nullptr);
    std::size_t reported = 0;
    DWORD lastIdle = 0;
    // At most two minutes, whatever happens to the test driving it.
    for (DWORD start = GetTickCount(); !gQuit && GetTickCount() - start < 120000;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (GetTickCount() - lastIdle >= 50) {
            host.dispatch(effEditIdle);
            lastIdle = GetTickCount();
        }
        for (; reported < host.calls.size(); ++reported) {
            const HostCall& call = host.calls[reported];
            if (call.opcode == audioMasterAutomate)
                std::printf("automate %d %g\n", static_cast<int>(call.index), call.opt);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    host.dispatch(effEditClose);
    DestroyWindow(window);
    WIN32_FIND_DATAA data;
    const std::string folder = documents.presetFolder();
    HANDLE search = FindFirstFileA((folder + "*.prg").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do std::printf("preset %s\n", data.cFileName);
        while (FindNextFileA(search, &data));
        FindClose(search);
    }
    std::printf("closed\n");
    if (reader) CloseHandle(reader);
    return 0;
}
