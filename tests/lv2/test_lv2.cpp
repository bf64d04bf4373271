// The LV2 binary driven directly: the same output as the VST module for the
// values the VST host texts show, blocks of any length, the meters, odd port
// values and the program name kept through the state extension.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lv2/lv2host.h"
#include "lv2identity.h"
#include "support/bytes.h"
#include "support/testhost.h"

namespace {

using qztest::sameBits;

// Two channels of a voice-like tone with noise bursts, loud enough to be
// reduced at every tested setting.
void sibilant(std::vector<float>& left, std::vector<float>& right, int rate, double seconds) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const std::size_t frames = std::size_t(seconds * rate);
    left.resize(frames);
    right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const float burst = std::fmod(t, 0.15) > 0.08 ? 0.4f : 0.0f;
        left[i] = float(0.3 * std::sin(2 * M_PI * 190 * t)) + burst * noise(rng);
        right[i] = float(0.25 * std::sin(2 * M_PI * 210 * t)) + burst * noise(rng);
    }
}

// The port value a VST host text of a parameter shows: its number, or the
// position of its word.
float portValueOfText(const lv2ports::ControlPort& c, const std::string& text) {
    if (text == "Off") return 0.0f;
    if (text == "On") return 1.0f;
    if (c.labels)
        for (int i = 0; c.labels[i]; ++i)
            if (text == c.labels[i]) return float(i);
    char* end = nullptr;
    const double plain = std::strtod(text.c_str(), &end);
    EXPECT_TRUE(end != text.c_str() && *end == 0) << c.symbol << ": '" << text << "'";
    return float(lv2ports::portValueOf(c, plain));
}

struct Setting {
    const char* name;
    std::vector<std::pair<int, float>> normalised;  // set on the VST module
};

class Lv2Binary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.load()); }
    Lv2Plugin plugin;
};

TEST_F(Lv2Binary, DescriptorAndLatency) {
    EXPECT_STREQ(plugin.descriptor()->URI, kLv2PluginUri);
    EXPECT_EQ(plugin.descriptor(1), nullptr);
    // Not a VST module as well: the VST entry stays in the VST module.
    EXPECT_EQ(plugin.symbol("main"), nullptr);
    EXPECT_EQ(plugin.symbol("VSTPluginMain"), nullptr);
    Lv2Instance lv2(plugin, 48000);
    ASSERT_TRUE(lv2.valid());
    std::vector<float> left(64, 0.1f), right(64, -0.1f);
    lv2.process(left, right, {64});
    EXPECT_EQ(lv2.latency, 0.0f);
}

// For the values the VST host texts show, the ports give the VST module's
// output bit for bit, and the meters read what its getParameter reads.
TEST_F(Lv2Binary, SameAsTheVstModuleAtTheValuesItsTextsShow) {
    const Setting settings[] = {
        {"factory", {}},
        {"readme",
         {{kParamThreshold, thresholdNormalised(-40)},
          {kParamRange, rangeNormalised(-40)},
          {kParamFrequency, frequencyNormalised(6500)},
          {kParamFilterMode, 1.0f}}},
        {"deep hpf",
         {{kParamThreshold, 1.0f},
          {kParamRange, 1.0f},
          {kParamFrequency, 0.0f},
          {kParamMasterLevel, 0.0f},
          {kParamMeterMode, 0.0f}}},
        {"top bpf out",
         {{kParamThreshold, thresholdNormalised(-12)},
          {kParamRange, rangeNormalised(-10)},
          {kParamFrequency, 1.0f},
          {kParamFilterMode, 1.0f},
          {kParamMasterLevel, 1.0f},
          {kParamMeterMode, 0.5f}}},
        {"listen",
         {{kParamListen, 1.0f},
          {kParamThreshold, 0.5f},
          {kParamFrequency, frequencyNormalised(4000)}}},
        {"bypass gr", {{kParamBypass, 1.0f}, {kParamThreshold, 0.5f}, {kParamMeterMode, 1.0f}}},
    };
    for (double rate : {44100.0, 96000.0}) {
        std::vector<float> inLeft, inRight;
        sibilant(inLeft, inRight, int(rate), 0.75);
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(int(rate)));
            TestHost vst;
            ASSERT_TRUE(vst.load());
            vst.start(float(rate), 512);
            for (const auto& [index, v] : s.normalised) vst.setParameter(index, v);

            Lv2Instance lv2(plugin, rate);
            ASSERT_TRUE(lv2.valid());
            for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i) {
                const lv2ports::ControlPort& c = lv2ports::kControls[i];
                lv2.controls[i] = portValueOfText(c, vst.text(effGetParamDisplay, c.parameter));
            }

            std::vector<float> vstLeft, vstRight;
            vst.process(inLeft, inRight, vstLeft, vstRight, 512);
            std::vector<float> left = inLeft, right = inRight;
            lv2.process(left, right, {1, 255, 4096, 3, 1000});
            ASSERT_EQ(left.size(), vstLeft.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < left.size(); ++i)
                differing += !sameBits(left[i], vstLeft[i]) || !sameBits(right[i], vstRight[i]);
            EXPECT_EQ(differing, 0u);
            for (const lv2ports::MeterPort& m : lv2ports::kMeters)
                EXPECT_TRUE(sameBits(lv2.meter(int(m.port - lv2ports::kMainMeter)),
                                     vst.getParameter(m.readOut)))
                    << m.symbol;
        }
    }
}

