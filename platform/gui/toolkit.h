// Everything an editor builds its window from.
#pragma once

#include "platform/gui/cbitmap.h"
#include "platform/gui/cbuttons.h"
#include "platform/gui/ccontrol.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cgraphics.h"
#include "platform/gui/cknob.h"
#include "platform/gui/cmoviebitmap.h"
#include "platform/gui/coptionmenu.h"
#include "platform/gui/cparamdisplay.h"
#include "platform/gui/cswitch.h"
#include "platform/gui/cview.h"
