// Loads the plug-in module the way a host of this platform does.
#pragma once

// Null, with the reason on stderr, when the module cannot be loaded.
void* openModule(const char* path);
void* moduleSymbol(void* module, const char* name);
void closeModule(void* module);
