// What the editor needs of the desktop around its window: the modal preset
// name dialog, message boxes and web pages. The standard one shows the
// dialog and the boxes through the frame's window backend; tests put in
// their own to answer the dialog and see the boxes.
#pragma once

class CFrame;

class CEditorDesktop {
public:
    virtual ~CEditorDesktop() = default;

    // Runs the "Save Preset As" dialog modally over the editor's frame (null
    // while the window is closed). Its OK and Cancel reach
    // presetNameDialogCommand; a dialog that cannot be shown ends neither.
    virtual void runPresetNameDialog(CFrame* frame);
    // Blocks until the user has closed the box. Without a backend that can
    // show one, the OS layer's message box.
    virtual void showMessage(CFrame* frame, const char* caption, const char* text);
    // False when no program could be started to open the page.
    virtual bool openWebPage(const char* address);

    // The one every editor uses unless given another.
    static CEditorDesktop& standard();
};
