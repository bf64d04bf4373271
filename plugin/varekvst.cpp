#include "plugin/varekvst.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "dsp/numerics.h"

const char kEffectName[] = "QZ DeEsser KR4T-3";
const char kVendorName[] = "Varekworks";

namespace {
constexpr float kLowestRate = 44100.0f;
constexpr float kHighestRate = 768000.0f;
constexpr std::uint32_t kRatePending = 1u << kNumParameters;

// The meter read-outs' power: in double, rounded to float as hosts read it.
double meterPower(double level, double exponent) {
    return static_cast<float>(std::pow(level, exponent));
}

// A finite host or file value as a parameter takes it: held to 0..1, so no
// curve can make a filter or gain blow up.
float clampedValue(float value) {
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

// The program name's lock: a copy of at most 32 bytes is all it guards.
class NameLock {
public:
    explicit NameLock(std::atomic_flag& flag) : flag(flag) {
        while (flag.test_and_set(std::memory_order_acquire)) _mm_pause();
    }
    ~NameLock() { flag.clear(std::memory_order_release); }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

private:
    std::atomic_flag& flag;
};

// The cached bypass value is never NaN (setParameter drops such values), so
// ">= 0.5" is one signed compare of its bits; -0 and negative values stay
// below.
inline bool bypassAsked(const std::atomic<float>& bypass) {
    return static_cast<std::int32_t>(numerics::floatBits(bypass.load(std::memory_order_relaxed))) >=
           static_cast<std::int32_t>(numerics::floatBits(0.5f));
}

// Two buffers of n samples that are one buffer or do not overlap.
bool sameOrApart(const float* a, const float* b, VstInt32 n) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = sizeof(float) * static_cast<std::uintptr_t>(n);
    return pa == pb || pa + bytes <= pb || pb + bytes <= pa;
}

// Eight frames of each side from k on copied from in to out: left first,
// then right, as a frame at a time does (with crossed buffers the right
// output then takes the left input).
inline void copyFrames8(const float* in0, const float* in1, float* out0, float* out1, int k) {
    const __m128 a = _mm_loadu_ps(in0 + k), b = _mm_loadu_ps(in0 + k + 4);
    _mm_storeu_ps(out0 + k, a);
    _mm_storeu_ps(out0 + k + 4, b);
    const __m128 c = _mm_loadu_ps(in1 + k), d = _mm_loadu_ps(in1 + k + 4);
    _mm_storeu_ps(out1 + k, c);
    _mm_storeu_ps(out1 + k + 4, d);
}

// Eight readings of bypass that all hold the bits of 1.0. The cache is never
// below 0 (setParameter clamps it) and is 1 when the switch is on, so such
// readings are each 0.5 or more: one test for the eight.
inline bool eightBypassed(const std::atomic<float>& bypass) {
    auto bits = [&] { return numerics::floatBits(bypass.load(std::memory_order_relaxed)); };
    const std::uint32_t all = bits() & bits() & bits() & bits() & bits() & bits() & bits() & bits();
    return (all & numerics::kOneBits) == numerics::kOneBits;
}

// The frames from the first on that are read as bypassed, copied unchanged;
// returns how many. Each frame has a reading of its own: sixteen are read,
// then the sixteen frames copied. Readings that eightBypassed does not
// accept are taken again a frame at a time.
int bypassedFrames(const std::atomic<float>& bypass, const float* in0, const float* in1,
                   float* out0, float* out1, int n) {
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        if (!eightBypassed(bypass) || !eightBypassed(bypass)) break;
        copyFrames8(in0, in1, out0, out1, k);
        copyFrames8(in0, in1, out0, out1, k + 8);
    }
    if (k + 8 <= n && eightBypassed(bypass)) {
        copyFrames8(in0, in1, out0, out1, k);
        k += 8;
    }
    for (; k < n && bypassAsked(bypass); ++k) {
        out0[k] = in0[k];
        out1[k] = in1[k];
    }
    return k;
}

void copyName(char* dst, const char* src, std::size_t maxChars) {
    std::size_t n = 0;
    while (n < maxChars && src[n] != 0) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}
}  // namespace

