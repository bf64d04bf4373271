// A channel whose ring cannot be allocated passes its input through.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"

namespace {
// Counts the channel's ring requests and can refuse them, through a replaced nothrow array new.
// One channel is built normally, to show that its request arrives here, and one under refusal,
// which must then take every control, rate and reset call and still return its input with gain 1.
bool refuseArrays = false;
int arrayRequests = 0;
}  // namespace

// The channel allocates its ring with the nothrow form; this one can refuse.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++arrayRequests;
    if (refuseArrays) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

TEST(NoMemory, ChannelWithoutRingPassesSamplesThrough) {
    arrayRequests = 0;
    COrviDeEsser normal(44100);
    // Without this count, a constructor that used another form of new would escape the refusal
    // unnoticed.
    EXPECT_GT(arrayRequests, 0);
    EXPECT_TRUE(normal.hasRing());

    refuseArrays = true;
    COrviDeEsser ch(44100);
    refuseArrays = false;
    ASSERT_FALSE(ch.hasRing());

    for (int index = 0; index < kNumParameters; ++index) setChannelControl(ch, index, 1.0);
    ch.setRate(48000);
    ch.reset();
    const float samples[] = {0.0f, 0.9f, -0.7f, 1e-20f, 3.0f};
    for (float x : samples) {
        float out = 123.0f;
        EXPECT_EQ(ch.process(x, &out), 1.0f);
        EXPECT_EQ(out, x);
        float l = 0, r = 0;
        EXPECT_EQ(ch.processLinked(x, -x, &l, &r), 1.0f);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, -x);
    }
    EXPECT_EQ(ch.getWindowSum(), 0.0f);
    EXPECT_EQ(ch.getMeter(), 0.0f);
}
