#include "editor/editordesktop.h"

#include "platform/os/os.h"

void CEditorDesktop::runPresetNameDialog(void*) {
    // No window backend draws the dialog yet: it is as if it could not open.
}

void CEditorDesktop::showMessage(const char* caption, const char* text) {
    os::showMessageBox(caption, text);
}

void CEditorDesktop::openWebPage(const char* address) {
    // A shell that cannot open the page is not reported.
    os::openWebPage(address);
}

CEditorDesktop& CEditorDesktop::standard() {
    static CEditorDesktop desktop;
    return desktop;
}
