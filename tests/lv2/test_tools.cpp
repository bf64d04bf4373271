// The bundle as Debian's LV2 tools see it: it validates against the LV2
// schemas, lv2info lists its ports, lv2apply renders what qz-deess renders
// bit for bit, and lilv applies its factory preset.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2/lv2host.h"
#include "lv2identity.h"
#include "support/bytes.h"
#include "tools/render/rendersupport.h"

namespace {

namespace fs = std::filesystem;
using qztest::sameBits;

// The tools find the bundle through LV2_PATH, and only there.
class Lv2Tools : public ::testing::Test {
protected:
    // LV2_PATH lists directories that hold bundles, so it gets the bundle's parent, not the bundle
    // itself. The 1 overwrites a value inherited from the caller's environment, which could
    // otherwise lead to another installed copy. It is set before the first test because lilv in
    // this process reads it too, when LilvAppliesTheFactoryPreset loads its world.
    static void SetUpTestSuite() {
        setenv("LV2_PATH", fs::path(QZ_LV2_BUNDLE).parent_path().c_str(), 1);
    }
    // Runs one tool to its end and hands back its exit code and both output streams. The time
    // limit is there so that a tool that hangs doesn't hold up the suite.
    static RunResult run(const char* program, const std::vector<std::string>& args) {
        RunOptions options;
        options.program = program;
        options.timeLimitSeconds = 90;
        return Child(args, options).wait();
    }
};

TEST_F(Lv2Tools, BundleValidatesAgainstTheSchemas) {
    // The validator knows only the classes and properties defined in the files it is given, so the
    // schemas' Turtle files go on the same command line as the bundle's. The outer loop takes the
    // .lv2 directories, the inner one the .ttl files directly inside them.
    std::vector<std::string> files;
    for (const auto& bundle : fs::directory_iterator(QZ_LV2_SCHEMA_DIR))
        if (bundle.path().extension() == ".lv2")
            for (const auto& f : fs::directory_iterator(bundle.path()))
                if (f.path().extension() == ".ttl") files.push_back(f.path());
    // A wrong or nearly empty schema directory stops the test here, before the bundle is checked
    // against too few definitions.
    ASSERT_GT(files.size(), 20u) << "the LV2 schemas in " << QZ_LV2_SCHEMA_DIR;
    const std::size_t schemas = files.size();
    for (const char* name : {"manifest.ttl", "presets.ttl", "qz-deesser-kr4t-3.ttl"})
        files.push_back(std::string(QZ_LV2_BUNDLE) + "/" + name);
    const RunResult r = run(QZ_SORD_VALIDATE, files);
    // Three separate conditions: the exit code, the explicit count of no errors, and no warning.
    // Both streams are searched, so it doesn't matter which one the tool reports on.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Found 0 errors"), std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("warning"), std::string::npos) << r.out << r.err;
    EXPECT_GT(files.size(), schemas);
}

// Each port as lv2info prints it: its block from "Port N:" to the next.
std::string portBlock(const std::string& info, int index) {
    // The colon belongs to the search text: without it, index 1 would also match "Port 10:" and
    // those after it.
    const std::string head = "Port " + std::to_string(index) + ":";
    const std::size_t at = info.find(head);
    // An empty string stands for a port that isn't listed. The caller relies on this both to
    // require ports 0 to 17 and to show that there is no port 18.
    if (at == std::string::npos) return "";
    // The search starts behind this port's own heading, so it finds the following one. The last
    // port has no successor, and its block runs to the end of the text.
    const std::size_t end = info.find("\tPort ", at + head.size());
    return info.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(Lv2Tools, Lv2InfoListsThePorts) {
    const RunResult r = run(QZ_LV2INFO, {kLv2PluginUri});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& info = r.out;
    // The runs of spaces are lv2info's column padding and part of the match, here and in the
    // strings below.
    EXPECT_NE(info.find("Name:              QZ DeEsser KR4T-3"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:            Varekworks"), std::string::npos) << info;
    EXPECT_NE(info.find("Factory Setting"), std::string::npos) << "the preset: " << info;
    // 15 is the index of the latency port in the table below; moving that port means changing both
    // places.
    EXPECT_NE(info.find("Has latency:       yes, reported by port 15"), std::string::npos);
    EXPECT_EQ(info.find("Required Features"), std::string::npos) << info;
    EXPECT_EQ(portBlock(info, 18), "") << "eighteen ports";

    // What is expected of one port. The entries in lines are looked up one by one as substrings of
    // the block, so their order is free and text that isn't mentioned goes unchecked.
    struct Port {
        int index;
        const char* symbol;
        const char* name;
        std::vector<const char*> lines;  // further lines the block holds
    };
    // Tails of the class URIs, enough to tell the port types apart without spelling out the whole
    // URI.
    const char* kAudio = "lv2core#AudioPort";
    const char* kControl = "lv2core#ControlPort";
    const char* kIn = "lv2core#InputPort";
    const char* kOut = "lv2core#OutputPort";
    // The range values are compared as text, so they carry the six decimals lv2info prints. An
    // index is the port's place in the plug-in's Turtle, and hosts connect buffers by it.
    const Port ports[] = {
        {0, "in_l", "Left In", {kAudio, kIn}},
        {1, "in_r", "Right In", {kAudio, kIn}},
        {2, "out_l", "Left Out", {kAudio, kOut}},
        {3, "out_r", "Right Out", {kAudio, kOut}},
        {4,
         "bypass",
         "Bypass",
         {kControl, kIn, "Minimum:     0.000000", "Maximum:     1.000000", "Default:     0.000000",
          "lv2core#toggled"}},
        {5,
         "threshold",
         "Threshold",
         {kControl, kIn, "Minimum:     -60.000000", "Maximum:     0.000000",
          "Default:     0.000000"}},
        {6,
         "range",
         "Range",
         {kControl, kIn, "Minimum:     -46.000000", "Maximum:     0.000000",
          "Default:     -23.000000"}},
        {7,
         "frequency",
         "Frequency",
         {kControl, kIn, "Minimum:     800.000000", "Maximum:     16000.000000",
          "Default:     5600.000000", "port-props#logarithmic"}},
        {8, "listen", "Listen", {kControl, kIn, "Default:     0.000000", "lv2core#toggled"}},
        {9,
         "master",
         "Master Level",
         {kControl, kIn, "Minimum:     -20.000000", "Maximum:     20.000000",
          "Default:     0.000000"}},
        {10,
         "filter_mode",
         "Filter Mode",
         {kControl, kIn, "Minimum:     0.000000", "Maximum:     1.000000", "Default:     0.000000",
          "lv2core#enumeration", "lv2core#integer", "0.0 = \"HPF\"", "1.0 = \"BPF\""}},
        {11,
         "meter_mode",
         "Meter Mode",
         {kControl, kIn, "Minimum:     0.000000", "Maximum:     2.000000", "Default:     2.000000",
          "lv2core#enumeration", "lv2core#integer", "0.0 = \"IN\"", "1.0 = \"OUT\"",
          "2.0 = \"GR\""}},
        {12, "meter", "Main Meter", {kControl, kOut}},
        {13, "led_a", "LED Meter A", {kControl, kOut}},
        {14, "led_b", "LED Meter B", {kControl, kOut}},
        {15, "latency", "Latency", {kControl, kOut, "lv2core#integer"}},
        {16, "control", "Control", {"atom#AtomPort", kIn, "lv2core#connectionOptional"}},
        {17, "notify", "Notify", {"atom#AtomPort", kOut, "lv2core#connectionOptional"}},
    };
    for (const Port& p : ports) {
        const std::string block = portBlock(info, p.index);
        ASSERT_FALSE(block.empty()) << "port " << p.index << "\n" << info;
        // The newline closes the match: "meter" must not be satisfied by "meter_mode", nor "Meter"
        // by a longer name.
        EXPECT_NE(block.find(std::string("Symbol:      ") + p.symbol + "\n"), std::string::npos)
            << block;
        EXPECT_NE(block.find(std::string("Name:        ") + p.name + "\n"), std::string::npos)
            << block;
        for (const char* line : p.lines)
            EXPECT_NE(block.find(line), std::string::npos) << line << "\n" << block;
    }
}

// lv2apply runs the bundle one frame at a time; qz-deess runs the VST module
// in blocks of its own. At each setting and rate the outputs are the same.
TEST_F(Lv2Tools, Lv2ApplyRendersWhatTheRendererRenders) {
    // One setting written twice, once for each program; the two lists must be changed together. A
    // control that neither list names stays at its default, which is how "factory" tests the
    // defaults with both lists empty.
    struct Setting {
        const char* name;
        std::vector<std::string> deess;                          // qz-deess options
        std::vector<std::pair<const char*, const char*>> ports;  // the same as port values
    };
    // The settings go to the ends of the ranges as well as the middle: "deep" has the lowest
    // threshold, range, frequency and master, "top" the highest frequency. "bypass" also sets
    // master to 3, so an output equal to the input shows that the level isn't applied while
    // bypassed.
    const Setting settings[] = {
        {"factory", {}, {}},
        {"readme",
         {"--threshold", "-40", "--range", "-40", "--frequency", "6500", "--mode", "bpf"},
         {{"threshold", "-40"}, {"range", "-40"}, {"frequency", "6500"}, {"filter_mode", "1"}}},
        {"deep",
         {"--threshold", "-60", "--range", "-46", "--frequency", "800", "--master", "-20"},
         {{"threshold", "-60"}, {"range", "-46"}, {"frequency", "800"}, {"master", "-20"}}},
        {"top",
         {"--threshold", "-15", "--range", "-12", "--frequency", "16000", "--mode", "bpf",
          "--master", "6"},
         {{"threshold", "-15"},
          {"range", "-12"},
          {"frequency", "16000"},
          {"filter_mode", "1"},
          {"master", "6"}}},
        {"listen",
         {"--listen", "--threshold", "-30", "--frequency", "4000"},
         {{"listen", "1"}, {"threshold", "-30"}, {"frequency", "4000"}}},
        {"bypass", {"--bypass", "--master", "3"}, {{"bypass", "1"}, {"master", "3"}}},
    };
    // Compares as std::string because name is a char pointer, and == on two pointers would compare
    // addresses.
    auto passesInput = [](const Setting& s) { return std::string(s.name) == "bypass"; };
    ScratchDir dir("lv2apply");
    for (int rate : {44100, 48000, 96000}) {
        const std::string input = dir / ("sibilant-" + std::to_string(rate) + ".wav");
        // A float WAV keeps the samples as they were generated, with no rounding to integers
        // before either program reads them.
        writeAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, sibilantSignal(2, rate, 1.5));
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(rate));
            // Both paths are used again for each setting and rate, hence the --force passed to
            // qz-deess below.
            const std::string deessed = dir / "deessed.wav", applied = dir / "applied.wav";
            std::vector<std::string> args = s.deess;
            args.insert(args.end(), {"-q", "--force", input, deessed});
            const RunResult d = runDeess(args);
            ASSERT_EQ(d.exitCode, 0) << d.err;
            std::vector<std::string> apply = {"-i", input, "-o", applied};
            // Each port value becomes "-c symbol value"; the plug-in's URI follows as the last
            // argument. For "listen" this gives -c listen 1 -c threshold -30 -c frequency 4000.
            for (const auto& [symbol, value] : s.ports)
                apply.insert(apply.end(), {"-c", symbol, value});
            apply.push_back(kLv2PluginUri);
            const RunResult a = run(QZ_LV2APPLY, apply);
            ASSERT_EQ(a.exitCode, 0) << a.out << a.err;

            const Audio want = readAudio(deessed), got = readAudio(applied);
            ASSERT_EQ(got.info.samplerate, rate);
            // Must stop the test on a mismatch, since the loop below indexes both vectors with one
            // counter.
            ASSERT_EQ(got.samples.size(), want.samples.size());
            // Differing samples are counted and checked once, so a mismatch gives one failure with
            // its extent instead of one for each sample.
            std::size_t differing = 0;
            for (std::size_t i = 0; i < got.samples.size(); ++i)
                differing += !sameBits(got.samples[i], want.samples[i]);
            EXPECT_EQ(differing, 0u);
            // Two outputs that agree could both be the untouched input. Comparing with the input
            // rules that out for each setting but "bypass", where equality is what is wanted.
            const Audio in = readAudio(input);
            if (passesInput(s))
                EXPECT_EQ(got.samples, in.samples) << "bypassed, the input passes unchanged";
            else
                EXPECT_NE(got.samples, in.samples) << "the setting changes the sound";
        }
    }
}

// What a host's preset menu does with the factory preset: lilv finds it in
// the bundle, sets every port to the factory value and restores the name.
TEST_F(Lv2Tools, LilvAppliesTheFactoryPreset) {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kLv2PluginUri);
    // The plug-in belongs to the world and is not freed here. The same goes for the preset node
    // taken from the presets collection below: it is valid only until that collection is freed.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    ASSERT_NE(plugin, nullptr);
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    ASSERT_EQ(lilv_nodes_size(presets), 1u);
    const LilvNode* preset = lilv_nodes_get_first(presets);
    EXPECT_STREQ(lilv_node_as_uri(preset), kLv2FactoryPresetUri);
    // As hosts do before they apply one: the preset's own file.
    EXPECT_EQ(lilv_world_load_resource(world, preset), 1);

