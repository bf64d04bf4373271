// The program-name messages that the plug-in and its UI exchange: a
// patch:Get of the name, and a patch:Set of it with the name as a string.
// Both modules map these URIs and read the property the same way here.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include "lv2identity.h"

namespace lv2patch {

struct Uris {
    LV2_URID programName = 0;
    LV2_URID patchGet = 0;
    LV2_URID patchSet = 0;
    LV2_URID patchProperty = 0;
    LV2_URID patchValue = 0;

    void map(LV2_URID_Map* map) {
        programName = map->map(map->handle, kLv2ProgramNameUri);
        patchGet = map->map(map->handle, LV2_PATCH__Get);
        patchSet = map->map(map->handle, LV2_PATCH__Set);
        patchProperty = map->map(map->handle, LV2_PATCH__property);
        patchValue = map->map(map->handle, LV2_PATCH__value);
    }

    // Whether a message's patch:property names the program name.
    bool isProgramName(const LV2_Atom* property, const LV2_Atom_Forge& forge) const {
        return property && property->type == forge.URID &&
               reinterpret_cast<const LV2_Atom_URID*>(property)->body == programName;
    }
};

}  // namespace lv2patch
