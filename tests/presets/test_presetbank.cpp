// The program bank on its own: which record each switch applies, stepping
// with wrap-around, and names. What applying does to a plug-in is the
// target's (the instance's and the LV2 UI's own tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "presetbanktarget.h"

namespace {

// Records 2 .. count-1 as distinct presets; record i's values all i / 100.
void fillBank(CPresetBank& bank, int count) {
    // Real presets start at record 2, because record 0 holds the factory values and record 1 is
    // the record the factory program works in. The count takes in those two, so fillBank(bank, 5)
    // fills records 2, 3 and 4.
    for (int i = 2; i < count; ++i) {
        ProgramRecord& r = bank.record(i);
        // A zero identifier lets a test see which record selectPreset stamps.
        r.identifier = 0;
        std::snprintf(r.name, sizeof(r.name), "Preset %d", i);
        for (float& v : r.values) v = static_cast<float>(i) / 100.0f;
    }
    bank.setPresetCount(count);
}

std::vector<float> valuesOf(const ProgramRecord& r) {
    return {r.values, r.values + kNumProgramValues};
}

}  // namespace

TEST(PresetBank, StartsOnTheFactoryRecordWithNothingLoaded) {
    RecordingTarget target;
    CPresetBank bank(target, kTestIdentifier);
    ASSERT_TRUE(bank.isValid());
    EXPECT_TRUE(target.applied.empty()) << "the owner applies the factory program";
    EXPECT_EQ(bank.getCurrentPreset(), 1);
    EXPECT_EQ(bank.getPresetCount(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bank.record(i).identifier, 0) << i;
        EXPECT_STREQ(bank.record(i).name, kUntitledPresetName) << i;
        EXPECT_EQ(valuesOf(bank.record(i)), std::vector<float>(kNumProgramValues, 0.0f)) << i;
    }
    // The text already in the buffer shows that a refused lookup writes nothing to it.
    char name[64] = "unchanged";
    EXPECT_FALSE(bank.getPresetName(0, name));
    EXPECT_STREQ(name, "unchanged");
    bank.getCurrentPresetName(name);
    EXPECT_STREQ(name, "Untitled");

    // The factory values go to record 0 as well; other indices are ignored.
    for (int i = -1; i <= kNumProgramValues; ++i) bank.setFactoryValue(i, 0.5f + 0.01f * i);
    EXPECT_EQ(bank.record(0).values[0], 0.5f);
    // The loop above ran from -1 to 9 over nine values, so index 8 is the last one taken, with 0.5
    // + 0.01 * 8. Record 1 stays at zero because setFactoryValue writes to record 0 alone.
    EXPECT_EQ(bank.record(0).values[8], 0.5f + 0.08f);
    EXPECT_EQ(bank.record(1).values[0], 0.0f);
}

TEST(PresetBank, EachSwitchAppliesItsRecordOrTheFactoryProgram) {
    RecordingTarget target;
    CPresetBank bank(target, kTestIdentifier);
    // Rising values, 0.0 to 0.8, can't be mistaken for a filled preset, whose nine values are all
    // equal.
    for (int i = 0; i < kNumProgramValues; ++i) bank.setFactoryValue(i, 0.1f * i);
    fillBank(bank, 5);
    bank.setCurrentPresetName("Saved Here");  // record 1, the factory's working record

    bank.selectPreset(3);
    ASSERT_EQ(target.applied.size(), 1u);
    EXPECT_EQ(target.applied[0].values, valuesOf(bank.record(3)));
    EXPECT_EQ(target.applied[0].name, "Preset 3");
    // Selecting stamps the bank's identifier into the chosen record only. Record 2, which was not
    // selected, keeps its zero.
    EXPECT_EQ(bank.record(3).identifier, kTestIdentifier);
    EXPECT_EQ(bank.record(2).identifier, 0);
    EXPECT_EQ(bank.getCurrentPreset(), 3);

    // With a count of 5 only records 2 to 4 can be selected. The list holds both reserved records,
    // a negative index, the count itself and two indices beyond it.
    for (int index : {1, 0, -1, 5, 6, 600}) bank.selectPreset(index);
    EXPECT_EQ(target.applied.size(), 1u) << "indices outside the loaded presets do nothing";
    EXPECT_EQ(bank.getCurrentPreset(), 3);

    bank.selectFactoryProgram();
    ASSERT_EQ(target.applied.size(), 2u);
    // The factory program draws on two records: the values come from record 0, while record 1
    // becomes current. That is why the target is given kFactoryProgramName but the bank still
    // answers with the name set on record 1.
    EXPECT_EQ(target.applied[1].values, valuesOf(bank.record(0)));
    EXPECT_EQ(target.applied[1].name, kFactoryProgramName);
    EXPECT_EQ(bank.getCurrentPreset(), 1);
    char name[64];
    bank.getCurrentPresetName(name);
    EXPECT_STREQ(name, "Saved Here");
    EXPECT_TRUE(target.renamed.empty()) << "applying names the program through the target";
}