    Lv2Plugin binary;
    ASSERT_TRUE(binary.load());
    Lv2Instance lv2(binary, 48000);
    // A value below the range of each control port, so a port the preset leaves out still shows it
    // when the defaults are compared.
    for (float& c : lv2.controls) c = -1000.0f;
    // Another name first, so the preset's is seen to arrive.
    ASSERT_EQ(restore(lv2, std::string("Lead Vocal", 11), LV2_ATOM__String), LV2_STATE_SUCCESS);
    // lilv gets the same URID map the instance was made with. The numbers it gives to keys and
    // types in the state must mean the same URIs to the plug-in when the state is restored.
    LilvState* state = lilv_state_new_from_world(
        world, static_cast<LV2_URID_Map*>(lv2.uris.feature()->data), preset);
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(lilv_state_get_label(state), "Factory Setting");
    struct Ports {
        Lv2Instance* lv2;
        int set = 0;
    } ports{&lv2};
    // Captures nothing, so that it converts to the C callback lilv takes; the instance and the
    // counter arrive through user. A failed size check leaves only this lambda, and the count
    // below then falls short.
    auto setPort = [](const char* symbol, void* user, const void* value, std::uint32_t size,
                      std::uint32_t) {
        auto* p = static_cast<Ports*>(user);
        ASSERT_EQ(size, sizeof(float));
        std::memcpy(&p->lv2->control(symbol), value, sizeof(float));
        ++p->set;
    };
    // lilv restores through the instance's state interface.
    LilvInstance instance{};
    // A borrowed view of the instance that lv2 owns: just the descriptor and handle are filled in,
    // and it is not passed to lilv_instance_free.
    instance.lv2_descriptor = binary.descriptor();
    instance.lv2_handle = lv2.handle();
    lilv_state_restore(state, &instance, setPort, &ports, 0, nullptr);
    // The count and the values complement each other: a port set twice in place of another would
    // pass the count, but the missed one would still read -1000 in the loop.
    EXPECT_EQ(ports.set, int(lv2ports::kControlCount));
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i)
        EXPECT_EQ(lv2.controls[i], float(lv2ports::portDefault(lv2ports::kControls[i])))
            << lv2ports::kControls[i].symbol;
    EXPECT_EQ(savedName(lv2), "Factory Setting");

    // The world goes last, after the state and the nodes that were made from it.
    lilv_state_free(state);
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    lilv_node_free(uri);
    lilv_world_free(world);
}

}  // namespace