// Any other normalised value has a host text that stands for a range of
// values; the port value it shows drives the instance with one within half
// the text's last place (0.005 dB, 0.05 Hz) of it.
TEST_F(Lv2Binary, HostTextsOfOtherValuesAreWithinTheirLastPlace) {
    TestHost vst;
    ASSERT_TRUE(vst.load());
    vst.start(48000.0f, 512);
    struct Bound {
        int parameter;
        double unitsPerText;  // half the text's last place, in normalised units at most
    };
    const Bound bounds[] = {
        {kParamThreshold, 0.005 / 60},
        {kParamRange, 0.005 / 46},
        {kParamMasterLevel, 0.005 / 40},
        // 0.05 Hz of the curve's slope at its lowest end, 800 Hz ln 20 per unit.
        {kParamFrequency, 0.05 / (800 * std::log(20.0))},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Bound& b : bounds) {
        const lv2ports::ControlPort* port = nullptr;
        for (const lv2ports::ControlPort& c : lv2ports::kControls)
            if (c.parameter == b.parameter) port = &c;
        ASSERT_NE(port, nullptr);
        double worst = 0;
        for (int i = 0; i < 2000; ++i) {
            vst.setParameter(b.parameter, unit(rng));
            const float v = vst.getParameter(b.parameter);
            float n = -1;
            ASSERT_TRUE(lv2ports::normalisedOf(
                *port, portValueOfText(*port, vst.text(effGetParamDisplay, b.parameter)), n));
            vst.setParameter(b.parameter, n);
            const float driven = vst.getParameter(b.parameter);
            worst = std::max(worst, std::fabs(double(driven) - v));
        }
        // Slack of a float's last place at 1.
        EXPECT_LE(worst, b.unitsPerText + 6e-8) << port->symbol;
    }
}

// Blocks of every length, 0 and far longer than a host announces among
// them, in place or not, give one long run's output.
TEST_F(Lv2Binary, AnyBlockLengthInPlaceOrNot) {
    std::vector<float> inLeft, inRight;
    sibilant(inLeft, inRight, 48000, 2.0);
    auto render = [&](const std::vector<std::uint32_t>& blocks, bool inPlace) {
        Lv2Instance lv2(plugin, 48000);
        lv2.control("threshold") = -40.0f;
        lv2.control("frequency") = 6500.0f;
        lv2.control("filter_mode") = 1.0f;
        std::vector<float> left = inLeft, right = inRight;
        lv2.process(left, right, blocks, inPlace);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    const std::vector<float> whole = render({96000}, false);
    const std::vector<std::vector<std::uint32_t>> patterns = {
        {1}, {0, 7, 0, 64, 65, 1}, {13, 4099, 2}, {70001}, {95999, 1}};
    for (const auto& blocks : patterns)
        for (bool inPlace : {false, true}) {
            const std::vector<float> out = render(blocks, inPlace);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < out.size(); ++i) differing += !sameBits(out[i], whole[i]);
            EXPECT_EQ(differing, 0u) << "first block " << blocks[0] << (inPlace ? " in place" : "");
        }
}

