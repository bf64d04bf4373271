// Our VST 2.4 base classes. AudioEffect owns the AEffect record a host sees
// and routes every opcode to a virtual operation; AudioEffectX adds the 2.x
// queries. Defaults are what a host expects from a plain 2.4 effect.
#pragma once

#include "platform/vst/aeffect.h"
#include "platform/vst/aeffeditor.h"

// An instance must be created with new, because effClose ends in delete. It should not be copied
// either: the record inside would still point to the original object.
class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    // Points into this object, so it is valid only as long as the instance.
    AEffect* getAeffect() { return &cEffect; }

    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    virtual void open() {}
    // Last call before the instance is deleted on effClose.
    virtual void close() {}
    // suspend and resume both come from effMainsChanged, and may alternate many times between open
    // and close.
    virtual void suspend() {}
    virtual void resume() {}

    // An override should still call the base or set sampleRate itself, or getSampleRate goes on
    // returning the old rate. The same holds for setBlockSize.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // The default drops the value and getParameter answers 0, so a class with parameters overrides
    // both.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // Sets the parameter, then reports it to the host for automation.
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual VstInt32 getProgram() { return curProgram; }
    // Does no range check of its own; only the host's route through dispatcher has one. Code
    // calling it directly must pass a valid program.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    // Writes an empty string so the host does not display whatever its buffer held. The parameter
    // texts below do the same.
    virtual void getProgramName(char* name) { name[0] = 0; }

    // index comes straight from the host, so an override that looks up a table has to check it
    // against numParams first.
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { text[0] = 0; }

    // An override points *data at memory the plug-in owns and returns its size in bytes. The
    // memory must outlive the call, since the host reads it afterwards. The default returns 0 and
    // leaves *data alone.
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    // data may be null, as the dispatcher passes it on unchecked; byteSize is the host's figure
    // for how much can be read.
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) {
        return 0;
    }

    // These setters change only the record. The host is not notified, so they belong in
    // construction, before it has read the values.
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    virtual void canProcessReplacing(bool state = true);
    virtual void programsAreChunks(bool state = true);

    // The base owns the editor and deletes it with the instance.
    virtual void setEditor(AEffEditor* newEditor);
    virtual AEffEditor* getEditor() { return editor; }

    virtual VstIntPtr getMasterVersion();
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

protected:
    // The defaults let an opcode that needs no arguments be sent by number alone, as
    // getMasterVersion does.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    // May be null; go through callHost, which tests it.
    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    // Rate and block size are stand-by values, in force until the host sends its own.
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    // Copies of the record's counts. The dispatcher checks programs against this one, so both must
    // be changed together.
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    // Held by value, so its address stays fixed for the life of the instance and the host can keep
    // it.
    AEffect cEffect;

private:
    // Static because the record stores plain function pointers, which cannot carry an object. The
    // signatures must match the AEffect typedefs.
    static VstIntPtr dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                    void* ptr, float opt);
    static void processDeprecated(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                       VstInt32 frames);
    static void processDoubleEffect(AEffect* e, double** inputs, double** outputs, VstInt32 frames);
    static void setParameterEffect(AEffect* e, VstInt32 index, float value);
    static float getParameterEffect(AEffect* e, VstInt32 index);
};

// Defaults here mostly say "not supported" with false or 0, so a derived class overrides just the
// queries it can answer.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams) {}

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // Every index is reported as automatable, even one out of range, unless overridden.
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) {
        return false;
    }
    // The structure is passed as an untyped pointer, and the dispatcher does not test it for null.
    virtual bool getInputProperties(VstInt32 /*index*/, void* /*properties*/) { return false; }
    virtual bool getOutputProperties(VstInt32 /*index*/, void* /*properties*/) { return false; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual bool setSpeakerArrangement(void* /*input*/, void* /*output*/) { return false; }
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
    // By VST convention 1 means yes, -1 no and 0 don't know, so the default commits to nothing.
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool getParameterProperties(VstInt32 /*index*/, void* /*properties*/) { return false; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 processEvents(void* /*events*/) { return 0; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }

    // Asks the host to re-read names and values.
    virtual bool updateDisplay();
};
