// The entry point of the module hosts load: the instance with its editor.
#pragma once

#include "platform/vst/aeffect.h"

// Called by the VST layer's exported `main`.
extern "C" AEffect* pluginEntry(audioMasterCallback audioMaster);
