/*
 * Turns the dialog's OK and Cancel into the contents of one shared name buffer and a yes-or-no
 * answer.
 */
#include "editor/presetnamedialog.h"

char dialogNameBuffer[kDialogNameSize] = "";

bool presetNameDialogCommand(int command, const char* fieldText) {
    if (command == kDialogOk) {
        int n = 0;
        // A null field counts as an empty one.
        if (fieldText)
            for (; n < kDialogNameSize - 1 && fieldText[n]; ++n) dialogNameBuffer[n] = fieldText[n];
        dialogNameBuffer[n] = 0;
        return true;
    }
    if (command == kDialogCancel) dialogNameBuffer[0] = 0;
    return false;
}
