// The handle of the loaded plug-in module, recorded by the load hook; the
// editor toolkit finds its bitmaps and dialog through it.
#pragma once

void setModuleHandle(void* handle);
void* moduleHandle();