CVarekVST::CVarekVST(audioMasterCallback audioMaster, EditorFactory editorFactory)
    : AudioEffectX(audioMaster, 1, kNumParameters),
      channel0(static_cast<double>(sampleRate)),
      channel1(static_cast<double>(sampleRate)),
      parameters(nullptr),
      programName(),
      sampleRateInt(0),
      bypassValue(0.0f),
      masterGain(1.0f) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    sampleRateInt = static_cast<VstInt32>(sampleRate);
    if (sampleRateInt < 44100) sampleRateInt = 44100;
    setInitialDelay(0);

    parameters = new (std::nothrow) ParameterSlot[kNumParameters];

    editorLink = editorFactory ? editorFactory(this) : nullptr;

    if (!parameters || !programs.isValid()) return;  // the factory sees isValid() false

    for (int i = 0; i < kNumParameters; ++i) parameters[i].clear();

    followers.setDecay(1.0 / std::pow(10.0, 1.0 / static_cast<double>(sampleRateInt)));

    for (const ParameterInfo& p : kParameterInfo)
        defineParameter(p.index, p.name, p.unitKind, p.minValue, p.maxValue, p.defaultValue,
                        p.curveKind, p.exponent);

    selectFactoryProgram(0);
}

CVarekVST::~CVarekVST() {
    // No control may outlive the table and bank it shows.
    if (editor && editor->isOpen()) editor->close();
    delete[] parameters;
    parameters = nullptr;
}

bool CVarekVST::isValid() const {
    return parameters && programs.isValid();
}

// ---------------------------------------------------------------- identity

void CVarekVST::setInitialDelay(VstInt32) {
    // The reported delay stays 0: the de-esser has no latency.
}

VstInt32 CVarekVST::getGetTailSize() {
    return 1;
}

bool CVarekVST::getEffectName(char* name) {
    std::strcpy(name, kEffectName);
    return true;
}

bool CVarekVST::getVendorString(char* text) {
    std::strcpy(text, kVendorName);
    return true;
}

bool CVarekVST::getProductString(char* text) {
    std::strcpy(text, kEffectName);
    return true;
}

VstInt32 CVarekVST::getVendorVersion() {
    return kVendorVersion;
}

VstInt32 CVarekVST::getPlugCategory() {
    return kPlugCategEffect;
}

VstInt32 CVarekVST::canDo(char* text) {
    static const char* const kCanDo[] = {
        "receiveVstTimeInfo", "plugAsChannelInsert", "plugAsSend", "1in1out", "1in2out", "2in2out"};
    for (const char* c : kCanDo)
        if (std::strcmp(text, c) == 0) return 1;
    return -1;
}

// ------------------------------------------------------------- sample rate

void CVarekVST::setSampleRate(float rate) {
    if (!(rate >= kLowestRate)) rate = kLowestRate;  // NaN too
    // No audio interface runs faster; far higher rates break the filter design.
    if (rate > kHighestRate) rate = kHighestRate;
    AudioEffectX::setSampleRate(rate);
    sampleRateInt = static_cast<VstInt32>(rate);
    // The channels take the rate, and redesign the side-chain filters for it
    // with the current Frequency, so the filters never stay designed for
    // another rate when the host sends no new Frequency.
    pendingRate.store(sampleRateInt, std::memory_order_relaxed);
    markPending(kRatePending);
}

void CVarekVST::suspend() {
    // The host has stopped processing: settings apply at once again.
    processing.store(false);
    setSampleRate(getSampleRate());
}

void CVarekVST::resume() {
    holdChannels();
    // The channels start as a fresh instance's: a filter state left from
    // another rate or frequency would ring through the new design.
    channel0.reset();
    channel1.reset();
    channel0.clearFilterStates();
    channel1.clearFilterStates();
    releaseChannels();
    setSampleRate(getSampleRate());
    processing.store(true);
}

// ---------------------------------------------------------- settings hand-off

void CVarekVST::markPending(std::uint32_t settings) {
    pendingSettings.fetch_or(settings);
    applyPendingWhileIdle();
}

void CVarekVST::applyPendingWhileIdle() {
    // A holder that is not the audio thread looks again after it lets go, so
    // nothing marked meanwhile is left waiting. That needs one order of four
    // operations: the marker's fetch_or then its exchange in tryHoldChannels,
    // the holder's store in releaseChannels then its load of pendingSettings
    // here. All four are sequentially consistent, so either the marker's
    // exchange comes after the release and the marker takes the channels, or
    // it comes before, and then so does its fetch_or, which the holder's
    // later load sees. With a release store and an acquire exchange each
    // thread could read the other's old value (x86 lets a load pass an
    // earlier store), and both would return with a setting still pending.
    while (!processing.load() && pendingSettings.load() != 0) {
        if (!tryHoldChannels()) return;
        if (!processing.load()) applyPending();
        releaseChannels();
    }
}

