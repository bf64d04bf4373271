// The program bank: the factory program, selecting and stepping through presets.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "support.h"

namespace {
// Fills records 2 .. count-1 with distinct presets.
void fillBank(TestableVST& vst, int count) {
    // Records 0 and 1 are not presets, so a count of 4 writes only records 2 and 3, and a count of
    // 2 writes nothing and just sets the count.
    for (int i = 2; i < count; ++i) {
        ProgramRecord& r = vst.record(i);
        r.identifier = 0;
        std::snprintf(r.name, sizeof(r.name), "Preset %d", i);
        for (int p = 0; p < 9; ++p) r.values[p] = 0.0f;
        // Stays within 0..1 up to record 10, which gets 1.0; a count above 11 would store
        // thresholds out of range.
        r.values[2] = 0.1f * static_cast<float>(i);  // threshold tells them apart
        r.values[8] = 1.0f;
    }
    vst.setPresetCount(count);
}
}  // namespace

TEST(Programs, StateAfterConstruction) {
    TestableVST vst;
    char name[64] = "unchanged";
    vst.getProgramName(name);
    EXPECT_STREQ(name, "Factory Setting");
    vst.getCurrentPresetName(name);
    EXPECT_STREQ(name, "Untitled");
    EXPECT_EQ(vst.getCurrentPreset(), 1);
    EXPECT_EQ(vst.getPresetCount(), 0);
    // Refilled so that the failed lookup below can be seen to leave the caller's buffer alone.
    std::strcpy(name, "unchanged");
    EXPECT_FALSE(vst.getPresetName(0, 0, name));
    EXPECT_STREQ(name, "unchanged");
    // Record 0 carries the normalised defaults.
    const float defaults[9] = {0, 0, 0, 0.5f, 0.6495607495307922f, 0, 0.5f, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(vst.getRecord(0).values[i], defaults[i]) << i;
    EXPECT_STREQ(vst.getRecord(0).name, "Untitled");
    // Record 1 does not start with the defaults: its value 3 is 0, where record 0 has 0.5.
    EXPECT_EQ(vst.getRecord(1).values[3], 0.0f);
}

TEST(Programs, ApplyingSendsNineAutomationsThenOneUpdate) {
    TestableVST vst;
    fillBank(vst, 4);
    // The call log is shared by all instances and also holds whatever came before, so it is
    // emptied just ahead of the step being counted.
    RecordingHost::calls().clear();
    vst.selectPreset(3);
    const auto& calls = RecordingHost::calls();
    ASSERT_EQ(calls.size(), 10u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
        EXPECT_EQ(calls[i].index, i);
        EXPECT_EQ(calls[i].opt, vst.getRecord(3).values[i]);
    }
    EXPECT_EQ(calls[9].opcode, audioMasterUpdateDisplay);
    // fillBank left the identifier at 0; applying the record stamps it.
    EXPECT_EQ(vst.getRecord(3).identifier, kUniqueId);
    EXPECT_FLOAT_EQ(vst.getParameter(kParamThreshold), 0.3f);
    char name[64];
    vst.getProgramName(name);
    EXPECT_STREQ(name, "Preset 3");

    RecordingHost::calls().clear();
    // With a count of 4, stepping on from 3 wraps to 2. Applying that preset gives nine
    // automations and an update, and the step adds its own update: 9 + 1 + 1 = 11.
    vst.nextPreset();
    EXPECT_EQ(RecordingHost::calls().size(), 11u);  // a second display update
    EXPECT_EQ(RecordingHost::calls().back().opcode, audioMasterUpdateDisplay);
}

// A preset file's NaN, infinities and out-of-range numbers reach the host's
// automation as the values the parameters took.
TEST(Programs, HostAutomationGetsTheValuesTheParametersTook) {
    TestableVST vst;
    fillBank(vst, 3);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float file[9] = {nan, 1e38f, -1.0f, nan, inf, -inf, 0.25f, 2.0f, -1e-30f};
    std::memcpy(vst.record(2).values, file, sizeof(file));
    float before[9];
    // Taken before the selection, because a value that is not finite leaves its parameter as it
    // was.
    for (int i = 0; i < 9; ++i) before[i] = vst.getParameter(i);
    RecordingHost::calls().clear();
    vst.selectPreset(2);
    const auto& calls = RecordingHost::calls();
    ASSERT_EQ(calls.size(), 10u);
    // NaN and both infinities keep the old value, while finite numbers are clamped to 0..1: 1e38
    // becomes 1, -1 becomes 0. Infinity is therefore not treated as a very large number.
    const float took[9] = {before[0], 1.0f,  0.0f, before[3], before[4],
                           before[5], 0.25f, 1.0f, 0.0f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
        EXPECT_EQ(calls[i].index, i);
        EXPECT_EQ(calls[i].opt, vst.getParameter(i)) << i;
        EXPECT_EQ(calls[i].opt, took[i]) << i;
    }
}

TEST(Programs, SelectPresetOutOfRangeDoesNothing) {
    TestableVST vst;
    fillBank(vst, 5);
    RecordingHost::calls().clear();
    // With a count of 5 the selectable presets are 2 to 4. The list tries both reserved records, a
    // negative index, the first index past the end and some beyond it.
    for (int index : {1, 0, -1, 5, 6, 600}) vst.selectPreset(index);
    EXPECT_TRUE(RecordingHost::calls().empty());
    EXPECT_EQ(vst.getCurrentPreset(), 1);
}

// Where each step lands is the bank's (tests/presets); the host hears a
// step only when there is a preset to step to, even one a rescan left behind.
TEST(Programs, StepsTellTheHostOnlyWhenAPresetIsLoaded) {
    TestableVST vst;
    fillBank(vst, 2);
    RecordingHost::calls().clear();
    vst.nextPreset();
    vst.previousPreset();
    EXPECT_TRUE(RecordingHost::calls().empty());
    EXPECT_EQ(vst.getCurrentPreset(), 1);

    fillBank(vst, 11);
    vst.selectPreset(10);
    // Lowering the count leaves the current preset at 10, now past the end.
    vst.setPresetCount(5);  // a rescan found fewer presets
    RecordingHost::calls().clear();
    // Stepping back only subtracts one here, so no values are applied and the host gets the step's
    // display update alone.
    vst.previousPreset();  // to 9, which is not loaded
    ASSERT_EQ(RecordingHost::calls().size(), 1u);
    EXPECT_EQ(RecordingHost::calls()[0].opcode, audioMasterUpdateDisplay);
    EXPECT_EQ(vst.getCurrentPreset(), 9);
    RecordingHost::calls().clear();
    // 10 would also be past the count of 5, so the step goes to the first preset, which is loaded
    // and sends the full 11 calls.
    vst.nextPreset();  // wraps to 2
    EXPECT_EQ(RecordingHost::calls().size(), 11u);
    EXPECT_EQ(vst.getCurrentPreset(), 2);
}

TEST(Programs, FactoryProgramRestoresDefaultsAndKeepsRecordOne) {
    TestableVST vst;
    fillBank(vst, 4);
    // Must come before selectPreset, since the name goes to whichever record is current.
    vst.setCurrentPresetName("Saved Here");  // record 1, the factory's working record
    vst.selectPreset(2);
    vst.selectFactoryProgram(0);
    EXPECT_EQ(vst.getCurrentPreset(), 1);
    // Preset 2 had set the threshold to 0.2 and the frequency to 0, so both checks show that the
    // defaults came back.
    EXPECT_EQ(vst.getParameter(kParamThreshold), 0.0f);
    EXPECT_EQ(vst.getParameter(kParamFrequency), 0.6495607495307922f);
    char name[64];
    vst.getProgramName(name);
    EXPECT_STREQ(name, "Factory Setting");
    vst.getCurrentPresetName(name);
    EXPECT_STREQ(name, "Saved Here");
}

TEST(Programs, NamesAreBoundedAndHostRenameTouchesOnlyTheProgramName) {
    TestableVST vst;
    fillBank(vst, 3);
    // Forty characters, longer than either limit checked below.
    char longName[] = "0123456789012345678901234567890123456789";
    vst.setProgramName(longName);
    char name[64];
    vst.getProgramName(name);
    EXPECT_EQ(std::strlen(name), 24u);  // what a host may show
    vst.setCurrentPresetName(longName);
    vst.getCurrentPresetName(name);
    EXPECT_EQ(std::strlen(name), 31u);
    // The index is the record number, and record 1 was current during both renames, so record 2
    // keeps its name. Index 3 equals the count and is refused.
    ASSERT_TRUE(vst.getPresetName(0, 2, name));
    EXPECT_STREQ(name, "Preset 2");
    EXPECT_FALSE(vst.getPresetName(0, 3, name));
}
