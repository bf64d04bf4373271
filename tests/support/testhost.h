// A small VST host for tests: loads the built plug-in module, reaches it
// only through `main` and the AEffect record, and records every callback.
#pragma once

#include <string>
#include <vector>

#include "platform/vst/aeffect.h"
#include "support/recordinghost.h"

class TestHost {
public:
    typedef AEffect* (*MainEntry)(audioMasterCallback);

    TestHost();
    // Drives an entry linked into the test program instead of the module's
    // `main` (the same libraries the module links, on a forced path).
    explicit TestHost(MainEntry linkedMain);
    ~TestHost();

    // Calls `main`; false when the module or the instance is missing.
    bool load(VstIntPtr versionAnswer = 2400);
    // effClose; the instance is gone afterwards.
    void unload();

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    // effOpen, sample rate, block size, resume.
    void start(float rate = 44100.0f, VstInt32 blockSize = 512);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    std::string text(VstInt32 opcode, VstInt32 index = 0);
    // Runs processReplacing over whole buffers in blocks of blockSize.
    void process(std::vector<float>& left, std::vector<float>& right, VstInt32 blockSize);
    void process(const std::vector<float>& inLeft, const std::vector<float>& inRight,
                 std::vector<float>& outLeft, std::vector<float>& outRight, VstInt32 blockSize);

    std::vector<HostCall> calls;
    // Opcodes asked of the host before `main` returned.
    VstIntPtr versionAnswer = 2400;

    static std::string modulePath();

private:
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt);
    MainEntry linkedMain_ = nullptr;
    void* module_ = nullptr;
    AEffect* effect_ = nullptr;
};