bool CVarekVST::tryHoldChannels() {
    return !channelsHeld.exchange(true);  // sequentially consistent: see applyPendingWhileIdle
}

void CVarekVST::holdChannels() {
    // Only threads other than the audio thread wait, and only for a short
    // hand-over or a block the host should not be running.
    while (!tryHoldChannels()) _mm_pause();
}

void CVarekVST::releaseChannels() {
    channelsHeld.store(false);  // sequentially consistent: see applyPendingWhileIdle
}

void CVarekVST::applyPending() {
    // Most blocks find nothing waiting: a load is cheaper than the exchange.
    if (pendingSettings.load(std::memory_order_relaxed) == 0) return;
    const std::uint32_t pending = pendingSettings.exchange(0, std::memory_order_acquire);
    if (pending == 0 || !parameters) return;
    // In the order setSampleRate and setParameter apply them: the rate first,
    // so a Frequency is designed for the rate now in use, then each setting
    // with its latest value. Each control sets fields of its own, so this
    // gives the channels what applying every change at once gave them.
    const bool rateChanged = (pending & kRatePending) != 0;
    if (rateChanged) {
        const double rate = pendingRate.load(std::memory_order_relaxed);
        channel0.setRate(rate);
        channel1.setRate(rate);
    }
    for (VstInt32 index = 0; index < kNumParameters; ++index) {
        if (!parameterInfo(index).drivesChannel) continue;
        const bool redesign = rateChanged && index == kParamFrequency;
        if (!(pending & (1u << index)) && !redesign) continue;
        const double v = getNormalised(index);
        setChannelControl(channel0, index, v);
        setChannelControl(channel1, index, v);
    }
    // Two threads setting parameters at once may leave a cache from the
    // older value; the table holds the newer one.
    if (pending & ((1u << kParamBypass) | (1u << kParamMasterLevel))) refreshCachedValues();
}

// -------------------------------------------------------------- processing

void CVarekVST::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // A host that processes without resuming is processing all the same.
    if (!processing.load(std::memory_order_relaxed)) processing.store(true);
    if (!tryHoldChannels()) {
        // Only when the host runs audio while it changes settings without
        // having resumed: the channels are being written, so this one block
        // passes through unprocessed rather than wait.
        if (sampleFrames > 0 && inputs && outputs) {
            for (int c = 0; c < 2; ++c)
                if (outputs[c] != inputs[c])
                    std::memmove(outputs[c], inputs[c], sizeof(float) * sampleFrames);
        }
        return;
    }
    applyPending();
    processBlock(inputs, outputs, sampleFrames);
    releaseChannels();
}

void CVarekVST::processBlock(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (sampleFrames <= 0 || !inputs || !outputs) return;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    // Buffers that are each other or apart can be copied a group of frames
    // at a time with each frame's samples read before they are written;
    // looked at when a frame is first bypassed.
    int inGroups = -1;
    auto copiesInGroups = [&] {
        if (inGroups < 0) {
            inGroups =
                sameOrApart(out0, in0, sampleFrames) && sameOrApart(out0, in1, sampleFrames) &&
                sameOrApart(out1, in0, sampleFrames) && sameOrApart(out1, in1, sampleFrames) &&
                sameOrApart(out0, out1, sampleFrames);
        }
        return inGroups != 0;
    };

    // Runs of samples that take the same path, the path chosen anew for
    // every sample. Active stretches go through both channels, the master
    // gain and the followers in one pass; channels that cannot share it
    // (unlike filter modes) run side by side a run at a time.
    constexpr int kRun = COrviDeEsser::kMaxRun;
    float l[kRun], r[kRun], pl[kRun], pr[kRun], ra[kRun], rb[kRun];
    VstInt32 i = 0;
    while (i < sampleFrames) {
        const bool bypass = bypassAsked(bypassValue);
        if (bypass && copiesInGroups()) {
            // Read again from this frame on; none copied: this frame is read anew.
            const int copied =
                bypassedFrames(bypassValue, in0 + i, in1 + i, out0 + i, out1 + i, sampleFrames - i);
            followers.fall(copied);
            i += copied;
            continue;
        }
        if (!bypass) {
            dsp::FusedPeaks peaks = followers.peaks();
            const dsp::FusedControls controls{&bypassValue, &masterGain, followers.getDecay(),
                                              &quietWindows};
            const int done =
                COrviDeEsser::processFrames(channel0, channel1, in0 + i, in1 + i, out0 + i,
                                            out1 + i, sampleFrames - i, peaks, controls);
            if (done >= 0) {
                followers.setPeaks(peaks);
                i += done;
                continue;
            }
        }
        // A bypassed run in buffers that overlap in part is read whole, then
        // copied as one; runs of the per-run active path are at most kRun.
        const int limit = bypass ? sampleFrames - i : std::min(kRun, sampleFrames - i);
        int n = 1;
        while (n < limit && bypassAsked(bypassValue) == bypass) ++n;
        if (bypass) {
            if (out0 == in1 || out1 == in0) {
                // Crossed buffers: sample by sample, each read before it is written.
                for (int k = 0; k < n; ++k) {
                    out0[i + k] = in0[i + k];
                    out1[i + k] = in1[i + k];
                }
            } else {
                const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
                if (out0 != in0) std::memmove(out0 + i, in0 + i, bytes);
                if (out1 != in1) std::memmove(out1 + i, in1 + i, bytes);
            }
            followers.fall(n);
        } else {
            // These frames may write the windows.
            quietWindows.known = false;
            guardInputs(in0 + i, l, n);
            guardInputs(in1 + i, r, n);
            COrviDeEsser::processPair(channel0, channel1, l, r, pl, pr, ra, rb, n);
            for (int k = 0; k < n; ++k) {
                const float gain = masterGain.load(std::memory_order_relaxed);
                out0[i + k] = gain * pl[k];
                out1[i + k] = gain * pr[k];
            }
            followers.follow(l, r, ra, rb, out0 + i, out1 + i, n);
        }
        i += n;
    }
}

