// The hint line's text for the last parameter touched.
#pragma once

// The hint display's text routine: value is the parameter's normalised value,
// text an emptied buffer of 256 characters, userData points to the index (a
// 32-bit int) of the parameter the value belongs to.
void formatParameterHint(float value, char* text, void* userData);
