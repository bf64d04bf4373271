// The LV2 plug-in: the VST instance's audio core behind LV2's entry points.
// A port value becomes the parameter's normalised value (lv2ports) and goes
// through setParameter, as a VST host's value does, so both formats sound
// the same bit for bit. run() takes any number of frames, allocates nothing
// and waits for nothing.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

#include "lv2identity.h"
#include "platform/lv2/ports.h"
#include "plugin/varekvst.h"

namespace {

// The instance asks its host only for the version (to accept it) and for
// notifications this format has no use for.
VstIntPtr answerHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Instance {
    CVarekVST* effect = nullptr;
    float* audio[4] = {};
    const float* controls[lv2ports::kControlCount] = {};
    float* meters[3] = {};
    float* latency = nullptr;
    // The value each control port last drove the instance with, by bits, so
    // a port the host leaves alone costs one compare a block.
    std::uint32_t applied[lv2ports::kControlCount] = {};
    bool appliedAny = false;
    LV2_URID programNameKey = 0;
    LV2_URID stringType = 0;
};

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    Instance* self = new (std::nothrow) Instance;
    if (!self) return nullptr;
    AudioEffect* effect = createEffectInstance(answerHost);
    if (!effect) {
        delete self;
        return nullptr;
    }
    self->effect = static_cast<CVarekVST*>(effect);
    self->effect->setSampleRate(static_cast<float>(rate));
    // Without a URI map the program name is not saved; nothing else needs it.
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) != 0 || !features[i]->data) continue;
        const auto* map = static_cast<const LV2_URID_Map*>(features[i]->data);
        self->programNameKey = map->map(map->handle, kLv2ProgramNameUri);
        self->stringType = map->map(map->handle, LV2_ATOM__String);
    }
    return self;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    Instance* self = static_cast<Instance*>(handle);
    float* p = static_cast<float*>(data);
    if (port < lv2ports::kFirstControl) {
        self->audio[port] = p;
    } else if (port < lv2ports::kMainMeter) {
        self->controls[port - lv2ports::kFirstControl] = p;
    } else if (port < lv2ports::kLatency) {
        self->meters[port - lv2ports::kMainMeter] = p;
    } else if (port == lv2ports::kLatency) {
        self->latency = p;
    }
}

void activate(LV2_Handle handle) {
    static_cast<Instance*>(handle)->effect->resume();
}

void deactivate(LV2_Handle handle) {
    static_cast<Instance*>(handle)->effect->suspend();
}

// Drives the instance with the control ports that changed since the last block.
void applyControls(Instance& self) {
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i) {
        if (!self.controls[i]) continue;
        const float value = *self.controls[i];
        const std::uint32_t bits = bitsOf(value);
        if (self.appliedAny && bits == self.applied[i]) continue;
        self.applied[i] = bits;
        const lv2ports::ControlPort& c = lv2ports::kControls[i];
        float normalised;
        if (lv2ports::normalisedOf(c, value, normalised))
            self.effect->setParameter(c.parameter, normalised);
    }
    self.appliedAny = true;
}

void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& self = *static_cast<Instance*>(handle);
    applyControls(self);
    if (self.audio[0] && self.audio[1] && self.audio[2] && self.audio[3]) {
        float* inputs[2] = {self.audio[lv2ports::kInLeft], self.audio[lv2ports::kInRight]};
        float* outputs[2] = {self.audio[lv2ports::kOutLeft], self.audio[lv2ports::kOutRight]};
        // The instance's loop takes blocks of any length; a count beyond its
        // frame type is given in parts.
        constexpr std::uint32_t kLongest = 1u << 30;
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = frames - done < kLongest ? frames - done : kLongest;
            float* in[2] = {inputs[0] + done, inputs[1] + done};
            float* out[2] = {outputs[0] + done, outputs[1] + done};
            self.effect->processReplacing(in, out, static_cast<VstInt32>(n));
            done += n;
        }
    }
    for (int m = 0; m < 3; ++m)
        if (self.meters[m])
            *self.meters[m] = self.effect->getParameter(lv2ports::kMeters[m].readOut);
    if (self.latency) *self.latency = 0.0f;
}

void cleanup(LV2_Handle handle) {
    Instance* self = static_cast<Instance*>(handle);
    delete self->effect;
    delete self;
}

// What ports do not hold: the program name, as a string.
LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*) {
    Instance& self = *static_cast<Instance*>(handle);
    if (!self.programNameKey || !self.stringType) return LV2_STATE_ERR_NO_FEATURE;
    char name[kProgramNameSize] = {};
    self.effect->getFullProgramName(name);
    return store(state, self.programNameKey, name, std::strlen(name) + 1, self.stringType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*) {
    Instance& self = *static_cast<Instance*>(handle);
    if (!self.programNameKey || !self.stringType) return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(state, self.programNameKey, &size, &type, &flags);
    // A state saved before names were kept, or by another version, keeps the name.
    if (!value) return LV2_STATE_SUCCESS;
    if (type != self.stringType) return LV2_STATE_ERR_BAD_TYPE;
    // Up to the first terminator, cut to the longest name the instance keeps.
    char name[kProgramNameSize] = {};
    const char* text = static_cast<const char*>(value);
    for (std::size_t i = 0; i < size && i + 1 < sizeof(name) && text[i] != 0; ++i)
        name[i] = text[i];
    self.effect->setProgramName(name);
    return LV2_STATE_SUCCESS;
}

const void* extensionData(const char* uri) {
    static const LV2_State_Interface kState = {saveState, restoreState};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kLv2PluginUri, instantiate, connectPort, activate,
                                    run,           deactivate,  cleanup,     extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
