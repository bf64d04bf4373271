// The LV2 plug-in: the VST instance's audio core behind LV2's entry points.
// A port value becomes the parameter's normalised value (lv2ports) and goes
// through setParameter, as a VST host's value does, so both formats sound
// the same bit for bit. run() takes any number of frames, allocates nothing
// and waits for nothing. The program name, which no port holds, is kept
// here: the state saves it, and patch messages ask for it and set it.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstring>
#include <new>

#include "lv2identity.h"
#include "platform/lv2/patchuris.h"
#include "platform/lv2/ports.h"
#include "plugin/varekvst.h"

namespace {

// The instance asks its host only for the version (to accept it) and for
// notifications this format has no use for.
VstIntPtr answerHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The program name. run() writes it (a name a UI sets) and so does a state
// restore; a state save, which may run beside run(), reads it. A count
// around the writes tells the reader to read again, so the writer never
// waits. Writers never overlap: a restore does not run beside run().
class SharedName {
public:
    // Up to the first terminator or size bytes, cut to the longest name kept.
    void write(const char* text, std::size_t size) {
        char name[kProgramNameSize] = {};
        for (std::size_t i = 0; i < size && i + 1 < sizeof(name) && text[i] != 0; ++i)
            name[i] = text[i];
        const std::uint32_t count = sequence.load(std::memory_order_relaxed);
        sequence.store(count + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int w = 0; w < kWords; ++w) {
            std::uint32_t word;
            std::memcpy(&word, name + 4 * w, 4);
            words[w].store(word, std::memory_order_relaxed);
        }
        sequence.store(count + 2, std::memory_order_release);
    }
    void read(char (&name)[kProgramNameSize]) const {
        for (;;) {
            const std::uint32_t before = sequence.load(std::memory_order_acquire);
            for (int w = 0; w < kWords; ++w) {
                const std::uint32_t word = words[w].load(std::memory_order_relaxed);
                std::memcpy(name + 4 * w, &word, 4);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1u) && sequence.load(std::memory_order_relaxed) == before) break;
        }
        name[kProgramNameSize - 1] = 0;
    }

private:
    static constexpr int kWords = kProgramNameSize / 4;
    static_assert(kProgramNameSize % 4 == 0, "whole words");
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::uint32_t> words[kWords] = {};
};

struct Instance {
    CVarekVST* effect = nullptr;
    float* audio[4] = {};
    const float* controls[lv2ports::kControlCount] = {};
    float* meters[3] = {};
    float* latency = nullptr;
    const LV2_Atom_Sequence* messagesIn = nullptr;
    LV2_Atom_Sequence* messagesOut = nullptr;
    // The value each control port last drove the instance with, by bits, so
    // a port the host leaves alone costs one compare a block.
    std::uint32_t applied[lv2ports::kControlCount] = {};
    bool appliedAny = false;
    // Without the host's URI map there are no messages and no saved name.
    bool mapped = false;
    lv2patch::Uris uris;
    LV2_Atom_Forge forge{};
    SharedName name;
    // The name goes out in the next run: asked for, set or restored.
    std::atomic<bool> sendName{false};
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
    char name[kProgramNameSize] = {};
    self->effect->getFullProgramName(name);
    self->name.write(name, sizeof(name));
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) != 0 || !features[i]->data) continue;
        LV2_URID_Map* map = static_cast<LV2_URID_Map*>(features[i]->data);
        self->uris.map(map);
        lv2_atom_forge_init(&self->forge, map);
        self->mapped = true;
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
    } else if (port == lv2ports::kMessagesIn) {
        self->messagesIn = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == lv2ports::kMessagesOut) {
        self->messagesOut = static_cast<LV2_Atom_Sequence*>(data);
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

// patch:Get of the name (or of everything) and patch:Set of the name; other
// messages are not for us.
void readMessages(Instance& self) {
    if (!self.messagesIn || !self.mapped) return;
    LV2_ATOM_SEQUENCE_FOREACH(self.messagesIn, event) {
        if (!lv2_atom_forge_is_object_type(&self.forge, event->body.type)) continue;
        const auto* message = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        if (message->body.otype == self.uris.patchGet) {
            lv2_atom_object_get(message, self.uris.patchProperty, &property, 0);
            if (!property || self.uris.isProgramName(property, self.forge)) self.sendName = true;
        } else if (message->body.otype == self.uris.patchSet) {
            lv2_atom_object_get(message, self.uris.patchProperty, &property, self.uris.patchValue,
                                &value, 0);
            if (self.uris.isProgramName(property, self.forge) && value &&
                value->type == self.forge.String) {
                self.name.write(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)), value->size);
                // Told back, so every view of the name hears of it.
                self.sendName = true;
            }
        }
    }
}

// The output sequence: empty, or the name as a patch:Set.
void writeMessages(Instance& self) {
    if (!self.messagesOut) return;
    if (!self.mapped) {
        self.messagesOut->atom.size = 0;
        return;
    }
    LV2_Atom_Forge& forge = self.forge;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(self.messagesOut),
                              self.messagesOut->atom.size);
    LV2_Atom_Forge_Frame sequence;
    if (!lv2_atom_forge_sequence_head(&forge, &sequence, 0)) return;
    // Into a buffer too small for it, the message waits for the next run:
    // the event, the object and its two properties with a whole name take
    // 104 bytes.
    constexpr std::uint32_t kMessageRoom = 128;
    if (self.sendName.load() && forge.size - forge.offset >= kMessageRoom) {
        char name[kProgramNameSize];
        self.name.read(name);
        LV2_Atom_Forge_Frame message;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &message, 0, self.uris.patchSet);
        lv2_atom_forge_key(&forge, self.uris.patchProperty);
        lv2_atom_forge_urid(&forge, self.uris.programName);
        lv2_atom_forge_key(&forge, self.uris.patchValue);
        lv2_atom_forge_string(&forge, name, static_cast<std::uint32_t>(std::strlen(name)));
        lv2_atom_forge_pop(&forge, &message);
        self.sendName = false;
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& self = *static_cast<Instance*>(handle);
    applyControls(self);
    readMessages(self);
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
    writeMessages(self);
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
    if (!self.mapped) return LV2_STATE_ERR_NO_FEATURE;
    char name[kProgramNameSize];
    self.name.read(name);
    return store(state, self.uris.programName, name, std::strlen(name) + 1, self.forge.String,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*) {
    Instance& self = *static_cast<Instance*>(handle);
    if (!self.mapped) return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(state, self.uris.programName, &size, &type, &flags);
    // A state saved without a name keeps the one there is.
    if (!value) return LV2_STATE_SUCCESS;
    if (type != self.forge.String) return LV2_STATE_ERR_BAD_TYPE;
    self.name.write(static_cast<const char*>(value), size);
    self.sendName = true;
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
