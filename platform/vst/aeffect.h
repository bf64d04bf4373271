// VST 2.4 binary interface: the plug-in record, the host callback and the
// opcode numbers a host and a plug-in exchange. Plain C layout.
#pragma once

#include <cstdint>

typedef std::int32_t VstInt32;
typedef std::int16_t VstInt16;
// As wide as a pointer, because some opcodes pass an address in value.
typedef std::intptr_t VstIntPtr;

struct AEffect;

// One signature serves all opcodes; which of index, value, ptr and opt count, and what the result
// means, depends on the opcode.
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt);
// Both arguments are arrays of channel pointers, each channel holding sampleFrames samples.
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   VstInt32 sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         VstInt32 sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Equal to fourCharCode('V', 's', 't', 'P'), with 0x56 for the V in the top byte.
constexpr VstInt32 kEffectMagic = 0x56737450;  // 'VstP'

// Host and plug-in are built separately and find these fields by offset, so order, types and sizes
// must stay as they are. Adding a field or a virtual function would shift what the host reads.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // old accumulating form, unused
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A combination of the effFlags bits.
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // Holds the AudioEffect that contains this record; the static entry points get back to their
    // instance through it.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Reserved space that keeps the record at its agreed size; the constructor zeroes it.
    char future[56];
};

// Note the order: top comes before left. Width is right minus left, height bottom minus top.
struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// Opcodes the host sends to the plug-in.
enum : VstInt32 {
    // The numbers are part of the interface and have gaps; never renumber them to close one.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Opcodes the plug-in sends to the host.
enum : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum : VstInt32 {
    // Separate bits, joined with OR: an editor plus replacing output gives 1 + 16 = 17.
    effFlagsHasEditor = 1,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsCanDoubleReplacing = 4096,
};

enum : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
};

enum : VstInt32 {
    // The text calls receive a bare pointer and no length, so whoever fills a host buffer must
    // keep to these limits unaided.
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxEffectNameLen = 32,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
};

constexpr VstInt32 kVstVersion = 2400;

// Four-character code, first character in the most significant byte.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    // Going through unsigned char stops a negative char from spreading ones over the higher bytes,
    // and shifting unsigned values avoids signed overflow. 'N', 'o', 'E', 'f' gives 0x4E6F4566.
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}
