/*
 * Drives a plug-in through its entry function and the function pointers of the AEffect record, one
 * instance per object. load() gets the entry and creates the instance; the other calls dereference
 * that instance unchecked, so they need a load() that returned true. Calls coming back from the
 * plug-in land in a static function, which finds its object through a file-wide pointer.
 */
#include "support/testhost.h"

#include <algorithm>
#include <cstdio>

#include "support/moduleloader.h"

namespace {
// The callback's signature has no user argument, so load, unload, dispatch, setParameter and
// process put their object here before entering the plug-in.
TestHost* gCurrent = nullptr;
}  // namespace

TestHost::TestHost() {}

TestHost::TestHost(MainEntry linkedMain) : linkedMain_(linkedMain) {}

TestHost::~TestHost() {
    // effClose runs code inside the module, so the instance must go before the module is closed.
    unload();
    if (module_) closeModule(module_);
}

std::string TestHost::modulePath() {
    return QZ_PLUGIN_MODULE;
}

bool TestHost::load(VstIntPtr answer) {
    versionAnswer = answer;
    MainEntry entry = linkedMain_;
    if (!entry) {
        if (!module_) module_ = openModule(modulePath().c_str());
        if (!module_) return false;
        entry = reinterpret_cast<MainEntry>(moduleSymbol(module_, "main"));
    }
    if (!entry) return false;
    // Set before the entry runs, since the plug-in may ask for the version while effect_ is still
    // null.
    gCurrent = this;
    effect_ = entry(&TestHost::callback);
    return effect_ != nullptr;
}

void TestHost::unload() {
    if (effect_) {
        gCurrent = this;
        effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
        // Makes a second unload(), such as the destructor's, do nothing.
        effect_ = nullptr;
    }
}

VstIntPtr TestHost::callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                             float opt) {
    TestHost* host = gCurrent;
    if (!host) return 0;
    host->calls.push_back({opcode, index, value, opt});
    switch (opcode) {
        case audioMasterVersion: return host->versionAnswer;
        default: return 0;
    }
}

VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float opt) {
    gCurrent = this;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void TestHost::start(float rate, VstInt32 blockSize) {
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

void TestHost::setParameter(VstInt32 index, float value) {
    gCurrent = this;
    effect_->setParameter(effect_, index, value);
}

float TestHost::getParameter(VstInt32 index) {
    return effect_->getParameter(effect_, index);
}

std::string TestHost::text(VstInt32 opcode, VstInt32 index) {
    char buffer[256];
    // An opcode that writes nothing then gives an empty string.
    for (char& c : buffer) c = 0;
    dispatch(opcode, index, 0, buffer);
    return buffer;
}

void TestHost::process(std::vector<float>& left, std::vector<float>& right, VstInt32 blockSize) {
    process(left, right, left, right, blockSize);
}

void TestHost::process(const std::vector<float>& inLeft, const std::vector<float>& inRight,
                       std::vector<float>& outLeft, std::vector<float>& outRight,
                       VstInt32 blockSize) {
    outLeft.resize(inLeft.size());
    outRight.resize(inRight.size());
    gCurrent = this;
    // blockSize must be above zero or pos never advances. 1000 samples in blocks of 300 run as
    // 300, 300, 300 and 100.
    for (std::size_t pos = 0; pos < inLeft.size(); pos += static_cast<std::size_t>(blockSize)) {
        VstInt32 n = static_cast<VstInt32>(
            std::min<std::size_t>(static_cast<std::size_t>(blockSize), inLeft.size() - pos));
        float* in[2] = {const_cast<float*>(inLeft.data() + pos),
                        const_cast<float*>(inRight.data() + pos)};
        float* out[2] = {outLeft.data() + pos, outRight.data() + pos};
        effect_->processReplacing(effect_, in, out, n);
    }
}
