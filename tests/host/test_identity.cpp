// What a host learns from the module through `main` and the AEffect record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "support/testhost.h"

// The answer 0 to the version request must stop the entry point at once: no record comes back, and
// the single logged call shows that nothing else was asked of the host.
TEST(HostEntry, HostAnsweringZeroToVersionGetsNoInstance) {
    TestHost host;
    EXPECT_FALSE(host.load(0));
    EXPECT_EQ(host.effect(), nullptr);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
}

TEST(HostEntry, RecordFieldsDescribeTheEffect) {
    TestHost host;
    ASSERT_TRUE(host.load());
    const AEffect* e = host.effect();
    // The four bytes spell 'VstP', the mark by which a VST 2 host knows the record.
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 9);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // Compared as a whole, so an extra flag fails as surely as a lost one.
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsHasEditor);  // no chunks
    EXPECT_EQ(e->uniqueID, 0x4B527633);                             // 'KRv3'
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_NE(e->processReplacing, nullptr);
}

// Checks the offsets a separately built host relies on, for both pointer sizes. A member moved or
// resized would make the host read wrong fields without any compile error.
TEST(HostEntry, RecordLayoutMatchesTheBinaryInterface) {
    EXPECT_EQ(offsetof(AEffect, dispatcher), sizeof(void*));
    // int32 magic is padded to pointer alignment; then four pointers.
    EXPECT_EQ(offsetof(AEffect, numPrograms), 5 * sizeof(void*));
    // Five 32-bit integers take 20 bytes after numPrograms' offset. With 8-byte pointers that is
    // 40 + 20 + 4 of padding = 64; with 4-byte pointers it is 20 + 20 = 40.
    EXPECT_EQ(offsetof(AEffect, resvd1), 5 * sizeof(void*) + 20 + (sizeof(void*) == 8 ? 4 : 0));
    // The 56 reserved bytes end the record, with no padding after them.
    EXPECT_EQ(offsetof(AEffect, future) + 56, sizeof(AEffect));
    EXPECT_EQ(sizeof(ERect), 8u);
}

TEST(HostEntry, ConstructionAppliesTheFactoryProgram) {
    TestHost host;
    ASSERT_TRUE(host.load());
    // The version request, then one automation per parameter in order, then
    // one display update.
    ASSERT_EQ(host.calls.size(), 11u);
    // One request, nine automations and one update make the eleven calls, so calls[1 + i] belongs
    // to parameter i.
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
    // The frequency's default is the position of 5600 Hz on a logarithmic scale from 800 to 16000
    // Hz: 800 * 20^0.64956 = 5600. The comparisons are exact, so the digits matter.
    const float defaults[9] = {0, 0, 0, 0.5f, 0.6495607495307922f, 0, 0.5f, 0, 1};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.calls[1 + i].opcode, audioMasterAutomate);
        EXPECT_EQ(host.calls[1 + i].index, i);
        EXPECT_EQ(host.calls[1 + i].opt, defaults[i]);
        EXPECT_EQ(host.getParameter(i), defaults[i]);
    }
    EXPECT_EQ(host.calls[10].opcode, audioMasterUpdateDisplay);
    EXPECT_EQ(host.text(effGetProgramName), "Factory Setting");
}

TEST(HostEntry, NamesAndQueries) {
    TestHost host;
    ASSERT_TRUE(host.load());
    EXPECT_EQ(host.text(effGetEffectName), "QZ DeEsser KR4T-3");
    EXPECT_EQ(host.text(effGetProductString), "QZ DeEsser KR4T-3");
    EXPECT_EQ(host.text(effGetVendorString), "Varekworks");
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 1000);
    // In VST 2 a tail size of 1 means no tail, while 0 leaves the question open.
    EXPECT_EQ(host.dispatch(effGetTailSize), 1);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), 1);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 4), 1);
    // Asked first without a buffer and then with one: the answer is 0 both times, and the null
    // pointer must not be written to.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 0);
    char name[64] = "x";
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 0, name), 0);
    void* chunk = nullptr;
    EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);  // no window to open in
    // An opcode the plug-in does not know is answered with 0.
    EXPECT_EQ(host.dispatch(12345), 0);
}

TEST(HostEntry, CanDoTable) {
    TestHost host;
    ASSERT_TRUE(host.load());
    struct Case {
        const char* what;
        VstIntPtr answer;
    } cases[] = {
        {"receiveVstTimeInfo", 1},
        {"plugAsChannelInsert", 1},
        {"plugAsSend", 1},
        {"1in1out", 1},
        {"1in2out", 1},
        {"2in2out", 1},
        {"bypass", -1},
        {"", -1},
        {"sendVstEvents", -1},
        {"receiveVstMidiEvent", -1},
        {"offline", -1},
        {"2in1out", -1},
        {"2in2out ", -1},
        {"2IN2OUT", -1},
        {"midiProgramNames", -1},
    };
    // Matching is exact: "2in2out" gets 1, but a trailing space or capitals get -1, which is a
    // plain no in VST 2. The text is copied first because the dispatcher takes a pointer to
    // writable memory.
    for (const Case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.what);
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, buffer), c.answer) << c.what;
    }
}

TEST(HostEntry, InstancesAreIndependent) {
    TestHost a, b;
    ASSERT_TRUE(a.load());
    ASSERT_TRUE(b.load());
    a.setParameter(2, 0.75f);
    EXPECT_EQ(a.getParameter(2), 0.75f);
    EXPECT_EQ(b.getParameter(2), 0.0f);
    // Closing one instance must leave the other working, which would fail if they shared state
    // freed with the first.
    a.unload();
    EXPECT_EQ(b.text(effGetParamDisplay, 2), "0.00");
}

TEST(HostEntry, ProgramNameFromTheHost) {
    TestHost host;
    ASSERT_TRUE(host.load());
    char longName[80];
    std::strcpy(longName, "A name that is much longer than any field holds");
    host.dispatch(effSetProgramName, 0, 0, longName);
    // Hosts get at most 24 characters.
    EXPECT_EQ(host.text(effGetProgramName), std::string(longName, 24));
    char shortName[] = "Lead Vox";
    host.dispatch(effSetProgramName, 0, 0, shortName);
    // A shorter name must replace the long one fully, with nothing of its end left behind.
    EXPECT_EQ(host.text(effGetProgramName), "Lead Vox");
}
