/*
 * Hands createVarekEditor to effectEntry and returns the AEffect it gives back.
 */
#include "editor/pluginentry.h"

#include "editor/varekeditor.h"
#include "plugin/varekvst.h"

AEffect* pluginEntry(audioMasterCallback audioMaster) {
    return effectEntry(audioMaster, &createVarekEditor);
}