// ------------------------------------------------------ parameter gateway

void CVarekVST::setParameter(VstInt32 index, float value) {
    if (!slot(index)) return;
    // A value that is not finite is dropped.
    if (!std::isfinite(value)) return;
    value = clampedValue(value);

    setNormalised(index, value);
    refreshCachedValues();
    // The channels take the value from the table at the start of the next
    // block (at once while no audio runs).
    markPending(1u << index);
    if (editorLink && editorLink->isEditorOpen())
        editorLink->parameterChanged(index, getNormalised(index));
}

void CVarekVST::refreshCachedValues() {
    bypassValue.store(getNormalised(kParamBypass), std::memory_order_relaxed);
    masterGain.store(masterGainFor(getNormalised(kParamMasterLevel)), std::memory_order_relaxed);
}

float CVarekVST::getParameter(VstInt32 index) {
    if (slot(index)) return getNormalised(index);
    switch (index) {
        case kMeterMain: {
            const float m = getNormalised(kParamMeterMode);
            const int k = static_cast<int>(static_cast<double>(m) + m);
            switch (k) {
                case 0: return static_cast<float>(needleOfLevel<double>(getInPeak(), meterPower));
                case 1: return static_cast<float>(needleOfLevel<double>(getOutPeak(), meterPower));
                case 2: {
                    const double r = std::fabs(getReductionPeak());
                    if (getNormalised(kParamBypass) == 0.0f)
                        return static_cast<float>(needleOfReduction(r, meterPower));
                    // Bypassed, the needle rises with the reduction not applied.
                    return static_cast<float>(needleOfLevel(r, meterPower));
                }
                default: return 0.0f;
            }
        }
        case kMeterLedA:
        case kMeterLedB: return static_cast<float>(ledOfLevel<double>(getInPeak(), meterPower));
        default: return 0.0f;
    }
}

// ---------------------------------------------------------- parameter table

void CVarekVST::defineParameter(VstInt32 index, const char* name, VstInt32 unitKind, float minimum,
                                float maximum, float defaultValue, VstInt32 curveKind,
                                float exponent) {
    ParameterSlot* s = slot(index);
    if (!s) return;
    copyName(s->name, name, sizeof(s->name) - 1);
    s->curveKind = curveKind;
    s->unitKind = unitKind;
    s->minValue = minimum;
    s->maxValue = maximum;
    s->value.store(defaultValue, std::memory_order_relaxed);
    s->defaultValue = defaultValue;
    s->exponent = exponent;
    programs.setFactoryValue(index, getNormalised(index));
    copyName(s->label, unitLabel(unitKind), sizeof(s->label) - 1);
}

float CVarekVST::getParameterMin(VstInt32 index) {
    const ParameterSlot* s = slot(index);
    return s ? s->minValue : 0.0f;
}

float CVarekVST::getParameterMax(VstInt32 index) {
    const ParameterSlot* s = slot(index);
    return s ? s->maxValue : 0.0f;
}