// currentPreset moves even when the step lands past the loaded presets (a
// rescan found fewer than before): nothing is applied then, but it is a step.
TEST(PresetBank, NextAndPreviousWrapAround) {
    struct Case {
        int count, from, next, previous;
        bool stepped;
        int nextApplied, previousApplied;  // record applied, 0 for none
    } cases[] = {
        {0, 1, 1, 1, false, 0, 0},                            // nothing loaded: no step
        {2, 1, 1, 1, false, 0, 0}, {3, 1, 2, 2, true, 2, 2},  // one preset
        {3, 2, 2, 2, true, 2, 2},  {5, 1, 2, 4, true, 2, 4},
        {5, 2, 3, 4, true, 3, 4},  {5, 3, 4, 2, true, 4, 2},
        {5, 4, 2, 3, true, 2, 3},  {5, 10, 2, 9, true, 2, 0},  // left at 10 by a larger scan
    };
    // Each row runs on two banks in the same state, since a step changes the state the other
    // direction would have to start from.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " from " << c.from);
        RecordingTarget nextTarget, previousTarget;
        CPresetBank next(nextTarget, kTestIdentifier), previous(previousTarget, kTestIdentifier);
        for (CPresetBank* b : {&next, &previous}) {
            // A start past the count needs a larger bank first. For count 5 from 10, records 2 to
            // 10 are filled, 10 is selected, and then the count drops to 5 while the current
            // preset stays at 10.
            fillBank(*b, c.from >= c.count ? c.from + 1 : c.count);
            // A new bank already stands on 1, and selectPreset ignores that index anyway.
            if (c.from >= 2) b->selectPreset(c.from);
            b->setPresetCount(c.count);
        }
        // Getting to the start may have applied a preset. Clearing the lists leaves just what the
        // step itself applies.
        nextTarget.applied.clear();
        previousTarget.applied.clear();
        EXPECT_EQ(next.nextPreset(), c.stepped);
        EXPECT_EQ(previous.previousPreset(), c.stepped);
        // From 10 with a count of 5, next wraps to 2, but previous goes down to 9, which is still
        // past the loaded presets, so it moves without applying.
        EXPECT_EQ(next.getCurrentPreset(), c.next);
        EXPECT_EQ(previous.getCurrentPreset(), c.previous);
        auto appliedName = [](const RecordingTarget& t) {
            return t.applied.empty() ? std::string() : t.applied.back().name;
        };
        // An empty string stands for nothing applied, matching what appliedName gives for an empty
        // list.
        auto expectedName = [](int record) {
            return record ? "Preset " + std::to_string(record) : std::string();
        };
        EXPECT_EQ(appliedName(nextTarget), expectedName(c.nextApplied));
        EXPECT_EQ(appliedName(previousTarget), expectedName(c.previousApplied));
        // The names compare only the last entry, so the sizes are needed to catch a step that
        // applies twice.
        EXPECT_EQ(nextTarget.applied.size(), c.nextApplied ? 1u : 0u);
        EXPECT_EQ(previousTarget.applied.size(), c.previousApplied ? 1u : 0u);
    }
}

TEST(PresetBank, NamesAreCutAt31AndOnlyLoadedRecordsAreListed) {
    RecordingTarget target;
    CPresetBank bank(target, kTestIdentifier);
    fillBank(bank, 3);
    bank.setCurrentPresetName("0123456789012345678901234567890123456789");
    char name[64];
    bank.getCurrentPresetName(name);
    EXPECT_EQ(std::string(name), "0123456789012345678901234567890");
    // A null name is ignored, so the 31 characters from the call before are still there.
    bank.setCurrentPresetName(nullptr);
    bank.getCurrentPresetName(name);
    EXPECT_EQ(std::strlen(name), 31u);
    // The order matters: the buffer is left with the name of the last index, which the next check
    // reads.
    for (int index : {0, 1, 2}) EXPECT_TRUE(bank.getPresetName(index, name)) << index;
    EXPECT_STREQ(name, "Preset 2");
    for (int index : {-1, 3, 512}) EXPECT_FALSE(bank.getPresetName(index, name)) << index;

    // The count is clamped to 0..512: -5 becomes 0, 512 stays and 513 becomes 512.
    for (int count : {-5, 0, 100, 512, 513, 100000}) {
        bank.setPresetCount(count);
        EXPECT_EQ(bank.getPresetCount(), count < 0 ? 0 : count > 512 ? 512 : count) << count;
    }
}
