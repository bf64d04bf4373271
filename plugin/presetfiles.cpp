#include "plugin/varekvst.h"

// Preset files are written and read by the preset layer; until it is wired
// in, nothing is saved and nothing is found.
void CVarekVST::savePreset(char*) {}

bool CVarekVST::loadPreset(VstInt32, const char*) { return false; }

VstInt32 CVarekVST::scanPresets(const char*) { return 0; }
