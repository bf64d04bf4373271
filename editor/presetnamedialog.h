// The preset name dialog (resource 1028, "Save Preset As"): the rules of its
// OK and Cancel buttons, shared by every backend that shows it, and the
// module's name buffer they fill.
#pragma once

constexpr int kPresetNameDialogId = 1028;
constexpr int kPresetNameFieldId = 100;
constexpr int kDialogOk = 1;      // OK button or Enter
constexpr int kDialogCancel = 2;  // Cancel button, Escape or the close box
constexpr int kDialogNameSize = 32;

// The name the dialog last ended with: at most 31 characters; empty after
// Cancel and when the module is loaded.
extern char dialogNameBuffer[kDialogNameSize];

// A command of the dialog with the edit field's text. OK keeps the field's
// first 31 characters and answers true (the dialog ends); Cancel empties the
// buffer and answers false (the dialog ends too); any other command answers
// false and changes nothing.
bool presetNameDialogCommand(int command, const char* fieldText);
