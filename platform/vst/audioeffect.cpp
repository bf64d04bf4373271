/*
 * Connects the C record a host holds to a C++ object. The constructor fills the record with static
 * entry points and stores the instance in it; each host call enters through one of those, recovers
 * the instance and continues in a virtual method. Opcodes reach AudioEffectX::dispatcher first
 * when the object is of that class, and those it does not know fall through to
 * AudioEffect::dispatcher. Calls the other way go through callHost. The instance lives until the
 * host sends effClose, which deletes it and the record with it.
 */
#include "platform/vst/audioeffect.h"

#include <cstring>

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // Must precede the assignments below: it clears the reserved fields, the delay and the
    // padding, which are not set one by one.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processDeprecated;
    cEffect.setParameter = setParameterEffect;
    cEffect.getParameter = getParameterEffect;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // One input and two outputs unless a derived class calls setNumInputs or setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // Only single-precision replacing output is announced. The double entry point is filled in as
    // well, but its flag stays clear.
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the exact type the entry points cast back to; a void
    // pointer made from another class could come back shifted.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEffect;
    cEffect.processDoubleReplacing = processDoubleEffect;
}

// Derived destructors have already run by now, so an editor being deleted here must not reach into
// the derived effect.
AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
}

// Without a callback the result is 0, the same as a host that does not answer, so callers cannot
// tell the two apart.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// The default leaves the output buffers as they were; a class that produces sound overrides it.
void AudioEffect::processReplacing(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}

void AudioEffect::processDoubleReplacing(double** /*inputs*/, double** /*outputs*/,
                                         VstInt32 /*frames*/) {}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // Stored before the host is told, so a host that reads the parameter back during the callback
    // gets the new value.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::canProcessReplacing(bool state) {
    if (state)
        cEffect.flags |= effFlagsCanReplacing;
    else
        cEffect.flags &= ~effFlagsCanReplacing;
}

void AudioEffect::programsAreChunks(bool state) {
    if (state)
        cEffect.flags |= effFlagsProgramChunks;
    else
        cEffect.flags &= ~effFlagsProgramChunks;
}

// The flag has to follow the pointer, since hosts consult it before asking for an editor window.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    if (editor)
        cEffect.flags |= effFlagsHasEditor;
    else
        cEffect.flags &= ~effFlagsHasEditor;
}

VstIntPtr AudioEffect::getMasterVersion() {
    VstIntPtr version = callHost(audioMasterVersion);
    // A host that answers 0, or no host at all, is treated as version 1.
    return version ? version : 1;
}

// Pairs with endEdit around a user's gesture on one parameter; the setParameterAutomated calls of
// a drag belong between them.
void AudioEffect::beginEdit(VstInt32 index) {
    callHost(audioMasterBeginEdit, index);
}

void AudioEffect::endEdit(VstInt32 index) {
    callHost(audioMasterEndEdit, index);
}

// Unpacks the generic arguments for each opcode. Text pointers are checked here, so the name and
// label methods may write without a null test when called this way. The index is passed on
// unchecked, and unknown opcodes return 0.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            // With 8 programs, 0 to 7 pass and anything else is ignored. The test is made at full
            // pointer width, before the cast could cut a large value down to a valid one.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName:
            if (text) setProgramName(text);
            return 0;
        case effGetProgramName:
            if (text) getProgramName(text);
            return 0;
        case effGetParamLabel:
            if (text) getParameterLabel(index, text);
            return 0;
        case effGetParamDisplay:
            if (text) getParameterDisplay(index, text);
            return 0;
        case effGetParamName:
            if (text) getParameterName(index, text);
            return 0;
        // The rate is the one setting here that arrives in opt, because it is a float.
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
        case effMainsChanged:
            // Nonzero switches processing on, zero switches it off.
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            if (!ptr) return 0;
            // Without an editor the host's pointer is cleared, so it does not go on to read a
            // stale rectangle.
            if (!editor) {
                *static_cast<ERect**>(ptr) = nullptr;
                return 0;
            }
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        // The result is the size in bytes, and the data's address is written through ptr. A
        // nonzero index asks for the single program instead of the whole bank.
        case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        default: (void)opt; return 0;
    }
}

// Takes the 2.x opcodes and hands everything else to the base, so a new case here hides a base
// case of the same number.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effProcessEvents: return processEvents(ptr);
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter: return text && string2parameter(index, text) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The arguments swap places: the category travels in value and the program in index.
            return text && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
        case effGetInputProperties: return getInputProperties(index, ptr) ? 1 : 0;
        case effGetOutputProperties: return getOutputProperties(index, ptr) ? 1 : 0;
        case effGetPlugCategory: return getPlugCategory();
        case effSetSpeakerArrangement:
            // Two addresses are needed and there is only one ptr, so the input arrangement comes
            // in value.
            return setSpeakerArrangement(reinterpret_cast<void*>(value), ptr) ? 1 : 0;
        case effSetBypass: return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
        case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
        case effGetProductString: return text && getProductString(text) ? 1 : 0;
        case effGetVendorVersion: return getVendorVersion();
        case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
        case effCanDo: return text ? canDo(text) : 0;
        case effGetTailSize: return getGetTailSize();
        case effGetParameterProperties: return getParameterProperties(index, ptr) ? 1 : 0;
        case effGetVstVersion: return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp:
            if (editor) {
                // A key press is spread over three arguments: the character in index, the virtual
                // key in value and the modifier bits in opt, where 5.0f becomes 5.
                VstKeyCode key{index, static_cast<unsigned char>(value),
                               static_cast<unsigned char>(opt)};
                bool used =
                    opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
                return used ? 1 : 0;
            }
            return 0;
        case effSetEditKnobMode:
            return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
        case effStartProcess: return startProcess();
        case effStopProcess: return stopProcess();
        case effSetProcessPrecision:
            return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
        default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}

// Static entry points of the record: each finds its instance through `object`.
VstIntPtr AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                      void* ptr, float opt) {
    AudioEffect* ae = e ? static_cast<AudioEffect*>(e->object) : nullptr;
    if (!ae) return 0;
    // The instance gets its close() call first, while it is still whole. Deleting it also frees
    // the record e points to, so the host must not use e again. The answer is 1 whatever the
    // dispatcher returned.
    if (opcode == effClose) {
        ae->dispatcher(opcode, index, value, ptr, opt);
        delete ae;
        return 1;
    }
    return ae->dispatcher(opcode, index, value, ptr, opt);
}

// Keeps the old slot callable: a host that uses it gets no output instead of jumping through a
// null pointer.
void AudioEffect::processDeprecated(AEffect*, float**, float**, VstInt32) {}

void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                         VstInt32 frames) {
    // Unlike dispatchEffect, the processing and parameter entry points need a non-null record;
    // only the instance is tested.
    AudioEffect* ae = static_cast<AudioEffect*>(e->object);
    if (ae) ae->processReplacing(inputs, outputs, frames);
}

void AudioEffect::processDoubleEffect(AEffect* e, double** inputs, double** outputs,
                                      VstInt32 frames) {
    AudioEffect* ae = static_cast<AudioEffect*>(e->object);
    if (ae) ae->processDoubleReplacing(inputs, outputs, frames);
}

void AudioEffect::setParameterEffect(AEffect* e, VstInt32 index, float value) {
    AudioEffect* ae = static_cast<AudioEffect*>(e->object);
    if (ae) ae->setParameter(index, value);
}

float AudioEffect::getParameterEffect(AEffect* e, VstInt32 index) {
    AudioEffect* ae = static_cast<AudioEffect*>(e->object);
    return ae ? ae->getParameter(index) : 0.0f;
}