// A port value outside its range acts as the nearest end, an enumeration
// takes its nearest position, a toggle is on above 0, and a value that is
// no number leaves the setting as it was.
TEST_F(Lv2Binary, OddPortValues) {
    std::vector<float> inLeft, inRight;
    sibilant(inLeft, inRight, 44100, 0.5);
    auto render = [&](const std::vector<std::pair<const char*, float>>& first,
                      const std::vector<std::pair<const char*, float>>& then) {
        Lv2Instance lv2(plugin, 44100);
        for (const auto& [symbol, v] : first) lv2.control(symbol) = v;
        std::vector<float> left(inLeft.begin(), inLeft.begin() + 100),
            right(inRight.begin(), inRight.begin() + 100);
        lv2.process(left, right, {100});
        for (const auto& [symbol, v] : then) lv2.control(symbol) = v;
        std::vector<float> restLeft(inLeft.begin() + 100, inLeft.end()),
            restRight(inRight.begin() + 100, inRight.end());
        lv2.process(restLeft, restRight, {512});
        left.insert(left.end(), restLeft.begin(), restLeft.end());
        left.insert(left.end(), restRight.begin(), restRight.end());
        return left;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> odd, plain;
    };
    const Case cases[] = {
        {"threshold below", {{"threshold", -100.0f}}, {{"threshold", -60.0f}}},
        {"threshold -inf", {{"threshold", -inf}}, {{"threshold", -60.0f}}},
        {"frequency 0",
         {{"frequency", 0.0f}, {"threshold", -50.0f}},
         {{"frequency", 800.0f}, {"threshold", -50.0f}}},
        {"frequency above",
         {{"frequency", 1e9f}, {"threshold", -50.0f}},
         {{"frequency", 16000.0f}, {"threshold", -50.0f}}},
        {"master above", {{"master", 30.0f}}, {{"master", 20.0f}}},
        {"mode between",
         {{"filter_mode", 0.7f}, {"threshold", -50.0f}},
         {{"filter_mode", 1.0f}, {"threshold", -50.0f}}},
        {"mode beyond",
         {{"filter_mode", 5.0f}, {"threshold", -50.0f}},
         {{"filter_mode", 1.0f}, {"threshold", -50.0f}}},
        {"listen small", {{"listen", 0.01f}}, {{"listen", 1.0f}}},
        {"bypass negative", {{"bypass", -1.0f}}, {{"bypass", 0.0f}}},
    };
    for (const Case& c : cases) EXPECT_EQ(render(c.odd, {}), render(c.plain, {})) << c.what;
    // NaN after a setting keeps it.
    EXPECT_EQ(render({{"threshold", -45.0f}}, {{"threshold", nan}}),
              render({{"threshold", -45.0f}}, {}));
    EXPECT_EQ(render({{"frequency", 3000.0f}, {"threshold", -50.0f}}, {{"frequency", nan}}),
              render({{"frequency", 3000.0f}, {"threshold", -50.0f}}, {}));
}

