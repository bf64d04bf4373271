/*
 * Gives the editor its dialog, message boxes and web pages by handing each request on: the name
 * dialog goes to the frame alone, a web page straight to the OS layer. No state is kept between
 * calls, so one shared object can serve every editor.
 */
#include "editor/editordesktop.h"

#include "editor/presetnamedialog.h"
#include "platform/gui/cframe.h"
#include "platform/os/os.h"

namespace {
const char kPresetNameTitle[] = "Save Preset As";
const char kPresetNameLabel[] = "Enter preset name:";
}  // namespace

void CEditorDesktop::runPresetNameDialog(CFrame* frame) {
    if (!frame) return;
    qzgui::TextDialogRequest request;
    request.resourceId = kPresetNameDialogId;
    request.title = kPresetNameTitle;
    request.label = kPresetNameLabel;
    request.fieldId = kPresetNameFieldId;
    request.okId = kDialogOk;
    request.cancelId = kDialogCancel;
    request.maxChars = kDialogNameSize - 1;
    // Captures nothing, so it stays valid however long the request outlives this call.
    request.command = [](std::int32_t command, const char* text) {
        return presetNameDialogCommand(command, text);
    };
    // A backend without a dialog: as if it could not open, nothing is saved.
    frame->runTextDialog(request);
}

void CEditorDesktop::showMessage(CFrame* frame, const char* caption, const char* text) {
    // The OS box opens only if there is no frame or the frame returns false, so a message is not
    // shown twice.
    if (frame && frame->showMessage(caption, text)) return;
    os::showMessageBox(caption, text);
}

bool CEditorDesktop::openWebPage(const char* address) {
    return os::openWebPage(address);
}

CEditorDesktop& CEditorDesktop::standard() {
    static CEditorDesktop desktop;
    return desktop;
}
