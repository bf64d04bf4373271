// What the editor needs of the desktop around its window: the modal preset
// name dialog, message boxes and web pages. The standard one goes through the
// OS layer; tests put in their own to answer the dialog and see the boxes.
#pragma once

class CEditorDesktop {
public:
    virtual ~CEditorDesktop() = default;

    // Runs the "Save Preset As" dialog modally over owner (the frame's OS
    // window, null offscreen). Its OK and Cancel reach
    // presetNameDialogCommand; a dialog that cannot be shown ends neither.
    virtual void runPresetNameDialog(void* owner);
    // Blocks until the user has closed the box.
    virtual void showMessage(const char* caption, const char* text);
    virtual void openWebPage(const char* address);

    // The one every editor uses unless given another.
    static CEditorDesktop& standard();
};