// A UI asks for the program name and sets it through patch messages; the
// plug-in answers, tells back every name set or restored, and saves it.
TEST_F(Lv2Binary, MessagesAskForAndSetTheProgramName) {
    Lv2Instance lv2(plugin, 44100);
    std::vector<float> left(32, 0.1f), right(32, 0.1f);
    auto runBlock = [&] {
        lv2.run(left.data(), right.data(), left.data(), right.data(), 32);
        EXPECT_TRUE(lv2.sequenceOut());
        return lv2.namesSent();
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(runBlock(), Names{}) << "nothing asked, nothing told";
    lv2.sendGet(true);
    EXPECT_EQ(runBlock(), Names{"Factory Setting"});
    lv2.sendGet(false);
    EXPECT_EQ(runBlock(), Names{"Factory Setting"}) << "a patch:Get of everything";
    EXPECT_EQ(runBlock(), Names{});

    lv2.sendSet(std::string("Lead Vocal", 11), LV2_ATOM__String, kLv2ProgramNameUri);
    EXPECT_EQ(runBlock(), Names{"Lead Vocal"}) << "told back";
    EXPECT_EQ(savedName(lv2), "Lead Vocal");
    // Not the name, or not a string: ignored.
    lv2.sendSet(std::string("Other", 6), LV2_ATOM__String, LV2_ATOM__Path);
    lv2.sendSet(std::string("1234", 4), LV2_ATOM__Int, kLv2ProgramNameUri);
    EXPECT_EQ(runBlock(), Names{});
    EXPECT_EQ(savedName(lv2), "Lead Vocal");
    // Longer than a name: cut to 31 characters.
    lv2.sendSet(std::string(50, 'y') + '\0', LV2_ATOM__String, kLv2ProgramNameUri);
    EXPECT_EQ(runBlock(), Names{std::string(31, 'y')});

    // A session or preset restored: its name goes to the UI in the next run.
    EXPECT_EQ(restore(lv2, std::string("Sibilant", 9), LV2_ATOM__String), LV2_STATE_SUCCESS);
    EXPECT_EQ(runBlock(), Names{"Sibilant"});

    // An output with no room for the message keeps it for a later run.
    lv2.notifyCapacity = 40;
    lv2.sendGet(true);
    EXPECT_EQ(runBlock(), Names{});
    lv2.notifyCapacity = 4096;
    EXPECT_EQ(runBlock(), Names{"Sibilant"});
}

// A host may save the state while audio runs: the name it saves is always
// one that was set, never half of one and half of another.
TEST_F(Lv2Binary, SaveBesideRunSeesWholeNames) {
    Lv2Instance lv2(plugin, 44100);
    const std::string names[] = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "bb", "Cccccccccccccccc"};
    UriMap& uris = lv2.uris;
    const LV2_URID key = uris.map(kLv2ProgramNameUri);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(16), right(16);
        for (int i = 0; i < 100000; ++i) {
            lv2.sendSet(names[i % 3] + '\0', LV2_ATOM__String, kLv2ProgramNameUri);
            lv2.run(left.data(), right.data(), left.data(), right.data(), 16);
        }
        done = true;
    });
    int saves = 0, torn = 0;
    while (!done) {
        StateStore saved(uris);
        lv2.state()->save(lv2.handle(), StateStore::store, &saved, 0, nullptr);
        const std::string& bytes = saved.values[key].first;
        const std::string name = bytes.substr(0, bytes.find('\0'));
        torn +=
            name != "Factory Setting" && name != names[0] && name != names[1] && name != names[2];
        ++saves;
    }
    audio.join();
    EXPECT_EQ(torn, 0) << "of " << saves << " saves";
}

// The program name through the state extension, as a host saves a session
// and opens it again.
TEST_F(Lv2Binary, StateKeepsTheProgramName) {
    Lv2Instance fresh(plugin, 48000);
    ASSERT_NE(fresh.state(), nullptr);
    EXPECT_EQ(savedName(fresh), "Factory Setting");

    Lv2Instance reopened(plugin, 48000);
    EXPECT_EQ(restore(reopened, std::string("Lead Vocal", 11), LV2_ATOM__String),
              LV2_STATE_SUCCESS);
    EXPECT_EQ(savedName(reopened), "Lead Vocal");
    // Longer than the instance keeps: cut to 31 characters; no terminator
    // in the value: up to its end.
    EXPECT_EQ(restore(reopened, std::string(40, 'x') + '\0', LV2_ATOM__String), LV2_STATE_SUCCESS);
    EXPECT_EQ(savedName(reopened), std::string(31, 'x'));
    EXPECT_EQ(restore(reopened, "Sibilant", LV2_ATOM__String), LV2_STATE_SUCCESS);
    EXPECT_EQ(savedName(reopened), "Sibilant");
    // Another type is refused and a state without the name keeps it.
    EXPECT_EQ(restore(reopened, "1234", LV2_ATOM__Int), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ(restore(reopened, "", nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(savedName(reopened), "Sibilant");

    // Without a URI map there is nothing to key the name by; the plug-in runs all the same.
    Lv2Instance unmapped(plugin, 48000, true);
    ASSERT_TRUE(unmapped.valid());
    StateStore state(unmapped.uris);
    EXPECT_EQ(unmapped.state()->save(unmapped.handle(), StateStore::store, &state, 0, nullptr),
              LV2_STATE_ERR_NO_FEATURE);
    std::vector<float> left(256, 0.5f), right(256, -0.5f);
    unmapped.process(left, right, {256});
}

}  // namespace
