/*
 * Creates one plug-in instance through effectEntry and drives it by calls through its AEffect
 * record. open must succeed first; parameters can then be set and read, and process belongs
 * between resume and suspend, which switch the mains on and off. Both open and the destructor go
 * through close, so one object can be opened repeatedly without leaving an instance behind. With
 * no instance, the calls do nothing or return zero or empty text.
 */
#include "tools/render/pluginhost.h"

#include "plugin/varekvst.h"

PluginHost::~PluginHost() {
    close();
}

VstIntPtr PluginHost::callback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                               float) {
    // resvd1 is the host's own field of the record; the instance may call
    // back before it is set (during construction).
    const PluginHost* host = effect ? reinterpret_cast<const PluginHost*>(effect->resvd1) : nullptr;
    // The version needs no host object and can be answered during construction. Rate and block
    // size read as 0 until then; open sends both later through the dispatcher.
    switch (opcode) {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetSampleRate: return host ? static_cast<VstIntPtr>(host->sampleRate_) : 0;
        case audioMasterGetBlockSize: return host ? host->blockSize_ : 0;
        default: return 0;
    }
}

bool PluginHost::open(double sampleRate, int blockSize, std::string& error) {
    close();
    // Stored before effOpen, as the instance may ask for them through callback from then on.
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    effect_ = effectEntry(&PluginHost::callback);
    if (!effect_ || effect_->magic != kEffectMagic) {
        // Without the expected magic the record cannot be relied on, so it is dropped without
        // calling its dispatcher.
        effect_ = nullptr;
        error = "the plug-in could not be created";
        return false;
    }
    if (effect_->numInputs != 2 || effect_->numOutputs != 2 || !effect_->processReplacing) {
        // This instance is real, so it needs effClose before the pointer is dropped. It was not
        // resumed, so there is nothing to suspend.
        effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
        effect_ = nullptr;
        error = "the plug-in does not offer two-in, two-out replacing processing";
        return false;
    }
    // Callbacks find the host through this address, so the object must stay in place while the
    // instance lives.
    effect_->resvd1 = reinterpret_cast<VstIntPtr>(this);
    effect_->dispatcher(effect_, effOpen, 0, 0, nullptr, 0.0f);
    effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    effect_->dispatcher(effect_, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    return true;
}

void PluginHost::resume() {
    // A repeated call sends nothing, so the plug-in sees on and off strictly in turn.
    if (!effect_ || resumed_) return;
    effect_->dispatcher(effect_, effMainsChanged, 0, 1, nullptr, 0.0f);
    resumed_ = true;
}

void PluginHost::suspend() {
    if (!effect_ || !resumed_) return;
    effect_->dispatcher(effect_, effMainsChanged, 0, 0, nullptr, 0.0f);
    resumed_ = false;
}

void PluginHost::close() {
    if (!effect_) return;
    // Comes before effClose and clears resumed_, so that a later open starts with the mains off.
    suspend();
    effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    effect_ = nullptr;
}

std::string PluginHost::effectName() {
    return text(effGetEffectName, 0);
}

int PluginHost::vendorVersion() {
    return effect_ ? static_cast<int>(
                         effect_->dispatcher(effect_, effGetVendorVersion, 0, 0, nullptr, 0.0f))
                   : 0;
}

int PluginHost::numParams() const {
    return effect_ ? effect_->numParams : 0;
}

void PluginHost::setParameter(int index, float value) {
    if (effect_) effect_->setParameter(effect_, index, value);
}

float PluginHost::getParameter(int index) const {
    return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}

std::string PluginHost::text(VstInt32 opcode, int index) {
    if (!effect_) return std::string();
    // Hosts hand over a zeroed buffer well beyond the nominal 8 characters.
    char buffer[256] = {};
    effect_->dispatcher(effect_, opcode, index, 0, buffer, 0.0f);
    // Ends the string even if the plug-in filled the whole buffer.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

std::string PluginHost::parameterName(int index) {
    return text(effGetParamName, index);
}
std::string PluginHost::parameterLabel(int index) {
    return text(effGetParamLabel, index);
}
std::string PluginHost::parameterDisplay(int index) {
    return text(effGetParamDisplay, index);
}

std::string PluginHost::displayWithLabel(int index) {
    std::string shown = parameterDisplay(index);
    const std::string label = parameterLabel(index);
    if (!label.empty()) shown += " " + label;
    return shown;
}

void PluginHost::process(float** inputs, float** outputs, int frames) {
    if (effect_ && frames > 0) effect_->processReplacing(effect_, inputs, outputs, frames);
}
