// The plug-in instance a host drives: identity, sample rate, the stereo
// processing loop, the parameter table and gateway, and the program bank.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/followers.h"
#include "dsp/orvideesser.h"
#include "platform/vst/audioeffect.h"
#include "plugin/editorlink.h"
#include "plugin/parameterinfo.h"
#include "plugin/parametertable.h"
#include "presets/presetbank.h"
#include "presets/programrecord.h"

constexpr VstInt32 kUniqueId = fourCharCode('K', 'R', 'v', '3');
constexpr VstInt32 kVendorVersion = 1000;
constexpr int kPathSize = 256;

extern const char kEffectName[];
extern const char kVendorName[];

class CVarekVST : public AudioEffectX {
public:
    // Without an editor factory the instance has no editor (renderer, tests).
    explicit CVarekVST(audioMasterCallback audioMaster, EditorFactory editorFactory = nullptr);
    ~CVarekVST() override;
    // False when the table or the bank could not be allocated.
    bool isValid() const;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void setInitialDelay(VstInt32 delay) override;
    VstInt32 getGetTailSize() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getPlugCategory() override;

    // Parameter table.
    virtual void defineParameter(VstInt32 index, const char* name, VstInt32 unitKind, float minimum,
                                 float maximum, float defaultValue, VstInt32 curveKind,
                                 float exponent);
    virtual float getParameterMin(VstInt32 index);
    virtual float getParameterMax(VstInt32 index);
    virtual VstInt32 getParameterUnitKind(VstInt32 index);
    virtual bool isParameterLogarithmic(VstInt32 index);

    virtual void processBlock(float** inputs, float** outputs, VstInt32 sampleFrames);

    // Program bank.
    virtual void selectFactoryProgram(VstInt32 index);
    virtual void selectPreset(VstInt32 index);
    virtual void setCurrentPresetName(const char* name);
    virtual void getCurrentPresetName(char* name);
    virtual bool getPresetName(VstInt32 category, VstInt32 index, char* name);
    virtual VstInt32 getCurrentPreset();
    virtual void nextPreset();
    virtual void previousPreset();

    // Value curves.
    virtual void setNormalised(VstInt32 index, float value);
    virtual float getNormalised(VstInt32 index);
    virtual float plainToNormalised(VstInt32 index, float plain);
    virtual float normalisedToPlain(VstInt32 index, float value);

    // Preset files.
    virtual void savePreset(char* path);
    virtual bool loadPreset(VstInt32 index, const char* path);
    virtual VstInt32 scanPresets(const char* folder);
    // True when the last savePreset could not write its file; the editor reports it.
    bool lastSaveFailed() const { return saveFailed; }

    // Read-outs for the meters and for tests.
    float getInPeak() const { return followers.getInPeak(); }
    float getInPeakRight() const { return followers.getInPeakRight(); }
    float getOutPeak() const { return followers.getOutPeak(); }
    float getOutPeakRight() const { return followers.getOutPeakRight(); }
    float getReductionPeak() const { return followers.getReductionPeak(); }
    double getPeakDecay() const { return followers.getDecay(); }
    float getBypassValue() const { return bypassValue.load(std::memory_order_relaxed); }
    float getMasterGain() const { return masterGain.load(std::memory_order_relaxed); }
    VstInt32 getSampleRateInt() const { return sampleRateInt; }
    VstInt32 getPresetCount() const { return programs.getPresetCount(); }
    void setPresetCount(VstInt32 count) { programs.setPresetCount(count); }
    char* getPresetFolder() { return programs.presetFolder(); }
    // Looks the preset folder up again and lists it.
    void scanPresetFolder(const char* productName) { programs.scanPresetFolder(productName); }
    // The whole program name into name (kProgramNameSize bytes); getProgramName
    // gives hosts at most 24 characters.
    void getFullProgramName(char* name) const;
    const COrviDeEsser& getChannel(int i) const { return i == 0 ? channel0 : channel1; }
    const ProgramRecord& getRecord(int i) const { return programs.record(i); }

protected:
    // Pushes nine values and a name through the parameter path.
    void applyProgram(const float* values, const char* name);
    ParameterSlot* slot(VstInt32 index) {
        return index >= 0 && index < kNumParameters ? &parameters[index] : nullptr;
    }
    // Bypass and master gain from the values now in the table.
    void refreshCachedValues();
    // Hands the channels' settings over: the audio thread takes them at the
    // start of each block; while no audio runs, the caller applies them.
    void markPending(std::uint32_t settings);
    void applyPendingWhileIdle();
    // Caller holds the channels.
    void applyPending();
    bool tryHoldChannels();
    void holdChannels();
    void releaseChannels();

    COrviDeEsser channel0;
    COrviDeEsser channel1;
    ParameterSlot* parameters;
    char programName[kProgramNameSize];
    VstInt32 sampleRateInt;
    // Written by the audio thread, read by the editor's idle.
    CPeakFollowers followers;
    // Written by setParameter on any thread, read every sample.
    std::atomic<float> bypassValue;
    std::atomic<float> masterGain;
    // What the audio thread knows of the channels' windows from block to block.
    dsp::QuietWindows quietWindows;

    // Settings waiting for the channels: bit i for parameter i, kRatePending
    // for pendingRate. Set by any thread; taken by whoever holds the channels.
    std::atomic<std::uint32_t> pendingSettings{0};
    std::atomic<VstInt32> pendingRate{44100};
    // Held by the audio thread for each block, and while no audio runs by the
    // thread that applies settings, resets or redesigns the channels.
    std::atomic<bool> channelsHeld{false};
    // From resume (or the first block) to suspend: settings wait for the
    // audio thread.
    std::atomic<bool> processing{false};
    // programName is read and written by host and editor threads, never by
    // the audio thread.
    mutable std::atomic_flag programNameLock = ATOMIC_FLAG_INIT;

    // The bank's programs go through the same parameter path as the host's.
    class ProgramPath final : public CProgramTarget {
    public:
        explicit ProgramPath(CVarekVST& vst) : vst(vst) {}
        void applyProgram(const float* values, const char* name) override;
        float liveValue(std::int32_t index) override;
        void setProgramName(const char* name) override;

    private:
        CVarekVST& vst;
    };
    ProgramPath programPath{*this};
    CPresetBank programs{programPath, kUniqueId};

    bool saveFailed = false;
    // The editor as the instance sees it; owned by the platform base.
    CEditorLink* editorLink = nullptr;
};

// The factory: one instance, or null when it cannot be made.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster,
                                  EditorFactory editorFactory = nullptr);
// The exported entry point's work: checks the host, makes the instance (with
// its editor when a factory is given).
AEffect* effectEntry(audioMasterCallback audioMaster, EditorFactory editorFactory = nullptr);
