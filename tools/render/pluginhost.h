// One plug-in instance driven the way a host drives it: through the entry
// point and the AEffect record, never through the instance's own class.
#pragma once

#include <string>

#include "platform/vst/aeffect.h"

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Makes the instance, opens it and tells it the rate and block size.
    bool open(double sampleRate, int blockSize, std::string& error);
    void resume();
    void suspend();
    // effClose; the instance is gone afterwards.
    void close();

    std::string effectName();
    int vendorVersion();
    int numParams() const;
    void setParameter(int index, float value);
    float getParameter(int index) const;
    std::string parameterName(int index);
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    // Display text and label joined, as a host shows them: "30.00 dB".
    std::string displayWithLabel(int index);

    void process(float** inputs, float** outputs, int frames);

private:
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt);
    std::string text(VstInt32 opcode, int index);

    AEffect* effect_ = nullptr;
    double sampleRate_ = 44100.0;
    int blockSize_ = 1024;
    bool resumed_ = false;
};