VstInt32 CVarekVST::getParameterUnitKind(VstInt32 index) {
    const ParameterSlot* s = slot(index);
    return s ? s->unitKind : 0;
}

bool CVarekVST::isParameterLogarithmic(VstInt32 index) {
    const ParameterSlot* s = slot(index);
    return s && s->curveKind == kCurveLogarithmic;
}

void CVarekVST::setNormalised(VstInt32 index, float value) {
    ParameterSlot* s = slot(index);
    if (!s) return;
    s->value.store(curveToPlain(*s, value, s->plain(), false), std::memory_order_relaxed);
}

float CVarekVST::getNormalised(VstInt32 index) {
    const ParameterSlot* s = slot(index);
    return s ? curveToNormalised(*s, s->plain()) : 0.0f;
}

float CVarekVST::plainToNormalised(VstInt32 index, float plain) {
    const ParameterSlot* s = slot(index);
    return s ? curveToNormalised(*s, plain) : 0.0f;
}

float CVarekVST::normalisedToPlain(VstInt32 index, float value) {
    const ParameterSlot* s = slot(index);
    return s ? curveToPlain(*s, value, 0.0f, true) : 0.0f;
}

void CVarekVST::getParameterName(VstInt32 index, char* text) {
    if (const ParameterSlot* s = slot(index)) std::strcpy(text, s->name);
}

void CVarekVST::getParameterLabel(VstInt32 index, char* label) {
    if (const ParameterSlot* s = slot(index)) std::strcpy(label, s->label);
}

void CVarekVST::getParameterDisplay(VstInt32 index, char* text) {
    const ParameterSlot* s = slot(index);
    if (!s) return;
    // Display texts run up to 7 characters; the host's buffer holds at least 8.
    formatDisplay(index, *s, getNormalised(index), text, 64);
}

// ------------------------------------------------------------ program bank

void CVarekVST::setProgramName(char* name) {
    if (!name) return;
    NameLock lock(programNameLock);
    copyName(programName, name, kProgramNameSize - 1);
}

void CVarekVST::getProgramName(char* name) {
    if (!name) return;
    NameLock lock(programNameLock);
    // Hosts expect a program name of at most kVstMaxProgNameLen characters.
    copyName(name, programName, kVstMaxProgNameLen);
}

void CVarekVST::getFullProgramName(char* name) const {
    if (!name) return;
    NameLock lock(programNameLock);
    copyName(name, programName, kProgramNameSize - 1);
}

void CVarekVST::applyProgram(const float* values, const char* name) {
    for (VstInt32 i = 0; i < kNumParameters; ++i) {
        // The host records the value the parameter took, never a file's NaN
        // or out-of-range number.
        setParameter(i, values[i]);
        if (std::isfinite(values[i]))
            setParameterAutomated(i, clampedValue(values[i]));
        else  // dropped: the parameter keeps its value
            callHost(audioMasterAutomate, i, 0, nullptr, getParameter(i));
    }
    char copy[kProgramNameSize];
    copyName(copy, name, kProgramNameSize - 1);
    setProgramName(copy);
    updateDisplay();
    if (editorLink && editorLink->isEditorOpen()) editorLink->refreshProgramName();
}

void CVarekVST::ProgramPath::applyProgram(const float* values, const char* name) {
    vst.applyProgram(values, name);
}

float CVarekVST::ProgramPath::liveValue(std::int32_t index) {
    return vst.getParameter(index);
}

void CVarekVST::ProgramPath::setProgramName(const char* name) {
    char copy[kProgramNameSize];
    copyName(copy, name, kProgramNameSize - 1);
    vst.setProgramName(copy);
}

void CVarekVST::selectFactoryProgram(VstInt32) {
    programs.selectFactoryProgram();
}

void CVarekVST::selectPreset(VstInt32 index) {
    programs.selectPreset(index);
}

void CVarekVST::setCurrentPresetName(const char* name) {
    programs.setCurrentPresetName(name);
}

void CVarekVST::getCurrentPresetName(char* name) {
    programs.getCurrentPresetName(name);
}

bool CVarekVST::getPresetName(VstInt32, VstInt32 index, char* name) {
    return programs.getPresetName(index, name);
}

VstInt32 CVarekVST::getCurrentPreset() {
    return programs.getCurrentPreset();
}

// Stepping tells the host once more that the program changed.
void CVarekVST::nextPreset() {
    if (programs.nextPreset()) updateDisplay();
}

void CVarekVST::previousPreset() {
    if (programs.previousPreset()) updateDisplay();
}
